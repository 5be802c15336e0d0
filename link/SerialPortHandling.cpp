// A link's one COM port: opened on first use, reused while the same number is asked for,
// closed first when another is asked for, and left with its own time-outs when closed. The
// program has one link (the window's); a station's readers side by side each have their own.
#include "LinkState.h"

namespace ReaderLink {

const platform::CommTimeouts WorkTimeouts{0, 0, 1, 0, 0};

namespace detail {

platform::SerialOpener& Opener(const LinkState& s) {
    return s.Opener ? *s.Opener : platform::SystemSerialOpener();
}

platform::Clock& Clock(const LinkState& s) {
    return s.Clock ? *s.Clock : platform::SystemClock();
}

bool WriteToPort(LinkState& s, const uint8_t* buffer, int count) {
    if (s.State != PortState::Open || count <= 0) return false;
    return s.PortHandle->Write(buffer, static_cast<size_t>(count));
}

} // namespace detail

Link::Link() : state_(std::make_unique<detail::LinkState>()) {}

Link::Link(platform::SerialOpener& opener, platform::Clock& clock) : Link() {
    state_->Opener = &opener;
    state_->Clock = &clock;
}

Link::~Link() {
    ClosePort(*this);
}

Link& ProgramLink() {
    static Link programLink;
    return programLink;
}

bool OpenPort(Link& link, const platform::PortAddress& address, const std::string& settings) {
    return OpenPort(link, address, settings, nullptr);
}

bool OpenPort(Link& link, const platform::PortAddress& address, const std::string& settings,
              const std::function<void()>& afterSetUp) {
    detail::LinkState& s = link.State();
    if (s.State == PortState::Open) {
        // A device unplugged since the last exchange would fail this operation and only the
        // next would open it anew: ask it first, without waiting, and reopen at once.
        if (s.Address == address && s.PortHandle->StillThere()) {
            s.OpenedAnew = false;
            return true;
        }
        ClosePort(link);
    }
    s.Address = address;
    // The open counts as soon as the handle is there; a port that refuses its time-outs or
    // line settings keeps whatever state it has.
    platform::CommTimeouts saved{};
    s.PortHandle = detail::Opener(s).OpenAndSetUp(
        address, &s.LastOpenError, [&saved, &settings, &afterSetUp](platform::SerialPort& port) {
            port.GetTimeouts(saved);
            port.SetTimeouts(WorkTimeouts);
            port.ApplyLineSettings(settings);
            if (afterSetUp) afterSetUp();
        });
    if (!s.PortHandle) {
        s.State = PortState::Failed;
        s.OpenPortNumber = 0;
        return false;
    }
    s.State = PortState::Open;
    s.OpenedAnew = true;
    ++s.Opens;
    s.OpenPortNumber = address.IsCom() ? address.number : -1;
    s.SavedTimeouts = saved;
    return true;
}

bool OpenPort(Link& link, int portNumber, const std::string& settings) {
    return OpenPort(link, platform::PortAddress::Com(portNumber), settings);
}

bool OpenedAnew(const Link& link) {
    return link.State().OpenedAnew;
}

unsigned long OpenCount(const Link& link) {
    return link.State().Opens;
}

void ClosePort(Link& link) {
    detail::LinkState& s = link.State();
    if (s.State == PortState::Open) {
        s.PortHandle->SetTimeouts(s.SavedTimeouts);
        s.PortHandle.reset();
    }
    s.State = PortState::None;
    s.OpenPortNumber = 0;
}

void WriteByte(Link& link, uint8_t value) {
    WriteBytes(link, &value, 1);
}

void WriteBytes(Link& link, const uint8_t* buffer, int count) {
    // A write that fails shows itself later as a missing reply.
    detail::WriteToPort(link.State(), buffer, count);
}

PortState CurrentPortState(const Link& link) {
    return link.State().State;
}
int OpenPortNumber(const Link& link) {
    return link.State().OpenPortNumber;
}
platform::CommTimeouts SavedTimeouts(const Link& link) {
    return link.State().SavedTimeouts;
}
const platform::OpenError& LastOpenError(const Link& link) {
    return link.State().LastOpenError;
}

platform::Clock& CurrentClock(const Link& link) {
    return detail::Clock(link.State());
}

// ---- The program's link ------------------------------------------------------------------

bool OpenPort(int portNumber, const std::string& settings) {
    return OpenPort(ProgramLink(), portNumber, settings);
}
bool OpenPort(const platform::PortAddress& address, const std::string& settings) {
    return OpenPort(ProgramLink(), address, settings);
}
bool OpenPort(const platform::PortAddress& address, const std::string& settings,
              const std::function<void()>& afterSetUp) {
    return OpenPort(ProgramLink(), address, settings, afterSetUp);
}
bool OpenedAnew() {
    return OpenedAnew(ProgramLink());
}
void ClosePort() {
    ClosePort(ProgramLink());
}
void WriteByte(uint8_t value) {
    WriteByte(ProgramLink(), value);
}
void WriteBytes(const uint8_t* buffer, int count) {
    WriteBytes(ProgramLink(), buffer, count);
}
PortState CurrentPortState() {
    return CurrentPortState(ProgramLink());
}
int OpenPortNumber() {
    return OpenPortNumber(ProgramLink());
}
platform::CommTimeouts SavedTimeouts() {
    return SavedTimeouts(ProgramLink());
}
const platform::OpenError& LastOpenError() {
    return LastOpenError(ProgramLink());
}

void UseSerialOpener(platform::SerialOpener* opener) {
    ProgramLink().State().Opener = opener;
}
void UseClock(platform::Clock* clock) {
    ProgramLink().State().Clock = clock;
}

platform::Clock& CurrentClock() {
    return CurrentClock(ProgramLink());
}

} // namespace ReaderLink
