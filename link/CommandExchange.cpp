// One request and its reply: purge stale input, send the request frame, then poll byte by byte
// until a reply frame is complete or the line has been silent for longer than the limit.
#include "LinkState.h"

namespace ReaderLink {

using detail::State;

namespace {

// Ends an exchange: tells a trace observer what came back, and closes a port whose device went
// away, so that the next OpenPort opens the device anew (a reader plugged back in, a simulator
// restarted) instead of reusing a dead handle.
bool Finish(bool result, TraceEvent::Kind kind) {
    detail::LinkState& s = State();
    if (s.Trace) {
        const std::string collected(reinterpret_cast<const char*>(s.ReplyBuffer),
                                    static_cast<size_t>(s.ReplyLength));
        s.Trace({kind, collected, result});
    }
    if (s.State == PortState::Open && s.PortHandle->Lost()) ClosePort();
    switch (kind) {
    case TraceEvent::Kind::Received:
        s.LastEnd = result ? ExchangeEnd::Valid : ExchangeEnd::BadChecksum;
        break;
    case TraceEvent::Kind::Cancelled:
        s.LastEnd = ExchangeEnd::Cancelled;
        break;
    default:
        s.LastEnd = s.ReplyLength > 0 ? ExchangeEnd::Incomplete : ExchangeEnd::Silence;
    }
    return result;
}

bool RunLimitPassedAt(uint32_t now) {
    const detail::LinkState& s = State();
    return s.Limited && s.Shields == 0 &&
           platform::ElapsedMilliseconds(s.LimitStart, now) >= s.LimitMs;
}

} // namespace

CommandProblem CheckCommand(const std::string& command) {
    if (command.size() > static_cast<size_t>(LongestCommand)) return CommandProblem::TooLong;
    for (unsigned char c : command)
        if (c < 0x20) return CommandProblem::ControlByte;
    return CommandProblem::None;
}

bool SendCommand(const std::string& command) {
    detail::LinkState& s = State();
    s.LastEnd = ExchangeEnd::NotSent;
    if (s.State != PortState::Open) return false;
    if (const CommandProblem problem = CheckCommand(command); problem != CommandProblem::None) {
        if (s.Trace) s.Trace({TraceEvent::Kind::Refused, command, false, problem});
        return false;
    }

    platform::SerialPort& port = *s.PortHandle;
    platform::Clock& clock = detail::Clock();
    port.PurgeReceive();

    // The frame goes out in five writes: start, text, the two checksum digits, the end.
    const std::string frame = RequestFrame(command);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    const int n = static_cast<int>(command.size());
    s.Written.clear();
    s.WriteFailed = false;
    WriteByte(bytes[0]);
    WriteBytes(bytes + 1, n);
    WriteByte(bytes[1 + n]);
    WriteByte(bytes[2 + n]);
    WriteByte(bytes[3 + n]);
    if (s.Trace) s.Trace({TraceEvent::Kind::Sent, s.Written, !s.WriteFailed});

    s.ReplyLength = 0;
    uint32_t mark = clock.Milliseconds();
    uint32_t elapsed = 0;
    while (elapsed <= SilenceLimitMs) {
        if (CancelRequested()) return Finish(false, TraceEvent::Kind::Cancelled);
        uint8_t b = 0;
        // A failed read counts as a read that brought nothing.
        const bool got = port.ReadByte(b) == platform::ReadOutcome::Byte;
        // The one clock reading of the iteration serves the silence limit and the run's limit.
        const uint32_t now = clock.Milliseconds();
        if (RunLimitPassedAt(now)) return Finish(false, TraceEvent::Kind::Cancelled);
        if (!got) {
            elapsed = platform::ElapsedMilliseconds(mark, now);
            continue;
        }
        mark = now;
        if (b == ReplyStart) s.ReplyLength = 0;
        s.ReplyBuffer[s.ReplyLength] = b;
        if (++s.ReplyLength == ReplyBufferSize) s.ReplyLength = 0;
        if (b == FrameEnd && s.ReplyBuffer[0] == ReplyStart) {
            // ReplyLength is below the buffer size here, so the terminator fits.
            s.ReplyBuffer[s.ReplyLength] = 0x00;
            s.ReplyText.assign(reinterpret_cast<const char*>(s.ReplyBuffer));
            return Finish(VerifyReplyChecksum(s.ReplyBuffer, s.ReplyLength),
                          TraceEvent::Kind::Received);
        }
    }
    return Finish(false, TraceEvent::Kind::Silence);
}

const std::string& ReplyText() {
    return State().ReplyText;
}
int ReplyLength() {
    return State().ReplyLength;
}
bool LastReplyValid() {
    return State().LastEnd == ExchangeEnd::Valid;
}
ExchangeEnd LastExchangeEnd() {
    return State().LastEnd;
}

void SetTraceObserver(std::function<void(const TraceEvent&)> observer) {
    State().Trace = std::move(observer);
}

void UseCancelFlag(const volatile std::sig_atomic_t* flag) {
    State().CancelFlag = flag;
}

CancelShield::CancelShield() {
    ++State().Shields;
}
CancelShield::~CancelShield() {
    --State().Shields;
}

bool CancelRequested() {
    const detail::LinkState& s = State();
    return s.CancelFlag && *s.CancelFlag != 0 && s.Shields == 0;
}

void SetRunLimit(uint32_t milliseconds) {
    detail::LinkState& s = State();
    s.Limited = milliseconds > 0;
    s.LimitMs = milliseconds;
    s.LimitStart = detail::Clock().Milliseconds();
}

bool RunLimitPassed() {
    return RunLimitPassedAt(detail::Clock().Milliseconds());
}

} // namespace ReaderLink
