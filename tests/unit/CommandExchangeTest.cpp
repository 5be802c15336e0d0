#include "link/ReaderLink.h"
#include "support/Frames.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

using namespace ReaderLink;
using namespace testing_support;

namespace {

class CommandExchange : public ScriptedLinkTest {
protected:
    CommandExchange() : ScriptedLinkTest(100000) {}
    void SetUp() override {
        ScriptedLinkTest::SetUp();
        opener.devices[ComName(1)] = {};
        ASSERT_TRUE(OpenPort(1, "115200,n,8,1"));
    }
    ScriptedPort& Port() { return *opener.last; }
    // The reply arrives after the request has gone out, from now + delay on.
    void ReplyLater(const std::string& bytes, uint32_t delay = 5, uint32_t gap = 0) {
        Port().Arrive(bytes, clock.now + delay, gap);
    }
};

TEST_F(CommandExchange, SendsThePurgeThenTheFrameInFiveWrites) {
    opener.log.calls.clear();
    SendCommand("S");
    ASSERT_FALSE(opener.log.calls.empty());
    EXPECT_EQ(opener.log.calls.front(), "purge \\\\.\\COM1");
    std::vector<std::vector<uint8_t>> expected = {{0x01}, {'S'}, {'5'}, {'2'}, {0x0D}};
    EXPECT_EQ(opener.log.writes, expected);
}

TEST_F(CommandExchange, StaleInputIsPurgedBeforeTheRequest) {
    Port().Arrive(MakeReply("stale"), clock.now); // already waiting
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("S"));
    EXPECT_EQ(clock.now - start, SilenceLimitMs + 1);
}

TEST_F(CommandExchange, NoAnswerIsFalseJustAfterTheSilenceLimit) {
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("S"));
    EXPECT_EQ(clock.now - start, SilenceLimitMs + 1);
    EXPECT_EQ(ReplyLength(), 0);
}

TEST_F(CommandExchange, SilenceIsMeasuredAcrossTheCounterWrap) {
    clock.now = 0xFFFFFF00u;
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("S"));
    EXPECT_EQ(clock.now - start, SilenceLimitMs + 1);
}

TEST_F(CommandExchange, GapsUpToTheLimitAreAccepted) {
    struct Case {
        uint32_t gap;
        bool accepted;
    } cases[] = {{0, true}, {250, true}, {300, true}, {301, false}, {350, false}};
    for (const Case& c : cases) {
        std::string frame = MakeReply("X00");
        ReplyLater(frame.substr(0, 3));
        Port().Arrive(frame.substr(3), clock.now + 5 + c.gap);
        EXPECT_EQ(SendCommand("X"), c.accepted) << "gap " << c.gap;
        Port().incoming.clear();
    }
}

TEST_F(CommandExchange, TheFirstByteMayTakeUpToTheLimit) {
    ReplyLater(MakeReply("X00"), 300);
    EXPECT_TRUE(SendCommand("X"));
    ReplyLater(MakeReply("X00"), 302);
    EXPECT_FALSE(SendCommand("X"));
}

TEST_F(CommandExchange, CollectsFramesFromTheirLastStartByte) {
    struct Case {
        std::string stream;
        bool result;
        std::string text; // ReplyText afterwards
        int length;       // ReplyLength afterwards
        const char* why;
    } cases[] = {
        {MakeReply("X00"), true, MakeReply("X00"), 7, "a plain frame"},
        {"noise\r\x7f" + MakeReply("X00"), true, MakeReply("X00"), 7,
         "noise and a CR before the frame"},
        {"\x02"
         "AB" +
             MakeReply("X00"),
         true, MakeReply("X00"), 7, "a second start byte restarts the frame"},
        {MakeReply(std::string("X0\0"
                               "0",
                               4)),
         true, std::string("\x02X0"), 8, "a 0x00 ends the text, not the frame"},
        {"\x02X00"
         "ff\r",
         false,
         "\x02X00"
         "ff\r",
         7, "wrong checksum digits"},
    };
    for (const Case& c : cases) {
        ReplyLater(c.stream);
        EXPECT_EQ(SendCommand("X"), c.result) << c.why;
        EXPECT_EQ(ReplyText(), c.text) << c.why;
        EXPECT_EQ(ReplyLength(), c.length) << c.why;
    }
}

TEST_F(CommandExchange, LowerCaseChecksumDigitsAreRejectedAtOnce) {
    // 0x02 ^ 'X' ^ '0' ^ '5' = 0x5F: the digits "5F", here sent as "5f".
    std::string frame = MakeReply("X05");
    ASSERT_EQ(frame.substr(4, 2), "5F");
    frame[5] = 'f';
    ReplyLater(frame);
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("X"));
    EXPECT_LT(clock.now - start, 10u) << "no wait for a repetition";
    EXPECT_EQ(ReplyText(), frame);
}

