#include "Journal.h"
#include "LineDigest.h"
#include "RunRecord.h"
#include "SeenRunIds.h"
#include "SpoolFiles.h"

#include "platform/ConfigHome.h"
#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/LockedFile.h"
#include "platform/ReadableFile.h"

#include <algorithm>
#include <cstring>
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

namespace {

constexpr size_t JournalBlock = size_t{1} << 20;

// Where the bytes after the journal's last line end start: `size` when it ends in one. Read
// backwards a block at a time, so that a long torn line costs its length, once.
bool TornFrom(platform::LockedFile& file, uint64_t size, uint64_t& from, std::string& error) {
    from = size;
    char last = '\n';
    size_t got = 0;
    if (size == 0) return true;
    if (!file.ReadAt(size - 1, &last, 1, got, error)) return false;
    if (got != 1) {
        error = "the journal was cut short while it was read";
        return false;
    }
    if (last == '\n') return true;
    std::vector<char> block(JournalBlock);
    for (uint64_t end = size; end > 0;) {
        const uint64_t start = end > block.size() ? end - block.size() : 0;
        if (!file.ReadAt(start, block.data(), static_cast<size_t>(end - start), got, error))
            return false;
        for (size_t i = got; i-- > 0; from = start + i)
            if (block[i] == '\n') return true;
        end = start;
    }
    return true;
}

// Moves the torn bytes from `from` to the journal's end to the end of `aside` (flushed there
// first), then cuts them from the journal.
bool MoveTornAside(platform::LockedFile& file, uint64_t from, uint64_t size,
                   const std::string& aside, std::string& error, const OpenedFileCheck& opened,
                   platform::StopFlag stop) {
    auto kept = platform::LockedFile::Open(aside, error, stop);
    if (!kept) return false;
    if (opened && !opened(kept->Identity(), aside, OutputGuard::Role::TornTail, error))
        return false;
    std::string block;
    for (uint64_t at = from; at < size;) {
        block.resize(static_cast<size_t>(std::min<uint64_t>(JournalBlock, size - at)));
        size_t got = 0;
        if (!file.ReadAt(at, block.data(), block.size(), got, error)) return false;
        block.resize(got);
        if (got == 0) {
            error = "the journal was cut short while it was read";
            return false;
        }
        if (!kept->Append(block, error)) return false;
        at += got;
    }
    // Cut only once the torn bytes are safe elsewhere.
    return kept->Append("\n", error) && kept->Sync(error) && file.Truncate(from, error) &&
           file.Sync(error);
}

} // namespace

namespace {

// Opens the journal, making its folder first where the open found none: a folder there already
// is not made again for each record (a few calls to the system a run, where a run is a fraction
// of a millisecond).
std::unique_ptr<platform::LockedFile>
OpenMakingFolder(const std::string& journal, std::string& error, platform::StopFlag stop) {
    auto file = platform::LockedFile::Open(journal, error, stop);
    const std::string folder = FolderOf(journal);
    if (file || folder.empty() ||
        platform::IdentifyFile(folder).kind == platform::FileIdentity::Kind::Folder)
        return file;
    error.clear();
    if (!platform::MakeDirectories(folder, &error)) return nullptr;
    return platform::LockedFile::Open(journal, error, stop);
}

} // namespace

bool AppendRecordLines(const std::string& journal, const std::vector<std::string>& lines,
                       std::string& error, std::string& note, const OpenedFileCheck& opened,
                       platform::StopFlag stop) {
    note.clear();
    auto file = OpenMakingFolder(journal, error, stop);
    if (!file) return false;
    if (opened && !opened(file->Identity(), journal, OutputGuard::Role::Journal, error))
        return false;
    uint64_t size = 0, tornFrom = 0;
    if (!file->Size(size, error) || !TornFrom(*file, size, tornFrom, error)) return false;
    if (tornFrom < size) {
        const std::string aside = SpoolPath(journal, SpoolFile::TornTail);
        if (!MoveTornAside(*file, tornFrom, size, aside, error, opened, stop)) {
            error = "cannot move the torn last line of " + journal + " aside: " + error;
            return false;
        }
        note = journal + " ended in an unfinished record (" + std::to_string(size - tornFrom) +
               " bytes, from a run that was cut off while it was written): moved to " + aside;
        size = tornFrom;
    }
    // One write and one flush for all of them: a kill in between leaves a torn last line, which
    // the next append moves aside, as for a single line.
    std::string text;
    for (const std::string& line : lines)
        text.append(line).push_back('\n');
    if (file->Append(text, error) && file->Sync(error)) return true;
    // Lines the disk took only part of are taken back: the journal is as it was.
    std::string ignored;
    if (file->Truncate(size, ignored)) file->Sync(ignored);
    return false;
}

