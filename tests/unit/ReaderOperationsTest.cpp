// The reader operations over the scripted link: when they settle, what a read takes as its data.
#include "ops/ReaderOperations.h"
#include "support/Frames.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Runs Card and Read over a scripted port to check how often they pause to settle and which reply
// data Read accepts. The pause is replaced by a function that notes the milliseconds asked for, so
// nothing waits. Replies hang on the port opened last, so a test that wants one first runs a Card
// to open the port, then sets the reply.
std::vector<uint32_t> settles;
void CountSettle(uint32_t ms) {
    settles.push_back(ms);
}

class OperationsSettle : public ScriptedLinkTest {
protected:
    void SetUp() override {
        ScriptedLinkTest::SetUp();
        opener.devices[ComName(3)] = {};
        // The list outlives each fixture, so pauses noted by an earlier test would otherwise be
        // counted here.
        settles.clear();
        seams.UseSettlePause(CountSettle);
    }
    // Every request is answered with a G reply that says there is no card.
    void Answering() {
        opener.last->onWrite = [](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
            // The reply is set off by a write of the lone carriage return that ends a request;
            // other writes get nothing, so a request is answered once.
            if (bytes == std::vector<uint8_t>{0x0D}) port.Arrive(MakeReply("G01"), port.Now() + 2);
        };
    }
};

TEST_F(OperationsSettle, EveryOperationOrOncePerOpen) {
    const auto log = [](const std::string&) {};
    struct Case {
        ops::Settle settle;
        size_t settlesForThree;
    } cases[] = {{ops::Settle::EveryOperation, 3}, {ops::Settle::AfterOpening, 1}};
    for (const Case& c : cases) {
        // Each case must start with a closed port: left open by the first case, it would give
        // AfterOpening nothing to settle for.
        ReaderLink::ClosePort();
        settles.clear();
        const ops::Target target{
            platform::PortAddress::Com(3), ops::LineSettingsText, c.settle, {}};
        ops::Card(target, log);
        Answering();
        ops::Card(target, log);
        ops::Card(target, log);
        // Comparing whole lists checks the length of each pause along with their number.
        EXPECT_EQ(settles, std::vector<uint32_t>(c.settlesForThree, ops::SettleMs));
    }
}

TEST_F(OperationsSettle, APortOpenedAnewSettlesAgain) {
    const auto log = [](const std::string&) {};
    const ops::Target target{
        platform::PortAddress::Com(3), ops::LineSettingsText, ops::Settle::AfterOpening, {}};
    ops::Card(target, log);
    // The loss is due at the current time, so the next Card meets it and must open the port again,
    // which brings the second pause.
    opener.last->incoming.push_back({clock.now, DeviceGoes}); // unplugged and back
    ops::Card(target, log);
    EXPECT_EQ(settles.size(), 2u);
    ops::Card(target, {[](const std::string&) {}});
    EXPECT_EQ(settles.size(), 2u) << "the new port is reused as it is";
}

// A read's data is whole blocks of hexadecimal digits, as many as the reader sends; held to the
// block number plus one (strictBlocks), another count is a reply of the wrong length.
TEST_F(OperationsSettle, AReadTakesTheWholeBlocksTheReaderSends) {
    struct Case {
        const char* blockNumber;
        std::string data; // what the reply carries
        bool strict;
        ops::Verdict verdict;
        // A block is eight digits: block number "01" asks for two, so 16 are expected, and 24
        // digits count as three sent. The expected length is checked for refused replies alone.
        int asked, sent, expectedLength;
    } cases[] = {
        {"00", "10101010", false, ops::Verdict::Ok, 1, 1, 0},
        {"01", "1010101011111111", false, ops::Verdict::Ok, 2, 2, 0},
        {"01", "10101010", false, ops::Verdict::Ok, 2, 1, 0},
        {"01", "101010101111111112121212", false, ops::Verdict::Ok, 2, 3, 0},
        {"01", "1010101011111111", true, ops::Verdict::Ok, 2, 2, 0},
        {"01", "10101010", true, ops::Verdict::NoReply, 0, 0, 16},
        {"01", "", false, ops::Verdict::NoReply, 0, 0, 16},
        {"01", "101010101", false, ops::Verdict::NoReply, 0, 0, 16},
        {"00", "1010101G", false, ops::Verdict::NoReply, 0, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blockNumber) + " " + c.data + (c.strict ? " strict" : ""));
        ReaderLink::ClosePort();
        ops::Target target{
            platform::PortAddress::Com(3), ops::LineSettingsText, ops::Settle::EveryOperation, {}};
        target.strictBlocks = c.strict;
        std::vector<std::string> lines;
        const auto log = [&lines](const std::string& line) { lines.push_back(line); };
        ops::Card(target, [](const std::string&) {}); // opens the port the reply comes on
        const std::string body = "H00" + std::string(c.blockNumber) + c.data;
        // The body is captured by value because the port keeps this function after the loop's own
        // string is gone.
        opener.last->onWrite = [body](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
            if (bytes == std::vector<uint8_t>{0x0D}) port.Arrive(MakeReply(body), port.Now() + 2);
        };
        const ops::Outcome o = ops::Read(target, "E004015012345678", "10", c.blockNumber, log);
        EXPECT_EQ(o.verdict, c.verdict);
        EXPECT_EQ(o.blocksAsked, c.asked);
        EXPECT_EQ(o.blocksSent, c.sent);
        if (c.verdict == ops::Verdict::Ok) {
            EXPECT_EQ(o.blockData, c.data);
            EXPECT_EQ(lines,
                      std::vector<std::string>{"Read Block Data = [ " + c.data + " ] ..... OK"});
        } else {
            // Data that is not hexadecimal gets this fault too: "1010101G" has the expected eight
            // characters and is still refused.
            EXPECT_EQ(o.replyFault, ops::ReplyFault::WrongLength);
            EXPECT_EQ(o.expectedLength, c.expectedLength);
            // The length reported is that of the data alone, without the five characters put
            // before it in the body.
            EXPECT_EQ(o.replyLength, static_cast<int>(c.data.size()));
            EXPECT_EQ(o.blockData, "");
            EXPECT_EQ(lines, std::vector<std::string>{"Error!"});
        }
    }
}

} // namespace