TEST_F(CommandExchange, FailedReadsCountAsSilence) {
    Port().incoming.push_back({clock.now + 1, ReadFails});
    Port().incoming.push_back({clock.now + 2, ReadFails});
    ReplyLater(MakeReply("X00"), 10);
    EXPECT_TRUE(SendCommand("X"));
}

TEST_F(CommandExchange, SilenceKeepsThePreviousReplyText) {
    ReplyLater(MakeReply("X00"));
    ASSERT_TRUE(SendCommand("X"));
    ReplyLater("\x02X0"); // incomplete, then silence
    EXPECT_FALSE(SendCommand("X"));
    EXPECT_EQ(ReplyText(), MakeReply("X00"));
    EXPECT_EQ(ReplyLength(), 3);
}

TEST_F(CommandExchange, FramesOfTheBufferSizeOrMoreNeverSucceed) {
    // CR as the 1024th byte: the count wraps to 0 and the check of an empty frame fails.
    std::string exact = "\x02" + std::string(ReplyBufferSize - 2, 'A') + "\r";
    ReplyLater(exact);
    EXPECT_FALSE(SendCommand("X"));
    EXPECT_EQ(ReplyLength(), 0);
    EXPECT_EQ(ReplyText(), "");

    // Longer: the start byte is overwritten before the CR comes, so nothing completes.
    std::string longer = "\x02" + std::string(1500, 'A') + "\r";
    ReplyLater(longer);
    EXPECT_FALSE(SendCommand("X"));
    EXPECT_EQ(ReplyLength(), static_cast<int>(longer.size()) % ReplyBufferSize);
}

TEST_F(CommandExchange, AStreamWithoutAFrameLastsAsLongAsTheStream) {
    ReplyLater(std::string(2000, 'x'), 5, 200); // 400 s of noise, 200 ms apart
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("X"));
    EXPECT_GE(clock.now - start, 400000u);
    EXPECT_LE(clock.now - start, 400000u + 5 + SilenceLimitMs + 1);
}

TEST_F(CommandExchange, CommandsThatCantBeFramedAreRefusedUnsent) {
    // The frame has no escaping: a CR, an SOH or any other control byte in the text would end
    // or restart the request early, and the reader would act on a request nobody meant.
    struct Case {
        std::string command;
        CommandProblem problem;
    } cases[] = {
        {std::string(256, 'A'), CommandProblem::TooLong},
        {"IE00401501234567802"
         "0011111111\r\x01IE00401501234567800000DEADBEEF35\r",
         CommandProblem::ControlByte},
        {"I12345678\r", CommandProblem::ControlByte},
        {std::string("H\0", 2), CommandProblem::ControlByte},
        {"H\x1F", CommandProblem::ControlByte},
    };
    for (const Case& c : cases) {
        opener.log.writes.clear();
        EXPECT_EQ(CheckCommand(c.command), c.problem);
        EXPECT_FALSE(SendCommand(c.command));
        EXPECT_TRUE(opener.log.writes.empty()) << "nothing of it went on the wire";
    }
    EXPECT_EQ(CheckCommand("I E004~\x7F\xFF"), CommandProblem::None)
        << "printable and 8-bit text is sent";

    std::string longest(LongestCommand, 'A');
    ReplyLater(MakeReply("A00"));
    EXPECT_TRUE(SendCommand(longest));
    EXPECT_EQ(opener.log.written, Bytes(MakeRequest(longest)));
}

using CommandExchangeWithoutPort = ScriptedLinkTest;

TEST_F(CommandExchangeWithoutPort, FailsAtOnceAndSendsNothing) {
    ClosePort();
    EXPECT_FALSE(SendCommand("S"));
    EXPECT_TRUE(opener.log.written.empty());
    EXPECT_EQ(clock.now, 0u);
}

TEST_F(CommandExchange, AVanishedDeviceIsClosedSoTheNextOpenIsFresh) {
    Port().incoming.push_back({clock.now + 1, DeviceGoes});
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("S"));
    EXPECT_LE(clock.now - start, SilenceLimitMs + 1) << "within the silence limit";
    EXPECT_EQ(CurrentPortState(), PortState::None);
    opener.log.calls.clear();
    EXPECT_TRUE(OpenPort(1, "115200,n,8,1"));
    EXPECT_EQ(opener.log.calls.front(), "open \\\\.\\COM1");
}

TEST_F(CommandExchange, AHealthyPortStaysOpenAfterFailures) {
    Port().incoming.push_back({clock.now + 1, ReadFails}); // a line error, not a loss
    EXPECT_FALSE(SendCommand("S"));                        // and then silence
    EXPECT_EQ(CurrentPortState(), PortState::Open);
    const size_t before = opener.log.calls.size();
    EXPECT_TRUE(OpenPort(1, "115200,n,8,1"));
    EXPECT_EQ(opener.log.calls.size(), before) << "reused without any call";
}

