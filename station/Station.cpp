#include "Station.h"

#include "ops/Waits.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/SerialDevices.h"
#include "records/RunId.h"

namespace station {
namespace {

// A clean-up after the operator's stop: long enough for a few exchanges, never a hang.
constexpr uint32_t CleanUpAfterStopMs = 5000;

// The card the run's steps read last; empty when none did.
std::string CardOfRun(const std::vector<StepReport>& reports) {
    std::string card;
    for (const StepReport& r : reports)
        if (!r.record.cardId.empty()) card = r.record.cardId;
    return card;
}

} // namespace

Station::Station(Settings settings, Events& events, const platform::StopSignalCell* stop)
    : Station(std::move(settings), events, stop, std::make_unique<ReaderLink::Link>(), nullptr) {}

Station::Station(Settings settings, Events& events, const platform::StopSignalCell* stop,
                 ReaderLink::Link& link)
    : Station(std::move(settings), events, stop, nullptr, &link) {}

Station::Station(Settings settings, Events& events, const platform::StopSignalCell* stop,
                 std::unique_ptr<ReaderLink::Link> own, ReaderLink::Link* given)
    : ownLink_(std::move(own)), link_(given ? *given : *ownLink_), settings_(std::move(settings)),
      events_(events),
      steps_(link_, settings_, events, stop,
             [this](const char* kind, const std::string& text) { sinks_.Said(kind, text); }) {
    if (settings_.answers) steps_.OnChangeAsked([this] { return AskOnceAgain(); });
}

bool Station::AskForRun(const Prompt& prompt) {
    // A station given no way to ask has an input that ended before its first question.
    if (!settings_.answers) {
        promptUnanswered_ = prompt.name;
        inputEnded_ = true;
        return false;
    }
    std::string answer;
    const uint64_t start = ops::Microseconds(link_);
    const Answers::Got got = Ask(*settings_.answers, prompt, answer);
    runPromptUs_ += ops::Microseconds(link_) - start;
    steps_.OperatorWaited();
    if (got == Answers::Got::Line) {
        runEntered_.emplace_back(prompt.name, answer);
        return true;
    }
    promptUnanswered_ = prompt.name;
    inputEnded_ = got == Answers::Got::Ended;
    return false;
}

bool Station::AskOnceAgain() {
    for (const Step& step : settings_.steps) {
        if (step.kind != Step::Kind::Prompt || !step.prompt.once) continue;
        std::string answer;
        // A stop keeps the values there were: the wait sees the stop. An input that ended
        // (Ctrl+D) ends the station, as at any other question.
        const Answers::Got got = Ask(*settings_.answers, step.prompt, answer);
        if (got == Answers::Got::Stopped) return true;
        if (got == Answers::Got::Ended) {
            promptUnanswered_ = step.prompt.name;
            inputEnded_ = true;
            return false;
        }
        for (auto& [name, value] : settings_.entered)
            if (name == step.prompt.name) value = answer;
    }
    return true;
}

int Station::Run() {
    // A set-up that failed ends the station before any card: what it would have prepared is
    // not there. A clean-up follows a set-up that passed, whatever the runs did.
    const int setUp = RunPart(StepPart::SetUp);
    if (setUp != ExitOk) return setUp;
    const int status = RunRuns();
    const int cleanUp = RunPart(StepPart::CleanUp);
    // The operator's stop stands; else a clean-up that failed fails the station.
    return steps_.StopRequested() ? status : MostSevere(status, cleanUp);
}

int Station::RunPart(StepPart part) {
    const std::vector<Step>& steps = part == StepPart::SetUp ? settings_.setup : settings_.cleanup;
    if (steps.empty()) return ExitOk;
    PartResult result;
    result.part = part;
    result.afterStop = part == StepPart::CleanUp && steps_.StopRequested();
    if (steps_.StopRequested() && !result.afterStop) return ExitInterrupted;
    steps_.StartRun();
    if (result.afterStop) steps_.RunPastStop(CleanUpAfterStopMs);
    result.status = RunSteps(steps, result.steps, false);
    if (result.afterStop) steps_.PastStopOver();
    events_.PartEnded(result);
    return result.status;
}

int Station::RunRuns() {
    if (settings_.repeat != 1 || settings_.loop) return RunLoop();
    // A stop that came before the run (while the tool started, read its files, or moved a
    // journal's torn tail aside) never starts it.
    if (steps_.StopRequested()) return ExitInterrupted;
    std::vector<StepReport> reports;
    const RunResult result = OneRun(1, reports);
    if (inputEnded_) events_.InputEnded(promptUnanswered_);
    // A run its answers ran out in is kept as cut short; the command lacked what it needs.
    if (!reports.empty()) RunDone(result, reports);
    return inputEnded_ ? ExitUsage : result.status;
}

int Station::RunSteps(const std::vector<Step>& steps, std::vector<StepReport>& reports,
                      bool record) {
    int status = ExitOk;
    for (const Step& step : steps) {
        // A once prompt was answered before the station started; a card's is asked here.
        if (step.kind == Step::Kind::Prompt) {
            if (step.prompt.once || AskForRun(step.prompt)) continue;
            status = ExitInterrupted;
            break;
        }
        reports.push_back(steps_.RunTried(step));
        // Before the step's record leaves: a note that the reader did not say which it is
        // belongs to it.
        steps_.KnowReader(reports.back());
        if (record) sinks_.StepDone(reports.back().record);
        int stepStatus = reports.back().record.exitStatus;
        // A stop that came during a step ends the run as stopped, though the step ended well
        // (the last one too): the operator asked for it before the run was over.
        if (stepStatus == ExitOk && steps_.StopHeeded()) stepStatus = ExitInterrupted;
        if (stepStatus == ExitOk) continue;
        // The run's status is its first failure's; a card left changed says more, and stops.
        // A card that may hold other than it did (a test's card state) is tested no further.
        if (status == ExitOk || stepStatus == ExitCardChanged) status = stepStatus;
        if (!step.continueOnFail || stepStatus == ExitCardChanged ||
            !reports.back().cardState.empty() || steps_.StopHeeded())
            break;
    }
    return status;
}

RunResult Station::OneRun(long run, std::vector<StepReport>& reports) {
    RunResult result;
    result.run = run;
    result.startUnixMs = platform::UnixMilliseconds();
    const uint64_t start = ops::Microseconds(link_);
    steps_.StartRun();
    runEntered_.clear();
    runPromptUs_ = 0;
    promptUnanswered_.clear();
    result.status = RunSteps(settings_.steps, reports, true);
    result.entered = runEntered_;
    result.promptWaitMs = static_cast<long>(runPromptUs_ / 1000u);
    steps_.RunEnded(CardOfRun(reports));
    result.elapsedUs = ops::Microseconds(link_) - start;
    result.deviceWaitMs = steps_.DeviceWaitMs();
    result.steps = &reports;
    // A run a stop cut short did not fail: the operator ended it. A card it left changed says
    // more than the stop.
    result.cutShort = (steps_.StopRequested() || !promptUnanswered_.empty()) &&
                      result.status != ExitCardChanged && result.status != ExitOk;
    if (result.cutShort) result.status = ExitInterrupted;
    return result;
}

void Station::RunDone(const RunResult& result, const std::vector<StepReport>& reports) {
    // The steps' lines went out as they came; the run's end comes once its record is with the
    // sinks (the journal first), so that a result seen is a run kept.
    if (!sinks_.Empty())
        sinks_.RunDone(
            RecordOf(reports, result.status, result.run, result.startUnixMs, result.elapsedUs));
    events_.RunEnded(result);
}

// The station loop: the steps again and again, each run said as it ends, then the tally of the
// runs that passed, those that failed by reason, and those a stop cut short. A run that leaves
// a card changed stops the loop: the next run would take what it left as the original. The exit
// status is the most severe any run had, a changed card above every other.
int Station::RunLoop() {
    Tally tally;
    int status = ExitOk;
    const uint64_t stationStart = ops::Microseconds(link_);
    while ((settings_.repeat == 0 || tally.runs < settings_.repeat) && !steps_.StopRequested()) {
        std::vector<StepReport> reports;
        const RunResult result = OneRun(++tally.runs, reports);
        // A prompt left unanswered (a stop, or the input's end) ends the station; a run no
        // step of which had begun is no run.
        if (!promptUnanswered_.empty()) {
            tally.endedAtPrompt = promptUnanswered_;
            tally.inputEnded = inputEnded_;
            if (reports.empty()) {
                --tally.runs;
                break;
            }
        }
        const StepReport& last = reports.back();
        const StepReport& failed = result.FailedReport();
        // Stopped while waiting for a card that never came: no card was tested, so it is no run
        // (no line, no record); the summary says where the operator stopped.
        if (result.cutShort && last.stoppedWaitingForCard) {
            --tally.runs;
            // An input that ended is said as such, not as the operator's stop.
            tally.stoppedWhileWaiting = !inputEnded_;
            break;
        }
        if (result.status == ExitOk) {
            ++tally.passed;
        } else if (result.cutShort) {
            ++tally.interrupted;
        } else {
            // A run out of limits is counted by the first limit it failed, as the records
            // name it.
            records::RunRecord judged;
            judged.outcome = failed.record.outcome;
            for (const StepReport& report : reports)
                judged.measurements.insert(judged.measurements.end(), report.measurements.begin(),
                                           report.measurements.end());
            ++tally.failedBy[records::ReasonText(failed.record.step, failed.record.outcome,
                                                 judged.FailedLimit())];
            status = MostSevere(status, result.status);
        }
        RunDone(result, reports);
        tally.elapsedUs = ops::Microseconds(link_) - stationStart;
        if (!promptUnanswered_.empty()) break;
        if (result.status == ExitCardChanged) {
            tally.stoppedAfter = result.run;
            tally.stoppedCard = CardOfRun(reports);
            tally.stoppedCardState = last.cardState;
            break;
        }
    }
    events_.StationEnded(tally);
    // Answers that ran out are a command given without what it needs, whatever the runs did.
    if (inputEnded_) return MostSevere(status, ExitUsage);
    return steps_.StopRequested() && status == ExitOk ? ExitInterrupted : status;
}

records::RunRecord Station::RecordOf(const std::vector<StepReport>& reports, int status, long run,
                                     uint64_t startUnixMs, uint64_t elapsedUs) {
    records::RunRecord r;
    r.runId = records::NewRunId(startUnixMs);
    r.run = run;
    // What the run's port and station are does not change from run to run: looked up once
    // (finding where a COM port leads reads the system's device tree).
    if (station_.empty()) {
        station_ = settings_.station.empty() ? platform::HostName() : settings_.station;
        device_ = settings_.address.IsCom() ? platform::ComPortDevicePath(settings_.address.number)
                                            : settings_.address.path;
    }
    r.station = station_;
    r.operatorName = settings_.operatorName;
    r.version = KAMPLO_VERSION;
    r.start = records::IsoUtc(startUnixMs);
    r.end = records::IsoUtc(startUnixMs + elapsedUs / 1000u);
    r.comPort = settings_.address.IsCom() ? settings_.address.number : 0;
    r.device = device_;
    r.readerSerial = steps_.ReaderSerial();
    r.readerVersion = steps_.ReaderVersion();
    r.cardId = CardOfRun(reports);
    RunResult ended;
    ended.status = status;
    ended.steps = &reports;
    r.outcome = status == ExitOk ? records::Outcome::Ok
                : status == ExitInterrupted || reports.empty()
                    ? records::Outcome::Interrupted
                    : ended.FailedReport().record.outcome;
    r.exitStatus = status;
    r.elapsedUs = static_cast<long long>(elapsedUs);
    r.deviceWaitMs = steps_.DeviceWaitMs();
    r.plan = settings_.plan;
    r.entered = settings_.entered;
    r.entered.insert(r.entered.end(), runEntered_.begin(), runEntered_.end());
    for (const StepReport& s : reports) {
        r.steps.push_back(s.record);
        r.measurements.insert(r.measurements.end(), s.measurements.begin(), s.measurements.end());
        if (s.record.cardWaitMs) r.cardWaitMs = s.record.cardWaitMs;
        // A test's last line says what the card holds.
        if (s.record.step == "test" && !s.record.lines.empty()) {
            r.restore = s.record.lines.back();
            r.cardChanged = s.record.exitStatus == ExitCardChanged;
        }
    }
    return r;
}

} // namespace station
