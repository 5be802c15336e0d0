/*
 * Keeps a reader's running counts and turns them into the texts an operator sees. RunEnded feeds
 * the tally, Yield and CardsAnHour derive their figures from it on demand, and StatusText and
 * CountsText leave out a figure that has no basis yet. SummaryText works from the loop's own
 * station::Tally instead, so its figures don't come from RunEnded. Nothing here takes a lock or
 * reads a clock: the caller passes the times, which must all come from the same clock.
 */
#include "StationTally.h"

#include "TerminalText.h"

#include <cstdio>

namespace cli {

void StationTally::RunEnded(const std::string& verdict, bool cutShort, uint64_t startMs,
                            uint64_t endMs) {
    // Tested before the count goes up, as only the first run may set the start the pace is
    // measured from.
    if (runs == 0) firstStartMs = startMs;
    ++runs;
    // A run cut short without a PASS raises `runs` alone, so `runs` can exceed passed plus failed.
    if (verdict == "PASS")
        ++passed;
    else if (!cutShort)
        ++failed;
    lastVerdict = verdict;
    lastCardMs = endMs;
}

double StationTally::Yield() const {
    const long judged = passed + failed;
    // The -1 avoids dividing by zero, and callers show the yield only when it is >= 0. 11 passed
    // and 1 failed give 91.7.
    return judged == 0 ? -1 : 100.0 * static_cast<double>(passed) / static_cast<double>(judged);
}

long StationTally::CardsAnHour(uint64_t nowMs) const {
    // Less than a minute of work says little of an hour's.
    if (runs == 0 || nowMs < firstStartMs + 60000) return 0;
    // 3.6e6 is the milliseconds in an hour: 10 judged runs in 90000 ms give 400. The check above
    // also keeps the unsigned difference from wrapping or being zero.
    return static_cast<long>(static_cast<double>(passed + failed) * 3.6e6 /
                             static_cast<double>(nowMs - firstStartMs));
}

std::string StatusText(const StationTally& t, uint64_t nowMs) {
    // What the operator is to do first: a narrow terminal cuts the end.
    std::string text = t.waitingFor.empty() ? std::string() : t.waitingFor + " | ";
    text += "runs " + std::to_string(t.runs) + " | passed " + std::to_string(t.passed) +
            " | failed " + std::to_string(t.failed);
    char figure[48];
    if (const double yield = t.Yield(); yield >= 0) {
        std::snprintf(figure, sizeof figure, " | yield %.1f %%", yield);
        text += figure;
    }
    if (!t.lastVerdict.empty()) {
        // Unsigned, so a `nowMs` before the last card must count as 0 rather than wrap. 42500 ms
        // shows as 0:42; minutes run on past an hour, as in 61:40.
        const uint64_t ago = (nowMs > t.lastCardMs ? nowMs - t.lastCardMs : 0) / 1000;
        std::snprintf(figure, sizeof figure, " %llu:%02llu ago",
                      static_cast<unsigned long long>(ago / 60),
                      static_cast<unsigned long long>(ago % 60));
        text += " | last " + t.lastVerdict + figure;
    }
    if (const long pace = t.CardsAnHour(nowMs); pace > 0)
        text += " | " + std::to_string(pace) + " cards an hour";
    return text;
}

std::string CountsText(const StationTally& t) {
    std::string text = std::to_string(t.runs) + (t.runs == 1 ? " run" : " runs") + "  " +
                       std::to_string(t.passed) + " passed  " + std::to_string(t.failed) +
                       " failed";
    if (const double yield = t.Yield(); yield >= 0) {
        char figure[24];
        std::snprintf(figure, sizeof figure, "  %.1f %%", yield);
        text += figure;
    }
    return text;
}

std::string SummaryText(const station::Tally& t) {
    std::string summary = "runs " + std::to_string(t.runs) + ", passed " +
                          std::to_string(t.passed) + ", failed " + std::to_string(t.Failed());
    if (t.interrupted > 0)
        summary += ", interrupted " + std::to_string(t.interrupted) + " (stopped by the operator)";
    if (!t.failedBy.empty()) {
        summary += " (";
        bool first = true;
        for (const auto& [reason, count] : t.failedBy) {
            // A reason names the limit that failed, the plan's text: it can't break the line.
            summary += (first ? "" : ", ") + OneLine(reason) + " " + std::to_string(count);
            first = false;
        }
        summary += ")";
    }
    // Of the runs with a verdict, and the pace from the first run's start to the last one's end.
    if (const long judged = t.passed + t.Failed(); judged > 0) {
        char figures[80];
        std::snprintf(figures, sizeof figures, ", yield %.1f %%",
                      100.0 * static_cast<double>(t.passed) / static_cast<double>(judged));
        summary += figures;
        // Under a second no pace is given, which also rules out a zero divisor. Here time is in
        // microseconds: 20 judged runs in 180000000 give 400.
        if (t.elapsedUs >= 1000000) {
            std::snprintf(figures, sizeof figures, ", %.0f cards an hour",
                          static_cast<double>(judged) * 3.6e9 / static_cast<double>(t.elapsedUs));
            summary += figures;
        }
    }
    if (t.stoppedWhileWaiting) summary += "; stopped by the operator while waiting for a card";
    // `inputEnded` only chooses the wording; without a prompt's name neither text appears.
    if (!t.endedAtPrompt.empty())
        summary += (t.inputEnded
                        ? "; ended: no answer for " + t.endedAtPrompt + " (the input ended)"
                        : "; stopped by the operator while " + t.endedAtPrompt + " was asked for");
    if (t.stoppedAfter > 0)
        summary += "\nstopped after run " + std::to_string(t.stoppedAfter) + ": " +
                   CardLeftChangedText(t.stoppedCard, t.stoppedCardState);
    return summary;
}

std::string CardLeftChangedText(const std::string& card, const std::string& state) {
    return "card " + (card.empty() ? std::string("?") : card) + " was left changed: " + state;
}

} // namespace cli