bool AppendRecordLine(const std::string& journal, const std::string& line, std::string& error,
                      std::string& note, const OpenedFileCheck& opened, platform::StopFlag stop) {
    return AppendRecordLines(journal, {line}, error, note, opened, stop);
}

bool AppendRecord(const std::string& journal, const RunRecord& record, std::string& error,
                  std::string& note, const OpenedFileCheck& opened, platform::StopFlag stop) {
    return AppendRecordLine(journal, RecordText(record), error, note, opened, stop);
}

namespace {

// Opens the journal through the reader's opener: `in` stays null when there is none yet (no
// run was recorded); false, with why, when it can't be opened or is no file.
bool OpenJournal(const std::string& journal, std::unique_ptr<platform::ReadableFile>& in,
                 std::string& error, platform::StopFlag stop) {
    const platform::ReadableFile::Opening opened = platform::ReadableFile::Open(journal, in, stop);
    if (opened.status == platform::ReadableFile::Status::Opened ||
        opened.status == platform::ReadableFile::Status::Missing)
        return true;
    error = opened.status == platform::ReadableFile::Status::NotAFile
                ? platform::NotAFileText(journal, opened.kind)
                : journal + ": " + opened.why;
    return false;
}

bool Stopped(std::string& error) {
    error = "stopped";
    return false;
}

std::string NotARecord(const std::string& journal, long number, const std::string& why) {
    return journal + ":" + std::to_string(number) + ": " + why;
}

// Calls `take` with each complete line of the journal and where it stands; the last line
// without its end (cut off mid-write) and the lines `take` refuses are counted in `notRecords`. The
// journal is read in large blocks, not a line at a time: it may hold millions of lines.
// `progress`, when given, hears after each block how far the reading has come; `share` is the
// part of the whole work this reading is.
bool EachLine(const std::string& journal, NotRecords& notRecords, std::string& error,
              const std::function<bool(std::string_view line, const LinePlace& place,
                                       std::string& why)>& take,
              const ProgressHook& progress, platform::StopFlag stop, double share = 1) {
    std::unique_ptr<platform::ReadableFile> in;
    if (!OpenJournal(journal, in, error, stop)) return false;
    if (!in) return true;
    uint64_t size = 0;
    if (progress && !in->Size(size, error)) {
        error = journal + ": " + error;
        return false;
    }
    std::vector<char> block(size_t{1} << 20);
    size_t held = 0;      // the start of a line whose end is still to be read
    uint64_t blockAt = 0; // where the block's first byte stands in the journal
    long number = 0;
    for (;;) {
        if (stop.Raised()) return Stopped(error);
        if (held == block.size()) block.resize(block.size() * 2); // a line longer than a block
        size_t got = 0;
        if (!in->Read(block.data() + held, block.size() - held, got, error)) {
            error = journal + ": " + error;
            return false;
        }
        if (got == 0) break;
        const char* from = block.data();
        const char* const end = block.data() + held + got;
        while (const void* nl = std::memchr(from, '\n', static_cast<size_t>(end - from))) {
            const std::string_view line(from,
                                        static_cast<size_t>(static_cast<const char*>(nl) - from));
            ++number;
            const LinePlace place{blockAt + static_cast<uint64_t>(from - block.data()), line.size(),
                                  number};
            std::string why;
            if (!line.empty() && !take(line, place, why))
                notRecords.Add(NotARecord(journal, number, why));
            from = static_cast<const char*>(nl) + 1;
        }
        held = static_cast<size_t>(end - from);
        blockAt += static_cast<uint64_t>(from - block.data());
        std::memmove(block.data(), from, held);
        if (progress && size > 0 && blockAt > 0) {
            const double read = static_cast<double>(blockAt) / static_cast<double>(size);
            progress({number, static_cast<long>(static_cast<double>(number) / std::min(1.0, read)),
                      read < 1, share * std::min(1.0, read)});
        }
    }
    if (held > 0)
        notRecords.Add(journal + ":" + std::to_string(number + 1) + ": an unfinished record");
    return true;
}

// Whether a record is the first of its run ID in this reading; a later one (a line copied) is
// counted in `notRecords` and passed over, as the database keeps one row a run.
bool FirstOfItsRun(SeenRunIds& seen, const std::string& runId, const std::string& journal,
                   const LinePlace& place, NotRecords& notRecords) {
    if (seen.First(runId)) return true;
    notRecords.AddRepeated(NotARecord(journal, place.number, runId));
    return false;
}

// The digest of a line, read quickly when it is as this program writes it; false, with why, for
// a line that is no record.
bool DigestOfLine(std::string_view line, RecordDigest& digest, std::string& why) {
    if (DigestLine(line, digest)) return true;
    RunRecord record;
    if (!ReadRunRecord(line, record, why)) return false;
    digest = Digest(record);
    return true;
}

// The records at `places`, in that order; `progress` hears of every 1,000th, as the part after
// `before` of the whole work.
bool EachRecordAt(const std::string& journal, const std::vector<LinePlace>& places,
                  NotRecords& notRecords, std::string& error,
                  const std::function<void(const RunRecord&)>& take, const ProgressHook& progress,
                  platform::StopFlag stop, double before) {
    if (places.empty()) return true;
    std::unique_ptr<platform::ReadableFile> in;
    if (!OpenJournal(journal, in, error, stop)) return false;
    if (!in) {
        error = journal + ": cut short while read";
        return false;
    }
    std::string line;
    RunRecord record;
    long done = 0;
    const long all = static_cast<long>(places.size());
    for (const LinePlace& place : places) {
        // A thousand records are a block of this reading: a stop is looked at between two.
        if (done % 1000 == 0 && stop.Raised()) return Stopped(error);
        line.resize(place.size);
        size_t got = 0;
        if (!in->ReadAt(place.offset, line.data(), line.size(), got, error)) {
            error = journal + ": " + error;
            return false;
        }
        if (got != line.size()) {
            error = journal + ": cut short while read";
            return false;
        }
        if (++done % 1000 == 0 && progress)
            progress(
                {done, all, false,
                 before + (1 - before) * static_cast<double>(done) / static_cast<double>(all)});
        std::string why;
        if (!ReadRunRecord(line, record, why)) {
            notRecords.Add(NotARecord(journal, place.number, why));
            continue;
        }
        take(record);
    }
    return true;
}

} // namespace

