// A port that another program already has open: found through /proc before anything is sent,
// refused with that program named, and the line left as it was.
#include "ops/FailureText.h"
#include "platform/Serial.h"
#include "platform/posix/DeviceOpener.h"
#include "platform/posix/Holders.h"
#include "support/PortHolder.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

using testing_support::PortHolder;

namespace {

TEST(PortHolders, AProgramThatHasThePortOpenIsNamedAndNothingIsChanged) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string device = name;
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    close(slave); // this process keeps only the master: the other end of the line

    PortHolder other(device);
    ASSERT_GT(other.Pid(), 0);
    const auto holders = platform::posix::OtherHolders(device);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, other.Pid());
    EXPECT_EQ(holders[0].name, "sleep");

    platform::OpenError why;
    const auto address = platform::PortAddress::Device(device);
    EXPECT_EQ(platform::SystemSerialOpener().Open(address, &why), nullptr);
    EXPECT_EQ(why.kind, platform::OpenFailure::InUse);
    const std::string sentence = ops::OpenFailureText(address, why);
    EXPECT_NE(sentence.find("is in use by " + other.Named()), std::string::npos) << sentence;
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the line settings were touched";
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));

    other.Stop();
    EXPECT_TRUE(platform::posix::OtherHolders(device).empty());
    EXPECT_NE(platform::SystemSerialOpener().Open(address, &why), nullptr) << "free again";
    close(master);
}

// The simulator keeps its slave end open beside the master; it is the reader, not a rival.
TEST(PortHolders, TheProgramAtTheOtherEndOfAPseudoTerminalIsNoRival) {
    testing_support::SimProcess sim({});
    ASSERT_FALSE(sim.DevicePath().empty());
    EXPECT_TRUE(platform::posix::OtherHolders(sim.DevicePath()).empty());
    PortHolder other(sim.DevicePath());
    EXPECT_EQ(platform::posix::OtherHolders(sim.DevicePath()).size(), 1u);
}

// A pseudo-terminal whose slave nobody has open; this process keeps the master.
struct FreeLine {
    FreeLine() {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        device = name;
        close(slave);
    }
    ~FreeLine() {
        if (master >= 0) close(master);
    }
    FreeLine(const FreeLine&) = delete;
    FreeLine& operator=(const FreeLine&) = delete;
    bool Written() const {
        pollfd p{master, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    int master = -1, slave = -1;
    std::string device;
};

// Two things that each wait, bounded, for the other to have begun: each learns whether they ran
// side by side.
class Meeting {
public:
    bool Arrive(bool& other) {
        std::unique_lock<std::mutex> lock(mutex_);
        other = true;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return scanning_ && settingUp_; });
    }
    bool Scan() { return Arrive(scanning_); }
    bool SetUp() { return Arrive(settingUp_); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool scanning_ = false, settingUp_ = false;
};

// The look through every process's files costs what the machine runs; it must not stand between
// the open and the first exchange, so it runs while the port is set up and settles.
TEST(PortHolders, TheLookForHoldersRunsBesideTheSetUpNotBeforeIt) {
    FreeLine line;
    ASSERT_FALSE(line.device.empty());
    Meeting meeting;
    bool scanMetSetUp = false, setUpMetScan = false;
    int scans = 0;
    const auto opener = platform::posix::MakeDeviceOpener([&](const std::string& path) {
        ++scans;
        EXPECT_EQ(path, line.device);
        scanMetSetUp = meeting.Scan();
        return std::vector<platform::posix::DeviceHolder>{};
    });
    platform::OpenError why;
    const auto port =
        opener->OpenAndSetUp(platform::PortAddress::Device(line.device), &why,
                             [&](platform::SerialPort&) { setUpMetScan = meeting.SetUp(); });
    ASSERT_NE(port, nullptr) << static_cast<int>(why.kind);
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(scanMetSetUp) << "the look ended before the set-up began";
    EXPECT_TRUE(setUpMetScan) << "the set-up ended before the look began";
    EXPECT_FALSE(line.Written());
}

// Whoever holds the port, and however the open finds out, the refusal names them and the line is
// as it was found: nothing written, the set-up's line settings put back, the set-up not run when
// the hold already failed.
TEST(PortHolders, AHeldPortIsRefusedWithItsHolderNamedHoweverItIsFound) {
    enum class Holding { LockedByAnother, OpenWithoutALock };
    struct Case {
        const char* name;
        Holding holding;
        std::vector<platform::posix::DeviceHolder> found;
        bool setUpRuns;
    };
    const std::vector<Case> cases = {
        {"a holder with the lock", Holding::LockedByAnother, {{4242, "picocom"}}, false},
        {"a holder without a lock", Holding::OpenWithoutALock, {{4243, "minicom"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeLine line;
        ASSERT_FALSE(line.device.empty());
        termios before{};
        ASSERT_EQ(tcgetattr(line.master, &before), 0);
        int locked = -1;
        if (c.holding == Holding::LockedByAnother) {
            locked = open(line.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(locked, 0);
            ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
        }
        int scans = 0;
        const auto opener = platform::posix::MakeDeviceOpener([&](const std::string&) {
            ++scans;
            return c.found;
        });
        bool setUpRan = false;
        platform::OpenError why;
        const auto address = platform::PortAddress::Device(line.device);
        const auto port = opener->OpenAndSetUp(address, &why, [&](platform::SerialPort& p) {
            setUpRan = true;
            EXPECT_TRUE(p.ApplyLineSettings("9600,n,8,1"));
        });
        EXPECT_EQ(port, nullptr);
        EXPECT_EQ(why.kind, platform::OpenFailure::InUse);
        EXPECT_EQ(why.osCode, 0) << "the refusal is ours, not the OS's";
        EXPECT_EQ(scans, 1);
        EXPECT_EQ(setUpRan, c.setUpRuns);
        const std::string named =
            c.found.front().name + " (PID " + std::to_string(c.found.front().pid) + ")";
        EXPECT_NE(ops::OpenFailureText(address, why).find("is in use by " + named),
                  std::string::npos)
            << ops::OpenFailureText(address, why);
        termios after{};
        ASSERT_EQ(tcgetattr(line.master, &after), 0);
        EXPECT_EQ(after.c_cflag, before.c_cflag) << "the line settings were not put back";
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
        EXPECT_FALSE(line.Written());
        if (locked >= 0) close(locked);
    }
}

// A lock nobody can name is still a port in use, with the OS's word for it.
TEST(PortHolders, ALockWhoseHolderIsNotFoundIsThePortInUse) {
    FreeLine line;
    ASSERT_FALSE(line.device.empty());
    const int locked = open(line.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
    const auto opener = platform::posix::MakeDeviceOpener(
        [](const std::string&) { return std::vector<platform::posix::DeviceHolder>{}; });
    platform::OpenError why;
    EXPECT_EQ(opener->OpenAndSetUp(platform::PortAddress::Device(line.device), &why,
                                   [](platform::SerialPort&) { ADD_FAILURE() << "set up"; }),
              nullptr);
    EXPECT_EQ(why.kind, platform::OpenFailure::InUse);
    EXPECT_EQ(why.osCode, EBUSY);
    EXPECT_TRUE(why.holder.empty());
    close(locked);
}

} // namespace
