/*
 * Builds a run's line, full or short, by appending the parts that are present and passing the
 * finished text through OneLine. Both forms open with reader, "run N: " and verdict, the layout
 * RunOutput::VerdictPaint searches for the word to colour.
 */
#include "RunLine.h"

#include "TerminalText.h"

#include "records/LocalTime.h"

#include <cstdio>

namespace cli {

std::string Seconds(long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
}

std::string RunLine(const RunLineFacts& f) {
    std::string line = (f.reader.empty() ? "" : f.reader + " ") + "run " + std::to_string(f.run) +
                       ": " + f.verdict;
    if (!f.cardId.empty()) line += "  card " + f.cardId;
    if (!f.entered.empty()) line += "  " + f.entered;
    if (!f.timeOfDay.empty()) line += "  " + f.timeOfDay;
    // Whole milliseconds, cut rather than rounded: 33999 us shows as 33 ms.
    line += "  " + std::to_string(f.testUs / 1000) + " ms";
    std::string waits;
    // A known wait of zero still shows, as "card after 0.0 s"; a device wait of zero is left out.
    if (f.cardWaitMs) waits += "card after " + Seconds(*f.cardWaitMs);
    if (f.deviceWaitMs > 0)
        waits += (waits.empty() ? "" : ", ") + Seconds(f.deviceWaitMs) + " waiting for the device";
    if (!f.tries.empty()) waits += (waits.empty() ? "" : ", ") + f.tries;
    return OneLine(waits.empty() ? line : line + " (" + waits + ")");
}

std::string ShortRunLine(const RunLineFacts& f) {
    // The card goes between the verdict's first word and its reason: "FAIL test: mismatch" gives
    // "FAIL E004... test: mismatch". Without a space, substr takes the whole verdict.
    const size_t space = f.verdict.find(' ');
    std::string line = (f.reader.empty() ? "" : f.reader + " ") + "run " + std::to_string(f.run) +
                       ": " + f.verdict.substr(0, space);
    if (!f.cardId.empty()) line += " " + f.cardId;
    if (space != std::string::npos) line += f.verdict.substr(space);
    return OneLine(line);
}

std::string LocalTimesText(std::time_t now) {
    long offset = 0;
    if (!records::UtcOffsetSeconds(now, offset) || offset == 0) return {};
    return "times are local (" + records::UtcOffsetText(offset) + ")";
}

} // namespace cli
