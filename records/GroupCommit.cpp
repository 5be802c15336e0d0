#include "GroupCommit.h"

#include <exception>

namespace records {

bool GroupCommit::Commit(std::string line, std::string& error, std::string& note) {
    Entry mine;
    mine.line = std::move(line);
    std::unique_lock<std::mutex> held(lock_);
    // The entry is out of the queue before this returns: a flush takes it, and this waits until
    // that flush is done with it.
    // cppcheck-suppress danglingLifetime
    queue_.push_back(&mine);
    while (!mine.done) {
        if (flushing_)
            flushed_.wait(held);
        else
            FlushBatch(held);
    }
    error = mine.error;
    note = mine.note;
    return mine.kept;
}

void GroupCommit::FlushBatch(std::unique_lock<std::mutex>& held) {
    flushing_ = true;
    std::vector<Entry*> batch;
    batch.swap(queue_);
    held.unlock();
    // The entries' writers wait until they are done: their lines are this flush's to take.
    std::vector<std::string> lines;
    lines.reserve(batch.size());
    for (Entry* entry : batch)
        lines.push_back(std::move(entry->line));
    std::string error, note;
    bool kept = false;
    try {
        kept = flush_(lines, error, note);
    } catch (const std::exception& e) {
        error = e.what();
    }
    held.lock();
    for (Entry* entry : batch) {
        entry->done = true;
        entry->kept = kept;
        if (!kept) entry->error = error;
    }
    batch.front()->note = note;
    flushing_ = false;
    flushed_.notify_all();
}

size_t GroupCommit::Queued() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

} // namespace records
