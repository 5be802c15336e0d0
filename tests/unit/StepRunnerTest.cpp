// The tool's steps over the scripted link: a step's time is the link's clock's, so a manual
// clock decides it (a step that waits out the silence limit takes that long, and no longer).
#include "station/StepRunner.h"
#include "cli/Wording.h"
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
    void SameCardStill(const std::string& card) override { cardWait.push_back("still " + card); }
    void SameCardGone() override { cardWait.push_back("gone"); }
    void CardWaitEnded(const station::Step&, bool, long) override {}
    void OperationFailed(const std::string&, const platform::PortAddress&, const ops::Outcome& o,
                         bool) override {
        failures.push_back(o);
    }
    std::string StatusMeaning(const std::string&) override { return {}; }
    void RunEnded(const station::RunResult&) override {}
    void StationEnded(const station::Tally&) override {}
    std::vector<std::string> lines;
    std::vector<ops::Outcome> failures;
    std::vector<std::string> cardWait; // what a wait for a new card told of the card there
};

class StepTimes : public ScriptedLinkTest {
protected:
    void SetUp() override {
        opener.devices[ComName(3)] = {};
        seams.UseSettlePause([](uint32_t) {});
        settings.address = platform::PortAddress::Com(3);
    }
    // A card --wait --new step, started on `steps`: the port opened, no answer yet.
    station::Step StartNewCardWait(station::StepRunner& steps) {
        station::Step card{};
        card.kind = station::Step::Kind::Card;
        card.waitSeconds = 0; // until a card comes
        card.newCard = true;
        steps.StartRun();
        steps.Run(card); // opens the port (no answer yet)
        return card;
    }
    station::Settings settings;
    QuietEvents events;
    platform::StopSignalCell stop = 0;
};

TEST_F(StepTimes, AreTheLinksClocks) {
    station::StepRunner steps(ReaderLink::ProgramLink(), settings, events, &stop,
                              [](const char*, const std::string&) {});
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

// card --wait --new: the card the last run tested, still there, is told once, and so is its
// taking away; the next card is the run's.
TEST_F(StepTimes, AWaitForANewCardTellsTheTestedCardStillThereAndItsTakingAway) {
    station::StepRunner steps(ReaderLink::ProgramLink(), settings, events, &stop,
                              [](const char*, const std::string&) {});
    const station::Step card = StartNewCardWait(steps);
    ASSERT_NE(opener.last, nullptr);
    // The answers to the polls, in turn: the first run's card; then the card tested, still
    // there; none; the next card.
    const std::vector<std::string> answers = {"G000800E004015012345678", "G000800E004015012345678",
                                              "G01", "G000800E0040150ABCDEF01"};
    size_t polls = 0;
    opener.last->onWrite = [&](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
        if (bytes != std::vector<uint8_t>{0x0D}) return;
        port.Arrive(MakeReply(answers[std::min(polls, answers.size() - 1)]), port.Now() + 5);
        ++polls;
    };
    steps.StartRun();
    const station::StepReport first = steps.Run(card);
    ASSERT_EQ(first.record.outcome, records::Outcome::Ok);
    steps.RunEnded(first.record.cardId);
    events.cardWait.clear();
    steps.StartRun();
    const station::StepReport next = steps.Run(card);
    EXPECT_EQ(next.record.cardId, "E0040150ABCDEF01");
    EXPECT_EQ(events.cardWait, (std::vector<std::string>{"still E004015012345678", "gone"}));
}

// A stop that comes while the first poll of a wait for a new card is answered with the card the
// last run tested ends the wait with no card: the operator stopped a station waiting, no run.
TEST_F(StepTimes, AStopWhileTheLastRunsCardAnswersIsNoNewCard) {
    bool stopWithTheAnswer = false;
    // The stop comes once the answer is in, before the wait has looked at it.
    settings.observer = [&](const ReaderLink::TraceEvent& e, const std::string&) {
        if (stopWithTheAnswer && e.kind == ReaderLink::TraceEvent::Kind::Received) stop = 1;
    };
    station::StepRunner steps(ReaderLink::ProgramLink(), settings, events, &stop,
                              [](const char*, const std::string&) {});
    const station::Step card = StartNewCardWait(steps);
    ASSERT_NE(opener.last, nullptr);
    opener.last->onWrite = [](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
        if (bytes == std::vector<uint8_t>{0x0D})
            port.Arrive(MakeReply("G000800E004015012345678"), port.Now() + 5);
    };
    steps.StartRun();
    const station::StepReport first = steps.Run(card);
    ASSERT_EQ(first.record.outcome, records::Outcome::Ok);
    EXPECT_EQ(first.record.cardId, "E004015012345678");
    steps.RunEnded(first.record.cardId);
    stopWithTheAnswer = true;
    steps.StartRun();
    const station::StepReport second = steps.Run(card);
    EXPECT_TRUE(second.stoppedWaitingForCard);
    EXPECT_NE(second.record.outcome, records::Outcome::Ok);
    EXPECT_EQ(second.record.cardId, "");
}

} // namespace

