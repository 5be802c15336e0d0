// The one COM port of the run: opened on first use, reused while the same number is asked for,
// closed first when another is asked for, and left with its own time-outs when closed.
#include "LinkState.h"

namespace ReaderLink {

const platform::CommTimeouts WorkTimeouts{0, 0, 1, 0, 0};

namespace detail {

LinkState& State() {
    static LinkState state;
    return state;
}

platform::SerialOpener& Opener() {
    LinkState& s = State();
    return s.Opener ? *s.Opener : platform::SystemSerialOpener();
}

platform::Clock& Clock() {
    LinkState& s = State();
    return s.Clock ? *s.Clock : platform::SystemClock();
}

} // namespace detail

using detail::State;

std::string DevicePathForPort(int portNumber) {
    return "\\\\.\\COM" + std::to_string(portNumber);
}

namespace {

bool Open(int portNumber, const std::string& deviceName, const std::string& settings) {
    detail::LinkState& s = State();
    if (s.State == PortState::Open) {
        if (portNumber == s.OpenPortNumber && deviceName == s.DeviceName) return true;
        ClosePort();
    }
    s.DeviceName = deviceName;
    s.PortHandle = detail::Opener().Open(deviceName, &s.LastOpenFailure);
    if (!s.PortHandle) {
        s.State = PortState::Failed;
        s.OpenPortNumber = 0;
        return false;
    }
    s.State = PortState::Open;
    s.OpenPortNumber = portNumber;
    // The open counts as soon as the handle is there; a port that refuses its time-outs or
    // line settings keeps whatever state it has.
    s.SavedTimeouts = platform::CommTimeouts{};
    s.PortHandle->GetTimeouts(s.SavedTimeouts);
    s.PortHandle->SetTimeouts(WorkTimeouts);
    s.PortHandle->ApplyLineSettings(settings);
    return true;
}

} // namespace

bool OpenPort(int portNumber, const std::string& settings) {
    return Open(portNumber, DevicePathForPort(portNumber), settings);
}

bool OpenDevice(const std::string& devicePath, const std::string& settings) {
    return Open(-1, devicePath, settings);
}

const std::string& DeviceName() {
    return State().DeviceName;
}

void SetTraceObserver(std::function<void(const TraceEvent&)> observer) {
    State().Trace = std::move(observer);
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

void WriteByte(uint8_t value) {
    WriteBytes(&value, 1);
}

void WriteBytes(const uint8_t* buffer, int count) {
    detail::LinkState& s = State();
    // A write that fails shows itself later as a missing reply.
    if (s.State == PortState::Open && count > 0)
        s.PortHandle->Write(buffer, static_cast<size_t>(count));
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
platform::OpenFailure LastOpenFailure() {
    return State().LastOpenFailure;
}

void UseSerialOpener(platform::SerialOpener* opener) {
    State().Opener = opener;
}
void UseClock(platform::Clock* clock) {
    State().Clock = clock;
}

} // namespace ReaderLink
