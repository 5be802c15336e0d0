// What a reader's station tells the tool, on the reader's thread, handed to the tool's station
// run for that reader under the lock the readers share: a private part of StationRun.
#pragma once

#include "StationRun.h"
#include "TerminalText.h"
#include "Wording.h"

#include <mutex>

namespace cli {

// A reader's station says what it does through these, on the reader's thread: each is said
// under the lock the readers share.
class StationRun::ReaderEvents final : public station::Events {
public:
    ReaderEvents(StationRun& run, Reader& reader) : run_(run), reader_(reader) {}
    void Line(const std::string& line) override {
        const Guard guard(run_.lock_);
        run_.Line(reader_, OneLine(line));
    }
    void Original(const std::string& line) override {
        const Guard guard(run_.lock_);
        run_.Original(reader_, OneLine(line));
    }
    void DeviceGone(const platform::PortAddress& address, const std::string& device) override {
        const Guard guard(run_.lock_);
        run_.DeviceGone(reader_, address, device);
    }
    void DeviceBack(const platform::PortAddress& address, long waitedMs) override {
        const Guard guard(run_.lock_);
        run_.DeviceBack(reader_, address, waitedMs);
    }
    void SameCardStill(const std::string& cardId) override {
        const Guard guard(run_.lock_);
        reader_.sameCard = cardId;
    }
    void WaitingForCard(const station::Step& /*step*/) override {
        const Guard guard(run_.lock_);
        run_.WaitingForCard(reader_);
    }
    void CardWaitOver() override {
        const Guard guard(run_.lock_);
        run_.CardWaitOver(reader_);
    }
    void CardPoll() override {
        const Guard guard(run_.lock_);
        run_.CardPoll();
    }
    void CardWaitEnded(const station::Step& step, bool stopped, long waitedMs) override {
        const Guard guard(run_.lock_);
        run_.CardWaitEnded(reader_, step, stopped, waitedMs);
    }
    void OperationFailed(const std::string& step, const platform::PortAddress& address,
                         const ops::Outcome& outcome, bool cardKnown) override {
        const Guard guard(run_.lock_);
        run_.OperationFailed(reader_, step, address, outcome, cardKnown);
    }
    void BlockCountDiffers(const std::string& step, const std::string& blockNumber, int asked,
                           int sent) override {
        const Guard guard(run_.lock_);
        run_.BlockCountDiffers(reader_, step, blockNumber, asked, sent);
    }
    std::string StatusMeaning(const std::string& status) override {
        return cli::StatusMeaning(status);
    }
    void RunEnded(const station::RunResult& run) override {
        const Guard guard(run_.lock_);
        run_.RunEnded(reader_, run);
    }
    void StationEnded(const station::Tally& tally) override {
        const Guard guard(run_.lock_);
        reader_.ended = tally;
    }

private:
    using Guard = std::lock_guard<std::recursive_mutex>;
    StationRun& run_;
    Reader& reader_;
};

} // namespace cli
