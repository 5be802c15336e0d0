// The reader link against the simulator over a real pseudo-terminal: the simulator is linked
// into a private port map as a COM port, and the link opens it by number.
#include "link/ReaderLink.h"
#include "sim/ReaderModel.h"
#include "support/SimProcess.h"
#include "support/Stopwatch.h"
#include "support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace ReaderLink;
using testing_support::SimProcess;

namespace {

// Runs the link's own functions end to end against a simulator process whose options shape the
// replies, then checks what the link returns, how long it took or what state it is left in. Each
// test starts a simulator first, since that is what makes port 7 exist, and then opens the port.
// The link functions take no handle, so the open port and the last reply are shared state: a reply
// is inspected before the next exchange, and a test that starts several simulators closes the port
// before going on to the next.
constexpr int Port = 7;
const char* const Settings = "115200,n,8,1";
// The ID the simulator's card has when no option sets another.
const std::string CardId = "E004015012345678";

class SimulatorLink : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds its paths on an
    // empty directory name.
    void SetUp() override { ASSERT_FALSE(configHome_.empty()); }
    // Runs after a failed ASSERT too, so no open port carries over into the next test. The body's
    // local simulator is already destroyed by then.
    void TearDown() override { ClosePort(); }
    // Starts a simulator linked as the test's port, with extra options.
    std::unique_ptr<SimProcess> StartSim(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--as-port", std::to_string(Port)});
        auto sim = std::make_unique<SimProcess>(args);
        // ASSERT can't be used in a function that returns a value, so a failed start is only
        // recorded here and the caller goes on to its own checks.
        EXPECT_FALSE(sim->DevicePath().empty()) << "the simulator did not start";
        return sim;
    }
    std::string LinkPath() const {
        return configHome_ + "/kamplo-ic-test/ports/com" + std::to_string(Port);
    }
    // Milliseconds an exchange took.
    template <typename F> static long TimeMs(F f) {
        const testing_support::Stopwatch stopwatch;
        f();
        return static_cast<long>(stopwatch.Ms());
    }

    // Must stay declared before configHome_, which is initialised from it: members are constructed
    // in the order of declaration.
    testing_support::TempConfigHome config_;
    const std::string configHome_ = config_.Path();
};

TEST_F(SimulatorLink, EveryCommandRoundTrips) {
    auto sim = StartSim();
    ASSERT_TRUE(OpenPort(Port, Settings));
    std::string serial, version, id, data;
    ASSERT_TRUE(ReadSerialNumber(serial));
    EXPECT_EQ(serial, "KS250001");
    ASSERT_TRUE(ReadVersion(version));
    EXPECT_EQ(version, "KAMPLO-IC R 1.50");
    ASSERT_EQ(ReadCardId(id), CardAnswer::Card);
    EXPECT_EQ(id, CardId);
    // The second number is one less than the count of blocks: "02", "01" reads blocks 2 and 3, 16
    // hex digits at four bytes a block. The write below with "00" covers block 2 alone, so the
    // second read must still end in 03030303.
    ASSERT_TRUE(ReadBlocks(id, "02", "01", data));
    EXPECT_EQ(data, "0202020203030303") << "blocks 2 and 3 of the fresh pattern";
    ASSERT_TRUE(WriteBlocks(id, "02", "00", "CAFEF00D"));
    ASSERT_TRUE(ReadBlocks(id, "02", "01", data));
    EXPECT_EQ(data, "CAFEF00D03030303");
}

TEST_F(SimulatorLink, TheCardRefusesWhatItCannotDo) {
    auto sim = StartSim();
    ASSERT_TRUE(OpenPort(Port, Settings));
    struct Case {
        std::string request, status;
    } cases[] = {
        {ReadBlocksRequest("", "02", "00"), "02"}, // no ID
        {ReadBlocksRequest("0000000000000000", "02", "00"), "02"},
        {ReadBlocksRequest(CardId, "FF", "01"), "03"}, // past the last block
        {ReadBlocksRequest(CardId, "0G", "00"), "04"},
        {WriteBlocksRequest(CardId, "02", "00", "1234"), "04"}, // too short for one block
        {WriteBlocksRequest(CardId, "02", "00", "1234567Z"), "04"},
        {"X", "0E"},
    };
    for (const Case& c : cases) {
        // A refusal is still a whole reply: SendCommand succeeds and only the status tells. All
        // cases share one open port, so each also shows that the refusal before it left the link
        // usable.
        ASSERT_TRUE(SendCommand(c.request)) << c.request;
        EXPECT_EQ(ReplyStatus(), c.status) << c.request;
    }
}

