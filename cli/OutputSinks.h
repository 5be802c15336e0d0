// The tool's own sinks: --json's lines on standard output, and --log's file.
#pragma once

#include "RunLog.h"
#include "RunOutput.h"
#include "records/RunSink.h"

#include <memory>

namespace cli {

// Each step's object as it ends (a single run without a journal) and each run's record, as one
// JSON line each.
class JsonLineSink final : public records::RunSink {
public:
    JsonLineSink(RunOutput& output, bool steps, bool runs)
        : output_(output), steps_(steps), runs_(runs) {}
    void StepDone(const records::StepRecord& step) override;
    void RunDone(const records::RunRecord& record) override;
    records::SinkTrouble Trouble() const override {
        return output_.Lost() ? records::SinkTrouble::OutputLost : records::SinkTrouble::None;
    }

private:
    RunOutput& output_;
    bool steps_, runs_;
};

// Everything the station says, with its time, in the run log (the frames go there through the
// frame watch).
class LogSink final : public records::RunSink {
public:
    LogSink(RunLog& log, std::string path, RunOutput& output)
        : log_(log), path_(std::move(path)), output_(output) {}
    void Said(const char* kind, const std::string& text) override;
    // "record RUNID" after a run's lines: where report --run finds the run's frames.
    void RunDone(const records::RunRecord& record) override;
    void Finish() override;
    records::SinkTrouble Trouble() const override {
        return log_.Ok() ? records::SinkTrouble::None : records::SinkTrouble::OutputLost;
    }

private:
    RunLog& log_;
    std::string path_;
    RunOutput& output_;
};

} // namespace cli
