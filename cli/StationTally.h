// What an operator's station has done so far, for the line under the run lines on a terminal
// (and the screen): runs, passed, failed, yield, cards an hour, the last verdict and the time
// since the last card, and what the station waits for now.
#pragma once

#include "station/Events.h"

#include <cstdint>
#include <string>

namespace cli {

struct StationTally {
    long runs = 0, passed = 0, failed = 0; // a run the operator stopped is neither
    std::string lastVerdict;               // "PASS", "FAIL", "INTERRUPTED"; empty: none yet
    uint64_t firstStartMs = 0;             // the first run's start (a steady clock's ms)
    uint64_t lastCardMs = 0;               // when the last run ended
    std::string waitingFor;                // "place a card on the reader", or empty

    void RunEnded(const std::string& verdict, bool cutShort, uint64_t startMs, uint64_t endMs);
    // The yield of the runs with a verdict, in per cent; negative when there is none.
    double Yield() const;
    // Runs with a verdict an hour, from the first run's start to `nowMs`; 0 before a minute.
    long CardsAnHour(uint64_t nowMs) const;
};

// "place the next card | runs 12 | passed 11 | failed 1 | yield 91.7 % | last PASS 0:42 ago |
// 340 cards an hour": what matters most first, as a narrow terminal cuts the end.
std::string StatusText(const StationTally& tally, uint64_t nowMs);

// A reader's counts in its panel beside others: "12 runs  11 passed  1 failed  91.7 %".
std::string CountsText(const StationTally& tally);

// A loop's summary at its end: "runs 28, passed 26, failed 2 (test: mismatch 2), yield 92.9 %,
// 412 cards an hour", where it stopped, and a card it left changed on a line of its own.
std::string SummaryText(const station::Tally& tally);

// "card E004015012345678 was left changed: NOT restored: ...": a card a test left changed (its
// ID, or "?" when none was read) and what it holds now, as the summary says it.
std::string CardLeftChangedText(const std::string& card, const std::string& state);

} // namespace cli
