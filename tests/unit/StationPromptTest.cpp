// A plan's prompts in a station, on the scripted link with the simulator's reader model
// answering: the once values kept for every run and given again when the operator asks while a
// card is waited for, before that card is tested; a card's answer in its run's record; and a
// prompt left unanswered (a stop, the input's end) ending the station as it must.
#include "sim/ReaderModel.h"
#include "station/Station.h"
#include "support/Frames.h"
#include "support/KeptEvents.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace testing_support;

namespace {

const char* const ReaderDevice = "/dev/scripted-reader";

station::Step PromptStep(const char* name, bool once) {
    station::Step s{};
    s.kind = station::Step::Kind::Prompt;
    s.prompt.name = name;
    s.prompt.ask = std::string(name) + "?";
    s.prompt.once = once;
    return s;
}

station::Step CardWait() {
    station::Step s{};
    s.kind = station::Step::Kind::Card;
    s.waitSeconds = 0; // as long as it takes
    return s;
}

// The operator's answers in order, then the input's end (or a stop); `onAsk` runs as each
// question is asked, `change` says whether a card wait's poll asks for the once values.
class ScriptedAnswers final : public station::Answers {
public:
    Got ReadLine(const station::Prompt& prompt, std::string& line) override {
        asked.push_back(prompt.name);
        if (onAsk) onAsk(prompt.name);
        if (lines.empty()) return end;
        line = lines.front();
        lines.pop_front();
        return Got::Line;
    }
    void Refused(const station::Prompt&, const std::string&) override {}
    bool ChangeAsked() override { return change && change(); }

    std::deque<std::string> lines;
    Got end = Got::Ended;
    std::function<void(const std::string&)> onAsk;
    std::function<bool()> change;
    std::vector<std::string> asked;
};

class StationPrompts : public ScriptedLinkTest {
protected:
    void SetUp() override {
        opener.devices[ReaderDevice] = {};
        seams.UseSettlePause([](uint32_t) {});
    }
    // The reader model answers each request frame, 5 ms after its end was written.
    void Answering(sim::ReaderModel& reader) {
        ASSERT_TRUE(ReaderLink::OpenPort(platform::PortAddress::Device(ReaderDevice),
                                         ops::LineSettingsText));
        ASSERT_NE(opener.last, nullptr);
        opener.last->onWrite = [this, &reader](ScriptedPort& port,
                                               const std::vector<uint8_t>& bytes) {
            request_.append(bytes.begin(), bytes.end());
            if (request_.empty() || request_.back() != '\r') return;
            const std::string text =
                request_.size() >= 4 ? request_.substr(1, request_.size() - 4) : std::string();
            request_.clear();
            port.Arrive(MakeReply(reader.Answer(text)), port.Now() + 5);
        };
    }
    station::Settings Settings(std::vector<station::Step> steps, long repeat,
                               station::Answers* answers) {
        station::Settings s;
        s.address = platform::PortAddress::Device(ReaderDevice);
        s.station = "bench";
        s.steps = std::move(steps);
        s.repeat = repeat;
        s.answers = answers;
        return s;
    }

private:
    std::string request_;
};

using Entered = station::Entered;

TEST_F(StationPrompts, OnceValuesAreKeptForEveryRunAndGivenAgainBeforeTheNextCard) {
    sim::ReaderModel reader({});
    Answering(reader);
    ScriptedAnswers answers;
    answers.lines = {"L-0001", "L2412-8", "L-0002"};
    int polls = 0;
    answers.onAsk = [&](const std::string& name) {
        // The first card is taken away once its label is given; the next one is put in front
        // of the reader while the new lot is asked for.
        if (name == "label" && answers.asked.size() == 1) reader.SetCardPresent(false);
        if (name == "lot") reader.PutCard("E004015012345679");
    };
    answers.change = [&] { return ++polls == 1; };
    platform::StopSignalCell stop = 0;
    KeptEvents events;
    std::vector<records::RunRecord> kept;
    station::Station station(
        Settings({PromptStep("lot", true), CardWait(), PromptStep("label", false)}, 2, &answers),
        events, &stop, ReaderLink::ProgramLink());
    station.AddSink(std::make_unique<KeptRecords>(kept));
    station.Enter({{"lot", "L2412-7"}});

    EXPECT_EQ(station.Run(), station::ExitOk);
    EXPECT_EQ(answers.asked, (std::vector<std::string>{"label", "lot", "label"}));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].entered, (Entered{{"lot", "L2412-7"}, {"label", "L-0001"}}));
    EXPECT_EQ(kept[1].entered, (Entered{{"lot", "L2412-8"}, {"label", "L-0002"}}));
    EXPECT_EQ(kept[1].cardId, "E004015012345679");
    EXPECT_EQ(events.tally.passed, 2);
}

