// The one COM port of the run: opened on first use, reused while the same number is asked for,
// closed first when another is asked for, and left with its own time-outs when closed. A
// thread may have a link of its own (ThreadLink): a station with several readers runs each on
// a thread with its port; the window and a single reader use the program's one link.
#include "LinkState.h"

namespace ReaderLink {

const platform::CommTimeouts WorkTimeouts{0, 0, 1, 0, 0};

namespace detail {

namespace {

// The link of a thread that has one of its own (ThreadLink); null: the program's. A plain
// pointer: a thread-local object with a destructor is run down at the thread's end by code the
// 32-bit Windows runtime does not always get right.
thread_local LinkState* threadLink = nullptr;

} // namespace

LinkState& State() {
    static LinkState programLink;
    return threadLink ? *threadLink : programLink;
}

platform::SerialOpener& Opener() {
    const LinkState& s = State();
    return s.Opener ? *s.Opener : platform::SystemSerialOpener();
}

platform::Clock& Clock() {
    const LinkState& s = State();
    return s.Clock ? *s.Clock : platform::SystemClock();
}

bool WriteToPort(const uint8_t* buffer, int count) {
    LinkState& s = State();
    if (s.State != PortState::Open || count <= 0) return false;
    return s.PortHandle->Write(buffer, static_cast<size_t>(count));
}

} // namespace detail

using detail::State;

bool OpenPort(const platform::PortAddress& address, const std::string& settings) {
    return OpenPort(address, settings, nullptr);
}

bool OpenPort(const platform::PortAddress& address, const std::string& settings,
              const std::function<void()>& afterSetUp) {
    detail::LinkState& s = State();
    if (s.State == PortState::Open) {
        // A device unplugged since the last exchange would fail this operation and only the
        // next would open it anew: ask it first, without waiting, and reopen at once.
        if (s.Address == address && s.PortHandle->StillThere()) {
            s.OpenedAnew = false;
            return true;
        }
        ClosePort();
    }
    s.Address = address;
    // The open counts as soon as the handle is there; a port that refuses its time-outs or
    // line settings keeps whatever state it has.
    platform::CommTimeouts saved{};
    s.PortHandle = detail::Opener().OpenAndSetUp(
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
    s.OpenPortNumber = address.IsCom() ? address.number : -1;
    s.SavedTimeouts = saved;
    return true;
}

bool OpenPort(int portNumber, const std::string& settings) {
    return OpenPort(platform::PortAddress::Com(portNumber), settings);
}

bool OpenedAnew() {
    return State().OpenedAnew;
}

void ClosePort() {
    detail::LinkState& s = State();
    if (s.State == PortState::Open) {
        s.PortHandle->SetTimeouts(s.SavedTimeouts);
        s.PortHandle.reset();
    }
    s.State = PortState::None;
    s.OpenPortNumber = 0;
}

ThreadLink::ThreadLink() : state_(std::make_unique<detail::LinkState>()) {
    detail::threadLink = state_.get();
}

ThreadLink::~ThreadLink() {
    ClosePort();
    detail::threadLink = nullptr;
}

void WriteByte(uint8_t value) {
    WriteBytes(&value, 1);
}

void WriteBytes(const uint8_t* buffer, int count) {
    // A write that fails shows itself later as a missing reply.
    detail::WriteToPort(buffer, count);
}

PortState CurrentPortState() {
    return State().State;
}
int OpenPortNumber() {
    return State().OpenPortNumber;
}
platform::CommTimeouts SavedTimeouts() {
    return State().SavedTimeouts;
}
const platform::OpenError& LastOpenError() {
    return State().LastOpenError;
}

void UseSerialOpener(platform::SerialOpener* opener) {
    State().Opener = opener;
}
void UseClock(platform::Clock* clock) {
    State().Clock = clock;
}

platform::Clock& CurrentClock() {
    return detail::Clock();
}

} // namespace ReaderLink
