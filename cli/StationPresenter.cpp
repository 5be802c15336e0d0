#include "StationPresenters.h"

#include "EscapingStream.h"
#include "PlanWords.h"
#include "TerminalText.h"
#include "Wording.h"

#include "ops/Waits.h"
#include "records/LocalTime.h"

#include <algorithm>

namespace cli {
namespace {

// "10:41:07": a run's start as the operator's clock shows it.
std::string TimeOfDay(uint64_t unixMs) {
    const std::string local = records::LocalTimeText(records::IsoUtc(unixMs));
    return local.size() >= 19 ? local.substr(11, 8) : std::string();
}

} // namespace

std::string RunVerdict(const station::RunResult& run) {
    if (run.status == ExitOk) return records::VerdictWord(records::Outcome::Ok);
    if (run.cutShort) return records::VerdictWord(records::Outcome::Interrupted);
    const station::StepReport& failed = run.FailedReport();
    const records::StepRecord& last = failed.record;
    if (last.outcome == records::Outcome::OutOfLimits)
        for (const records::Measurement& m : failed.measurements)
            if (!m.pass)
                return std::string(records::VerdictWord(last.outcome)) + " " + MeasurementText(m);
    std::string verdict = std::string(records::VerdictWord(last.outcome)) + " " + last.step + ": " +
                          records::OutcomeWord(last.outcome);
    if (!failed.detail.empty()) verdict += ", " + failed.detail;
    if (!last.readerStatus.empty()) verdict += ", status " + last.readerStatus;
    return verdict;
}

std::string OperatorTold(const station::RunResult& run) {
    if (run.status == ExitOk || run.cutShort || run.steps->empty()) return "";
    // The step the run failed by: a plan may have gone on past it.
    const station::StepReport& failed = run.FailedReport();
    if (failed.record.outcome != records::Outcome::OutOfLimits) return "";
    for (const records::Measurement& m : failed.measurements)
        if (!m.pass) return m.operatorMessage;
    return "";
}

std::string EnteredWords(const station::Entered& entered) {
    std::string words;
    for (const auto& [name, value] : entered)
        words += (words.empty() ? "" : ", ") + name + " " + value;
    return words;
}

void StationPresenter::Asking(const station::Prompt& prompt) {
    const std::string question =
        "kamplo-ic: " + prompt.name + ": " + prompt.ask + " (" + station::AnswerRule(prompt) + ")";
    // On a terminal the question ends the screen's text, the status taken back, so that what
    // is typed stands after it; elsewhere it is a line.
    if (facts_.errIsTerminal)
        output_.SayInPlace(question + " ");
    else
        output_.Say(question);
}

void StationPresenter::AnswerRefused(const std::string& why) {
    output_.Say("kamplo-ic: " + why + "; asked again");
}

void StationPresenter::OnceEntered(const station::Entered& once) {
    if (once.empty() || options_.json || options_.quiet) return;
    output_.Say("kamplo-ic: entered " + EnteredWords(once) + ", for every card");
}

RunLineFacts RunFacts(const std::string& reader, const station::RunResult& run) {
    RunLineFacts facts;
    facts.reader = reader;
    facts.run = run.run;
    facts.verdict = RunVerdict(run);
    facts.timeOfDay = TimeOfDay(run.startUnixMs + run.elapsedUs / 1000); // when it ended
    facts.deviceWaitMs = run.deviceWaitMs;
    facts.entered = EnteredWords(run.entered);
    for (const station::StepReport& r : *run.steps) {
        if (!r.record.cardId.empty()) facts.cardId = r.record.cardId;
        if (r.record.cardWaitMs) facts.cardWaitMs = r.record.cardWaitMs;
        if (r.record.tries.size() > 1)
            facts.tries += (facts.tries.empty() ? "" : ", ") + r.record.step + " after " +
                           std::to_string(r.record.tries.size()) + " tries";
    }
    // The test's own time: the operator's and the cable's are said beside it.
    const long long waitsUs =
        (facts.cardWaitMs.value_or(0) + run.deviceWaitMs + run.promptWaitMs) * 1000LL;
    facts.testUs = std::max(0LL, static_cast<long long>(run.elapsedUs) - waitsUs);
    return facts;
}

std::optional<std::string> StationSummary(const std::vector<ShownReader*>& readers) {
    // A single run says no summary; a loop stopped before it began has one all the same.
    const bool several = readers.size() > 1;
    station::Tally all;
    bool ended = false;
    std::string summary;
    for (const ShownReader* reader : readers) {
        if (!reader->ended) continue;
        ended = true;
        all.Add(*reader->ended);
        if (!several) continue;
        // Each of its lines named (a card it left changed is a line of its own).
        std::string text = SummaryText(*reader->ended);
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, reader->name + ": ");
        summary += reader->name + ": " + text + "\n";
    }
    if (!ended) return std::nullopt;
    // A reader alone: its own, with a card it left changed.
    summary += several ? "all " + std::to_string(readers.size()) + " readers: " + SummaryText(all)
                       : SummaryText(*readers.front()->ended);
    return summary;
}

