/*
 * Drives OpenPort and ClosePort against a scripted device table and checks the order of the
 * recorded device calls. Opening saves the device's own time-outs before the link's are set;
 * switching or closing writes the saved ones back before the handle goes. The port number, state
 * and saved time-outs carry over from one call to the next, so the tests clear the call log midway
 * to look at a single transition.
 */
#include "link/ReaderLink.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

using namespace ReaderLink;
using namespace testing_support;

namespace {

// Unescaped, this is \\.\COM1, the Win32 device path. It keys the device table and must match the
// name OpenPort builds from the number, or the open finds no device.
const char* const Com1 = "\\\\.\\COM1";
const char* const Com2 = "\\\\.\\COM2";
const char* const Settings = "115200,n,8,1";

class PortHandling : public ScriptedLinkTest {
protected:
    void SetUp() override {
        ScriptedLinkTest::SetUp();
        // Five different values, so a lost or swapped field shows up when they are written back.
        opener.devices[Com1] = {5, 6, 7, 8, 9}; // the port's own time-outs
    }
    // A reference to the live log, so clear() drops the earlier calls from the log itself.
    std::vector<std::string>& Calls() { return opener.log.calls; }
};

TEST_F(PortHandling, OpenCapturesTimeoutsThenSetsWorkTimeoutsAndTheLine) {
    ASSERT_TRUE(OpenPort(1, Settings));
    std::vector<std::string> expected = {"open \\\\.\\COM1", "get-timeouts \\\\.\\COM1",
                                         "set-timeouts \\\\.\\COM1 0,0,1,0,0",
                                         "line \\\\.\\COM1 115200,n,8,1"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(CurrentPortState(), PortState::Open);
    EXPECT_EQ(OpenPortNumber(), 1);
    EXPECT_EQ(SavedTimeouts(), (platform::CommTimeouts{5, 6, 7, 8, 9}));
}

TEST_F(PortHandling, TheSamePortIsReusedWithoutAnyCall) {
    ASSERT_TRUE(OpenPort(1, Settings));
    const size_t before = Calls().size();
    EXPECT_TRUE(OpenPort(1, Settings));
    EXPECT_EQ(Calls().size(), before);
}

TEST_F(PortHandling, SwitchingPutsTheOldTimeoutsBackAndClosesFirst) {
    // An entry in the table is what makes COM2 exist; its time-outs play no part here.
    opener.devices[Com2] = {};
    ASSERT_TRUE(OpenPort(1, Settings));
    Calls().clear();
    ASSERT_TRUE(OpenPort(2, Settings));
    ASSERT_GE(Calls().size(), 3u);
    EXPECT_EQ(Calls()[0], "set-timeouts \\\\.\\COM1 5,6,7,8,9");
    EXPECT_EQ(Calls()[1], "close \\\\.\\COM1");
    EXPECT_EQ(Calls()[2], "open \\\\.\\COM2");
    EXPECT_EQ(OpenPortNumber(), 2);
}

TEST_F(PortHandling, AFailedSwitchLeavesNoPortAndIsRetried) {
    ASSERT_TRUE(OpenPort(1, Settings));
    EXPECT_FALSE(OpenPort(2, Settings)); // COM2 does not exist
    EXPECT_EQ(CurrentPortState(), PortState::Failed);
    EXPECT_EQ(OpenPortNumber(), 0);
    EXPECT_EQ(LastOpenError().kind, platform::OpenFailure::NoSuchDevice);

    // Every number is tried again after a failure, the failed one and port 0 included.
    for (int n : {2, 0, 2}) {
        // Port 0 is also what OpenPortNumber() gives after a failure, so a reuse check on the
        // number alone would take it for the open port. The lone "open" shows that a failed port
        // has no time-outs to restore and no handle to close.
        Calls().clear();
        EXPECT_FALSE(OpenPort(n, Settings));
        EXPECT_EQ(Calls(), std::vector<std::string>{"open " + testing_support::ComName(n)});
    }
    opener.devices[Com2] = {};
    EXPECT_TRUE(OpenPort(2, Settings));
    EXPECT_EQ(CurrentPortState(), PortState::Open);
}

TEST_F(PortHandling, CloseRestoresTimeoutsAndForgetsThePort) {
    ASSERT_TRUE(OpenPort(1, Settings));
    Calls().clear();
    ClosePort();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"set-timeouts \\\\.\\COM1 5,6,7,8,9",
                                                 "close \\\\.\\COM1"}));
    EXPECT_EQ(CurrentPortState(), PortState::None);
    EXPECT_EQ(OpenPortNumber(), 0);
    // The next open opens the device anew.
    Calls().clear();
    EXPECT_TRUE(OpenPort(1, Settings));
    EXPECT_EQ(Calls().front(), "open \\\\.\\COM1");
}

TEST_F(PortHandling, CloseWithoutAPortDoesNothing) {
    ClosePort();
    // COM4 has no entry, so this leaves the state Failed; the close that follows must turn it to
    // None without touching a device.
    EXPECT_FALSE(OpenPort(4, Settings));
    Calls().clear();
    ClosePort();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(CurrentPortState(), PortState::None);
}

} // namespace
