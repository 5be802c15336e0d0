// One request and its reply: purge stale input, send the request frame, then poll byte by byte
// until a reply frame is complete or the line has been silent for longer than the limit.
#include "LinkState.h"

namespace ReaderLink {

using detail::State;

namespace {

// Ends an exchange: tells a trace observer what came back, and closes a port whose device went
// away, so that the next OpenPort opens the device anew (a reader plugged back in, a simulator
// restarted) instead of reusing a dead handle.
bool Finish(bool result, bool frameComplete) {
    detail::LinkState& s = State();
    if (s.Trace) {
        const std::string collected(reinterpret_cast<const char*>(s.ReplyBuffer),
                                    static_cast<size_t>(s.ReplyLength));
        s.Trace({frameComplete ? TraceEvent::Kind::Received : TraceEvent::Kind::Silence, collected,
                 result});
    }
    if (s.State == PortState::Open && s.PortHandle->Lost()) ClosePort();
    s.LastReplyValid = result;
    return result;
}

} // namespace

bool SendCommand(const std::string& command) {
    detail::LinkState& s = State();
    s.LastReplyValid = false;
    if (s.State != PortState::Open) return false;
    if (command.size() > static_cast<size_t>(LongestCommand)) {
        if (s.Trace) s.Trace({TraceEvent::Kind::Refused, command, false});
        return false;
    }

    platform::SerialPort& port = *s.PortHandle;
    platform::Clock& clock = detail::Clock();
    port.PurgeReceive();

    const auto* text = reinterpret_cast<const uint8_t*>(command.data());
    const int n = static_cast<int>(command.size());
    const HexPair digits = ByteToHexPair(ComputeChecksum(text, n));
    WriteByte(RequestStart);
    WriteBytes(text, n);
    WriteByte(digits.high);
    WriteByte(digits.low);
    WriteByte(FrameEnd);
    if (s.Trace) s.Trace({TraceEvent::Kind::Sent, RequestFrame(command), true});

    s.ReplyLength = 0;
    uint32_t mark = clock.Milliseconds();
    uint32_t elapsed = 0;
    while (elapsed <= SilenceLimitMs) {
        uint8_t b = 0;
        // A failed read counts as a read that brought nothing.
        if (port.ReadByte(b) != platform::ReadOutcome::Byte) {
            elapsed = platform::ElapsedMilliseconds(mark, clock.Milliseconds());
            continue;
        }
        mark = clock.Milliseconds();
        if (b == ReplyStart) s.ReplyLength = 0;
        s.ReplyBuffer[s.ReplyLength] = b;
        if (++s.ReplyLength == ReplyBufferSize) s.ReplyLength = 0;
        if (b == FrameEnd && s.ReplyBuffer[0] == ReplyStart) {
            // ReplyLength is below the buffer size here, so the terminator fits.
            s.ReplyBuffer[s.ReplyLength] = 0x00;
            s.ReplyText.assign(reinterpret_cast<const char*>(s.ReplyBuffer));
            return Finish(VerifyReplyChecksum(s.ReplyBuffer, s.ReplyLength), true);
        }
    }
    return Finish(false, false);
}

const std::string& ReplyText() {
    return State().ReplyText;
}
int ReplyLength() {
    return State().ReplyLength;
}
bool LastReplyValid() {
    return State().LastReplyValid;
}

} // namespace ReaderLink