ReaderStateNow StateOf(const ShownReader& reader, uint64_t nowMs) {
    const std::string& verdict = reader.panel.verdict;
    const std::string last =
        verdict.empty()
            ? std::string()
            : "last: " + verdict + (reader.verdictTime.empty() ? "" : " at " + reader.verdictTime);
    if (reader.deviceGone) return {"GONE", last};
    // The verdict is the card's while it is there: shown a while, then its taking away asked.
    if (!reader.sameCard.empty() && !reader.sameCardGone &&
        nowMs >= reader.verdictAtMs + VerdictHoldMs)
        return {"REMOVE", last};
    // The device went away since: what is waited for now is no card that verdict was about.
    if (reader.verdictStale && !verdict.empty()) return {"READY", last};
    return {};
}

StationPresenter::StationPresenter(const CliOptions& options, RunOutput& output, std::ostream& err,
                                   const Facts& facts)
    : options_(options), output_(output), err_(err), facts_(facts) {}

void StationPresenter::Say(const ShownReader& reader, const std::string& sentence) {
    output_.Say("kamplo-ic: " + (reader.name.empty() ? "" : reader.name + ": ") + sentence);
}

void StationPresenter::Original(ShownReader& reader, const std::string& line) {
    // At once, before anything is written. A loop shows one line a card: there the original
    // data goes to stderr when that is kept (a file, a pipe) or asked for (--verbose); the log
    // and the record have it, and what a test writes is its complement, so a card left with
    // the pattern still tells its original. Standard output that failed (a full disk) shows
    // nothing: stderr takes it. A reader of the output that went away raised the stop, so
    // nothing will be written: it is said only if the card is left changed all the same.
    const bool onStderr = facts_.originalsOnStderr || (output_.Lost() && !output_.ReaderGone());
    if (!onStderr || !SayOfTheCard(reader, line)) reader.originalsUnsaid.push_back(line);
}

bool StationPresenter::SayOfTheCard(const ShownReader& reader, const std::string& line) {
    Say(reader, line);
    return true;
}

void StationPresenter::SayCardFactsIfLost(ShownReader& reader) {
    if (!output_.Lost()) return;
    for (const std::string& line : reader.cardFacts)
        SayOfTheCard(reader, line);
    reader.cardFacts.clear();
}

void StationPresenter::DeviceGone(ShownReader& reader, const std::string& said) {
    reader.panel.prompt = "no device there: waiting for it";
    reader.deviceGone = true;
    reader.verdictStale = true;
    output_.Say("kamplo-ic: " + said);
}

void StationPresenter::PortHeld(ShownReader& reader, const std::string& said) {
    DeviceGone(reader, said);
    reader.panel.prompt = "in use by another program: waiting for it";
}

void StationPresenter::DeviceBack(ShownReader& reader, const std::string& said) {
    reader.panel.prompt = "testing...";
    reader.deviceGone = false;
    reader.tally.waitingFor.clear();
    output_.Say("kamplo-ic: " + said);
}

void StationPresenter::Prompt(ShownReader& reader, const std::string& prompt) {
    // On a terminal the prompt stands until the card comes and is then taken back; elsewhere
    // it is a line.
    if (facts_.promptInPlace)
        output_.SayInPlace("kamplo-ic: " + prompt);
    else
        Say(reader, prompt);
    reader.promptShown = facts_.promptInPlace;
}

void StationPresenter::CardWaitOver(ShownReader& reader) {
    reader.sameCard.clear();
    reader.sameCardGone = false;
    reader.waitingForCard = false;
    reader.tally.waitingFor.clear();
    if (reader.promptShown) err_ << Verbatim{"\r\033[K"} << std::flush;
    reader.promptShown = false;
}

void StationPresenter::CardWaitEnded(ShownReader& reader, const station::Step& step, bool stopped,
                                     long waitedMs) {
    const char* what = step.newCard ? "new card" : "card";
    // A loop's summary says it.
    if (stopped && facts_.oneLineARun) return;
    if (stopped)
        Say(reader, std::string("stopped by the operator while waiting for a ") + what + " (" +
                        Seconds(waitedMs) + ")");
    else
        Say(reader,
            std::string("no ") + what + " within " + std::to_string(step.waitSeconds) + " s");
}

