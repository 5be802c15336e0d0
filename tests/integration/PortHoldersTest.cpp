// A port that another program already has open: found through /proc before anything is sent,
// refused with that program named, and the line left as it was.
#include "platform/Serial.h"
#include "platform/posix/Holders.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// `sleep` with the device open as its file 3, as a terminal program left running would have.
class ProgramHolding {
public:
    explicit ProgramHolding(const std::string& device) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 3, device.c_str(), O_RDWR | O_NOCTTY, 0);
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        const std::string fd = "/proc/" + std::to_string(pid_) + "/fd/3";
        for (int i = 0; i < 300 && access(fd.c_str(), F_OK) != 0; ++i) usleep(10000);
    }
    ~ProgramHolding() { Stop(); }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST(PortHolders, AProgramThatHasThePortOpenIsNamedAndNothingIsChanged) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string device = name;
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    close(slave); // this process keeps only the master: the other end of the line
    // The other program must not inherit the master too, or it would be the other end itself.
    fcntl(master, F_SETFD, FD_CLOEXEC);

    ProgramHolding other(device);
    ASSERT_GT(other.Pid(), 0);
    const auto holders = platform::posix::OtherHolders(device);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, other.Pid());
    EXPECT_EQ(holders[0].name, "sleep");

    platform::OpenError why;
    const auto address = platform::PortAddress::Device(device);
    EXPECT_EQ(platform::SystemSerialOpener().Open(address, &why), nullptr);
    EXPECT_EQ(why.kind, platform::OpenFailure::InUse);
    const std::string sentence = platform::ExplainOpenFailure(address, why);
    EXPECT_NE(sentence.find("is in use by sleep (PID " + std::to_string(other.Pid()) + ")"),
              std::string::npos)
        << sentence;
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
    ProgramHolding other(sim.DevicePath());
    EXPECT_EQ(platform::posix::OtherHolders(sim.DevicePath()).size(), 1u);
}

} // namespace