bool EachDigestInOrder(const std::string& journal, const RecordFilter& filter,
                       NotRecords& notRecords, std::string& error,
                       const std::function<void(const RecordDigest&)>& take,
                       const ProgressHook& progress, platform::StopFlag stop) {
    RecordDigest digest;
    SeenRunIds seen;
    return EachLine(
        journal, notRecords, error,
        [&](std::string_view line, const LinePlace& place, std::string& why) {
            if (!DigestOfLine(line, digest, why)) return false;
            if (FirstOfItsRun(seen, digest.runId, journal, place, notRecords) &&
                filter.Matches(digest))
                take(digest);
            return true;
        },
        progress, stop);
}

bool SummariseJournal(const std::string& journal, const RecordFilter& filter, SummaryTally& tally,
                      NotRecords& notRecords, std::string& error, const ProgressHook& progress,
                      platform::StopFlag stop) {
    return EachDigestInOrder(
        journal, filter, notRecords, error,
        [&tally](const RecordDigest& digest) { tally.Add(digest); }, progress, stop);
}

bool EachRecordNewestFirst(const std::string& journal, const RecordFilter& filter,
                           NotRecords& notRecords, std::string& error,
                           const std::function<void(const RunRecord&)>& take,
                           const ProgressHook& progress, platform::StopFlag stop) {
    // Forward once for the places of the lines the filter keeps, by their digests alone, then
    // those lines from the last: what is held is a few numbers a kept run, never the records.
    // Reading a record in full takes some ten times as long as its digest.
    constexpr double DigestShare = 0.1;
    std::vector<LinePlace> kept;
    RecordDigest digest;
    SeenRunIds seen;
    if (!EachLine(
            journal, notRecords, error,
            [&](std::string_view line, const LinePlace& place, std::string& why) {
                if (!DigestOfLine(line, digest, why)) return false;
                if (FirstOfItsRun(seen, digest.runId, journal, place, notRecords) &&
                    filter.Matches(digest))
                    kept.push_back(place);
                return true;
            },
            progress, stop, DigestShare))
        return false;
    std::reverse(kept.begin(), kept.end());
    return EachRecordAt(journal, kept, notRecords, error, take, progress, stop, DigestShare);
}

bool EachFiguresInOrder(
    const std::string& journal, const RecordFilter& filter, NotRecords& notRecords,
    std::string& error,
    const std::function<void(const RecordDigest&, const RunFigures&, const LinePlace&)>& take,
    const ProgressHook& progress, platform::StopFlag stop) {
    RecordDigest digest;
    RunFigures figures;
    SeenRunIds seen;
    return EachLine(
        journal, notRecords, error,
        [&](std::string_view line, const LinePlace& place, std::string& why) {
            if (!DigestLine(line, digest, &figures)) {
                RunRecord record;
                if (!ReadRunRecord(line, record, why)) return false;
                digest = Digest(record);
                figures = Figures(record);
            }
            if (FirstOfItsRun(seen, digest.runId, journal, place, notRecords) &&
                filter.Matches(digest))
                take(digest, figures, place);
            return true;
        },
        progress, stop);
}

bool EachRecordAt(const std::string& journal, const std::vector<LinePlace>& places,
                  NotRecords& notRecords, std::string& error,
                  const std::function<void(const RunRecord&)>& take, platform::StopFlag stop) {
    return EachRecordAt(journal, places, notRecords, error, take, {}, stop, 0);
}

} // namespace records
