// Serial ports on POSIX: termios in raw mode, reads bounded by poll, an exclusive open
// (TIOCEXCL and a non-blocking flock, so a second program gets a failure, never a share of the
// bytes), the driver's low-latency flag set, and the state found at open put back at close.
#include "../Serial.h"
#include "../Clock.h"
#include "../Pause.h"
#include "ComPortNames.h"
#include "DeviceOpener.h"
#include "Files.h"
#include "Holders.h"
#include "LineSettings.h"
#include "LowLatency.h"
#include "OpenFacts.h"
#include "TerminalPort.h"
#include "TerminalRoles.h"
#include "Termios.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

using posix::ApplyToTermios;
using posix::ReadWaitMs;
using posix::SameLine;

// A write that the driver does not take within this long has failed.
constexpr int LongestWriteWaitMs = 2000;

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort(int fd, const termios& original, bool exclusive, int alsoClose,
                    posix::LowLatencyHold lowLatency)
        : fd_(fd), original_(original), exclusive_(exclusive), alsoClose_(alsoClose),
          lowLatency_(lowLatency) {}

    ~PosixSerialPort() override {
        posix::GiveBackLowLatency(fd_, lowLatency_);
        tcsetattr(fd_, TCSANOW, &original_);
        if (exclusive_) {
            ioctl(fd_, TIOCNXCL);
            flock(fd_, LOCK_UN);
        }
        close(fd_);
        if (alsoClose_ >= 0) close(alsoClose_);
    }

    // A POSIX terminal has no time-out record of its own; the port keeps the one last set, and
    // starts as Windows ports do, with none.
    bool GetTimeouts(CommTimeouts& timeouts) override {
        timeouts = timeouts_;
        return true;
    }

    bool SetTimeouts(const CommTimeouts& timeouts) override {
        timeouts_ = timeouts;
        return true;
    }

    bool ApplyLineSettings(const std::string& settings) override {
        LineSettings parsed;
        termios wanted{};
        if (!ParseLineSettings(settings, parsed) || tcgetattr(fd_, &wanted) != 0) return false;
        if (!ApplyToTermios(parsed, wanted)) return false;
        if (tcsetattr(fd_, TCSANOW, &wanted) != 0) return false;
        // Read back what the driver accepted: tcsetattr succeeds if any part was applied.
        termios actual{};
        return tcgetattr(fd_, &actual) == 0 && SameLine(wanted, actual);
    }

    bool PurgeReceive() override {
        received_ = {};
        return tcflush(fd_, TCIFLUSH) == 0;
    }

    ReadOutcome ReadByte(uint8_t& value) override {
        // What one read brought is handed out a byte at a time: a reply costs a system call
        // or two, not two a byte (readers side by side share the processor).
        if (received_.at < received_.end) {
            value = received_.bytes[received_.at++];
            return ReadOutcome::Byte;
        }
        const uint64_t start = MonotonicMilliseconds();
        const int wait = ReadWaitMs(timeouts_);
        for (;;) {
            const uint64_t spent = MonotonicMilliseconds() - start;
            const int remaining =
                spent >= static_cast<uint64_t>(wait) ? 0 : wait - static_cast<int>(spent);
            pollfd p{fd_, POLLIN, 0};
            int ready = poll(&p, 1, remaining);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return ReadOutcome::Nothing;
            if (ready > 0 && (p.revents & POLLIN)) {
                const ssize_t got = read(fd_, received_.bytes, sizeof received_.bytes);
                if (got >= 1) {
                    received_.at = 1;
                    received_.end = static_cast<size_t>(got);
                    value = received_.bytes[0];
                    return ReadOutcome::Byte;
                }
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                // End of file after a readable poll is a hang-up: the other end is gone.
                if (got == 0 || IsLossErrno(errno)) lost_ = true;
            } else if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                lost_ = true;
            }
            // Wait out the read time-out all the same, so a caller polling in a loop does not
            // spin on a broken device.
            Pause(static_cast<uint32_t>(remaining));
            return ReadOutcome::Failed;
        }
    }

    bool Write(const uint8_t* data, size_t count) override {
        const uint64_t start = MonotonicMilliseconds();
        size_t done = 0;
        while (done < count) {
            ssize_t n = write(fd_, data + done, count - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                if (IsLossErrno(errno)) lost_ = true;
                return false;
            }
            const uint64_t spent = MonotonicMilliseconds() - start;
            if (spent >= LongestWriteWaitMs) return false;
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(LongestWriteWaitMs - spent));
        }
        return true;
    }

    bool Lost() const override { return lost_; }

    bool StillThere() override {
        if (lost_) return false;
        pollfd p{fd_, POLLIN, 0};
        // A device that went away reports a hang-up or an error at once; a live one reports
        // nothing, or waiting input, which stays where it is.
        if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
        return !lost_;
    }

private:
    static bool IsLossErrno(int error) {
        return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
    }

    int fd_;
    termios original_;
    bool exclusive_;
    int alsoClose_;
    posix::LowLatencyHold lowLatency_;
    bool lost_ = false;
    CommTimeouts timeouts_{};
    // Bytes read from the device and not yet handed out, in the order they came.
    struct {
        uint8_t bytes[256] = {};
        size_t at = 0, end = 0;
    } received_;
};

OpenFailure FailureFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return OpenFailure::NoSuchDevice;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFailure::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
        return OpenFailure::InUse;
    case ENOTTY:
        return OpenFailure::NotASerialPort;
    default:
        return OpenFailure::Other;
    }
}

// How long the look for other holders may go on; past it the open goes on with what was found
// by then, as it does with the processes it may not look into. It fits in the settle for
// thousands of processes.
constexpr uint64_t LongestHolderLookMs = 1000;

