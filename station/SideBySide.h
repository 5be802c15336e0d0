// Several readers side by side, one station each: all run at once, each on a thread of its own
// with its own link (its port, its replies, its clock), so that one reader's card wait, a reader
// pulled out or a card left changed holds up none of the others. Each station says what it does
// through its own events; what they share (the outputs, the records' sinks) is theirs to guard.
#pragma once

#include "Station.h"

#include "records/RunSink.h"

#include <mutex>
#include <string>
#include <vector>

namespace station {

// One reader's way into the outputs all of them share (one journal, one database, one log):
// each call under the one lock, what is said named by its reader ("COM3: "). The shared sinks
// end once, with their owner, not with each reader.
class SharedSink final : public records::RunSink {
public:
    SharedSink(records::RunSinks& shared, std::mutex& lock, std::string reader)
        : shared_(shared), lock_(lock), reader_(std::move(reader)) {}
    void Said(const char* kind, const std::string& text) override {
        const std::lock_guard<std::mutex> guard(lock_);
        shared_.Said(kind, reader_.empty() ? text : reader_ + ": " + text);
    }
    void StepDone(const records::StepRecord& step) override {
        const std::lock_guard<std::mutex> guard(lock_);
        shared_.StepDone(step);
    }
    void RunDone(const records::RunRecord& record) override {
        const std::lock_guard<std::mutex> guard(lock_);
        shared_.RunDone(record);
    }

private:
    records::RunSinks& shared_;
    std::mutex& lock_;
    std::string reader_; // empty: a reader alone, whose lines need no name
};

// Runs every station to its end and closes each one's port on its own thread; the exit status
// is the most severe any of them had. No two of the stations may work on the same link.
int RunSideBySide(const std::vector<Station*>& stations);

} // namespace station
