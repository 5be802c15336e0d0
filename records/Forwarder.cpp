#include "Forwarder.h"
#include "SeenRunIds.h"
#include "SentMark.h"
#include "SpoolFiles.h"

#include "platform/Files.h"
#include "platform/ReadableFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

namespace records {
namespace {

constexpr size_t ReadBlock = size_t{1} << 20;
// Records to a transaction: enough that a backlog goes at thousands a second, few enough that
// a refused one costs little to find.
constexpr size_t BatchRecords = 500;

// The journal's complete lines from an offset on, read a block at a time; a last line without
// its end (a record still being written) is not a line yet. A raised `stop` ends the reading
// before its next block, or in the read it interrupted.
class LineReader {
public:
    LineReader(const std::string& journal, long long& offset, platform::StopFlag stop)
        : block_(ReadBlock), stop_(stop) {
        std::string ignored;
        uint64_t size = 0;
        // Missing, or no file (a FIFO, a device): no line waits in it.
        platform::ReadableFile::Open(journal, in_, stop);
        if (!in_ || !in_->Size(size, ignored)) {
            in_.reset();
            return;
        }
        // A journal shorter than what was sent is another one: all of it waits (a second send
        // of what arrived before is harmless).
        if (offset > static_cast<long long>(size)) offset = 0;
        next_ = static_cast<uint64_t>(offset);
        at_ = offset;
    }
    // The next line and the offset just after it; false at the end, or once stopped.
    bool Next(std::string_view& line, long long& after) {
        for (;;) {
            if (const void* nl = std::memchr(block_.data() + from_, '\n', to_ - from_)) {
                const size_t end =
                    static_cast<size_t>(static_cast<const char*>(nl) - block_.data());
                line = std::string_view(block_.data() + from_, end - from_);
                at_ += static_cast<long long>(end + 1 - from_);
                after = at_;
                from_ = end + 1;
                return true;
            }
            if (!in_) return false;
            // Keep the unfinished line, grow for one longer than a block, read on.
            std::memmove(block_.data(), block_.data() + from_, to_ - from_);
            to_ -= from_;
            from_ = 0;
            if (to_ == block_.size()) block_.resize(block_.size() * 2);
            size_t got = 0;
            std::string ignored;
            if (stop_.Raised() ||
                !in_->ReadAt(next_, block_.data() + to_, block_.size() - to_, got, ignored) ||
                got == 0) {
                stopped_ = stop_.Raised();
                in_.reset();
                return false;
            }
            next_ += got;
            to_ += got;
        }
    }