TEST_F(SimulatorLink, FaultsShowAsTheLinkExpects) {
    // A serial number whose S reply checksum has a letter, for the lower-case fault.
    const std::string serial = "KS25000A";
    const std::string sFrame = ReplyFrame("S" + serial);
    // The frame is one start byte, "S" and eight serial characters, so the checksum digits are at
    // offsets 10 and 11. Were both decimal, lower case would change nothing and that case would
    // fail to show the fault.
    ASSERT_NE(sFrame.substr(10, 2).find_first_of("ABCDEF"), std::string::npos);

    // The delays lie on either side of the link's limit of about 300 ms, which holds both before
    // the first byte and between bytes: 150 and 200 pass, 450 does not.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* why;
    } cases[] = {
        {{"--noise", "40"}, true, "noise before the reply"},
        {{"--split-gap", "150"}, true, "a gap inside the silence limit"},
        {{"--split-gap", "450"}, false, "a gap past the silence limit"},
        {{"--think", "200"}, true, "thinking inside the limit"},
        {{"--think", "450"}, false, "thinking past the limit"},
        {{"--bad-checksum"}, false, "wrong digits"},
        {{"--lower-case", "--serial", serial}, false, "lower-case digits"},
        {{"--serial-reply-length", "12"}, false, "an S reply one byte short"},
        {{"--paced"}, true, "paced at 115200 baud"},
        {{"--latency-timer", "16"}, true, "behind an adapter at its default timer"},
        {{"--latency-timer", "16", "--paced"}, true, "behind an adapter, paced"},
    };
    for (const Case& c : cases) {
        auto sim = StartSim(c.args);
        ASSERT_TRUE(OpenPort(Port, Settings)) << c.why;
        std::string got;
        EXPECT_EQ(ReadSerialNumber(got), c.ok) << c.why;
        // Closed while this case's simulator still runs; the next case starts another one on the
        // same port number.
        ClosePort();
    }
}

TEST_F(SimulatorLink, SilenceEndsJustAfterTheLimit) {
    auto sim = StartSim({"--silent"});
    ASSERT_TRUE(OpenPort(Port, Settings));
    long ms = TimeMs([] { EXPECT_FALSE(SendCommand("S")); });
    // A busy machine can only lengthen the wait, so the lower limit is exact and just the upper
    // one goes through WallClockBound.
    EXPECT_GE(ms, 300);
    EXPECT_LE(ms, testing_support::WallClockBound(400));
}

TEST_F(SimulatorLink, ContentFaults) {
    {
        auto sim = StartSim({"--nul-in-body"});
        ASSERT_TRUE(OpenPort(Port, Settings));
        EXPECT_TRUE(SendCommand("S"));
        // The frame is accepted and counted at its full 13 bytes, but its text ends at the NUL
        // right after the start byte.
        EXPECT_EQ(ReplyLength(), 13);
        EXPECT_EQ(ReplyText(), "\x02");
        ClosePort();
    }
    {
        auto sim = StartSim({"--no-card"});
        ASSERT_TRUE(OpenPort(Port, Settings));
        std::string id;
        EXPECT_EQ(ReadCardId(id), CardAnswer::NoCard);
        ClosePort();
    }
    {
        auto sim = StartSim({"--read-status", "05", "--write-status", "07"});
        ASSERT_TRUE(OpenPort(Port, Settings));
        std::string data;
        EXPECT_FALSE(ReadBlocks(CardId, "02", "00", data));
        EXPECT_EQ(ReplyStatus(), "05");
        // The data is well formed for one block, so the refusal comes from the option and not from
        // the request.
        EXPECT_FALSE(WriteBlocks(CardId, "02", "00", "11111111"));
        EXPECT_EQ(ReplyStatus(), "07");
        ClosePort();
    }
}

TEST_F(SimulatorLink, MemoryLastsAcrossRunsWithAFile) {
    const std::string memory = configHome_ + "/card.txt";
    {
        // This simulator ends with the block, so the second one can know the written data only
        // from the file.
        auto sim = StartSim({"--memory", memory});
        ASSERT_TRUE(OpenPort(Port, Settings));
        ASSERT_TRUE(WriteBlocks(CardId, "40", "01", "0102030405060708"));
        ClosePort();
    }
    auto sim = StartSim({"--memory", memory});
    ASSERT_TRUE(OpenPort(Port, Settings));
    std::string data;
    ASSERT_TRUE(ReadBlocks(CardId, "40", "01", data));
    EXPECT_EQ(data, "0102030405060708");
}

