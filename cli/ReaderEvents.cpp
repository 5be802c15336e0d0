/*
 * Puts a station's events into words for two listeners, the presenter's display and the station's
 * log. Text is shown while the shared lock is held, and what is also logged goes to Said after the
 * inner block has released it. Attach has to come before the first logged event, because station_
 * starts as null and is used unchecked. Some events only change the ShownReader, which later
 * prompts and the presenter work from.
 */
#include "ReaderEvents.h"

#include "OperatorAnswers.h"

#include "PlanWords.h"
#include "RunLine.h"
#include "TerminalText.h"
#include "Wording.h"

namespace cli {

void ReaderEvents::Line(const std::string& line) {
    const Guard guard(lock_);
    presenter_.Line(reader_, OneLine(line));
}

void ReaderEvents::Original(const std::string& line) {
    const Guard guard(lock_);
    presenter_.Original(reader_, OneLine(line));
}

// The caller picks the presenter's method through `show`, so each kind of wait shares this one
// path. The inner block ends the lock before Said is called.
void ReaderEvents::Wait(const std::string& said,
                        void (StationPresenter::*show)(ShownReader&, const std::string&)) {
    {
        const Guard guard(lock_);
        (presenter_.*show)(reader_, said);
    }
    const std::string named = reader_.name + ": ";
    // The log names the reader itself, so a leading "NAME: " is cut: for reader COM3, "COM3: in
    // use by X" is logged as "in use by X". Text that starts otherwise, such as "COM3 is back
    // after", is logged whole, as is everything when the reader has no name.
    station_->Said("wait", !reader_.name.empty() && said.rfind(named, 0) == 0
                               ? said.substr(named.size())
                               : said);
}

void ReaderEvents::DeviceGone(const platform::PortAddress& address, const std::string& device) {
    std::string name = address.DisplayName();
    // A COM number alone does not tell which device is meant, so the device is added in brackets
    // when it is known.
    if (address.IsCom() && !device.empty()) name += " (" + device + ")";
    Wait(name + ": no device there; waiting for it to come back (Ctrl+C stops)",
         &StationPresenter::DeviceGone);
}

void ReaderEvents::PortHeld(const platform::PortAddress& address, const std::string& holder) {
    Wait(address.DisplayName() + ": in use by " +
             (holder.empty() ? std::string("another program") : holder) +
             "; waiting for it to be free (Ctrl+C stops)",
         &StationPresenter::PortHeld);
}

void ReaderEvents::DeviceBack(const platform::PortAddress& address, long waitedMs) {
    Wait(address.DisplayName() + " is back after " + Seconds(waitedMs),
         &StationPresenter::DeviceBack);
}

void ReaderEvents::ReaderChanged(const platform::PortAddress& address, const std::string& serial,
                                 const std::string& was) {
    // The serial numbers are the reader's bytes: shown through the escape, on one line.
    const std::string said = "the reader on " + address.DisplayName() + " is now " +
                             OneLine(serial) + " (was " + OneLine(was) + ")";
    {
        const Guard guard(lock_);
        presenter_.ReaderChanged(reader_, said);
    }
    station_->Said("notice", said);
}

// The outcome is left unsaid; the message tells only what follows for the records.
void ReaderEvents::ReaderUnknown(const platform::PortAddress& address,
                                 const ops::Outcome& /*outcome*/) {
    const std::string said = "the reader on " + address.DisplayName() +
                             " did not tell its serial number: its records name no reader "
                             "until the port opens again";
    {
        const Guard guard(lock_);
        presenter_.ReaderUnknown(reader_, said);
    }
    station_->Said("notice", said);
}

// Changes state only and shows nothing; WaitingForCard builds its prompt from the ID kept here.
void ReaderEvents::SameCardStill(const std::string& cardId) {
    const Guard guard(lock_);
    reader_.sameCard = cardId;
    reader_.sameCardGone = false;
}

void ReaderEvents::SameCardGone() {
    const Guard guard(lock_);
    // The ID stays in sameCard, so the next prompt can still name the card that the last run
    // tested.
    reader_.sameCardGone = true;
}

void ReaderEvents::WaitingForCard(const station::Step& /*step*/) {
    std::string prompt;
    {
        const Guard guard(lock_);
        prompt = reader_.sameCard.empty() ? std::string("place a card on the reader")
                                          : "place the next card on the reader (" +
                                                reader_.sameCard + " was tested by the last run)";
        // The hint is asked for under the lock, as the presenter is shared, and becomes part of
        // the logged text too.
        prompt += presenter_.CardWaitHint();
        presenter_.WaitingForCard(reader_, prompt);
    }
    station_->Said("wait", prompt);
}

void ReaderEvents::CardWaitOver() {
    const Guard guard(lock_);
    presenter_.CardWaitOver(reader_);
}

void ReaderEvents::CardPoll() {
    const Guard guard(lock_);
    presenter_.CardPoll();
}

void ReaderEvents::CardWaitEnded(const station::Step& step, bool stopped, long waitedMs) {
    const Guard guard(lock_);
    presenter_.CardWaitEnded(reader_, step, stopped, waitedMs);
}

void ReaderEvents::OperationFailed(const std::string& step, const platform::PortAddress& address,
                                   const ops::Outcome& outcome, bool cardKnown) {
    const Guard guard(lock_);
    presenter_.OperationFailed(reader_, step, address, outcome, cardKnown);
}

// Asked 4 and sent 1 in step "test" gives "the reader sent 1 block where 4 were asked", then that
// those blocks alone were used. Other steps get no such clause, since it speaks of the test.
void ReaderEvents::BlockCountDiffers(const std::string& step, const std::string& blockNumber,
                                     int asked, int sent) {
    const std::string said = step + ": the reader sent " + std::to_string(sent) +
                             (sent == 1 ? " block" : " blocks") + " where " +
                             std::to_string(asked) + (asked == 1 ? " was" : " were") +
                             " asked (block number " + blockNumber + ")" +
                             (step != "test" ? ""
                              : sent < asked ? ": the test used those blocks alone"
                                             : ": the test used the blocks asked for alone") +
                             "; --strict-blocks makes that a failure";
    {
        const Guard guard(lock_);
        presenter_.BlockCountDiffers(reader_, said);
    }
    station_->Said("notice", said);
}

std::string ReaderEvents::StatusMeaning(const std::string& status) {
    // The cli:: is needed: without it the name would find this method and call itself without end.
    return cli::StatusMeaning(status);
}

// Neither a set-up nor a clean-up is a run: said as a notice, in the log too, with no run line.
void ReaderEvents::PartEnded(const station::PartResult& part) {
    const std::string said = PartText(part);
    {
        const Guard guard(lock_);
        // The display gets the reader's name in front, while the log below gets the bare text.
        presenter_.Notice((reader_.name.empty() ? "" : reader_.name + ": ") + said);
    }
    station_->Said("notice", said);
}

void ReaderEvents::RunEnded(const station::RunResult& run) {
    std::string logged;
    {
        const Guard guard(lock_);
        // Looked at under the lock, and said first, so that a change of the plan stands above the
        // line of the run that ended.
        const std::string planChanged = plan_.Look();
        if (!planChanged.empty()) presenter_.Notice(planChanged);
        RunLineFacts facts = RunFacts(reader_.name, run);
        presenter_.RunEnded(reader_, run, facts, RunLine(facts));
        // Every run's log ends it with its line, a single run's as a loop's: the log is read
        // for the verdicts whatever the output showed. Its kind says "run" already, and the log
        // names the reader.
        facts.reader.clear();
        // Cuts the first four characters unchecked, so RunLine has to begin with "run " when the
        // facts name no reader. A change to that wording must be made here too.
        logged = RunLine(facts).substr(std::string("run ").size());
    }
    station_->Said("run", logged);
}

// Shown on the display only; nothing of it goes to the log from here.
void ReaderEvents::InputEnded(const std::string& prompt) {
    const Guard guard(lock_);
    presenter_.Notice(NoAnswerText(prompt));
}

// Leaves the final tally in the ShownReader, under the lock because the display's state is shared
// between the readers' threads.
void ReaderEvents::StationEnded(const station::Tally& tally) {
    const Guard guard(lock_);
    reader_.ended = tally;
}

} // namespace cli
