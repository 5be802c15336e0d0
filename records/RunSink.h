// Where a station's runs go: each output (the journal, the plant's database, --json, --log, a
// screen) is a sink the tool adds, handed what the station says as it goes, each step as it
// ends and each finished record, in the order the sinks were added. A new output is one class
// and one line where the tool adds its sinks.
#pragma once

#include "RunRecord.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace records {

// What a sink's trouble costs the tool's exit status.
enum class SinkTrouble { None, OutputLost, RecordLost };

class RunSink {
public:
    virtual ~RunSink() = default;
    // What the station says as it goes: "line" (a step's status-log line), "wait", "run" (a
    // run's line), "summary".
    virtual void Said(const char* /*kind*/, const std::string& /*text*/) {}
    virtual void StepDone(const StepRecord& /*step*/) {}
    virtual void RunDone(const RunRecord& /*record*/) {}
    // Said once the station ends.
    virtual void Finish() {}
    virtual SinkTrouble Trouble() const { return SinkTrouble::None; }
};

// How a sink tells its user something (a record not kept, a database that is down): a sentence,
// which the tool shows as its own.
using SinkSay = std::function<void(const std::string& sentence)>;

class RunSinks {
public:
    void Add(std::unique_ptr<RunSink> sink) { sinks_.push_back(std::move(sink)); }
    bool Empty() const { return sinks_.empty(); }
    void Said(const char* kind, const std::string& text) {
        for (auto& s : sinks_)
            s->Said(kind, text);
    }
    void StepDone(const StepRecord& step) {
        for (auto& s : sinks_)
            s->StepDone(step);
    }
    void RunDone(const RunRecord& record) {
        for (auto& s : sinks_)
            s->RunDone(record);
    }
    void Finish() {
        for (auto& s : sinks_)
            s->Finish();
    }
    // The worst trouble any sink had: a lost record outweighs lost output.
    SinkTrouble Trouble() const {
        SinkTrouble worst = SinkTrouble::None;
        for (const auto& s : sinks_)
            worst = std::max(worst, s->Trouble());
        return worst;
    }

private:
    std::vector<std::unique_ptr<RunSink>> sinks_;
};

} // namespace records
