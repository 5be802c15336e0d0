// One request and its reply: purge stale input, send the request frame, then poll byte by byte
// until a reply frame is complete or the line has been silent for longer than the limit.
#include "LinkState.h"

namespace ReaderLink {

namespace {

// Ends an exchange: tells the observer what came back, and closes a port whose device went
// away, so that the next OpenPort opens the device anew (a reader plugged back in, a simulator
// restarted) instead of reusing a dead handle.
bool Finish(Link& link, bool result, TraceEvent::Kind kind, ExchangeEnd end,
            const ExchangeControl& control) {
    detail::LinkState& s = link.State();
    if (control.observer) {
        const std::string collected(reinterpret_cast<const char*>(s.ReplyBuffer),
                                    static_cast<size_t>(s.ReplyLength));
        control.observer({kind, collected, result});
    }
    if (s.State == PortState::Open && s.PortHandle->Lost()) ClosePort(link);
    s.LastEnd = end;
    return result;
}

} // namespace

Deadline DeadlineIn(const Link& link, uint32_t milliseconds) {
    return {CurrentClock(link).Milliseconds(), milliseconds};
}

Deadline DeadlineIn(uint32_t milliseconds) {
    return DeadlineIn(ProgramLink(), milliseconds);
}

bool ExchangeControl::DeadlinePassed(const Link& link) const {
    return deadline && deadline->Passed(CurrentClock(link).Milliseconds());
}

bool ExchangeControl::DeadlinePassed() const {
    return DeadlinePassed(ProgramLink());
}

ExchangeControl ExchangeControl::Unstoppable() const {
    ExchangeControl c;
    c.observer = observer;
    c.exchangeLimitMs = exchangeLimitMs > 0 ? exchangeLimitMs : LongestExchangeMs;
    return c;
}

bool AnswersRequest(const std::string& request, const uint8_t* frame, int length) {
    if (request.empty() || length < 5) return true;
    const uint8_t letter = frame[1];
    return letter < 'A' || letter > 'Z' || letter == static_cast<uint8_t>(request[0]);
}

CommandProblem CheckCommand(const std::string& command) {
    if (command.size() > static_cast<size_t>(LongestCommand)) return CommandProblem::TooLong;
    for (unsigned char c : command)
        if (c < 0x20) return CommandProblem::ControlByte;
    return CommandProblem::None;
}

bool SendCommand(Link& link, const std::string& command) {
    return SendCommand(link, command, ExchangeControl{});
}

bool SendCommand(Link& link, const std::string& command, const ExchangeControl& control) {
    detail::LinkState& s = link.State();
    s.LastEnd = ExchangeEnd::NotSent;
    if (s.State != PortState::Open) return false;
    if (const CommandProblem problem = CheckCommand(command); problem != CommandProblem::None) {
        if (control.observer)
            control.observer({TraceEvent::Kind::Refused, command, false, problem});
        return false;
    }

    platform::SerialPort& port = *s.PortHandle;
    platform::Clock& clock = detail::Clock(s);
    port.PurgeReceive();

    // The frame goes out in five writes: start, text, the two checksum digits, the end. A write
    // that fails shows itself later as a missing reply; the observer learns of it at once.
    const std::string frame = RequestFrame(command);
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    const int n = static_cast<int>(command.size());
    std::string written;
    bool writeFailed = false;
    const auto write = [&](const uint8_t* from, int count) {
        if (detail::WriteToPort(s, from, count))
            written.append(reinterpret_cast<const char*>(from), static_cast<size_t>(count));
        else
            writeFailed = true;
    };
    write(bytes, 1);
    write(bytes + 1, n);
    write(bytes + 1 + n, 1);
    write(bytes + 2 + n, 1);
    write(bytes + 3 + n, 1);
    if (control.observer) control.observer({TraceEvent::Kind::Sent, written, !writeFailed});

    s.ReplyLength = 0;
    s.OtherCommand = 0;
    uint32_t mark = clock.Milliseconds();
    const Deadline bound{mark, control.exchangeLimitMs};
    uint32_t elapsed = 0;
    while (elapsed <= SilenceLimitMs) {
        if (control.CancelRequested())
            return Finish(link, false, TraceEvent::Kind::Cancelled, ExchangeEnd::Cancelled,
                          control);
        uint8_t b = 0;
        // A failed read counts as a read that brought nothing.
        const bool got = port.ReadByte(b) == platform::ReadOutcome::Byte;
        // The one clock reading of the iteration serves the silence limit and the deadline.
        const uint32_t now = clock.Milliseconds();
        if (control.deadline && control.deadline->Passed(now))
            return Finish(link, false, TraceEvent::Kind::Cancelled, ExchangeEnd::TimedOut, control);
        if (control.exchangeLimitMs > 0 && bound.Passed(now))
            return Finish(link, false, TraceEvent::Kind::Cancelled, ExchangeEnd::Endless, control);
        if (!got) {
            elapsed = platform::ElapsedMilliseconds(mark, now);
            continue;
        }
        mark = now;
        if (b == ReplyStart) s.ReplyLength = 0;
        s.ReplyBuffer[s.ReplyLength] = b;
        if (++s.ReplyLength == ReplyBufferSize) s.ReplyLength = 0;
        if (b == FrameEnd && s.ReplyBuffer[0] == ReplyStart) {
            const bool valid = VerifyReplyChecksum(s.ReplyBuffer, s.ReplyLength);
            if (valid && !AnswersRequest(command, s.ReplyBuffer, s.ReplyLength)) {
                // A late answer to an earlier request: not this one's. The observer sees it;
                // the exchange waits on for its own answer.
                if (control.observer) {
                    control.observer({TraceEvent::Kind::Received,
                                      std::string(reinterpret_cast<const char*>(s.ReplyBuffer),
                                                  static_cast<size_t>(s.ReplyLength)),
                                      true});
                }
                s.OtherCommand = static_cast<char>(s.ReplyBuffer[1]);
                s.ReplyLength = 0;
                continue;
            }
            // ReplyLength is below the buffer size here, so the terminator fits.
            s.ReplyBuffer[s.ReplyLength] = 0x00;
            s.ReplyText.assign(reinterpret_cast<const char*>(s.ReplyBuffer));
            return Finish(link, valid, TraceEvent::Kind::Received,
                          valid ? ExchangeEnd::Valid : ExchangeEnd::BadChecksum, control);
        }
    }
    const ExchangeEnd end = s.ReplyLength > 0 ? ExchangeEnd::Incomplete
                            : s.OtherCommand  ? ExchangeEnd::OtherCommand
                                              : ExchangeEnd::Silence;
    return Finish(link, false, TraceEvent::Kind::Silence, end, control);
}

const std::string& ReplyText(const Link& link) {
    return link.State().ReplyText;
}
int ReplyLength(const Link& link) {
    return link.State().ReplyLength;
}
bool LastReplyValid(const Link& link) {
    return link.State().LastEnd == ExchangeEnd::Valid;
}
ExchangeEnd LastExchangeEnd(const Link& link) {
    return link.State().LastEnd;
}
char LastOtherCommand(const Link& link) {
    return link.State().OtherCommand;
}

// ---- The program's link ------------------------------------------------------------------

bool SendCommand(const std::string& command) {
    return SendCommand(ProgramLink(), command);
}
bool SendCommand(const std::string& command, const ExchangeControl& control) {
    return SendCommand(ProgramLink(), command, control);
}
const std::string& ReplyText() {
    return ReplyText(ProgramLink());
}
int ReplyLength() {
    return ReplyLength(ProgramLink());
}
bool LastReplyValid() {
    return LastReplyValid(ProgramLink());
}
ExchangeEnd LastExchangeEnd() {
    return LastExchangeEnd(ProgramLink());
}
char LastOtherCommand() {
    return LastOtherCommand(ProgramLink());
}

} // namespace ReaderLink
