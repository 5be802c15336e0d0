// The tool's steps over the scripted link: a step's time is the link's clock's, so a manual
// clock decides it (a step that waits out the silence limit takes that long, and no longer).
#include "station/StepRunner.h"
#include "support/Frames.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Keeps the lines; says nothing.
class QuietEvents final : public station::Events {
public:
    void Line(const std::string& line) override { lines.push_back(line); }
    void Original(const std::string&) override {}
    void DeviceGone(const platform::PortAddress&, const std::string&) override {}
    void DeviceBack(const platform::PortAddress&, long) override {}
    void SameCardStill(const std::string&) override {}
    void CardWaitEnded(const station::Step&, bool, long) override {}
    void OperationFailed(const std::string&, const platform::PortAddress&,
                         const ops::Outcome&) override {}
    std::string StatusMeaning(const std::string&) override { return {}; }
    void RunEnded(const station::RunResult&) override {}
    void StationEnded(const station::Tally&) override {}
    std::vector<std::string> lines;
};

class StepTimes : public ScriptedLinkTest {
protected:
    void SetUp() override {
        opener.devices[ComName(3)] = {};
        seams.UseSettlePause([](uint32_t) {});
        settings.address = platform::PortAddress::Com(3);
    }
    station::Settings settings;
    QuietEvents events;
    volatile std::sig_atomic_t stop = 0;
};

TEST_F(StepTimes, AreTheLinksClocks) {
    station::StepRunner steps(settings, events, &stop, [](const char*, const std::string&) {});
    station::Step card{};
    card.kind = station::Step::Kind::Card;
    const struct {
        const char* what;
        int answerAfterMs; // -1: no answer
        records::Outcome outcome;
    } cases[] = {
        {"no answer: the silence limit", -1, records::Outcome::NoReply},
        {"an answer 7 ms after the request", 7, records::Outcome::NoCard},
    };
    for (const auto& c : cases) {
        if (opener.last && c.answerAfterMs >= 0)
            opener.last->onWrite = [&c](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
                if (bytes == std::vector<uint8_t>{0x0D})
                    port.Arrive(MakeReply("G01"),
                                port.Now() + static_cast<uint32_t>(c.answerAfterMs));
            };
        steps.StartRun();
        const uint32_t before = clock.now;
        const station::StepReport r = steps.Run(card);
        const uint32_t tookMs = clock.now - before;
        EXPECT_EQ(r.record.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.record.elapsedUs, static_cast<long long>(tookMs) * 1000) << c.what;
        if (c.answerAfterMs < 0) {
            EXPECT_GE(tookMs, ReaderLink::SilenceLimitMs) << c.what;
        } else {
            EXPECT_GE(tookMs, static_cast<uint32_t>(c.answerAfterMs)) << c.what;
            EXPECT_LT(tookMs, ReaderLink::SilenceLimitMs) << c.what;
        }
    }
}

} // namespace