std::vector<posix::DeviceHolder> LookThroughProc(const std::string& path) {
    return posix::OtherHolders(path, "/proc", MonotonicMilliseconds() + LongestHolderLookMs);
}

// A port another program has open, refused with that program named.
std::nullptr_t RefuseHeld(OpenError& why, const std::vector<posix::DeviceHolder>& holders) {
    why.holder = holders.front().name + " (PID " + std::to_string(holders.front().pid) + ")";
    why.kind = OpenFailure::InUse; // our own refusal: the OS said nothing
    return nullptr;
}

// Gives up the exclusive hold and the descriptor of a port that was never set up.
void ReleaseUnused(int fd) {
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
}

class PosixSerialOpener final : public SerialOpener {
public:
    PosixSerialOpener(posix::HolderScan scan, posix::SerialDriverInfo& driver)
        : scan_(std::move(scan)), driver_(driver) {}

    std::unique_ptr<SerialPort> Open(const PortAddress& address, OpenError* error) override {
        return OpenHeld(address, error, nullptr);
    }

    std::unique_ptr<SerialPort> OpenAndSetUp(const PortAddress& address, OpenError* error,
                                             const SetUp& setUp) override {
        return OpenHeld(address, error, setUp ? &setUp : nullptr);
    }

private:
    std::unique_ptr<SerialPort> OpenHeld(const PortAddress& address, OpenError* error,
                                         const SetUp* setUp) {
        OpenError ignored;
        OpenError& why = error ? *error : ignored;
        why = OpenError{};
        auto fail = [&why](int code) {
            why.kind = FailureFromErrno(code);
            why.osCode = code;
            why.osText = SystemErrorText(code);
            if (why.kind == OpenFailure::AccessDenied) posix::TakeAccessFacts(why);
            return nullptr;
        };
        if (address.IsCom()) {
            why.device = posix::ResolveComPort(address.number);
            if (why.device.empty()) {
                why.kind = OpenFailure::NotAPortNumber;
                return nullptr;
            }
            if (why.device.compare(0, 5, "/dev/") != 0) {
                why.via = why.device;
                const std::string target = posix::ReadLink(why.via);
                if (!target.empty()) why.device = target;
            }
        } else {
            why.device = address.path;
        }
        const std::string& path = why.via.empty() ? why.device : why.via;
        // Non-blocking, so that the open does not wait for a carrier. Opening changes nothing on
        // the line: what it is comes first (a file that is no terminal is no port, whoever else
        // has it open), then who else holds it.
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        termios original{};
        if (tcgetattr(fd, &original) != 0) {
            const int code = errno == EINVAL ? ENOTTY : errno;
            close(fd);
            return fail(code);
        }
        // A console, a screen or this program's own terminal is no reader's line: refused
        // before a byte is written (the console only unless someone really means it).
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            const TerminalRole role = posix::RoleOf(st.st_rdev, posix::SystemDeviceTree());
            if (role != TerminalRole::None &&
                !(role == TerminalRole::Console && address.consoleAllowed)) {
                close(fd);
                why.kind = OpenFailure::NotAReaderPort;
                why.role = role;
                return nullptr;
            }
        }
        // The hold comes first: it costs nothing and finds a program that holds the port the
        // same way. The look through every process's files is then only to name that program.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
            const int code = errno;
            close(fd);
            if (const auto holders = scan_(path); !holders.empty()) return RefuseHeld(why, holders);
            return fail(code == EWOULDBLOCK ? EBUSY : code);
        }
        // The exclusive hold stops only those who open after us; a program that had the port
        // open already, without a lock, would share its bytes. Looking for one reads every
        // process's files, so it runs beside the caller's set-up (which settles for longer than
        // the look takes), and the port is refused after all when it finds one.
        if (!setUp) {
            if (const auto holders = scan_(path); !holders.empty()) {
                ReleaseUnused(fd);
                return RefuseHeld(why, holders);
            }
            return posix::MakeTerminalPort(fd, original, true, -1,
                                           posix::TakeLowLatency(fd, driver_));
        }
        // The flag is set before the set-up settles, so a refusal after the look puts it back.
        auto port =
            posix::MakeTerminalPort(fd, original, true, -1, posix::TakeLowLatency(fd, driver_));
        std::vector<posix::DeviceHolder> holders;
        std::thread look;
        try {
            look = std::thread([this, &holders, &path] { holders = scan_(path); });
        } catch (const std::system_error&) {
            holders = scan_(path); // no thread to spare: the look first, as a plain open does
        }
        if (look.joinable()) {
            (*setUp)(*port);
            look.join();
        } else if (holders.empty()) {
            (*setUp)(*port);
        }
        if (!holders.empty()) {
            port.reset(); // puts the line back as it was found
            return RefuseHeld(why, holders);
        }
        return port;
    }

    posix::HolderScan scan_;
    posix::SerialDriverInfo& driver_;
};

} // namespace

namespace posix {
std::unique_ptr<SerialPort> MakeTerminalPort(int fd, const termios& original, bool exclusive,
                                             int alsoClose, LowLatencyHold lowLatency) {
    return std::make_unique<PosixSerialPort>(fd, original, exclusive, alsoClose, lowLatency);
}
} // namespace posix

namespace posix {
std::unique_ptr<SerialOpener> MakeDeviceOpener(HolderScan scan, SerialDriverInfo* driver) {
    return std::make_unique<PosixSerialOpener>(std::move(scan),
                                               driver ? *driver : SystemSerialDriverInfo());
}
} // namespace posix

SerialOpener& SystemSerialOpener() {
    static PosixSerialOpener opener(LookThroughProc, posix::SystemSerialDriverInfo());
    return opener;
}

} // namespace platform
