// The line settings as termios flags: a pseudo-terminal takes any parity, so only a table over
// the mapping itself catches a wrong PARODD, CMSPAR or CSTOPB.
#include "platform/posix/Termios.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::posix;

namespace {

termios Applied(const std::string& text) {
    LineSettings parsed;
    EXPECT_TRUE(ParseLineSettings(text, parsed)) << text;
    termios t{};
    // Flags a port might have had before, which the settings must clear or keep as they say.
    t.c_cflag = PARENB | PARODD | CMSPAR | CSTOPB | CS5 | CRTSCTS;
    t.c_iflag = IXON | IXOFF | ICRNL;
    t.c_lflag = ECHO | ICANON;
    EXPECT_TRUE(ApplyToTermios(parsed, t)) << text;
    return t;
}

} // namespace

TEST(TermiosMapping, EveryParityDataAndStopValueSetsItsFlags) {
    struct Case {
        const char* text;
        tcflag_t parity; // of PARENB | PARODD | CMSPAR
        tcflag_t size;
        bool twoStopBits;
    } cases[] = {
        {"115200,n,8,1", 0, CS8, false},
        {"9600,e,8,1", PARENB, CS8, false},
        {"9600,o,8,1", PARENB | PARODD, CS8, false},
        {"9600,m,8,1", PARENB | PARODD | CMSPAR, CS8, false},
        {"9600,s,8,1", PARENB | CMSPAR, CS8, false},
        {"9600,n,7,1", 0, CS7, false},
        {"9600,n,6,1", 0, CS6, false},
        {"9600,n,5,1", 0, CS5, false},
        {"9600,n,8,2", 0, CS8, true},
        {"9600,n,5,1.5", 0, CS5, true}, // termios has no 1.5: two is the nearer
        {"baud=19200 parity=o data=7 stop=2", PARENB | PARODD, CS7, true},
    };
    for (const Case& c : cases) {
        const termios t = Applied(c.text);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.text;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.text;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.text;
        // Raw whatever the settings: no echo, no line editing, no CR translation, reads that
        // never block, the receiver on and the modem lines ignored.
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u) << c.text;
        EXPECT_EQ(t.c_iflag & ICRNL, 0u) << c.text;
        EXPECT_EQ(t.c_cc[VMIN], 0) << c.text;
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL)) << c.text;
    }
}

TEST(TermiosMapping, BaudAndFlowControl) {
    struct Case {
        const char* text;
        speed_t speed;
        bool hardware, xonXoff;
    } cases[] = {
        {"115200,n,8,1", B115200, false, false},
        {"1200,n,8,1,x", B1200, false, true},
        {"57600,n,8,1,p", B57600, true, false},
        {"baud=9600 parity=n data=8 stop=1 octs=on", B9600, true, false},
        {"baud=9600 parity=n data=8 stop=1 xon=on", B9600, false, true},
    };
    for (const Case& c : cases) {
        const termios t = Applied(c.text);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.text;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.text;
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.hardware) << c.text;
        EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff) << c.text;
    }
    LineSettings odd;
    ASSERT_TRUE(ParseLineSettings("12345,n,8,1", odd));
    termios t{};
    EXPECT_FALSE(ApplyToTermios(odd, t)) << "a rate termios has no constant for is refused";
}

TEST(TermiosMapping, ReadWaitFollowsTheWindowsTimeoutRules) {
    struct Case {
        CommTimeouts timeouts;
        int waitMs;
    } cases[] = {
        {{0, 0, 1, 0, 0}, 1},                 // the link's work time-outs: about a millisecond
        {{0, 2, 3, 0, 0}, 5},                 // multiplier and constant add up for one byte
        {{0xFFFFFFFFu, 0, 0, 0, 0}, 0},       // MAXDWORD interval, no totals: return at once
        {{0, 0, 0, 0, 0}, LongestReadWaitMs}, // no time-out at all: still bounded
        {{0, 0, 5000, 0, 0}, LongestReadWaitMs},
        {{0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}, LongestReadWaitMs}, // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadWaitMs(c.timeouts), c.waitMs)
            << c.timeouts.ReadIntervalTimeout << "," << c.timeouts.ReadTotalTimeoutMultiplier << ","
            << c.timeouts.ReadTotalTimeoutConstant;
}
