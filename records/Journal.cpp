#include "Journal.h"
#include "LineDigest.h"
#include "RunRecord.h"

#include "platform/ConfigHome.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string_view>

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
    std::string torn;
    if (!platform::AppendLineDurably(journal, RecordText(record), &torn, &error)) return false;
    if (!torn.empty())
        note = journal + " ended in an unfinished record (" + std::to_string(torn.size()) +
               " bytes, from a run that was cut off while it was written): moved to " + journal +
               ".torn";
    return true;
}

namespace {

// Where a line stands in the journal.
struct LinePlace {
    uint64_t offset;
    size_t size;
    long number;
};

std::string NotARecord(const std::string& journal, long number) {
    return journal + ":" + std::to_string(number) + ": not a run record, left out";
}

// Calls `take` with each complete line of the journal and where it stands; the last line
// without its end (cut off mid-write) and the lines `take` refuses go into `problems` with
// their numbers. The journal is read in large blocks, not a line at a time: it may hold
// millions of lines.
bool EachLine(const std::string& journal, std::vector<std::string>& problems, std::string& error,
              const std::function<bool(std::string_view line, const LinePlace& place)>& take) {
    std::ifstream in(journal, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) return true;
        error = journal + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char> block(size_t{1} << 20);
    size_t held = 0;      // the start of a line whose end is still to be read
    uint64_t blockAt = 0; // where the block's first byte stands in the journal
    long number = 0;
    for (;;) {
        if (held == block.size()) block.resize(block.size() * 2); // a line longer than a block
        in.read(block.data() + held, static_cast<std::streamsize>(block.size() - held));
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        const char* from = block.data();
        const char* const end = block.data() + held + got;
        while (const void* nl = std::memchr(from, '\n', static_cast<size_t>(end - from))) {
            const std::string_view line(from,
                                        static_cast<size_t>(static_cast<const char*>(nl) - from));
            ++number;
            const LinePlace place{blockAt + static_cast<uint64_t>(from - block.data()), line.size(),
                                  number};
            if (!line.empty() && !take(line, place))
                problems.push_back(NotARecord(journal, number));
            from = static_cast<const char*>(nl) + 1;
        }
        held = static_cast<size_t>(end - from);
        blockAt += static_cast<uint64_t>(from - block.data());
        std::memmove(block.data(), from, held);
    }
    if (in.bad()) {
        error = journal + ": " + std::strerror(errno);
        return false;
    }
    if (held > 0)
        problems.push_back(journal + ":" + std::to_string(number + 1) +
                           ": an unfinished record, left out");
    return true;
}

nlohmann::ordered_json RecordOfLine(std::string_view line) {
    auto record = nlohmann::ordered_json::parse(line.begin(), line.end(), nullptr, false, false);
    if (record.is_discarded() || !record.is_object() || !record.contains("runId"))
        return nlohmann::ordered_json();
    return record;
}

// The digest of a line, read quickly when it is as this program writes it; false for a line
// that is no record.
bool DigestOfLine(std::string_view line, RecordDigest& digest) {
    if (DigestLine(line, digest)) return true;
    const nlohmann::ordered_json record = RecordOfLine(line);
    if (record.is_null()) return false;
    digest = Digest(record);
    return true;
}

} // namespace

bool SummariseJournal(const std::string& journal, const RecordFilter& filter, SummaryTally& tally,
                      std::vector<std::string>& problems, std::string& error) {
    RecordDigest digest;
    return EachLine(journal, problems, error, [&](std::string_view line, const LinePlace&) {
        if (!DigestOfLine(line, digest)) return false;
        if (filter.Matches(digest)) tally.Add(digest);
        return true;
    });
}

bool EachRecordNewestFirst(const std::string& journal, const RecordFilter& filter,
                           std::vector<std::string>& problems, std::string& error,
                           const std::function<void(const nlohmann::ordered_json&)>& take) {
    // Forward once for the places of the lines the filter keeps, by their digests alone, then
    // those lines from the last: what is held is a few numbers a kept run, never the records.
    std::vector<LinePlace> kept;
    RecordDigest digest;
    if (!EachLine(journal, problems, error, [&](std::string_view line, const LinePlace& place) {
            if (!DigestOfLine(line, digest)) return false;
            if (filter.Matches(digest)) kept.push_back(place);
            return true;
        }))
        return false;
    if (kept.empty()) return true;
    std::ifstream in(journal, std::ios::binary);
    std::string line;
    for (auto place = kept.rbegin(); place != kept.rend(); ++place) {
        line.resize(place->size);
        errno = 0;
        if (!in.seekg(static_cast<std::streamoff>(place->offset)) ||
            !in.read(line.data(), static_cast<std::streamsize>(line.size()))) {
            error = journal + ": " + (errno != 0 ? std::strerror(errno) : "cut short while read");
            return false;
        }
        const nlohmann::ordered_json record = RecordOfLine(line);
        if (record.is_null()) {
            problems.push_back(NotARecord(journal, place->number));
            continue;
        }
        take(record);
    }
    return true;
}

} // namespace records
