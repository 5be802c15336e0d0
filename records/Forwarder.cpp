#include "Forwarder.h"
#include "SpoolFiles.h"

#include "platform/Files.h"

#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

namespace records {
namespace {

constexpr size_t ReadBlock = size_t{1} << 20;
// Records to a transaction: enough that a backlog goes at thousands a second, few enough that
// a refused one costs little to find.
constexpr size_t BatchRecords = 500;

std::string SentFile(const std::string& journal) {
    return SpoolPath(journal, SpoolFile::SentMark);
}

// The journal's byte offset up to which every record was taken by the database.
long long SentOffset(const std::string& journal) {
    std::ifstream in(SentFile(journal));
    long long offset = 0;
    if (!(in >> offset) || offset < 0) return 0;
    return offset;
}

// The journal's complete lines from an offset on, read a block at a time; a last line without
// its end (a record still being written) is not a line yet.
class LineReader {
public:
    LineReader(const std::string& journal, long long& offset)
        : in_(journal, std::ios::binary), block_(ReadBlock) {
        if (!in_) return;
        in_.seekg(0, std::ios::end);
        const long long size = static_cast<long long>(in_.tellg());
        // A journal shorter than what was sent is another one: all of it waits (a second send
        // of what arrived before is harmless).
        if (offset > size) offset = 0;
        in_.seekg(offset);
        at_ = offset;
    }
    // The next line and the offset just after it; false at the end.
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
            if (!in_ || in_.eof()) return false;
            // Keep the unfinished line, grow for one longer than a block, read on.
            std::memmove(block_.data(), block_.data() + from_, to_ - from_);
            to_ -= from_;
            from_ = 0;
            if (to_ == block_.size()) block_.resize(block_.size() * 2);
            in_.read(block_.data() + to_, static_cast<std::streamsize>(block_.size() - to_));
            const size_t got = static_cast<size_t>(in_.gcount());
            if (got == 0) return false;
            to_ += got;
        }
    }

private:
    std::ifstream in_;
    std::vector<char> block_;
    size_t from_ = 0, to_ = 0;
    long long at_ = 0;
};

} // namespace

long CountWaiting(const std::string& journal) {
    long long offset = SentOffset(journal);
    LineReader reader(journal, offset);
    std::string_view line;
    long long after = 0;
    long count = 0;
    while (reader.Next(line, after))
        if (!line.empty()) ++count;
    return count;
}

void RemoveLeftoverMarks(const std::string& journal) {
    platform::RemoveLeftoverTemporaries(SentFile(journal));
}

ForwardReport ForwardWaiting(const std::string& journal, PlantDatabase& database,
                             const ForwardControl& control) {
    ForwardReport report;
    long long mark = SentOffset(journal);
    LineReader reader(journal, mark);
    std::vector<RunRecord> batch;
    size_t batchBytes = 0;
    long long batchEnd = mark;
    long taken = 0;
    const auto isSet = [](const std::atomic<bool>* flag) { return flag && flag->load(); };
    // Sends the batch in one transaction, then moves the mark past it (and past any line
    // among them that is no record).
    const auto sendBatch = [&] {
        std::string why;
        if (!batch.empty()) {
            PlantDatabase::BatchSent sent;
            if (control.busy) control.busy(true);
            const bool ok = database.SendBatch(batch, sent, why);
            if (control.busy) control.busy(false);
            if (!ok) {
                report.reached = false;
                report.error = why;
                return false;
            }
            report.sent += sent.stored;
            report.alreadyThere += sent.alreadyThere;
            report.refused += sent.refused;
            if (!sent.refusal.empty()) report.refusal = sent.refusal;
            taken += static_cast<long>(batch.size());
        }
        batch.clear();
        batchBytes = 0;
        if (batchEnd == mark) return true;
        if (isSet(control.abandoned)) {
            report.stopped = true;
            return false;
        }
        if (!platform::ReplaceFileAtomically(SentFile(journal), std::to_string(batchEnd) + "\n",
                                             &why)) {
            report.reached = false;
            report.error = "cannot keep how far " + journal + " was sent: " + why;
            return false;
        }
        mark = batchEnd;
        if (control.progress) control.progress(taken);
        return true;
    };
    std::string_view line;
    long long after = 0;
    bool going = true;
    while (going && reader.Next(line, after)) {
        RunRecord record;
        std::string why;
        if (ReadRunRecord(line, record, why)) {
            batch.push_back(std::move(record));
            batchBytes += line.size();
        } else if (!line.empty()) {
            report.notRecords.Add(journal + ": the line at byte " + std::to_string(batchEnd) +
                                  " (" + why + ")");
        }
        batchEnd = after;
        if (batch.size() < BatchRecords && batchBytes < ReadBlock) continue;
        going = sendBatch();
        if (going && isSet(control.stop)) {
            report.stopped = true;
            going = false;
        }
    }
    if (going) sendBatch();
    return report;
}

} // namespace records
