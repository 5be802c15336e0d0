// Records that end together share one flush. Readers side by side each hand their run's line
// to the journal at their run's end; a flush takes a tenth of a millisecond or more, and a
// writer that finds one under way queues its line instead of waiting its turn for a flush of
// its own: the next flush takes every line queued meanwhile. Each writer's call returns only
// once its own line is flushed (or is known lost), so that a result shown is still a run kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace records {

class GroupCommit {
public:
    // Writes `lines` and flushes them, all or none: false, with why, keeps none of them.
    // `note` is something to say once for the flush (a torn tail moved aside first).
    using Flush = std::function<bool(const std::vector<std::string>& lines, std::string& error,
                                     std::string& note)>;
    explicit GroupCommit(Flush flush) : flush_(std::move(flush)) {}

    // Returns once `line` is flushed, by this caller or by a flush under way for another's
    // lines: true when it is kept. A flush's note goes to the first writer of its lines alone.
    // The wait for another's flush is as long as that flush, which has bounds of its own (a
    // lock held elsewhere is waited for until a stop).
    bool Commit(std::string line, std::string& error, std::string& note);

    // The lines queued behind a flush under way: for tests that hold a flush.
    size_t Queued() const;

private:
    struct Entry {
        std::string line;
        bool done = false, kept = false;
        std::string error, note;
    };
    // Takes every line queued (the caller's among them), flushes them as one and gives each
    // its outcome; `held` is let go while the flush writes.
    void FlushBatch(std::unique_lock<std::mutex>& held);

    Flush flush_;
    // Guards queue_, flushing_ and the outcome of each entry queued; never held while a flush
    // writes.
    mutable std::mutex lock_;
    std::condition_variable flushed_;
    std::vector<Entry*> queue_; // the lines the next flush takes, each its writer's own
    bool flushing_ = false;
};

} // namespace records
