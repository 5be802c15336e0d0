// The driver's low-latency flag: set at open where the driver keeps it, put back at close (or
// when the port is refused after the look for holders), and a driver that refuses it (a
// pseudo-terminal) costs the open nothing.
#include "platform/posix/LowLatency.h"
#include "platform/posix/DeviceOpener.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

using platform::posix::DeviceHolder;
using platform::posix::SerialDriverInfo;

namespace {

// A driver's record as the ioctls would show it, and every change asked of it.
class ScriptedDriver final : public SerialDriverInfo {
public:
    bool keepsRecord = true;  // false: TIOCGSERIAL refused, as on a pseudo-terminal
    bool takesChange = true;  // false: TIOCSSERIAL refused
    int flags = 0;            // what the record holds now
    std::vector<int> changes; // the flags of each TIOCSSERIAL, in order

    bool Get(int, serial_struct& info) override {
        if (!keepsRecord) return false;
        info = serial_struct{};
        info.type = PORT_16550A;
        info.flags = flags;
        return true;
    }
    bool Set(int, const serial_struct& info) override {
        changes.push_back(info.flags);
        if (!takesChange) return false;
        flags = info.flags;
        return true;
    }
};

// A pseudo-terminal whose slave nobody has open; this process keeps the master.
struct Line {
    Line() {
        char name[128];
        int slave = -1;
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        device = name;
        close(slave);
    }
    ~Line() {
        if (master >= 0) close(master);
    }
    int master = -1;
    std::string device;
};

constexpr int Other = ASYNC_SKIP_TEST; // a flag of the driver's that is not ours to change
constexpr int Low = ASYNC_LOW_LATENCY;

enum class How { Open, OpenAndSetUp, RefusedAfterTheLook };

TEST(LowLatency, TheFlagIsSetAtOpenAndPutBackAtCloseWhereTheDriverTakesIt) {
    struct Case {
        const char* name;
        How how;
        bool keepsRecord, takesChange;
        int found;
        std::vector<int> atOpen, atClose; // the changes asked by then
        int left;                         // the record after close
    } cases[] = {
        {"off at open", How::Open, true, true, Other, {Other | Low}, {Other | Low, Other}, Other},
        {"off at open, set up",
         How::OpenAndSetUp,
         true,
         true,
         Other,
         {Other | Low},
         {Other | Low, Other},
         Other},
        {"refused after the look",
         How::RefusedAfterTheLook,
         true,
         true,
         Other,
         {},
         {Other | Low, Other},
         Other},
        {"already on", How::Open, true, true, Other | Low, {}, {}, Other | Low},
        {"no record (a pseudo-terminal)", How::OpenAndSetUp, false, true, Other, {}, {}, Other},
        {"the change refused", How::Open, true, false, Other, {Other | Low}, {Other | Low}, Other},
    };
    for (const Case& c : cases) {
        Line line;
        ASSERT_FALSE(line.device.empty());
        ScriptedDriver driver;
        driver.keepsRecord = c.keepsRecord;
        driver.takesChange = c.takesChange;
        driver.flags = c.found;
        const bool held = c.how == How::RefusedAfterTheLook;
        const auto opener = platform::posix::MakeDeviceOpener(
            [held](const std::string&) {
                return held ? std::vector<DeviceHolder>{{4242, "picocom"}}
                            : std::vector<DeviceHolder>{};
            },
            &driver);
        platform::OpenError why;
        const auto address = platform::PortAddress::Device(line.device);
        bool setUpSawFlag = false;
        auto port = c.how == How::Open
                        ? opener->Open(address, &why)
                        : opener->OpenAndSetUp(address, &why, [&](platform::SerialPort& p) {
                              setUpSawFlag = (driver.flags & Low) != 0;
                              EXPECT_TRUE(p.ApplyLineSettings("115200,n,8,1")) << c.name;
                          });
        EXPECT_EQ(port == nullptr, held) << c.name << ": kind " << static_cast<int>(why.kind);
        if (!held) {
            EXPECT_EQ(driver.changes, c.atOpen) << c.name;
        }
        if (c.how != How::Open && c.keepsRecord && c.takesChange) {
            EXPECT_TRUE(setUpSawFlag) << c.name << ": the set-up ran before the flag was set";
        }
        port.reset();
        EXPECT_EQ(driver.changes, c.atClose) << c.name;
        EXPECT_EQ(driver.flags, c.left) << c.name;
    }
}

// What the scripted refusal stands for: a pseudo-terminal keeps no serial record, and the
// system's own opener opens one all the same.
TEST(LowLatency, APseudoTerminalRefusesTheRecordAndStillOpens) {
    Line line;
    ASSERT_FALSE(line.device.empty());
    serial_struct info{};
    EXPECT_FALSE(platform::posix::SystemSerialDriverInfo().Get(line.master, info));
    platform::OpenError why;
    auto port =
        platform::SystemSerialOpener().Open(platform::PortAddress::Device(line.device), &why);
    ASSERT_NE(port, nullptr) << static_cast<int>(why.kind);
    EXPECT_TRUE(port->ApplyLineSettings("115200,n,8,1"));
}

} // namespace
