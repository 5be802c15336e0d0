// The displays of plain lines: the steps' lines and a loop's line a run (Lines), a verdict a
// run (--quiet), and none at all beside --json's records on standard output (Json). Prompts
// go to stderr, standing in place on a terminal.
#include "PlanWords.h"
#include "StationPresenters.h"

namespace cli {
namespace {

class LinesPresenter final : public StationPresenter {
public:
    using StationPresenter::StationPresenter;
    void Line(ShownReader& /*reader*/, const std::string& line) override {
        // A loop shows one line a run, not the steps' lines.
        if (!facts_.oneLineARun) output_.PrintPainted(line);
    }
    void WaitingForCard(ShownReader& reader, const std::string& prompt) override {
        Prompt(reader, prompt);
    }

protected:
    void ShowSingleRun(const station::RunResult& run) override {
        // What its limits measured, a line each; then its result once its record is kept.
        for (const station::StepReport& r : *run.steps)
            for (const records::Measurement& m : r.measurements)
                output_.PrintPainted(std::string(m.pass ? "PASS " : "FAIL ") + MeasurementText(m));
        // The failed limit's line, just said, is the verdict of a run out of limits.
        if (options_.record && run.status != station::ExitOutOfLimits)
            output_.PrintPainted(RunVerdict(run));
    }
    void ShowLoopRun(ShownReader& reader, const station::RunResult& run, const RunLineFacts& facts,
                     const std::string& line) override {
        Count(reader, run, facts);
        output_.PrintPainted(line);
    }
};

class QuietPresenter final : public StationPresenter {
public:
    using StationPresenter::StationPresenter;
    void WaitingForCard(ShownReader& /*reader*/, const std::string& /*prompt*/) override {}

protected:
    void ShowSingleRun(const station::RunResult& run) override {
        // The verdict alone, with what a test left on the card when it may be changed.
        output_.PrintPainted(RunVerdict(run));
        if (!run.steps->back().cardState.empty() && run.status != ExitOk)
            output_.Print(run.steps->back().cardState);
    }
    void ShowLoopRun(ShownReader& reader, const station::RunResult& run, const RunLineFacts& facts,
                     const std::string& /*line*/) override {
        Count(reader, run, facts);
        output_.PrintPainted(ShortRunLine(facts));
    }
};

class JsonPresenter final : public StationPresenter {
public:
    JsonPresenter(const CliOptions& options, RunOutput& output, std::ostream& err,
                  const Facts& facts, bool prompts)
        : StationPresenter(options, output, err, facts), prompts_(prompts) {}
    void WaitingForCard(ShownReader& reader, const std::string& prompt) override {
        if (prompts_) Prompt(reader, prompt);
    }
    // Standard output holds the records alone: the summary goes to stderr.
    void StationEnded(const std::string& summary) override {
        output_.ClearStatus();
        err_ << summary << std::endl;
    }

protected:
    void ShowLoopRun(ShownReader& /*reader*/, const station::RunResult& /*run*/,
                     const RunLineFacts& /*facts*/, const std::string& /*line*/) override {}

private:
    const bool prompts_;
};

} // namespace

std::unique_ptr<StationPresenter> MakeLinesPresenter(const CliOptions& options, RunOutput& output,
                                                     std::ostream& err,
                                                     const StationPresenter::Facts& facts) {
    return std::make_unique<LinesPresenter>(options, output, err, facts);
}

std::unique_ptr<StationPresenter> MakeJsonPresenter(const CliOptions& options, RunOutput& output,
                                                    std::ostream& err,
                                                    const StationPresenter::Facts& facts,
                                                    bool prompts) {
    return std::make_unique<JsonPresenter>(options, output, err, facts, prompts);
}

std::unique_ptr<StationPresenter> MakeQuietPresenter(const CliOptions& options, RunOutput& output,
                                                     std::ostream& err,
                                                     const StationPresenter::Facts& facts) {
    return std::make_unique<QuietPresenter>(options, output, err, facts);
}

} // namespace cli