namespace {

station::Limit StepLimit(station::Quantity of, station::Limit::Check check,
                         std::vector<std::string> texts = {},
                         std::optional<long long> atLeast = std::nullopt,
                         std::optional<long long> atMost = std::nullopt) {
    station::Limit l;
    l.name = station::QuantityName(of);
    l.of = of;
    l.check = check;
    l.texts = std::move(texts);
    l.atLeast = atLeast;
    l.atMost = atMost;
    return l;
}

// A step's limits judge it once it has answered: its slowest reply read off the link's clock,
// a status the plan takes besides "00"; a reader that refused the work shows only its status.
TEST_F(StepTimes, LimitsJudgeTheStepOnTheLinksClock) {
    using station::Quantity;
    using Check = station::Limit::Check;
    using records::Outcome;
    station::StepRunner steps(ReaderLink::ProgramLink(), settings, events, &stop,
                              [](const char*, const std::string&) {});
    station::Step read{};
    read.kind = station::Step::Kind::Read;
    steps.StartRun();
    steps.Run(read); // opens the port (no answer yet)
    ASSERT_NE(opener.last, nullptr);
    const std::string block = "H0000"
                              "02020202",
                      refused = "H0500";
    const struct {
        const char* what;
        std::string reply;
        uint32_t afterMs;
        std::vector<station::Limit> limits;
        Outcome outcome;
        std::vector<std::string> measured; // each measurement's value
    } cases[] = {
        {"in time",
         block,
         7,
         {StepLimit(Quantity::ReplyTime, Check::Within, {}, {}, 10)},
         Outcome::Ok,
         {"7"}},
        {"too slow",
         block,
         7,
         {StepLimit(Quantity::ReplyTime, Check::Within, {}, {}, 5)},
         Outcome::OutOfLimits,
         {"7"}},
        {"too fast",
         block,
         0,
         {StepLimit(Quantity::ReplyTime, Check::Within, {}, 1, {})},
         Outcome::OutOfLimits,
         {"0"}},
        {"a status taken",
         refused,
         2,
         {StepLimit(Quantity::Status, Check::OneOf, {"00", "05"})},
         Outcome::Ok,
         {"05"}},
        {"a status not taken",
         refused,
         2,
         {StepLimit(Quantity::Status, Check::Equals, {"00"})},
         Outcome::ReaderStatus,
         {"05"}},
        {"no limits", refused, 2, {}, Outcome::ReaderStatus, {}},
        {"refused: no data to check",
         refused,
         2,
         {StepLimit(Quantity::Data, Check::Mask, {"????????"}),
          StepLimit(Quantity::Status, Check::OneOf, {"05"})},
         Outcome::Ok,
         {"05"}},
    };
    for (const auto& c : cases) {
        opener.last->onWrite = [&c](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
            if (bytes == std::vector<uint8_t>{0x0D})
                port.Arrive(MakeReply(c.reply), port.Now() + c.afterMs);
        };
        read.limits = c.limits;
        steps.StartRun();
        const station::StepReport r = steps.Run(read);
        EXPECT_EQ(r.record.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.record.exitStatus, c.outcome == Outcome::Ok ? station::ExitOk
                                       : c.outcome == Outcome::OutOfLimits
                                           ? station::ExitOutOfLimits
                                           : station::ExitReaderStatus)
            << c.what;
        std::vector<std::string> measured;
        for (const records::Measurement& m : r.measurements)
            measured.push_back(m.value);
        EXPECT_EQ(measured, c.measured) << c.what;
    }
}

// A card ID the reader sent with a control character in it can't be framed into the request
// that carries it back: nothing is sent, the step says why, and the run ends as one whose
// reader did not answer validly (status 4), not as a silence that was never waited for.
TEST_F(StepTimes, ARequestACardIdCantBeFramedIntoIsNotSent) {
    const struct {
        station::Step::Kind kind;
        const char* cardId;
        const char* said;
    } cases[] = {
        {station::Step::Kind::Read,
         "E0040150\x07"
         "2345678",
         "the read request could not be made from the card ID \"E0040150\\x072345678\": it holds "
         "a control character (byte 0x07), which would break the request's frame; nothing was "
         "sent"},
        {station::Step::Kind::Write,
         "E0040150\x1f"
         "2345678",
         "the write request could not be made from the card ID \"E0040150\\x1f2345678\": it "
         "holds a control character (byte 0x1F), which would break the request's frame; nothing "
         "was sent"},
    };
    station::StepRunner steps(ReaderLink::ProgramLink(), settings, events, &stop,
                              [](const char*, const std::string&) {});
    for (const auto& c : cases) {
        station::Step card{};
        card.kind = station::Step::Kind::Card;
        station::Step step{};
        step.kind = c.kind;
        step.data = "11223344";
        steps.StartRun();
        steps.Run(card); // opens the port
        const std::string id = c.cardId;
        opener.last->onWrite = [id](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
            if (bytes == std::vector<uint8_t>{0x0D})
                port.Arrive(MakeReply("G000800" + id), port.Now() + 2);
        };
        ASSERT_EQ(steps.Run(card).record.outcome, records::Outcome::Ok);
        const size_t writtenBefore = opener.log.written.size();
        events.failures.clear();
        const station::StepReport r = steps.Run(step);
        EXPECT_EQ(r.record.outcome, records::Outcome::Refused) << c.said;
        EXPECT_EQ(r.record.exitStatus, station::ExitNoReply) << c.said;
        EXPECT_TRUE(records::EndsWith(r.record.outcome, r.record.exitStatus))
            << "a record of the run reads back: " << c.said;
        EXPECT_EQ(opener.log.written.size(), writtenBefore) << "nothing sent: " << c.said;
        ASSERT_EQ(events.failures.size(), 1u) << c.said;
        EXPECT_EQ(cli::FailureReason(settings.address, events.failures[0]), c.said);
    }
}

} // namespace

