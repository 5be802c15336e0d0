// A plan's limits: what a step must have shown for its run to pass, beyond the reader's "00".
// Each limit checked becomes a measurement in the run's record: what was measured, the limit,
// and whether it passed.
#pragma once

#include "records/RunRecord.h"

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// What a limit looks at.
enum class Quantity {
    Serial,    // link: the reader's serial number
    Version,   // link: the reader's version
    CardId,    // card: the card's ID
    Data,      // read: the blocks' data, hexadecimal digits
    Status,    // read, write, test: the reader's status ("00" when it did the work)
    StepTime,  // any step: how long it took, in milliseconds
    ReplyTime, // any step: its slowest exchange, from the request written to the reply's end
};
// "serial", "version", "id", "data", "status", "time", "reply-time".
const char* QuantityName(Quantity quantity);
bool QuantityNamed(std::string_view name, Quantity& quantity);

struct Limit {
    enum class Check {
        Equals,  // texts[0], exactly
        OneOf,   // any of texts (a status among given ones, too)
        Matches, // the whole text matches `pattern`
        Mask,    // hexadecimal digits, '?' for any digit: the whole data, or each block
        Within,  // atLeast <= value <= atMost, each bound optional
    };
    std::string name; // the plan's, for the records and the report's grouping
    Quantity of = Quantity::StepTime;
    Check check = Check::Within;
    std::vector<std::string> texts;
    std::string pattern;
    std::shared_ptr<const std::regex> regex; // `pattern`, compiled once
    std::optional<long long> atLeast, atMost;
};

// What one step showed a limit: its record, and its slowest exchange.
struct StepShown {
    const records::StepRecord& record;
    long long slowestReplyUs = 0;
};
records::Measurement Measure(const Limit& limit, const StepShown& shown);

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
