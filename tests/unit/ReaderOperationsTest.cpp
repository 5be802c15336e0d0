// The reader operations over the scripted link: when they settle.
#include "ops/ReaderOperations.h"
#include "support/Frames.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// At file level because CountSettle is a plain function that can capture nothing. It outlives each
// test, so SetUp empties it.
std::vector<uint32_t> settles;
void CountSettle(uint32_t ms) {
    settles.push_back(ms);
}

class OperationsSettle : public ScriptedLinkTest {
protected:
    void SetUp() override {
        ScriptedLinkTest::SetUp();
        opener.devices[ComName(3)] = {};
        settles.clear();
        seams.UseSettlePause(CountSettle);
    }
    // Every request is answered with a G reply that says there is no card.
    void Answering() {
        // Set on the port that is open now, so an operation must have opened one first; a port
        // opened later does not inherit it.
        opener.last->onWrite = [](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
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
        // Closed so that each case starts with an opening of its own; otherwise the second would
        // find the first one's port open and have no settle to count.
        ReaderLink::ClosePort();
        settles.clear();
        const ops::Target target{
            platform::PortAddress::Com(3), ops::LineSettingsText, c.settle, {}};
        ops::Card(target, log);
        Answering();
        ops::Card(target, log);
        ops::Card(target, log);
        // Compares the number of pauses and the length of each.
        EXPECT_EQ(settles, std::vector<uint32_t>(c.settlesForThree, ops::SettleMs));
    }
}

TEST_F(OperationsSettle, APortOpenedAnewSettlesAgain) {
    const auto log = [](const std::string&) {};
    const ops::Target target{
        platform::PortAddress::Com(3), ops::LineSettingsText, ops::Settle::AfterOpening, {}};
    ops::Card(target, log);
    // The device vanishes at the current time, so the next operation has to open the port again,
    // and that opening brings the second settle.
    opener.last->incoming.push_back({clock.now, DeviceGoes}); // unplugged and back
    ops::Card(target, log);
    EXPECT_EQ(settles.size(), 2u);
    ops::Card(target, {[](const std::string&) {}});
    EXPECT_EQ(settles.size(), 2u) << "the new port is reused as it is";
}

} // namespace
