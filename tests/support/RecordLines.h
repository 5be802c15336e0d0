// Journal lines for the tests of records: whole records as the tool writes them, a test's own
// line made whole but for what it means to lack, and a folder for a journal that goes with the
// test.
#pragma once

#include "records/RunId.h"
#include "records/RunRecord.h"
#include "station/ExitStatus.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace testing_support {

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ =
            std::filesystem::temp_directory_path() / ("kamplo-records-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The exit status the tool ends a run of each outcome with (station/StepRunner.cpp and
// station/Station.cpp), told here apart from the records' own table so that a test can hold
// the two together; -1 for a word no outcome has. A request that could not be framed ends with
// 4 when the reader's card ID was the cause (with 2 when the command line's was).
inline int ExitStatusOf(const std::string& outcome) {
    using namespace station;
    const struct {
        const char* outcome;
        int status;
    } statuses[] = {
        {"ok", ExitOk},
        {"interrupted", ExitInterrupted},
        {"no-card", ExitNoCard},
        {"port-not-open", ExitPortNotOpen},
        {"no-reply", ExitNoReply},
        {"incomplete-reply", ExitNoReply},
        {"bad-checksum", ExitNoReply},
        {"wrong-length", ExitNoReply},
        {"other-command", ExitNoReply},
        {"endless-reply", ExitNoReply},
        {"status", ExitReaderStatus},
        {"refused", ExitNoReply},
        {"timed-out", ExitNoReply},
        {"mismatch", ExitMismatch},
        {"nothing-tested", ExitMismatch},
        {"card-changed", ExitCardChanged},
        {"nul-in-reply", ExitNoReply},
        {"out-of-limits", ExitOutOfLimits},
    };
    for (const auto& s : statuses)
        if (outcome == s.outcome) return s.status;
    return -1;
}

// One step that ended with `outcome`, as the tool writes a step.
inline nlohmann::ordered_json StepThatEnded(const std::string& outcome,
                                            const std::string& step = "card") {
    return {{"step", step},
            {"outcome", outcome},
            {"exitStatus", ExitStatusOf(outcome)},
            {"elapsedMs", 0},
            {"elapsedUs", 420},
            {"fields", nlohmann::ordered_json::object()},
            {"lines", nlohmann::ordered_json::array()}};
}

// The members every run record has besides its run ID, as the tool writes them.
inline const nlohmann::ordered_json& EveryRecordHas() {
    static const nlohmann::ordered_json members = {
        {"station", "line-2"},
        {"version", "1.0"},
        {"start", "2026-12-16T09:41:07.123Z"},
        {"end", "2026-12-16T09:41:07.335Z"},
        {"outcome", "ok"},
        {"exitStatus", 0},
        {"steps", nlohmann::ordered_json::array({StepThatEnded("ok", "link")})}};
    return members;
}

// A whole run record of that ID and outcome, its exit status the outcome's and its one step
// ended so: what a journal line holds at least.
inline nlohmann::ordered_json Whole(const std::string& runId, const std::string& outcome = "ok") {
    nlohmann::ordered_json record = {{"runId", runId}};
    for (const auto& member : EveryRecordHas().items())
        record[member.key()] = member.value();
    record["outcome"] = outcome;
    record["exitStatus"] = ExitStatusOf(outcome);
    record["steps"] = nlohmann::ordered_json::array({StepThatEnded(outcome)});
    return record;
}

// A run ID of the tool's form for a test's n-th record: "01a28299-0000-7000-8000-00000000000a"
// for 10.
inline std::string RunIdNumber(uint64_t n) {
    static const char* const Hex = "0123456789abcdef";
    std::string id = "01a28299-0000-7000-8000-000000000000";
    for (size_t at = id.size(); n > 0 && at-- > 24; n >>= 4)
        id[at] = Hex[n & 15];
    return id;
}

// A run record as the tool writes one, started at `unixMs`: its run ID and times from it, the
// exit status of its outcome, and one step that ended so.
inline records::RunRecord WholeRun(uint64_t unixMs, records::Outcome outcome = records::Outcome::Ok,
                                   const std::string& station = "line-2") {
    records::RunRecord r;
    r.runId = records::NewRunId(unixMs);
    r.station = station;
    r.version = "1.0";
    r.start = records::IsoUtc(unixMs);
    r.end = records::IsoUtc(unixMs + 212);
    r.outcome = outcome;
    r.exitStatus = ExitStatusOf(records::OutcomeWord(outcome));
    r.elapsedUs = 212000;
    r.steps.emplace_back();
    r.steps.back().step = "card";
    r.steps.back().outcome = outcome;
    r.steps.back().exitStatus = r.exitStatus;
    return r;
}

// A test's line with the members every record has put before its own, those it does not give
// itself, so that it holds what it means to hold and no lack besides. A line that is no JSON
// gives a member when its key is in it.
inline std::string WithTheRest(const std::string& line) {
    const auto given = nlohmann::ordered_json::parse(line, nullptr, false);
    std::string rest;
    for (const auto& member : EveryRecordHas().items()) {
        const std::string key = "\"" + member.key() + "\"";
        if (given.is_object() ? !given.contains(member.key())
                              : line.find(key + ":") == std::string::npos)
            rest += key + ":" + member.value().dump() + ",";
    }
    return "{" + rest + line.substr(1);
}

} // namespace testing_support
