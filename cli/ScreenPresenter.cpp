// --screen: the terminal is the operator's display, drawn whole whenever it changed: the
// prompt, the last verdict in large, the last runs, the tally (a panel a reader when several),
// and the tool's sentences as notices. At the end the terminal is given back with what the
// screen said still said: its notices on stderr, its run lines above the summary.
#include "PlanWords.h"
#include "StationPresenters.h"

#include "ops/Waits.h"
#include "platform/Console.h"

namespace cli {
namespace {

class ScreenPresenter final : public StationPresenter {
public:
    ScreenPresenter(const CliOptions& options, RunOutput& output, std::ostream& err,
                    const Facts& facts, const std::string& title)
        : StationPresenter(options, output, err, facts) {
        screen_.title = title;
        output_.SetNoticeSink([this](const std::string& notice) {
            screen_.notices.push_back(notice);
            if (screen_.notices.size() > 3) screen_.notices.erase(screen_.notices.begin());
            Draw();
        });
        output_.Draw(EnterScreen());
    }
    ~ScreenPresenter() override { Leave(); }
    ScreenPresenter(const ScreenPresenter&) = delete;
    ScreenPresenter& operator=(const ScreenPresenter&) = delete;

    void Start() override { Draw(); }
    void WaitingForCard(ShownReader& reader, const std::string& prompt) override {
        screen_.prompt = prompt;
        reader.panel.prompt = reader.sameCard.empty() ? "place a card" : "place the next card";
        Draw();
    }
    // The time since the last card goes on, and a resized terminal is drawn anew.
    void CardPoll() override { Draw(); }
    void CardWaitOver(ShownReader& reader) override {
        StationPresenter::CardWaitOver(reader);
        screen_.prompt = "testing...";
        reader.panel.prompt = "testing...";
        Draw();
    }
    void StationEnded(const std::string& summary) override {
        output_.ClearStatus();
        // The run lines stay where the screen was: the summary follows the last of them.
        const std::vector<std::string> runs = on_ ? screen_.runs : std::vector<std::string>{};
        Leave();
        for (const std::string& run : runs)
            output_.PrintPainted(run);
        output_.Print(summary);
    }
    void Leave() override {
        if (!on_) return;
        on_ = false;
        output_.SetNoticeSink(nullptr);
        output_.Draw(LeaveScreen());
        // What the screen said stays said.
        for (const std::string& notice : screen_.notices)
            err_ << notice << "\n";
    }

protected:
    void ShowLoopRun(ShownReader& reader, const station::RunResult& run, const RunLineFacts& facts,
                     const std::string& line) override {
        Count(reader, run, facts);
        screen_.verdict = facts.verdict.substr(0, facts.verdict.find(' '));
        screen_.reason = facts.verdict.find(' ') == std::string::npos
                             ? std::string()
                             : facts.verdict.substr(facts.verdict.find(' ') + 1);
        // What the operator is to do with the card gets a line of its own on the screen.
        const std::string told = OperatorTold(run);
        screen_.told = told.empty() ? std::string() : OperatorText(told);
        const std::string after = "; " + screen_.told;
        if (!told.empty() && screen_.reason.size() >= after.size() &&
            screen_.reason.compare(screen_.reason.size() - after.size(), after.size(), after) == 0)
            screen_.reason.resize(screen_.reason.size() - after.size());
        screen_.card = facts.cardId;
        reader.panel.verdict = screen_.verdict;
        reader.panel.reason = screen_.reason;
        reader.panel.card = screen_.card;
        screen_.runs.push_back(line);
        if (screen_.runs.size() > 40) screen_.runs.erase(screen_.runs.begin());
        screen_.prompt.clear();
        Draw();
    }
    // The screen is the terminal's; a stderr of its own (a file) takes the line, and so does
    // a terminal's once the screen can't be drawn.
    bool SayOfTheCard(const ShownReader& reader, const std::string& line) override {
        if (!on_) return StationPresenter::SayOfTheCard(reader, line);
        if (facts_.errIsTerminal && !output_.Lost()) return false;
        err_ << "kamplo-ic: " << (reader.name.empty() ? "" : reader.name + ": ") << line
             << std::endl;
        return true;
    }

private:
    // The display drawn again when it changed.
    void Draw() {
        const uint64_t nowMs = ops::Microseconds() / 1000;
        if (Several()) {
            screen_.readers.clear();
            for (ShownReader* reader : readers_) {
                reader->panel.tally = CountsText(reader->tally);
                screen_.readers.push_back(reader->panel);
            }
            screen_.tally = StatusText(total_, nowMs);
        } else {
            screen_.tally = StatusText(readers_.front()->tally, nowMs);
        }
        const std::string frame = ScreenText(screen_, platform::TerminalColumns(),
                                             platform::TerminalRows(), output_.Colour());
        if (frame == lastFrame_) return;
        lastFrame_ = frame;
        output_.Draw(frame);
    }

    bool on_ = true; // the terminal is the screen's until it is given back
    ScreenState screen_;
    std::string lastFrame_;
};

} // namespace

std::unique_ptr<StationPresenter> MakeScreenPresenter(const CliOptions& options, RunOutput& output,
                                                      std::ostream& err,
                                                      const StationPresenter::Facts& facts,
                                                      const std::string& title) {
    return std::make_unique<ScreenPresenter>(options, output, err, facts, title);
}

} // namespace cli
