#include "Journal.h"

#include "platform/ConfigHome.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

namespace records {
namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

std::string DefaultJournalPath() {
    return platform::InUserDataHome("kamplo-ic/records.jsonl");
}

bool AppendRecord(const std::string& journal, const nlohmann::ordered_json& record,
                  std::string& error, std::string& note) {
    note.clear();
    const std::string folder = FolderOf(journal);
    if (!folder.empty() && !platform::MakeDirectories(folder, &error)) return false;
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string torn;
    if (!platform::AppendLineDurably(journal, line, &torn, &error)) return false;
    if (!torn.empty())
        note = journal + " ended in an unfinished record (" + std::to_string(torn.size()) +
               " bytes, from a run that was cut off while it was written): moved to " + journal +
               ".torn";
    return true;
}

namespace {

// Calls `take` with each complete line of the journal and its number; the last line without
// its end (cut off mid-write) and the lines `take` refuses go into `problems`.
bool EachLine(const std::string& journal, std::vector<std::string>& problems, std::string& error,
              const std::function<bool(const std::string& line)>& take) {
    std::ifstream in(journal, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return true;
        error = journal + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (in.eof()) {
            if (!line.empty())
                problems.push_back(journal + ":" + std::to_string(number) +
                                   ": an unfinished record, left out");
            break;
        }
        if (!line.empty() && !take(line))
            problems.push_back(journal + ":" + std::to_string(number) +
                               ": not a run record, left out");
    }
    if (in.bad()) {
        error = journal + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

nlohmann::ordered_json RecordOfLine(const std::string& line) {
    auto record = nlohmann::ordered_json::parse(line, nullptr, false, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("runId"))
        return nlohmann::ordered_json();
    return record;
}

} // namespace

bool ReadJournal(const std::string& journal, JournalContents& contents, std::string& error) {
    contents = JournalContents{};
    return EachLine(journal, contents.problems, error, [&](const std::string& line) {
        nlohmann::ordered_json record = RecordOfLine(line);
        if (record.is_null()) return false;
        contents.records.push_back(std::move(record));
        return true;
    });
}

bool SummariseJournal(const std::string& journal, const RecordFilter& filter, SummaryTally& tally,
                      std::vector<std::string>& problems, std::string& error) {
    RecordDigest digest;
    return EachLine(journal, problems, error, [&](const std::string& line) {
        if (!DigestLine(line, digest)) {
            const nlohmann::ordered_json record = RecordOfLine(line);
            if (record.is_null()) return false;
            digest = Digest(record);
        }
        if (filter.Matches(digest)) tally.Add(digest);
        return true;
    });
}

} // namespace records
