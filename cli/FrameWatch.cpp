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

FrameWatch::FrameWatch(std::ostream* trace, RunLog* log, std::string reader, std::mutex* lock)
    : trace_(trace), log_(log), reader_(std::move(reader)), lock_(lock) {
    MsSinceStart();
}

std::function<void(const TraceEvent&, const std::string&)> FrameWatch::Observer() {
    return [this](const TraceEvent& e, const std::string& note) { See(e, note); };
}

void FrameWatch::See(const TraceEvent& e, const std::string& note) {
    if (!trace_ && !log_) return;
    std::string text = Describe(e);
    if (!note.empty()) text += "  (" + note + ")";
    if (!reader_.empty()) text = reader_ + ": " + text;
    std::unique_lock<std::mutex> guard;
    if (lock_) guard = std::unique_lock<std::mutex>(*lock_);
    if (trace_) {
        char stamp[24];
        std::snprintf(stamp, sizeof stamp, "[%7ld ms] ", MsSinceStart());
        *trace_ << stamp << text << "\n";
    }
    if (log_) log_->Write("frame", text);
}

} // namespace cli
