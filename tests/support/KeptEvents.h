// What a station tells, kept for a test to look at: its lines, the steps that failed, each
// run's end and the tally it ended with, its set-up and clean-up; and the records its runs made.
#pragma once

#include "records/RunSink.h"
#include "station/Events.h"

#include <string>
#include <vector>

namespace testing_support {

class KeptEvents final : public station::Events {
public:
    void Line(const std::string& line) override { lines.push_back(line); }
    void Original(const std::string&) override {}
    void DeviceGone(const platform::PortAddress&, const std::string&) override {}
    void DeviceBack(const platform::PortAddress&, long) override {}
    void SameCardStill(const std::string&) override {}
    void CardWaitEnded(const station::Step&, bool, long) override {}
    void OperationFailed(const std::string& step, const platform::PortAddress&, const ops::Outcome&,
                         bool) override {
        failedSteps.push_back(step);
    }
    std::string StatusMeaning(const std::string&) override { return {}; }
    void RunEnded(const station::RunResult& run) override {
        runs.push_back({run.status, run.cutShort});
        statuses.push_back(run.status);
    }
    void StationEnded(const station::Tally& t) override { tally = t; }
    void PartEnded(const station::PartResult& part) override { parts.push_back(part); }
    void ReaderChanged(const platform::PortAddress&, const std::string& serial,
                       const std::string& was) override {
        readerNews.push_back(serial + " was " + was);
    }
    void ReaderUnknown(const platform::PortAddress&, const ops::Outcome&) override {
        readerNews.push_back("unknown");
    }

    struct Ended {
        int status;
        bool cutShort;
    };
    std::vector<std::string> lines, failedSteps;
    std::vector<Ended> runs;
    std::vector<int> statuses;
    station::Tally tally;
    std::vector<station::PartResult> parts; // set-ups and clean-ups, as they ended
    // Another reader on the port ("KSB00002 was KSA00001"), or one that did not say ("unknown").
    std::vector<std::string> readerNews;
};

// Each finished record, into a list of the test's.
class KeptRecords final : public records::RunSink {
public:
    explicit KeptRecords(std::vector<records::RunRecord>& kept) : kept_(kept) {}
    void RunDone(const records::RunRecord& record) override { kept_.push_back(record); }

private:
    std::vector<records::RunRecord>& kept_;
};

} // namespace testing_support
