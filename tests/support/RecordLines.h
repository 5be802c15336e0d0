// Journal lines for the tests of records: whole records as the tool writes them, a test's own
// line made whole but for what it means to lack, and a folder for a journal that goes with the
// test.
#pragma once

#include <nlohmann/json.hpp>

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

// The members every run record has besides its run ID, as the tool writes them.
inline const nlohmann::ordered_json& EveryRecordHas() {
    static const nlohmann::ordered_json members = {{"station", "line-2"},
                                                   {"version", "1.0"},
                                                   {"start", "2026-12-16T09:41:07.123Z"},
                                                   {"end", "2026-12-16T09:41:07.335Z"},
                                                   {"outcome", "ok"},
                                                   {"exitStatus", 0},
                                                   {"steps", nlohmann::ordered_json::array()}};
    return members;
}

// A whole run record of that ID and outcome: what a journal line holds at least.
inline nlohmann::ordered_json Whole(const std::string& runId, const std::string& outcome = "ok") {
    nlohmann::ordered_json record = {{"runId", runId}};
    for (const auto& member : EveryRecordHas().items())
        record[member.key()] = member.value();
    record["outcome"] = outcome;
    return record;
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
