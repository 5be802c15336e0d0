// Serial ports on Windows: the comm calls on a handle from CreateFileA, opened exclusively and
// synchronously.
#include "../Serial.h"

#include <windows.h>

namespace platform {
namespace {

static_assert(sizeof(DCB) == 28, "the DCB travels with DCBlength 28");

// ERROR_NO_SUCH_DEVICE, which mingw-w64's headers do not name.
constexpr DWORD NoSuchDeviceError = 433;

class Win32SerialPort final : public SerialPort {
public:
    explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
    ~Win32SerialPort() override { CloseHandle(handle_); }

    bool GetTimeouts(CommTimeouts& timeouts) override {
        COMMTIMEOUTS t{};
        if (!GetCommTimeouts(handle_, &t)) return false;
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
        return got == 1 ? ReadOutcome::Byte : ReadOutcome::Nothing;
    }

    bool Write(const uint8_t* data, size_t count) override {
        DWORD written = 0;
        if (!WriteFile(handle_, data, static_cast<DWORD>(count), &written, nullptr)) {
            NoteFailure();
            return false;
        }
        return written == count;
    }

    bool Lost() const override { return lost_; }

    // ClearCommError answers at once and takes nothing from the queue; on a port whose device
    // went away it fails (with the not-ready error under Wine, others on Windows).
    bool StillThere() override {
        if (lost_) return false;
        DWORD errors = 0;
        if (!ClearCommError(handle_, &errors, nullptr)) lost_ = true;
        return !lost_;
    }

private:
    static bool MeansDeviceGone(DWORD error) {
        switch (error) {
        case ERROR_DEVICE_REMOVED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_NOT_READY:
        case ERROR_OPERATION_ABORTED:
        case NoSuchDeviceError:
            return true;
        default:
            return false;
        }
    }

    // A line error only needs clearing; an error that ClearCommError can't clear, or one of
    // the codes above, means the device itself is gone.
    void NoteFailure() {
        if (MeansDeviceGone(GetLastError())) {
            lost_ = true;
            return;
        }
        DWORD errors = 0;
        if (!ClearCommError(handle_, &errors, nullptr)) lost_ = true;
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
    // A COM port held by another program answers access denied too: the words say both.
    case ERROR_ACCESS_DENIED:
        return OpenFailure::AccessDenied;
    default:
        return OpenFailure::Other;
    }
}

class Win32SerialOpener final : public SerialOpener {
public:
    std::unique_ptr<SerialPort> Open(const PortAddress& address, OpenError* error) override {
        OpenError ignored;
        OpenError& why = error ? *error : ignored;
        why = OpenError{};
        // "\\.\COM" + n for every n, 0 to 9 included: the prefix is what makes COM10 and up
        // open at all, and it does no harm below. COM0 is tried as the system would: a virtual
        // port driver can make one.
        if (address.IsCom() && address.number < 0) {
            why.kind = OpenFailure::NotAPortNumber;
            return nullptr;
        }
        why.device = address.IsCom() ? "\\\\.\\COM" + std::to_string(address.number) : address.path;
        HANDLE handle = CreateFileA(why.device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            why.osCode = static_cast<long>(GetLastError());
            why.kind = FailureFromError(static_cast<DWORD>(why.osCode));
            why.osText = SystemErrorText(why.osCode);
            return nullptr;
        }
        return std::make_unique<Win32SerialPort>(handle);
    }
};

} // namespace

SerialOpener& SystemSerialOpener() {
    static Win32SerialOpener opener;
    return opener;
}

} // namespace platform