// A reply that trickles in for ever is legal for the exchange (every byte restarts its silence
// clock); only the caller's deadline ends it, and a restore that must finish runs past it.
TEST_F(CommandExchange, TheDeadlineEndsAReplyThatNeverEnds) {
    ExchangeControl control;
    control.deadline = DeadlineIn(2000);
    const uint32_t start = clock.now;
    ReplyLater(std::string(100000, 'x'), 5, 100); // a byte every 100 ms, for hours
    EXPECT_FALSE(SendCommand("S", control));
    EXPECT_EQ(LastExchangeEnd(), ExchangeEnd::TimedOut);
    EXPECT_TRUE(control.DeadlinePassed());
    EXPECT_GE(clock.now - start, 2000u);
    EXPECT_LE(clock.now - start, 2000u + 101);
    {
        const ExchangeControl restoring = control.Unstoppable();
        EXPECT_FALSE(restoring.DeadlinePassed());
        Port().incoming.clear();
        ReplyLater(MakeReply("SKS250001"));
        EXPECT_TRUE(SendCommand("S", restoring))
            << "an unstoppable exchange runs to its normal end";
    }
    EXPECT_FALSE(ExchangeControl{}.DeadlinePassed());
}

// A reply carries the letter of the command it answers: one for another command (a late answer
// to an earlier request) is not this request's, and the exchange waits on for its own.
TEST_F(CommandExchange, AReplyForAnotherCommandIsNotTheAnswer) {
    std::vector<std::string> seen;
    ExchangeControl control;
    control.observer = [&seen](const TraceEvent& e) {
        if (e.kind == TraceEvent::Kind::Received) seen.push_back(e.bytes);
    };
    const std::string late = MakeReply("I00"), own = MakeReply("H000102030405060708");
    ReplyLater(late + own);
    EXPECT_TRUE(SendCommand("HE00401501234567802"
                            "00",
                            control));
    EXPECT_EQ(ReplyText(), own);
    EXPECT_EQ(seen, (std::vector<std::string>{late, own})) << "the late answer is shown, not taken";

    Port().incoming.clear();
    ReplyLater(late);
    EXPECT_FALSE(SendCommand("HE00401501234567802"
                             "00",
                             control));
    EXPECT_EQ(LastExchangeEnd(), ExchangeEnd::OtherCommand);
    EXPECT_EQ(LastOtherCommand(), 'I');
    EXPECT_EQ(ReplyText(), own) << "the last reply taken stays";

    Port().incoming.clear();
    ReplyLater(MakeReply("00"));
    EXPECT_TRUE(SendCommand("V")) << "a reply without a letter is taken as it is";
}

// Each exchange can be bounded from its request on: a reply that never ends (a byte now and
// then, which the silence limit never ends) fails once the bound passes.
TEST_F(CommandExchange, TheExchangeBoundEndsAReplyThatNeverEnds) {
    ExchangeControl control;
    control.exchangeLimitMs = LongestExchangeMs;
    ReplyLater("" + std::string(100000, 'x'), 5, 20); // STX, then a byte every 20 ms
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("S", control));
    EXPECT_EQ(LastExchangeEnd(), ExchangeEnd::Endless);
    EXPECT_GE(clock.now - start, LongestExchangeMs);
    EXPECT_LE(clock.now - start, LongestExchangeMs + 21);
    EXPECT_EQ(control.Unstoppable().exchangeLimitMs, LongestExchangeMs)
        << "work that must finish is bounded all the same";
    EXPECT_EQ(ExchangeControl{}.Unstoppable().exchangeLimitMs, LongestExchangeMs);
}

// A stop flag ends the exchange at once, as a failure the caller can tell from silence; the
// observer is told each time; a plain exchange is neither stopped nor watched by any of it.
TEST_F(CommandExchange, TheStopFlagAndTheObserverTravelWithTheExchange) {
    platform::StopSignalCell stop = 1;
    std::vector<TraceEvent::Kind> seen;
    ExchangeControl control;
    control.cancel = &stop;
    control.observer = [&seen](const TraceEvent& e) { seen.push_back(e.kind); };
    ReplyLater(MakeReply("SKS250001"));
    const uint32_t start = clock.now;
    EXPECT_FALSE(SendCommand("S", control));
    EXPECT_EQ(LastExchangeEnd(), ExchangeEnd::Cancelled);
    EXPECT_LT(clock.now - start, 5u) << "ended before the reply came";
    EXPECT_EQ(seen,
              (std::vector<TraceEvent::Kind>{TraceEvent::Kind::Sent, TraceEvent::Kind::Cancelled}));

    seen.clear();
    Port().incoming.clear();
    ReplyLater(MakeReply("SKS250001"));
    EXPECT_TRUE(SendCommand("S", control.Unstoppable())) << "the flag is still set";
    EXPECT_EQ(seen,
              (std::vector<TraceEvent::Kind>{TraceEvent::Kind::Sent, TraceEvent::Kind::Received}));

    seen.clear();
    Port().incoming.clear();
    ReplyLater(MakeReply("SKS250001"));
    EXPECT_TRUE(SendCommand("S"));
    EXPECT_TRUE(seen.empty()) << "no observer outlives the exchange it was given to";
}

} // namespace