    // Whether a stop ended the reading before the journal's end.
    bool Stopped() const { return stopped_; }

private:
    std::unique_ptr<platform::ReadableFile> in_;
    uint64_t next_ = 0; // where the next block is read from
    std::vector<char> block_;
    size_t from_ = 0, to_ = 0;
    long long at_ = 0;
    platform::StopFlag stop_;
    bool stopped_ = false;
};

} // namespace

namespace {

// The count, ended where it stands once `stop` is raised or `over` says so (`whole` false).
long CountLines(const std::string& journal, const std::string& destination, platform::StopFlag stop,
                const std::function<bool()>& over, bool& whole) {
    long long offset = SentOffset(journal, OwnerOf(journal, destination, stop), stop);
    LineReader reader(journal, offset, stop);
    std::string_view line;
    long long after = 0;
    long count = 0;
    whole = false;
    while (!stop.Raised() && reader.Next(line, after)) {
        if (count % 4096 == 0 && over()) return count;
        if (!line.empty()) ++count;
    }
    whole = !stop.Raised() && !reader.Stopped();
    return count;
}

} // namespace

long CountWaiting(const std::string& journal, const std::string& destination,
                  platform::StopFlag stop) {
    bool whole = false;
    return CountLines(
        journal, destination, stop, [] { return false; }, whole);
}

long CountWaitingWithin(const std::string& journal, const std::string& destination, int boundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    bool whole = false;
    const long count = CountLines(
        journal, destination, {}, [end] { return std::chrono::steady_clock::now() >= end; }, whole);
    return whole ? count : -1;
}

void RemoveLeftoverMarks(const std::string& journal) {
    for (const SpoolFileName& spool : SpoolFiles)
        if (spool.replacedAtomically)
            platform::RemoveLeftoverTemporaries(SpoolPath(journal, spool.file));
}

namespace {

// What one batch came to, added to the send's tally.
void Tally(ForwardReport& report, const Destination::BatchSent& sent) {
    report.sent += sent.stored;
    report.alreadyThere += sent.alreadyThere;
    report.refused += sent.refused;
    if (!sent.refusal.empty()) report.refusal = sent.refusal;
    report.held += static_cast<long>(sent.held.size());
    if (!sent.holding.empty()) report.holding = sent.holding;
}

// Sends the held records again: those the destination takes now leave FILE.held. False when the
// destination could not be reached, FILE.held could not be kept or a stop ended the reading of
// the held records (said in `report`; what is held stays held).
bool RetryHeld(const std::string& journal, const MarkOwner& owner, Destination& destination,
               ForwardReport& report, std::vector<long long>& held, const ForwardControl& control) {
    const platform::StopFlag stop = control.stopSignal;
    std::vector<RunRecord> batch;
    std::vector<long long> places;
    for (long long offset : held) {
        long long at = offset, after = 0;
        LineReader reader(journal, at, stop);
        std::string_view line;
        RunRecord record;
        std::string why;
        const bool read = reader.Next(line, after);
        // A place not read is not one that holds no record.
        if (reader.Stopped()) {
            report.stopped = true;
            return false;
        }
        // A place that holds no record any more (another journal) is held no more.
        if (at != offset || !read || !ReadRunRecord(line, record, why)) continue;
        batch.push_back(std::move(record));
        places.push_back(offset);
    }
    Destination::BatchSent sent;
    std::string why;
    if (control.busy && !batch.empty()) control.busy(true);
    const bool ok = batch.empty() || destination.SendBatch(batch, sent, why);
    if (control.busy && !batch.empty()) control.busy(false);
    if (!ok) {
        report.reached = false;
        report.error = why;
        return false;
    }
    Tally(report, sent);
    std::vector<long long> still;
    for (size_t i : sent.held)
        still.push_back(places[i]);
    if (still == held) return true;
    held = still;
    if (KeepHeldOffsets(journal, owner, held, why, stop)) return true;
    report.markKept = false;
    report.markError = "cannot keep what " + journal + " holds back: " + why;
    return false;
}

} // namespace

ForwardReport ForwardWaiting(const std::string& journal, Destination& destination,
                             const ForwardControl& control) {
    ForwardReport report;
    // The marks of this journal file and this destination only: another file in the journal's
    // place, or another destination, is sent from the start.
    const platform::StopFlag stop = control.stopSignal;
    const MarkOwner owner = OwnerOf(journal, destination.Name(), stop);
    std::vector<long long> held = HeldOffsets(journal, owner, stop);
    if (control.retryHeld && !held.empty() &&
        !RetryHeld(journal, owner, destination, report, held, control))
        return report;
    long long mark = SentOffset(journal, owner, stop);
    LineReader reader(journal, mark, stop);
    std::vector<RunRecord> batch;
    std::vector<long long> places; // where each of the batch's records starts
    size_t batchBytes = 0;
    long long batchEnd = mark;
    long taken = 0;
    const auto isSet = [](const std::atomic<bool>* flag) { return flag && flag->load(); };
    const auto stopAsked = [&] { return isSet(control.stop) || control.stopSignal.Raised(); };
    // Sends the batch in one transaction, then moves the mark past it (and past any line
    // among them that is no record).
    const auto sendBatch = [&] {
        std::string why;
        if (!batch.empty()) {
            Destination::BatchSent sent;
            if (control.busy) control.busy(true);
            const bool ok = destination.SendBatch(batch, sent, why);
            if (control.busy) control.busy(false);
            if (!ok) {
                report.reached = false;
                report.error = why;
                return false;
            }
            Tally(report, sent);
            taken += static_cast<long>(batch.size());
            for (size_t i : sent.held)
                if (std::find(held.begin(), held.end(), places[i]) == held.end())
                    held.push_back(places[i]);
            // Held before the mark moves past them, so that none is passed over for ever.
            if (!sent.held.empty() && !isSet(control.abandoned) &&
                !KeepHeldOffsets(journal, owner, held, why, stop)) {
                report.markKept = false;
                report.markError = "cannot keep what " + journal + " holds back: " + why;
                return false;
            }
        }
        batch.clear();
        places.clear();
        batchBytes = 0;
        if (batchEnd == mark) return true;
        if (isSet(control.abandoned)) {
            report.stopped = true;
            return false;
        }
        if (!KeepSentOffset(journal, owner, batchEnd, why, stop)) {
            report.markKept = false;
            report.markError = "cannot keep how far " + journal + " was sent: " + why;
            return false;
        }
        mark = batchEnd;
        if (control.progress) control.progress(taken);
        if (control.confirmed) control.confirmed(report, taken);
        return true;
    };
    std::string_view line;
    long long after = 0;
    bool going = true;
    // A line copied in the journal goes once: the first of a run ID is the run's record.
    SeenRunIds seen;
    while (going && reader.Next(line, after)) {
        RunRecord record;
        std::string why;
        const bool whole = ReadRunRecord(line, record, why);
        if (whole && seen.First(record.runId)) {
            batch.push_back(std::move(record));
            places.push_back(batchEnd);
            batchBytes += line.size();
        } else if (whole) {
            report.notRecords.AddRepeated(journal + ": the line at byte " +
                                          std::to_string(batchEnd) + " (" + record.runId + ")");
        } else if (!line.empty()) {
            report.notRecords.Add(journal + ": the line at byte " + std::to_string(batchEnd) +
                                  " (" + why + ")");
        }
        batchEnd = after;
        if (batch.size() < BatchRecords && batchBytes < ReadBlock) continue;
        going = sendBatch();
        if (going && stopAsked()) {
            report.stopped = true;
            going = false;
        }
    }
    // What a stop left read but not sent waits, as what was not read does.
    if (reader.Stopped())
        report.stopped = true;
    else if (going)
        sendBatch();
    return report;
}

} // namespace records
