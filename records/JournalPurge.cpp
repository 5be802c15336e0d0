#include "JournalPurge.h"

#include "RunRecord.h"
#include "SentMark.h"
#include "SpoolFiles.h"

#include "platform/FileIdentity.h"
#include "platform/Files.h"
#include "platform/LockedFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

namespace records {
namespace {

// What each destination's marks say of the journal as it is.
struct Marks {
    std::string destination;
    long long sent = 0;
    std::vector<long long> held;
};

// The new place of an old one: the bytes of the kept lines that started before it.
long long NewPlace(const std::map<long long, long long>& keptBefore, long long old) {
    const auto it = keptBefore.upper_bound(old);
    return it == keptBefore.begin() ? 0 : std::prev(it)->second;
}

} // namespace

PurgeReport PurgeJournal(const std::string& journal, const std::string& writeTo,
                         const std::string& before, platform::StopFlag stop) {
    PurgeReport report;
    std::string error;
    // A running station keeps what it knows of the journal's file (the output guard's
    // identities, a send's place) and would be torn by a new one under it: none may run, nor
    // start, while the journal is rewritten.
    const auto noStation =
        platform::LockedFile::Open(SpoolPath(journal, SpoolFile::StationLock), error, stop);
    if (!noStation) {
        report.stopped = stop.Raised();
        report.error =
            "a station is running on it (" + error + "): stop it, purge, and start it again";
        return report;
    }
    // Held for the whole purge: an append waits for it, and no line goes into the file the
    // rename leaves behind.
    const auto file = platform::LockedFile::Open(journal, error, stop);
    if (!file) {
        report.stopped = stop.Raised();
        report.error = error;
        return report;
    }
    std::vector<Marks> marks;
    for (const std::string& destination : MarkedDestinations(journal, stop)) {
        const MarkOwner owner = OwnerOf(journal, destination, stop);
        marks.push_back(
            {destination, SentOffset(journal, owner, stop), HeldOffsets(journal, owner, stop)});
    }
    // Taken by every database the journal goes to; with none, nothing was sent.
    long long sentUpTo = 0;
    if (!marks.empty()) {
        sentUpTo = marks.front().sent;
        for (const Marks& m : marks)
            sentUpTo = std::min(sentUpTo, m.sent);
    }
    uint64_t size = 0;
    if (!file->Size(size, error)) {
        report.error = error;
        return report;
    }
    std::string kept;
    // Old line start -> the kept bytes before the next line: what the marks move by.
    std::map<long long, long long> keptBefore;
    std::string pending;
    constexpr size_t Block = size_t{1} << 20;
    std::vector<char> buffer(Block);
    uint64_t at = 0;
    long long lineStart = 0;
    while (at < size) {
        if (stop.Raised()) {
            report.stopped = true;
            return report;
        }
        size_t got = 0;
        if (!file->ReadAt(at, buffer.data(), buffer.size(), got, error)) {
            report.error = error;
            return report;
        }
        if (got == 0) break;
        at += got;
        pending.append(buffer.data(), got);
        size_t from = 0;
        for (size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string_view line(pending.data() + from, end - from);
            RunRecord record;
            std::string why;
            const bool isRecord = ReadRunRecord(line, record, why);
            const bool early = isRecord && record.start < before;
            const bool sent =
                lineStart + static_cast<long long>(line.size()) + 1 <= sentUpTo &&
                std::none_of(marks.begin(), marks.end(), [&](const Marks& m) {
                    return std::find(m.held.begin(), m.held.end(), lineStart) != m.held.end();
                });
            if (early && sent) {
                ++report.removed;
            } else {
                kept.append(line).push_back('\n');
                if (!isRecord)
                    ++report.notRecords;
                else if (early)
                    ++report.unsent;
                else
                    ++report.later;
            }
            lineStart += static_cast<long long>(line.size()) + 1;
            keptBefore[lineStart] = static_cast<long long>(kept.size());
        }
        pending.erase(0, from);
    }
    kept += pending; // a last line a killed writer left unfinished stays for the next append
    if (report.removed == 0) return report;
    // The last look before the journal changes: a stop from here on would leave the marks
    // behind the file.
    if (stop.Raised()) {
        report.stopped = true;
        return report;
    }
    if (!platform::ReplaceFileKeepingAccess(writeTo, kept, &error)) {
        report.error = "cannot write the purged journal: " + error;
        report.removed = 0; // the journal is as it was: every record is in it still
        return report;
    }
    // The marks of the new file, their places moved past what went; a mark that cannot be
    // kept sends the journal again from its start, which each database keeps once.
    for (const Marks& m : marks) {
        std::vector<long long> held;
        for (long long place : m.held)
            held.push_back(NewPlace(keptBefore, place));
        std::string why;
        MarkOwner owner;
        owner.destination = m.destination;
        if (!KeepSentOffset(journal, owner, NewPlace(keptBefore, m.sent), why, {}) ||
            (!held.empty() && !KeepHeldOffsets(journal, owner, held, why, {})))
            report.error = "purged, but cannot keep how far " + journal + " was sent: " + why +
                           ": it is sent again from its start, and each database keeps each run "
                           "once, by its run ID";
    }
    return report;
}

std::unique_ptr<platform::LockedFile>
HoldJournalForStation(const std::string& journal, std::string& why, platform::StopFlag stop) {
    const std::string lock = SpoolPath(journal, SpoolFile::StationLock);
    const std::string folder = std::filesystem::path(journal).parent_path().string();
    if (!folder.empty()) platform::MakeDirectories(folder);
    auto held = platform::LockedFile::OpenShared(lock, why, stop);
    if (!held && platform::IdentifyFile(lock).kind == platform::FileIdentity::Kind::Missing)
        why.clear();
    return held;
}

} // namespace records