namespace {

// A step tried again takes each try's time on the link's clock: a reader that let the first
// request go unanswered costs the silence limit once, and the second try its own answer. Each
// try's outcome is kept; a reader status is the reader's failure as much as a silence, where no
// card is a fact of the card's.
TEST_F(StepTimes, ATriedStepTakesEveryTrysTime) {
    station::StepRunner steps(ReaderLink::ProgramLink(), settings, events, &stop,
                              [](const char*, const std::string&) {});
    station::Step card{}, read{};
    card.kind = station::Step::Kind::Card;
    read.kind = station::Step::Kind::Read;
    steps.StartRun();
    steps.Run(card); // opens the port
    ASSERT_NE(opener.last, nullptr);
    using records::Outcome;
    const struct {
        const char* what;
        station::Step::Kind kind;
        std::vector<const char*> replies; // the tried step's replies, "" for none
        int retries;
        std::vector<Outcome> tries;
        bool silenceOnce;
    } cases[] = {
        {"a card: silent, then the card",
         station::Step::Kind::Card,
         {"", "G000800E004015012345678"},
         2,
         {Outcome::NoReply, Outcome::Ok},
         true},
        {"a card: no card is no reader's failure",
         station::Step::Kind::Card,
         {"G01", "G000800E004015012345678"},
         3,
         {},
         false},
        {"a read: a status, then the data",
         station::Step::Kind::Read,
         {"H0600", "H060000", "H000002020202"},
         2,
         {Outcome::ReaderStatus, Outcome::ReaderStatus, Outcome::Ok},
         false},
    };
    for (const auto& c : cases) {
        std::string request;
        size_t asked = 0; // the tried step's requests
        opener.last->onWrite = [&](ScriptedPort& port, const std::vector<uint8_t>& bytes) {
            request.append(bytes.begin(), bytes.end());
            if (request.empty() || request.back() != '\r') return;
            const char letter = request.size() > 1 ? request[1] : 0;
            request.clear();
            std::string reply = "G000800E004015012345678"; // the card a read needs first
            if (letter == (c.kind == station::Step::Kind::Card ? 'G' : 'H'))
                reply = asked < c.replies.size() ? c.replies[asked++] : "";
            if (!reply.empty()) port.Arrive(MakeReply(reply), port.Now() + 5);
        };
        station::Step tried = c.kind == station::Step::Kind::Card ? card : read;
        tried.retries = c.retries;
        steps.StartRun();
        if (c.kind == station::Step::Kind::Read) {
            ASSERT_EQ(steps.Run(card).record.outcome, Outcome::Ok) << c.what;
        }
        const uint32_t before = clock.now;
        const station::StepReport r = steps.RunTried(tried);
        const uint32_t tookMs = clock.now - before;
        EXPECT_EQ(r.record.tries, c.tries) << c.what;
        EXPECT_EQ(asked, std::max<size_t>(1, c.tries.size())) << c.what;
        EXPECT_EQ(r.record.elapsedUs, static_cast<long long>(tookMs) * 1000) << c.what;
        if (c.silenceOnce) {
            EXPECT_GE(tookMs, ReaderLink::SilenceLimitMs) << c.what;
            EXPECT_LT(tookMs, 2 * ReaderLink::SilenceLimitMs) << c.what;
        }
    }
}

} // namespace
