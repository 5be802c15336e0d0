/*
 * Turns parsed line settings into termios flags and Windows-style time-outs into a bounded wait.
 * The port passes its current termios through ApplyToTermios, sets the result, reads it back and
 * checks it with SameLine.
 */
#include "Termios.h"

namespace platform::posix {
namespace {

// Only exact rates match: 9600 gives B9600, while 10000 returns false and leaves `speed` unset.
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

} // namespace

// Baud and stop bits left out of `s` keep their values in `t`; parity and data bits fall to
// cfmakeraw's none and 8. On false, `t` is already partly changed and must not be applied.
bool ApplyToTermios(const LineSettings& s, termios& t) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With both zero, read never waits for bytes; the waiting is left to poll.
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
        // CMSPAR fixes the parity bit: 1 with PARODD (mark), 0 without it (space).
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
        // Needs 5 to 8: 7 picks sizes[2], CS7.
        t.c_cflag |= sizes[*s.dataBits - 5];
    }
    if (s.stopBits) {
        // termios knows one or two stop bits; 1.5 (only meaningful with 5 data bits) is two.
        if (*s.stopBits == StopBits::One)
            t.c_cflag &= ~CSTOPB;
        else
            t.c_cflag |= CSTOPB;
    }
    // Flow control left out means none, so an earlier setting does not survive.
    FlowControl flow = s.flow.value_or(FlowControl::None);
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow == FlowControl::Hardware) t.c_cflag |= CRTSCTS;
    if (flow == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
    return true;
}

// Compares only the line's format, speeds and flow control, so other flags a driver alters do not
// count as a refusal.
bool SameLine(const termios& a, const termios& b) {
    const tcflag_t cmask = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CREAD;
    return (a.c_cflag & cmask) == (b.c_cflag & cmask) && cfgetospeed(&a) == cfgetospeed(&b) &&
           cfgetispeed(&a) == cfgetispeed(&b) &&
           (a.c_iflag & (IXON | IXOFF)) == (b.c_iflag & (IXON | IXOFF));
}

// The multiplier counts once, for one byte: 10 plus a constant of 50 waits 60 ms. The 64-bit sum
// cannot wrap before it is capped.
int ReadWaitMs(const CommTimeouts& timeouts) {
    const uint64_t total = static_cast<uint64_t>(timeouts.ReadTotalTimeoutMultiplier) +
                           timeouts.ReadTotalTimeoutConstant;
    if (total == 0) {
        // MAXDWORD interval with zero totals: return at once; all zero: no time-out.
        return timeouts.ReadIntervalTimeout == 0xFFFFFFFFu ? 0 : LongestReadWaitMs;
    }
    return total > LongestReadWaitMs ? LongestReadWaitMs : static_cast<int>(total);
}

} // namespace platform::posix
