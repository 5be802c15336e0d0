// What a reader's station tells the tool, on the reader's thread: said on the station's
// display (StationPresenter) under the lock the readers share, taken once an event; what the
// log keeps of it is then told to the station's sinks, outside the lock (the shared ones take
// it themselves).
#pragma once

#include "PlanWatch.h"
#include "StationPresenter.h"

#include "station/Events.h"
#include "station/Station.h"

#include <mutex>
#include <string>

namespace cli {

class ReaderEvents final : public station::Events {
public:
    ReaderEvents(std::mutex& lock, StationPresenter& presenter, ShownReader& reader,
                 PlanWatch& plan)
        : lock_(lock), presenter_(presenter), reader_(reader), plan_(plan) {}
    // The station these events are of, once it is made: the log is told through its sinks.
    void Attach(station::Station& station) { station_ = &station; }

    void Line(const std::string& line) override;
    void Original(const std::string& line) override;
    void DeviceGone(const platform::PortAddress& address, const std::string& device) override;
    void DeviceBack(const platform::PortAddress& address, long waitedMs) override;
    void PortHeld(const platform::PortAddress& address, const std::string& holder) override;
    void ReaderChanged(const platform::PortAddress& address, const std::string& serial,
                       const std::string& was) override;
    void ReaderUnknown(const platform::PortAddress& address, const ops::Outcome& outcome) override;
    void SameCardStill(const std::string& cardId) override;
    void SameCardGone() override;
    void WaitingForCard(const station::Step& step) override;
    void CardWaitOver() override;
    void CardPoll() override;
    void CardWaitEnded(const station::Step& step, bool stopped, long waitedMs) override;
    void OperationFailed(const std::string& step, const platform::PortAddress& address,
                         const ops::Outcome& outcome, bool cardKnown) override;
    void BlockCountDiffers(const std::string& step, const std::string& blockNumber, int asked,
                           int sent) override;
    std::string StatusMeaning(const std::string& status) override;
    void PartEnded(const station::PartResult& part) override;
    void RunEnded(const station::RunResult& run) override;
    void StationEnded(const station::Tally& tally) override;
    void InputEnded(const std::string& prompt) override;

private:
    using Guard = std::lock_guard<std::mutex>;
    // A wait said on the display, and then to the log, which names the reader itself.
    void Wait(const std::string& said,
              void (StationPresenter::*show)(ShownReader&, const std::string&));

    std::mutex& lock_;
    StationPresenter& presenter_;
    ShownReader& reader_;
    PlanWatch& plan_;
    station::Station* station_ = nullptr;
};

} // namespace cli
