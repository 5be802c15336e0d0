// A port that another program already has open: found through /proc before anything is sent,
// refused with that program named, and the line left as it was.
#include "ops/FailureText.h"
#include "platform/Serial.h"
#include "platform/posix/Holders.h"
#include "support/PortHolder.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <string>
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

} // namespace