// Ctrl+D while the once values are given again is the input's end there as at any question:
// the station ends with status 2, no run (no card was tested), the prompt named.
TEST_F(StationPrompts, AnInputThatEndsWhileTheOnceValuesAreGivenAgainEndsTheStation) {
    sim::ReaderModel reader({});
    reader.SetCardPresent(false);
    Answering(reader);
    ScriptedAnswers answers; // no line: the input ends at the first question
    platform::StopSignalCell stop = 0;
    int polls = 0;
    // Asked on the first poll; a wait that went on regardless is stopped, not left to hang.
    answers.change = [&] {
        if (++polls > 20) stop = SIGINT;
        return polls == 1;
    };
    KeptEvents events;
    std::vector<records::RunRecord> kept;
    station::Station station(
        Settings({PromptStep("lot", true), PromptStep("shift", true), CardWait()}, 0, &answers),
        events, &stop, ReaderLink::ProgramLink());
    station.AddSink(std::make_unique<KeptRecords>(kept));
    station.Enter({{"lot", "L2412-7"}, {"shift", "early"}});

    EXPECT_EQ(station.Run(), station::ExitUsage);
    EXPECT_EQ(answers.asked, std::vector<std::string>{"lot"});
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(events.tally.runs, 0);
    EXPECT_EQ(events.tally.endedAtPrompt, "lot");
    EXPECT_TRUE(events.tally.inputEnded);
    EXPECT_FALSE(events.tally.stoppedWhileWaiting);
}

TEST_F(StationPrompts, APromptLeftUnansweredEndsTheStation) {
    using Got = station::Answers::Got;
    const struct {
        const char* what;
        bool promptFirst; // the label asked before the card step, else after it
        Got end;
        long repeat;
        int status;
        size_t records;
        bool inputEnded;
    } cases[] = {
        {"the input ends before the card", true, Got::Ended, 1, station::ExitUsage, 0, true},
        {"the input ends after the card", false, Got::Ended, 1, station::ExitUsage, 1, true},
        {"a loop's input ends before its card", true, Got::Ended, 3, station::ExitUsage, 0, true},
        {"a loop's input ends after its card", false, Got::Ended, 3, station::ExitUsage, 1, true},
        {"a stop at the question, in a loop", true, Got::Stopped, 3, station::ExitInterrupted, 0,
         false},
        {"a stop at the question after the card", false, Got::Stopped, 3, station::ExitInterrupted,
         1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderLink::ClosePort();
        sim::ReaderModel reader({});
        Answering(reader);
        ScriptedAnswers answers;
        answers.end = c.end;
        std::vector<station::Step> steps = {CardWait()};
        steps.insert(c.promptFirst ? steps.begin() : steps.end(), PromptStep("label", false));
        platform::StopSignalCell stop = 0;
        // A stop comes as the signal does: the flag raised while the question waits.
        if (c.end == Got::Stopped) answers.onAsk = [&stop](const std::string&) { stop = SIGINT; };
        KeptEvents events;
        std::vector<records::RunRecord> kept;
        station::Station station(Settings(steps, c.repeat, &answers), events, &stop,
                                 ReaderLink::ProgramLink());
        station.AddSink(std::make_unique<KeptRecords>(kept));
        EXPECT_EQ(station.Run(), c.status);
        EXPECT_EQ(answers.asked.size(), 1u) << "asked once, never again";
        ASSERT_EQ(kept.size(), c.records);
        if (c.records > 0) {
            EXPECT_EQ(kept[0].outcome, records::Outcome::Interrupted);
            EXPECT_TRUE(kept[0].entered.empty());
        }
        if (c.repeat != 1) {
            EXPECT_EQ(events.tally.endedAtPrompt, "label");
            EXPECT_EQ(events.tally.inputEnded, c.inputEnded);
            EXPECT_EQ(events.tally.runs, static_cast<long>(c.records));
        }
    }
}

} // namespace
