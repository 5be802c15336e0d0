// The station's displays: each is told the same events, and each shows a loop's run, its
// prompts, why a step failed and the summary where its users look for them. And the exit
// status a station ends with, from its runs, its sinks and standard output.
#include "cli/OperatorScreen.h"
#include "cli/StationExit.h"
#include "cli/StationPresenters.h"
#include "cli/Wording.h"

#include <gtest/gtest.h>

#include "support/ScreenLetters.h"

#include <algorithm>
#include <sstream>

namespace {

using cli::Display;

// A loop's run that failed on the reader's status, with its one step.
struct FailedRun {
    FailedRun() {
        station::StepReport step;
        step.record.step = "read";
        step.record.outcome = records::Outcome::ReaderStatus;
        step.record.readerStatus = "E2";
        step.record.cardId = "E004015012345678";
        steps.push_back(step);
        run.run = 4;
        run.status = cli::ExitReaderStatus;
        run.steps = &steps;
        run.elapsedUs = 40000;
    }
    std::vector<station::StepReport> steps;
    station::RunResult run;
};

std::string After(const std::string& text, const std::string& mark) {
    const size_t at = text.rfind(mark);
    return at == std::string::npos ? text : text.substr(at + mark.size());
}

TEST(StationDisplays, EachShowsTheSameEventsWhereItsUsersLook) {
    const struct {
        const char* what;
        cli::DisplayChoice choice;
        bool quiet;
        bool promptOnStderr; // a line on stderr; else the prompt is the display's own
        bool shortLine;      // --quiet's run line; else the whole one; with json none
        bool runOnStdout;
        bool summaryOnStdout; // else on stderr
    } cases[] = {
        {"lines", {Display::Lines}, false, true, false, true, true},
        {"json", {Display::Json, true}, false, true, false, false, false},
        {"json --quiet", {Display::Json, false}, true, false, false, false, false},
        {"quiet", {Display::Quiet}, true, false, true, true, true},
        {"tally", {Display::Tally}, false, false, false, true, true},
        {"tally --quiet", {Display::Tally}, true, false, true, true, true},
        {"screen", {Display::Screen}, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        cli::CliOptions options;
        options.quiet = c.quiet;
        options.json = c.choice.display == Display::Json;
        std::ostringstream out, err;
        cli::RunOutput output(out, err, cli::CliOptions::Colour::Never, options.json);
        cli::StationPresenter::Facts facts;
        facts.oneLineARun = true;
        facts.originalsOnStderr = true; // stderr is not a terminal
        const auto presenter =
            cli::MakePresenter(c.choice, options, output, err, facts, "KAMPLO-IC station COM3");
        cli::ShownReader reader;
        reader.panel.name = "COM3";
        presenter->AddReader(reader);
        presenter->Start();

        presenter->WaitingForCard(reader, "place a card on the reader");
        presenter->CardWaitOver(reader);
        ops::Outcome failed;
        failed.verdict = ops::Verdict::ReaderStatus;
        failed.readerStatus = "E2";
        presenter->OperationFailed(reader, "read", platform::PortAddress::Com(3), failed, true);
        const FailedRun failedRun;
        const cli::RunLineFacts runFacts = cli::RunFacts("", failedRun.run);
        const std::string line = cli::RunLine(runFacts);
        presenter->RunEnded(reader, failedRun.run, runFacts, line);
        station::Tally tally;
        tally.runs = 1;
        tally.failedBy["read: reader-status"] = 1;
        reader.ended = tally;
        const std::optional<std::string> summary = cli::StationSummary({&reader});
        ASSERT_TRUE(summary) << c.what;
        presenter->StationEnded(*summary);
        presenter->Leave();

        // What a screen drew is gone once the terminal is given back: what stays is after it.
        const std::string shown = After(out.str(), cli::LeaveScreen());
        const std::string said = err.str();
        const std::string reason =
            "kamplo-ic: read: " + cli::FailureReason(platform::PortAddress::Com(3), failed);
        EXPECT_NE(said.find(reason), std::string::npos) << c.what << "\n" << said;
        EXPECT_EQ(said.find("kamplo-ic: place a card on the reader\n") != std::string::npos,
                  c.promptOnStderr)
            << c.what << "\n"
            << said;
        const std::string runLine = c.shortLine ? cli::ShortRunLine(runFacts) : line;
        EXPECT_EQ(shown.find(runLine + "\n") != std::string::npos, c.runOnStdout) << c.what << "\n"
                                                                                  << shown;
        EXPECT_EQ(shown.find(*summary) != std::string::npos, c.summaryOnStdout) << c.what;
        EXPECT_EQ(said.find(*summary) != std::string::npos, !c.summaryOnStdout) << c.what;
        // The displays that show the tally count the run they showed.
        if (c.choice.display == Display::Tally || c.choice.display == Display::Screen) {
            EXPECT_EQ(reader.tally.runs, 1) << c.what;
        }
    }
}

// A loop's run that passed, with its card step.
struct PassedRun {
    PassedRun() {
        station::StepReport step;
        step.record.step = "card";
        step.record.outcome = records::Outcome::Ok;
        step.record.cardId = "E004015012345678";
        steps.push_back(step);
        run.run = 3;
        run.steps = &steps;
        run.elapsedUs = 30000;
    }
    std::vector<station::StepReport> steps;
    station::RunResult run;
};

// The screen as last drawn: its frame after the cursor's last homing.
std::string LastFrame(const std::string& out) {
    const size_t at = out.rfind("\033[H");
    return at == std::string::npos ? std::string() : out.substr(at);
}

// `word` large on the screen: in letters where the terminal has room for them, else the word
// standing alone at a line's start (a test's output is no terminal: the smallest screen).
bool Large(const std::string& frame, const std::string& word) {
    for (const std::string& line : testing_support::Lines(frame))
        if (line.rfind(" " + word + " ", 0) == 0 ||
            line.find(testing_support::TopRow(word, 2)) != std::string::npos ||
            line.find(testing_support::TopRow(word, 1)) != std::string::npos)
            return true;
    return false;
}

// A verdict is the screen's large word while it is current; once the device went away since,
// the reader's state stands there, and the verdict as a thing past.
TEST(StationDisplays, TheScreenShowsAVerdictOlderThanTheReadersStateAsPast) {
    for (const bool several : {false, true}) {
        cli::CliOptions options;
        std::ostringstream out, err;
        cli::RunOutput output(out, err, cli::CliOptions::Colour::Never, false);
        cli::StationPresenter::Facts facts;
        facts.oneLineARun = true;
        const auto presenter = cli::MakePresenter({Display::Screen}, options, output, err, facts,
                                                  "KAMPLO-IC station COM3");
        cli::ShownReader reader, other;
        reader.name = several ? "COM3" : "";
        reader.panel.name = "COM3";
        other.name = other.panel.name = "COM4";
        presenter->AddReader(reader);
        if (several) presenter->AddReader(other);
        presenter->Start();
        const std::string where = several ? "beside another" : "alone";

        presenter->WaitingForCard(reader, "place a card on the reader");
        presenter->CardWaitOver(reader);
        const PassedRun passed;
        const cli::RunLineFacts runFacts = cli::RunFacts(reader.name, passed.run);
        presenter->RunEnded(reader, passed.run, runFacts, cli::RunLine(runFacts));
        presenter->WaitingForCard(reader, "place a card on the reader");
        std::string frame = LastFrame(out.str());
        EXPECT_TRUE(Large(frame, "PASS")) << where << frame;
        EXPECT_EQ(frame.find("last: PASS"), std::string::npos) << where << frame;

        presenter->DeviceGone(reader, "COM3: no device there; waiting for it to come back");
        frame = LastFrame(out.str());
        EXPECT_TRUE(Large(frame, "GONE")) << where << frame;
        EXPECT_FALSE(Large(frame, "PASS")) << where << frame;
        EXPECT_NE(frame.find("last: PASS"), std::string::npos) << where << frame;

        presenter->DeviceBack(reader, "COM3 is back after 2.0 s");
        frame = LastFrame(out.str());
        EXPECT_TRUE(Large(frame, "READY")) << where << frame;
        EXPECT_FALSE(Large(frame, "PASS")) << where << frame;
        EXPECT_NE(frame.find("last: PASS"), std::string::npos) << where << frame;

        // The next run's verdict is current again.
        presenter->CardWaitOver(reader);
        presenter->RunEnded(reader, passed.run, runFacts, cli::RunLine(runFacts));
        frame = LastFrame(out.str());
        EXPECT_TRUE(Large(frame, "PASS")) << where << frame;
        EXPECT_EQ(frame.find("last: PASS"), std::string::npos) << where << frame;
        presenter->Leave();
    }
}

// --bell: a failed run rings the terminal it was given, once; a pass rings nothing, and
// neither does any run where no terminal is there to ring.
TEST(StationDisplays, AFailedRunRingsTheBellOnceWhereATerminalIs) {
    using Bell = cli::StationPresenter::Facts::Bell;
    const struct {
        Bell bell;
        size_t onStdout, onStderr;
    } cases[] = {{Bell::OnStderr, 0, 1}, {Bell::OnStdout, 1, 0}, {Bell::None, 0, 0}};
    for (const auto& c : cases)
        for (const Display display : {Display::Lines, Display::Tally, Display::Screen}) {
            cli::CliOptions options;
            options.bell = c.bell != Bell::None;
            std::ostringstream out, err;
            cli::RunOutput output(out, err, cli::CliOptions::Colour::Never, false);
            cli::StationPresenter::Facts facts;
            facts.oneLineARun = true;
            facts.bell = c.bell;
            const auto presenter =
                cli::MakePresenter({display}, options, output, err, facts, "KAMPLO-IC station");
            cli::ShownReader reader;
            presenter->AddReader(reader);
            presenter->Start();
            const PassedRun passed;
            const FailedRun failed;
            for (const station::RunResult* run : {&passed.run, &failed.run, &passed.run}) {
                const cli::RunLineFacts runFacts = cli::RunFacts("", *run);
                presenter->RunEnded(reader, *run, runFacts, cli::RunLine(runFacts));
            }
            presenter->Leave();
            const std::string what = std::to_string(static_cast<int>(c.bell)) + " display " +
                                     std::to_string(static_cast<int>(display));
            const std::string shown = out.str(), said = err.str();
            EXPECT_EQ(std::count(shown.begin(), shown.end(), '\a'), c.onStdout) << what;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\a'), c.onStderr) << what;
        }
}

// A card that failed a limit: the run's line says what the plan tells the operator to do with
// it, and the screen gives that a line of its own under the reason, where a long reason can't
// cut it off.
TEST(StationDisplays, TheScreenSaysWhatToDoWithAFailedCardOnALineOfItsOwn) {
    std::vector<station::StepReport> steps(1);
    steps[0].record.step = "card";
    steps[0].record.outcome = records::Outcome::OutOfLimits;
    steps[0].record.cardId = "E005015012345678";
    records::Measurement m;
    m.name = "batch";
    m.step = "card";
    m.value = "E005015012345678";
    m.expected = "matching /E0040150[0-9A-F]{8}/";
    m.operatorMessage = "put the card in the reject bin";
    steps[0].measurements = {m};
    station::RunResult run;
    run.run = 3;
    run.status = station::ExitOutOfLimits;
    run.steps = &steps;
    EXPECT_EQ(cli::OperatorTold(run), "put the card in the reject bin");
    {
        // A plan that went on past the failed step (on-fail continue) still tells what its
        // failed limit asks, though its last step passed.
        std::vector<station::StepReport> wentOn = steps;
        wentOn[0].record.exitStatus = station::ExitOutOfLimits;
        wentOn.emplace_back();
        wentOn.back().record.step = "read";
        station::RunResult continued = run;
        continued.steps = &wentOn;
        EXPECT_EQ(cli::OperatorTold(continued), "put the card in the reject bin");
    }
    const cli::RunLineFacts facts = cli::RunFacts("", run);
    EXPECT_EQ(facts.verdict, "FAIL batch: \"E005015012345678\", want matching "
                             "/E0040150[0-9A-F]{8}/; to do: put the card in the reject bin");
    cli::CliOptions options;
    std::ostringstream out, err;
    cli::RunOutput output(out, err, cli::CliOptions::Colour::Never, false);
    cli::StationPresenter::Facts shownFacts;
    shownFacts.oneLineARun = true;
    const auto presenter = cli::MakePresenter({Display::Screen}, options, output, err, shownFacts,
                                              "KAMPLO-IC station COM3");
    cli::ShownReader reader;
    presenter->AddReader(reader);
    presenter->Start();
    presenter->RunEnded(reader, run, facts, cli::RunLine(facts));
    const std::string drawn = out.str();
    presenter->Leave();
    // The screen of a terminal of no size is 20 columns wide: the line begins there.
    EXPECT_NE(drawn.find("\r\nto do: put the card "), std::string::npos) << drawn;
    // On a wider one, the reason stops short and the line of its own says it whole.
    cli::ScreenState state;
    state.verdict = "FAIL";
    state.reason = std::string(120, 'r');
    state.told = "to do: put the card in the reject bin";
    EXPECT_NE(cli::ScreenText(state, 60, 24, false)
                  .find("\r\nto do: put the card in the reject "
                        "bin\033[K"),
              std::string::npos);
    // A run that passed, or failed otherwise, tells nothing.
    run.status = cli::ExitOk;
    EXPECT_EQ(cli::OperatorTold(run), "");
}

TEST(StationExitStatus, ALostRecordOrOutputIsAFailureOfItsOwnButACardLeftChangedSaysMore) {
    using records::SinkTrouble;
    const struct {
        int runs;
        SinkTrouble trouble;
        bool outputLost;
        int ending;
        bool otherSaid; // the runs' own status said beside the one the tool ends with
    } cases[] = {
        {cli::ExitOk, SinkTrouble::None, false, cli::ExitOk, false},
        {cli::ExitMismatch, SinkTrouble::None, false, cli::ExitMismatch, false},
        {cli::ExitOk, SinkTrouble::RecordLost, false, cli::ExitRecordLost, false},
        {cli::ExitOk, SinkTrouble::OutputLost, false, cli::ExitOutputLost, false},
        {cli::ExitOk, SinkTrouble::None, true, cli::ExitOutputLost, false},
        {cli::ExitOk, SinkTrouble::RecordLost, true, cli::ExitRecordLost, false},
        {cli::ExitInterrupted, SinkTrouble::RecordLost, false, cli::ExitRecordLost, false},
        {cli::ExitMismatch, SinkTrouble::RecordLost, false, cli::ExitRecordLost, true},
        {cli::ExitNoCard, SinkTrouble::None, true, cli::ExitOutputLost, true},
        {cli::ExitCardChanged, SinkTrouble::RecordLost, true, cli::ExitCardChanged, false},
    };
    for (const auto& c : cases) {
        const int ending = cli::StationExitStatus(c.runs, c.trouble, c.outputLost);
        EXPECT_EQ(ending, c.ending) << c.runs << " " << static_cast<int>(c.trouble);
        const std::string other = cli::OtherExitStatusText(ending, c.runs);
        EXPECT_EQ(!other.empty(), c.otherSaid) << c.runs << " " << other;
        if (c.otherSaid) {
            EXPECT_EQ(other, "exit status " + std::to_string(ending) + " (" +
                                 cli::ExitStatusMeaning(ending) + "); the runs also ended with " +
                                 std::to_string(c.runs) + " (" + cli::ExitStatusMeaning(c.runs) +
                                 ")");
        }
    }
}

} // namespace
