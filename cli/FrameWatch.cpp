/*
 * Turns each link event into one line of text for the trace stream and the run log, and spots
 * replies that answer a different command than the last one sent. Events come in through the
 * callback from Observer and go to See, which updates the remembered command letter and the notes
 * before it writes anything. Notes pile up until TakeNotes empties the list.
 */
#include "FrameWatch.h"

#include "link/ReaderLink.h"
#include "platform/Clock.h"

#include <cstdio>

namespace cli {
namespace {

using ReaderLink::TraceEvent;

std::string Describe(const TraceEvent& e) {
    switch (e.kind) {
    case TraceEvent::Kind::Sent:
        if (e.bytes.empty()) return "-> nothing written: the write failed";
        return "-> " + ReaderLink::DescribeBytes(e.bytes) +
               (e.ok ? "" : "  (a write failed: the frame is incomplete)");
    case TraceEvent::Kind::Received:
        return "<- " + ReaderLink::DescribeBytes(e.bytes) +
               (e.ok ? "  checksum ok" : "  checksum WRONG");
    case TraceEvent::Kind::Cancelled:
        return "<- stopped after " + std::to_string(e.bytes.size()) + " bytes";
    case TraceEvent::Kind::Silence:
        return "<- silence after " + std::to_string(e.bytes.size()) + " bytes" +
               (e.bytes.empty() ? "" : ": " + ReaderLink::DescribeBytes(e.bytes));
    case TraceEvent::Kind::Refused:
        return "-- not sent: a command of " + std::to_string(e.bytes.size()) + " bytes, " +
               (e.problem == ReaderLink::CommandProblem::ControlByte
                    ? "it holds a control character"
                    : "it does not fit a frame");
    }
    return {};
}

// The start time is fixed by the first call in the process, so all watches share one zero point.
// The constructor calls this to start the clock before the first frame arrives.
long MsSinceStart() {
    static const uint64_t start = platform::MonotonicMilliseconds();
    return static_cast<long>(platform::MonotonicMilliseconds() - start);
}

} // namespace

FrameWatch::FrameWatch(std::ostream* trace, RunLog* log, std::string reader,
                       std::recursive_mutex* lock)
    : trace_(trace), log_(log), reader_(std::move(reader)), lock_(lock) {
    MsSinceStart();
}

std::function<void(const TraceEvent&)> FrameWatch::Observer() {
    return [this](const TraceEvent& e) { See(e); };
}

void FrameWatch::See(const TraceEvent& e) {
    std::string text = Describe(e);
    // The command letter follows the start byte. An event of fewer than two bytes leaves the
    // previous letter in place.
    if (e.kind == TraceEvent::Kind::Sent && e.bytes.size() > 1) sentCommand_ = e.bytes[1];
    // Replies carry the letter of the command they answer after their start byte.
    if (e.kind == TraceEvent::Kind::Received && e.ok && e.bytes.size() > 1 && sentCommand_ &&
        e.bytes[1] != sentCommand_) {
        const std::string note = std::string("the reply is for command ") + e.bytes[1] + ", not " +
                                 sentCommand_ + ": a late answer to an earlier request?";
        notes_.push_back(note);
        text += "  (" + note + ")";
    }
    // Notes are taken before this return, so late replies are reported even with neither output
    // set.
    if (!trace_ && !log_) return;
    if (!reader_.empty()) text = reader_ + ": " + text;
    // Without a lock the guard stays empty. With one it is held to the end, keeping an event's
    // trace and log lines together.
    std::unique_lock<std::recursive_mutex> guard;
    if (lock_) guard = std::unique_lock<std::recursive_mutex>(*lock_);
    if (trace_) {
        // The fixed text takes 6 characters, which leaves room for 17 digits and the terminating
        // null.
        char stamp[24];
        std::snprintf(stamp, sizeof stamp, "[%7ld ms] ", MsSinceStart());
        *trace_ << stamp << text << "\n";
    }
    if (log_) log_->Write("frame", text);
}

std::vector<std::string> FrameWatch::TakeNotes() {
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

} // namespace cli
