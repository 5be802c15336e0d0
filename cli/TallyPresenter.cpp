// A loop on a terminal: the run lines scroll, and under them the station's tally (a row a
// reader, and the sum, when several) is drawn again in place; a card wait and a device that
// went away are said in it while they stand.
#include "StationPresenters.h"

#include "ops/Waits.h"

namespace cli {
namespace {

class TallyPresenter final : public StationPresenter {
public:
    using StationPresenter::StationPresenter;
    void DeviceGone(ShownReader& reader, const std::string& said) override {
        StationPresenter::DeviceGone(reader, said);
        reader.tally.waitingFor = "no device";
        ShowTally();
    }
    void WaitingForCard(ShownReader& reader, const std::string& /*prompt*/) override {
        reader.tally.waitingFor =
            (reader.sameCard.empty() ? "place a card" : "place the next card") + CardWaitHint();
        ShowTally();
    }
    // The time since the last card goes on.
    void CardPoll() override { ShowTally(); }
    void CardWaitOver(ShownReader& reader) override {
        StationPresenter::CardWaitOver(reader);
        ShowTally();
    }

protected:
    void ShowLoopRun(ShownReader& reader, const station::RunResult& run, const RunLineFacts& facts,
                     const std::string& line) override {
        Count(reader, run, facts);
        output_.PrintPainted(options_.quiet ? ShortRunLine(facts) : line);
        ShowTally();
    }

private:
    // The status line (a row a reader, and the sum), drawn again with the tallies as they are.
    void ShowTally() {
        const uint64_t nowMs = ops::Microseconds() / 1000;
        if (!Several()) {
            output_.SetStatus(StatusText(readers_.front()->tally, nowMs));
            return;
        }
        // A row a reader, what it waits for first; then all of them.
        std::vector<std::string> rows;
        for (const ShownReader* reader : readers_)
            rows.push_back(reader->name + "  " + StatusText(reader->tally, nowMs));
        rows.push_back("all " + std::to_string(readers_.size()) + " readers | " +
                       StatusText(total_, nowMs));
        output_.SetStatus(rows);
    }
};

} // namespace

std::unique_ptr<StationPresenter> MakeTallyPresenter(const CliOptions& options, RunOutput& output,
                                                     std::ostream& err,
                                                     const StationPresenter::Facts& facts) {
    return std::make_unique<TallyPresenter>(options, output, err, facts);
}

} // namespace cli
