// Serial ports on POSIX: termios in raw mode, reads bounded by poll, an exclusive open
// (TIOCEXCL and a non-blocking flock, so a second program gets a failure, never a share of the
// bytes), and the terminal state found at open put back at close.
#include "../LineSettings.h"
#include "../Pause.h"
#include "../Serial.h"
#include "PortMap.h"
#include "TerminalPort.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

// A read never waits longer than this, whatever time-outs are set: every wait is bounded.
constexpr int LongestReadWaitMs = 1000;
// A write that the driver does not take within this long has failed.
constexpr int LongestWriteWaitMs = 2000;

uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool BaudToSpeed(uint32_t baud, speed_t& speed) {
    struct Rate {
        uint32_t baud;
        speed_t speed;
    };
    static const Rate rates[] = {
        {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
        {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Rate& r : rates)
        if (r.baud == baud) {
            speed = r.speed;
            return true;
        }
    return false;
}

bool ApplyToTermios(const LineSettings& s, termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (s.baud) {
        speed_t speed;
        if (!BaudToSpeed(*s.baud, speed)) return false;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (s.parity) {
        t.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        switch (*s.parity) {
        case Parity::None:
            break;
        case Parity::Even:
            t.c_cflag |= PARENB;
            break;
        case Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Mark:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        }
    }
    if (s.dataBits) {
        t.c_cflag &= ~CSIZE;
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        t.c_cflag |= sizes[*s.dataBits - 5];
    }
    if (s.stopBits) {
        // termios knows one or two stop bits; 1.5 (only meaningful with 5 data bits) is two.
        if (*s.stopBits == StopBits::One)
            t.c_cflag &= ~CSTOPB;
        else
            t.c_cflag |= CSTOPB;
    }
    FlowControl flow = s.flow.value_or(FlowControl::None);
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow == FlowControl::Hardware) t.c_cflag |= CRTSCTS;
    if (flow == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
    return true;
}

bool SameLine(const termios& a, const termios& b) {
    const tcflag_t cmask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CREAD;
    return (a.c_cflag & cmask) == (b.c_cflag & cmask) && cfgetospeed(&a) == cfgetospeed(&b) &&
           cfgetispeed(&a) == cfgetispeed(&b) &&
           (a.c_iflag & (IXON | IXOFF)) == (b.c_iflag & (IXON | IXOFF));
}

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort(int fd, const termios& original, bool exclusive, int alsoClose)
        : fd_(fd), original_(original), exclusive_(exclusive), alsoClose_(alsoClose) {}

    ~PosixSerialPort() override {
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

    bool PurgeReceive() override { return tcflush(fd_, TCIFLUSH) == 0; }

    ReadOutcome ReadByte(uint8_t& value) override {
        const uint64_t start = MonotonicMs();
        const int wait = ReadWaitMs();
        for (;;) {
            const uint64_t spent = MonotonicMs() - start;
            const int remaining =
                spent >= static_cast<uint64_t>(wait) ? 0 : wait - static_cast<int>(spent);
            pollfd p{fd_, POLLIN, 0};
            int ready = poll(&p, 1, remaining);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return ReadOutcome::Nothing;
            if (ready > 0 && (p.revents & POLLIN)) {
                ssize_t got = read(fd_, &value, 1);
                if (got == 1) return ReadOutcome::Byte;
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
        const uint64_t start = MonotonicMs();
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
            const uint64_t spent = MonotonicMs() - start;
            if (spent >= LongestWriteWaitMs) return false;
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, static_cast<int>(LongestWriteWaitMs - spent));
        }
        return true;
    }

    bool Lost() const override { return lost_; }

private:
    static bool IsLossErrno(int error) {
        return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
    }

    int ReadWaitMs() const {
        const uint64_t total = static_cast<uint64_t>(timeouts_.ReadTotalTimeoutMultiplier) +
                               timeouts_.ReadTotalTimeoutConstant;
        if (total == 0) {
            // MAXDWORD interval with zero totals: return at once; all zero: no time-out.
            return timeouts_.ReadIntervalTimeout == 0xFFFFFFFFu ? 0 : LongestReadWaitMs;
        }
        return total > LongestReadWaitMs ? LongestReadWaitMs : static_cast<int>(total);
    }

    int fd_;
    termios original_;
    bool exclusive_;
    int alsoClose_;
    bool lost_ = false;
    CommTimeouts timeouts_{};
};

OpenFailure FailureFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case ELOOP:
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

class PosixSerialOpener final : public SerialOpener {
public:
    std::unique_ptr<SerialPort> Open(const std::string& deviceName, OpenFailure* failure) override {
        OpenFailure ignored = OpenFailure::None;
        OpenFailure& why = failure ? *failure : ignored;
        why = OpenFailure::None;
        std::string path = deviceName;
        int comNumber = ComPortNumberOf(deviceName);
        if (comNumber >= 0) {
            path = ResolveComPort(comNumber, UserConfigHome(), [](const std::string& link) {
                struct stat st {};
                return lstat(link.c_str(), &st) == 0;
            });
            if (path.empty()) {
                why = OpenFailure::NoSuchDevice;
                return nullptr;
            }
        }
        // Non-blocking, so that the open does not wait for a carrier.
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            why = FailureFromErrno(errno);
            return nullptr;
        }
        termios original{};
        if (tcgetattr(fd, &original) != 0) {
            why = FailureFromErrno(errno == EINVAL ? ENOTTY : errno);
            close(fd);
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
            why = errno == EWOULDBLOCK ? OpenFailure::InUse : FailureFromErrno(errno);
            close(fd);
            return nullptr;
        }
        return posix::MakeTerminalPort(fd, original, true);
    }
};

} // namespace

namespace posix {
std::unique_ptr<SerialPort> MakeTerminalPort(int fd, const termios& original, bool exclusive,
                                             int alsoClose) {
    return std::make_unique<PosixSerialPort>(fd, original, exclusive, alsoClose);
}
} // namespace posix

SerialOpener& SystemSerialOpener() {
    static PosixSerialOpener opener;
    return opener;
}

} // namespace platform