void StationPresenter::OperationFailed(ShownReader& reader, const std::string& step,
                                       const platform::PortAddress& address, const ops::Outcome& o,
                                       bool cardKnown) {
    // A write sends the card's ID as a read does; with none read, a status that blames the
    // parameters is about the missing ID, not the data.
    if (step == "write" && !cardKnown && o.verdict == ops::Verdict::ReaderStatus) {
        Say(reader, "write: no card ID is known: run `card` first (the reader answered status " +
                        o.readerStatus + ")");
        return;
    }
    // A device path in it comes from the machine: its line breaks begin no line of their own.
    const std::string reason = OneLine(FailureReason(address, o));
    const bool aboutTheReply =
        o.verdict == ops::Verdict::NoReply || o.verdict == ops::Verdict::ReaderStatus;
    if (!reason.empty()) Say(reader, (aboutTheReply ? step + ": " : "") + reason);
    if (o.verdict == ops::Verdict::TimedOut)
        Say(reader, "gave up after " + std::to_string(options_.timeoutSeconds) +
                        " s (--timeout): the reader kept the exchange going");
}

void StationPresenter::BlockCountDiffers(ShownReader& reader, const std::string& said) {
    Say(reader, said);
}

void StationPresenter::ReaderChanged(ShownReader& reader, const std::string& said) {
    Say(reader, said);
}

void StationPresenter::ReaderUnknown(ShownReader& reader, const std::string& said) {
    if (options_.verbose) Say(reader, said);
}

void StationPresenter::RunEnded(ShownReader& reader, const station::RunResult& run,
                                const RunLineFacts& facts, const std::string& line) {
    if (facts_.oneLineARun)
        ShowLoopRun(reader, run, facts, line);
    else
        ShowSingleRun(run);
    RingIfFailed(facts);
    // What the user must know of a card the run left changed, kept until the tool ends: the
    // output that would show it may fail only now (its last line, the summary).
    reader.cardFacts.clear();
    if (run.status == ExitCardChanged) {
        reader.cardFacts = std::move(reader.originalsUnsaid);
        std::string card;
        for (const station::StepReport& r : *run.steps)
            if (!r.record.cardId.empty()) card = r.record.cardId;
        reader.cardFacts.push_back(CardLeftChangedText(card, run.steps->back().cardState));
    }
    reader.originalsUnsaid.clear();
    SayCardFactsIfLost(reader);
}

void StationPresenter::Count(ShownReader& reader, const station::RunResult& run,
                             const RunLineFacts& facts) {
    const std::string verdictWord = facts.verdict.substr(0, facts.verdict.find(' '));
    const uint64_t nowMs = ops::Microseconds() / 1000;
    reader.tally.RunEnded(verdictWord, run.cutShort, nowMs - run.elapsedUs / 1000, nowMs);
    total_.RunEnded(verdictWord, run.cutShort, nowMs - run.elapsedUs / 1000, nowMs);
}

void StationPresenter::RingIfFailed(const RunLineFacts& facts) {
    // Every outcome but a pass and a stop is a failure's ("FAIL").
    if (facts.verdict.rfind(records::VerdictWord(records::Outcome::NoCard), 0) != 0) return;
    if (facts_.bell == Facts::Bell::OnStderr)
        err_ << Verbatim{"\a"} << std::flush;
    else if (facts_.bell == Facts::Bell::OnStdout)
        output_.Draw("\a");
}

void StationPresenter::StationEnded(const std::string& summary) {
    output_.ClearStatus();
    output_.Print(summary);
}

} // namespace cli

namespace cli {

DisplayChoice ChooseDisplay(const CliOptions& options, bool statusFits) {
    // The tally under a loop's lines, or the whole terminal for --screen, where one is there
    // to take; elsewhere (a pipe, a console without virtual-terminal sequences) the plain
    // lines. JSON on standard output leaves no room for either.
    if (statusFits && !options.json) return {options.screen ? Display::Screen : Display::Tally};
    if (options.json) return {Display::Json, !options.quiet};
    return {options.quiet ? Display::Quiet : Display::Lines};
}

std::unique_ptr<StationPresenter>
MakePresenter(const DisplayChoice& choice, const CliOptions& options, RunOutput& output,
              std::ostream& err, const StationPresenter::Facts& facts, const std::string& title) {
    switch (choice.display) {
    case Display::Json:
        return MakeJsonPresenter(options, output, err, facts, choice.prompts);
    case Display::Quiet:
        return MakeQuietPresenter(options, output, err, facts);
    case Display::Tally:
        return MakeTallyPresenter(options, output, err, facts);
    case Display::Screen:
        return MakeScreenPresenter(options, output, err, facts, title);
    case Display::Lines:
        break;
    }
    return MakeLinesPresenter(options, output, err, facts);
}

} // namespace cli