// Behind an adapter whose timer ticks every 40 ms, a reply asked for just after one arrived
// waits for the next tick: back-to-back exchanges take a tick each, and still come whole.
TEST_F(SimulatorLink, RepliesBehindAnAdapterWaitForItsTimersNextTick) {
    auto sim = StartSim({"--latency-timer", "40"});
    ASSERT_TRUE(OpenPort(Port, Settings));
    std::string serial;
    ASSERT_TRUE(ReadSerialNumber(serial)); // on a tick from here on
    const long ms = TimeMs([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(ReadSerialNumber(serial)) << i;
    });
    // Three exchanges at one 40 ms tick each make 120 ms; 5 ms are allowed for the first starting
    // slightly after its tick.
    EXPECT_GE(ms, 3 * 40 - 5);
    EXPECT_LE(ms, testing_support::WallClockBound(3 * 40 + 60));
}

TEST_F(SimulatorLink, StopsCleanlyAndRemovesItsLink) {
    auto sim = StartSim();
    struct stat st {};
    // lstat looks at the link itself. stat would follow it, and after the stop would also fail on
    // a link left dangling.
    ASSERT_EQ(lstat(LinkPath().c_str(), &st), 0);
    EXPECT_EQ(sim->Stop(), 0);
    EXPECT_NE(lstat(LinkPath().c_str(), &st), 0) << "link left behind";
    EXPECT_FALSE(OpenPort(Port, Settings)) << "COM7 now leads to the built-in /dev/ttyS6";
}

TEST_F(SimulatorLink, BadOptionsExitWithStatus2) {
    // In turn: an unknown option, a missing value, a value that is no number, a zero timer, a card
    // ID too short, and two options that exclude each other.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"--frobnicate"},
                                               {"--think"},
                                               {"--think", "soon"},
                                               {"--latency-timer", "0"},
                                               {"--card-id", "12"},
                                               {"--device", "/dev/null", "--com", "3"}})
        EXPECT_EQ(SimProcess::RunToEnd(args), 2) << args[0];
    EXPECT_EQ(SimProcess::RunToEnd({"--help"}), 0);
}

TEST_F(SimulatorLink, AnOpenPortIsNotSharedWithASecondProgram) {
    auto sim = StartSim();
    ASSERT_TRUE(OpenPort(Port, Settings));
    platform::OpenError failure;
    // Opened through the platform layer, past the link, so that the link's own port stays open.
    // Both opens are in one process, so the refusal has to hold there too.
    auto second = platform::SystemSerialOpener().Open(platform::PortAddress::Com(Port), &failure);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(failure.kind, platform::OpenFailure::InUse);
    std::string serial;
    EXPECT_TRUE(ReadSerialNumber(serial)) << "the first program still talks to the reader";
}

TEST_F(SimulatorLink, TheReaderVanishingMidExchangeEndsItWithinTheLimit) {
    // 250 ms is inside the limit, so the reply would come if the simulator lived; the kill at 60
    // ms falls in the pause before it.
    auto sim = StartSim({"--think", "250"});
    ASSERT_TRUE(OpenPort(Port, Settings));
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        sim->Stop(SIGKILL); // gone at once, as a pulled cable
    });
    long ms = TimeMs([] { EXPECT_FALSE(SendCommand("S")); });
    // The thread uses sim by reference and must be joined before the test returns, so nothing
    // between its start and here may be an ASSERT.
    unplug.join();
    EXPECT_LE(ms, testing_support::WallClockBound(400));
    EXPECT_EQ(CurrentPortState(), PortState::None) << "a lost device is closed";
}

TEST_F(SimulatorLink, ADeviceWithoutPermissionIsRefusedWithAReason) {
    // Root opens anything, so the opener runs as nobody.
    auto sim = StartSim();
    const std::string device = sim->DevicePath();
    // Leaves the device to its owner alone. Switching to another user below needs the test itself
    // to run as root.
    ASSERT_EQ(chmod(device.c_str(), 0600), 0);
    const std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups " +
                            std::string(KAMPLO_SIM_PROGRAM) + " --device " + device + " 2>&1";
    FILE* out = popen(cmd.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char text[512] = {};
    // Reads at most 511 bytes, so the zeroed buffer stays terminated when it is printed as a
    // message. Standard error is in the pipe through 2>&1.
    size_t n = fread(text, 1, sizeof text - 1, out);
    int status = pclose(out);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(std::string(text, n).find("permission denied"), std::string::npos) << text;
}

} // namespace
