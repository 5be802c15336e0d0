// The line a station loop shows for each card: the run's number and verdict first (where the
// colour goes), the reason with what was measured and what was wanted, the card, the time of
// day and the test's own time apart from the waits for the card and the device.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace cli {

struct RunLineFacts {
    long run = 1;
    std::string verdict;   // "PASS", "INTERRUPTED", "FAIL test: mismatch, read back ..."
    std::string cardId;    // empty: no card was read
    std::string timeOfDay; // when the run ended, in local time: "10:41:07"
    long long testUs = 0;  // the run's time without its waits
    std::optional<long> cardWaitMs;
    long deviceWaitMs = 0;
    std::string reader;  // a reader beside others: "COM3", its lines' first word
    std::string tries;   // the steps tried more than once: "read after 2 tries"
    std::string entered; // what the operator entered for the card: "label L-0042"
};

// A wait as the station says it: "2.0 s".
std::string Seconds(long milliseconds);

// "run 9: PASS  card E004015012345678  label L-0042  10:41:07  33 ms (card after 2.0 s, read
// after 2 tries)"; a reader beside
// others first: "COM3 run 9: PASS ..."
std::string RunLine(const RunLineFacts& facts);
// --quiet: "run 9: PASS E004015012345678"
std::string ShortRunLine(const RunLineFacts& facts);

// The zone of the run lines' times of day, said once under the summary where it is not the
// records' UTC: "times are local (UTC+01:00)"; empty in UTC (or a moment of no date).
std::string LocalTimesText(std::time_t now);

} // namespace cli
