// A plan's limits: what a step must have shown for its run to pass, beyond the reader's "00".
// Each limit checked becomes a measurement in the run's record: what was measured, the limit,
// and whether it passed.
#pragma once

#include "StepTable.h"

#include "records/RunRecord.h"

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace station {

struct Limit {
    using Check = LimitCheck; // the step table's (StepTable.h)
    std::string name;         // the plan's, for the records and the report's grouping
    Quantity of = Quantity::StepTime;
    Check check = Check::Within;
    std::vector<std::string> texts;
    std::string pattern;
    std::shared_ptr<const std::regex> regex; // `pattern`, compiled once
    // In the quantity's unit, to its resolution: a time's milliseconds to the microsecond (0.8).
    std::optional<double> atLeast, atMost;
    std::string option; // the value of the quantity's own key (QuantityRow::option)
    // What the operator is to do with a card that fails it (`operator`); empty: nothing said.
    std::string operatorMessage;
};

// The longest `operator` a limit takes: a line the operator reads at the station.
constexpr size_t LongestOperatorMessage = 200;

// What one step showed a limit: its record, its slowest exchange, and the step as it was asked
// for (the blocks a read named), when the caller has it.
struct StepShown {
    const records::StepRecord& record;
    long long slowestReplyUs = 0;
    const Step* step = nullptr;
};
// The limit checked against what the step showed of its quantity (its table's row measures).
records::Measurement Measure(const Limit& limit, const StepShown& shown);

// A bound in its quantity's unit as counts of its resolution: 0.8 ms is 800 (microseconds).
long long Counts(double bound, const NumberUnit& number);

// The digits of one block of data.
constexpr size_t BlockDigits = 8;

// A regular expression as limits take it (ECMAScript, matched against the whole text), its
// matching time bounded: no back-references, at most 200 characters and a size (counted
// repetitions multiplied out) of at most 1,000. False with why.
bool CompilePattern(const std::string& pattern, std::shared_ptr<const std::regex>& regex,
                    std::string& why);
// Hexadecimal digits and '?', in whole blocks (8 digits each); false with why.
bool CheckMask(const std::string& mask, std::string& why);

} // namespace station
