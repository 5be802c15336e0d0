// Serial ports on Windows: the comm calls on a handle from CreateFileA, opened exclusively and
// synchronously.
#include "../Serial.h"

#include <windows.h>

namespace platform {
namespace {

// ApplyLineSettings passes this size as DCBlength, so a packing option that changed the
// structure's layout stops the build here.
static_assert(sizeof(DCB) == 28, "the DCB travels with DCBlength 28");

// Owns its handle until the destructor closes it. The handle is synchronous, so a read or write
// holds the calling thread until it completes or the time-outs in force run out. A failed transfer
// goes through NoteFailure, which either clears the line error or marks the port lost.
class Win32SerialPort final : public SerialPort {
public:
    explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
    ~Win32SerialPort() override { CloseHandle(handle_); }

    bool GetTimeouts(CommTimeouts& timeouts) override {
        COMMTIMEOUTS t{};
        if (!GetCommTimeouts(handle_, &t)) return false;
        // Both conversions go by position, so the order must stay that of the two structures.
        // `timeouts` keeps its old content when the query fails.
        timeouts = {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                    t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
        return true;
    }

    bool SetTimeouts(const CommTimeouts& timeouts) override {
        COMMTIMEOUTS t{timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                       timeouts.ReadTotalTimeoutConstant, timeouts.WriteTotalTimeoutMultiplier,
                       timeouts.WriteTotalTimeoutConstant};
        return SetCommTimeouts(handle_, &t) != 0;
    }

    bool ApplyLineSettings(const std::string& settings) override {
        DCB dcb{};
        dcb.DCBlength = sizeof(DCB);
        // The current state is read first because BuildCommDCBA leaves the members its string does
        // not affect as they were. `&& ok` stands last so that each call is made even after an
        // earlier failure, while the result is true only if all three succeeded.
        bool ok = GetCommState(handle_, &dcb) != 0;
        ok = BuildCommDCBA(settings.c_str(), &dcb) != 0 && ok;
        return SetCommState(handle_, &dcb) != 0 && ok;
    }

    bool PurgeReceive() override { return PurgeComm(handle_, PURGE_RXCLEAR) != 0; }

    ReadOutcome ReadByte(uint8_t& value) override {
        DWORD got = 0;
        if (!ReadFile(handle_, &value, 1, &got, nullptr)) {
            NoteFailure();
            return ReadOutcome::Failed;
        }
        // ReadFile succeeds with a count of 0 when the read time-out passes, so silence is Nothing
        // and not Failed.
        return got == 1 ? ReadOutcome::Byte : ReadOutcome::Nothing;
    }

    bool Write(const uint8_t* data, size_t count) override {
        DWORD written = 0;
        if (!WriteFile(handle_, data, static_cast<DWORD>(count), &written, nullptr)) {
            NoteFailure();
            return false;
        }
        // A write that times out can also succeed with fewer bytes; the caller then gets false,
        // but Lost() stays as it was.
        return written == count;
    }

    bool Lost() const override { return lost_; }

private:
    // A line error only needs clearing; these errors mean the device itself is gone.
    void NoteFailure() {
        // Another system call could replace the error code, so this must run straight after the
        // failed transfer.
        switch (GetLastError()) {
        case ERROR_DEVICE_REMOVED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_FILE_NOT_FOUND:
            // Nothing sets this back: a port once lost stays so, and a new one has to be opened.
            lost_ = true;
            break;
        default: {
            DWORD errors = 0;
            ClearCommError(handle_, &errors, nullptr);
        }
        }
    }

    HANDLE handle_;
    bool lost_ = false;
};

OpenFailure FailureFromError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
        return OpenFailure::NoSuchDevice;
    case ERROR_SHARING_VIOLATION:
        return OpenFailure::InUse;
    // A COM port held by another program answers access denied.
    case ERROR_ACCESS_DENIED:
        return OpenFailure::InUse;
    default:
        return OpenFailure::Other;
    }
}

class Win32SerialOpener final : public SerialOpener {
public:
    std::unique_ptr<SerialPort> Open(const std::string& deviceName, OpenFailure* failure) override {
        // Share mode 0 refuses a second open while this handle lives, and without the overlapped
        // flag ReadFile and WriteFile may be given a null OVERLAPPED.
        HANDLE handle = CreateFileA(deviceName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (failure) *failure = FailureFromError(GetLastError());
            return nullptr;
        }
        if (failure) *failure = OpenFailure::None;
        return std::make_unique<Win32SerialPort>(handle);
    }
};

} // namespace

SerialOpener& SystemSerialOpener() {
    static Win32SerialOpener opener;
    return opener;
}

} // namespace platform

namespace platform {

std::string ExplainOpenFailure(const std::string& deviceName, OpenFailure failure) {
    // There is no default case, so a compiler can warn when a new OpenFailure value has no text;
    // Other takes the general sentence at the end.
    switch (failure) {
    case OpenFailure::NoSuchDevice:
        return "no such device: " + deviceName +
               " (is the reader plugged in? `kamplo-ic ports` lists the COM ports)";
    case OpenFailure::InUse:
        return "port in use or access denied: another program may have " + deviceName + " open";
    case OpenFailure::AccessDenied:
        return "access denied: " + deviceName;
    case OpenFailure::NotASerialPort:
        return "not a serial port: " + deviceName;
    case OpenFailure::None:
        return "no error";
    case OpenFailure::Other:
        break;
    }
    return "the port could not be opened: " + deviceName;
}

} // namespace platform
