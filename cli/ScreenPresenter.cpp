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
        reader.waitingForCard = true;
        reader.panel.prompt = CardPrompt(reader);
        Draw();
    }
    // Back inside a card wait, the card is what is waited for still.
    void DeviceBack(ShownReader& reader, const std::string& said) override {
        StationPresenter::DeviceBack(reader, said);
        if (reader.waitingForCard) reader.panel.prompt = CardPrompt(reader);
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
    // A question stands large in the verdict's place until it is answered.
    void Asking(const station::Prompt& prompt) override {
        screen_.question = prompt.ask;
        screen_.questionName = prompt.name;
        screen_.rule = prompt.name + " takes " + station::AnswerRule(prompt);
        Draw();
    }
    void Answered() override {
        screen_.question.clear();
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
        reader.panel.told = screen_.told;
        reader.panel.card = screen_.card;
        reader.verdictAtMs = ops::Microseconds() / 1000;
        reader.verdictTime = facts.timeOfDay;
        reader.verdictStale = false;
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
    static std::string CardPrompt(const ShownReader& reader) {
        return reader.sameCard.empty() ? "place a card" : "place the next card";
    }

    // The display drawn again when it changed, each reader in the state it is in now.
    void Draw() {
        const uint64_t nowMs = ops::Microseconds() / 1000;
        for (ShownReader* reader : readers_) {
            const ReaderStateNow now = StateOf(*reader, nowMs);
            reader->panel.state = now.state;
            reader->panel.last = now.last;
        }
        ScreenState shown = screen_;
        if (Several()) {
            for (ShownReader* reader : readers_) {
                reader->panel.tally = CountsText(reader->tally);
                shown.readers.push_back(reader->panel);
            }
            shown.tally = StatusText(total_, nowMs);
        } else {
            const ShownReader& reader = *readers_.front();
            shown.tally = StatusText(reader.tally, nowMs);
            shown.state = reader.panel.state;
            shown.last = reader.panel.last;
            // A device gone is what is waited for, whatever the card's prompt said.
            if (reader.deviceGone) shown.prompt = reader.panel.prompt;
        }
        const std::string frame = ScreenText(shown, platform::TerminalColumns(),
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
