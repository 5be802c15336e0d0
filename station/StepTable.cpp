/*
 * Holds the constant tables that say which step kinds, flow keys, step parts and measurable
 * quantities there are, and the lookups that search them by enum value or by word. A quantity's
 * row ties its name to functions: a reader checks what a limit asks for and rewrites it in one
 * normal form, and a measurer later takes the matching value from a finished step's record.
 * StepRunner::CheckLimits uses the rows' flags to decide which limits still count when the reader
 * answered with another status. Nothing changes the tables once they are built, so the references
 * handed out stay good while the program runs.
 */
#include "StepTable.h"

#include "Limit.h"
#include "Step.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace station {
namespace {

using K = StepKind;
using Q = Quantity;
using Kind = QuantityRow::Kind;

// clang-format off
const std::vector<StepRow> Steps = {
    // kind      word      plan keys                      blocks first  data   card   plan only
    {K::Link,   "link",   {},                            false, false, false, false, false},
    {K::Card,   "card",   {"wait", "new"},               false, false, false, true,  false},
    {K::Read,   "read",   {"first", "blocks"},           true,  false, false, false, false},
    {K::Write,  "write",  {"first", "blocks", "data"},   true,  false, true,  false, false},
    {K::Test,   "test",   {"first", "blocks"},           true,  true,  false, false, false},
    // A value the operator gives: asked for each card at its place, or once (`once`).
    {K::Prompt, "prompt", {"name", "ask", "matches", "one-of", "once"},
                                                         false, false, false, false, true},
};

const std::vector<FlowKeyRow> FlowKeys = {
    {FlowKey::Retry,       "retry",        "tries more"}, // 1 to MostRetries
    {FlowKey::RetryLimits, "retry-limits", "true or false"},
    {FlowKey::OnFail,      "on-fail",      "\"stop\" or \"continue\""},
};

const std::vector<StepPartRow> Parts = {
    {StepPart::Run,     "step",    "step"},
    {StepPart::SetUp,   "setup",   "set-up"},
    {StepPart::CleanUp, "cleanup", "clean-up"},
};
// clang-format on

std::string Upper(std::string text) {
    // The cast to unsigned char matters: std::toupper has undefined behaviour for a negative
    // value, which a plain char above 0x7F can be.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True for an empty text as well, since all_of finds nothing to object to; callers that need a
// certain count of digits test the size themselves.
bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The digits a read step's reply holds: 8 a block, for the first and its block number more.
size_t DigitsRead(const Step& step) {
    // The block number counts from zero, hence the one more: "03" is four blocks and gives 32
    // digits. An empty text parses as 0 and gives one block's 8.
    return BlockDigits * (std::strtoul(step.blocks.c_str(), nullptr, 16) + 1);
}

// Data equal to given digits is a mask without '?'; a mask is one block's, for each block, or
// all the step reads.
bool ReadDataTexts(Limit& limit, const Step& step, std::string& why) {
    // Upper case first, so that a plan may write its digits either way. front() needs the limit to
    // hold at least one text already.
    const std::string mask = Upper(limit.texts.front());
    if (!CheckMask(mask, why)) return false;
    if (limit.check == LimitCheck::Equals && mask.find('?') != std::string::npos) {
        why = "\"equals\" takes digits only: a '?' belongs to \"mask\"";
        return false;
    }
    // With blocks "03" the read is 32 digits: a mask of 8 or of 32 passes, one of 16 is refused.
    const size_t read = DigitsRead(step);
    if (mask.size() != BlockDigits && mask.size() != read) {
        why = "a mask of " + std::to_string(mask.size()) + " digits for a read of " +
              std::to_string(read) + ": give one block's 8 (for each block) or all " +
              std::to_string(read);
        return false;
    }
    // Reached only when all checks passed, so a refused limit keeps its text and check as they
    // were. From here "equals" is a mask too, and one way of comparing serves both.
    limit.texts = {mask};
    limit.check = LimitCheck::Mask;
    return true;
}

bool ReadStatusTexts(Limit& limit, const Step&, std::string& why) {
    // Texts are put in upper case in place as they pass; when a later one is refused, those before
    // it are already changed.
    for (std::string& s : limit.texts) {
        if (s.size() != 2 || !IsHex(s)) {
            why = "a status is two hexadecimal digits, not \"" + s + "\"";
            return false;
        }
        s = Upper(s);
    }
    return true;
}

void MeasureSerial(const Limit&, const StepShown& s, Reading& r) {
    r.text = s.record.serialNumber;
}
void MeasureVersion(const Limit&, const StepShown& s, Reading& r) {
    // A record without a version measures as an empty text, not as a missing reading.
    r.text = s.record.version.value_or("");
}
void MeasureCardId(const Limit&, const StepShown& s, Reading& r) {
    r.text = s.record.cardId;
}
void MeasureData(const Limit&, const StepShown& s, Reading& r) {
    r.text = s.record.blockData;
}
void MeasureStatus(const Limit&, const StepShown& s, Reading& r) {
    // The record holds a status only when the reader answered with one other than success, so an
    // empty one stands for "00". A limit that lists "00" and another status can then accept both.
    r.text = s.record.readerStatus.empty() ? "00" : s.record.readerStatus;
}
// Times are kept to the microsecond: a reply of 0.4 ms is 0.4 ms, not 0.
void MeasureStepTime(const Limit&, const StepShown& s, Reading& r) {
    r.count = s.record.elapsedUs;
}
void MeasureReplyTime(const Limit&, const StepShown& s, Reading& r) {
    r.count = s.slowestReplyUs;
}

// A block's value: its 8 digits (4 bytes) as one unsigned number, the first byte the highest
// (big-endian), as a counter the plant keeps in a block reads. The block is one of those the
// step reads, two hexadecimal digits as a step's "first".
bool ReadBlockOption(const std::string& text, const Step& step, std::string& value,
                     std::string& why) {
    // The size goes first because IsHex alone would take an empty text.
    if (text.size() != 2 || !IsHex(text)) {
        why = "\"block\" must be two hexadecimal digits, not \"" + text + "\"";
        return false;
    }
    // Both ends are included: first "04" with blocks "03" covers 04 to 07, so "07" is taken and
    // "08" refused.
    const unsigned long first = std::strtoul(step.first.c_str(), nullptr, 16);
    const unsigned long last = first + std::strtoul(step.blocks.c_str(), nullptr, 16);
    const unsigned long block = std::strtoul(text.c_str(), nullptr, 16);
    if (block < first || block > last) {
        char range[48];
        std::snprintf(range, sizeof range, "%02lX to %02lX", first, last);
        why = "block " + Upper(text) + " is not among the blocks the step reads (" + range + ")";
        return false;
    }
    // Set only on success, and in upper case whatever the plan wrote.
    value = Upper(text);
    return true;
}

// A block the reply did not hold (a reader that sent fewer blocks than asked) shows no value:
// the limit fails, never passes.
void MeasureBlockValue(const Limit& limit, const StepShown& s, Reading& r) {
    const unsigned long block = std::strtoul(limit.option.c_str(), nullptr, 16);
    const unsigned long first = s.step ? std::strtoul(s.step->first.c_str(), nullptr, 16) : 0;
    const std::string& data = s.record.blockData;
    // For a block below the first this subtraction wraps round, so `at` means nothing until the
    // test below has ruled that out. With first "04", block "06" starts at digit 16 and needs at
    // least 24 digits of data.
    const size_t at = BlockDigits * (block - first);
    if (!s.step || block < first || data.size() < at + BlockDigits) {
        r.missing = "block " + limit.option + " not read";
        return;
    }
    const std::string digits = data.substr(at, BlockDigits);
    // Without this test strtoull would stop at the first character that is no digit and give a
    // number from the part before it.
    if (!IsHex(digits)) {
        r.missing = "block " + limit.option + " holds no number (\"" + digits + "\")";
        return;
    }
    // "0000012C" gives 300. Eight digits are at most 0xFFFFFFFF, so the signed count never turns
    // negative.
    r.count = static_cast<long long>(std::strtoull(digits.c_str(), nullptr, 16));
}

using F = QuantityRow::Flags;
// Times are measured to the microsecond and said in milliseconds: a plan gives their bounds in
// milliseconds unless its `unit` says microseconds or seconds.
const NumberUnit Milliseconds = {
    "ms",    "milliseconds",
    3600000, 3,
    "takes", {{"ms", "milliseconds", 1000}, {"us", "microseconds", 1}, {"s", "seconds", 1000000}}};
const NumberUnit NoNumber = {"", "", 0, 0, "", {}};
// The bound is the greatest number eight hexadecimal digits can write.
const NumberUnit BlockNumber = {"", "", 0xFFFFFFFFLL, 0, "is", {}};
// Must stay above Quantities, as must the units: objects in one source file are built in order of
// definition, and the rows copy these while that table is built.
const std::vector<const char*> TextChecks = {"equals", "one-of", "matches"};

QuantityRow Text(Q q, const char* name, std::vector<K> steps, const char* subject,
                 std::vector<const char*> checks, const char* noun, QuantityRow::ReadTexts read,
                 QuantityRow::Measure measure, int flags = F::None) {
    return {q,        name, std::move(steps), subject, Kind::Text, std::move(checks), noun,
            NoNumber, read, measure,          flags};
}

QuantityRow Number(Q q, const char* name, std::vector<K> steps, const char* subject,
                   const char* noun, NumberUnit unit, QuantityRow::Measure measure,
                   int flags = F::None) {
    // A number row names no checks of its own and has no text reader: the empty list and the
    // nullptr stand in those places.
    return {q,    name, std::move(steps), subject, Kind::Number,
            {},   noun, std::move(unit),  nullptr, measure,
            flags};
}

// A quantity whose limits name a key of their own (a block), and how that key is checked.
QuantityRow WithOption(QuantityRow row, const char* option, QuantityRow::ReadOption read) {
    // The row came by value, so this fills in a copy and hands it on to the table.
    row.option = option;
    row.readOption = read;
    return row;
}

// clang-format off
const std::vector<QuantityRow> Quantities = {
    Text(Q::Serial, "serial", {K::Link}, "the reader's serial number", TextChecks, nullptr,
         nullptr, MeasureSerial),
    Text(Q::Version, "version", {K::Link}, "the reader's version", TextChecks, nullptr, nullptr,
         MeasureVersion),
    Text(Q::CardId, "id", {K::Card}, "the card's ID", TextChecks, nullptr, nullptr, MeasureCardId),
    Text(Q::Data, "data", {K::Read}, "the data read", {"equals", "mask"}, "data", ReadDataTexts,
         MeasureData, F::ExpectsBlocks),
    Text(Q::Status, "status", {K::Read, K::Write, K::Test}, "the reader's status",
         {"equals", "one-of"}, "a status", ReadStatusTexts, MeasureStatus,
         F::ShownWhenRefused | F::TakesStatus),
    Number(Q::StepTime, "time", {}, "the step", "a time", Milliseconds, MeasureStepTime,
           F::ShownWhenRefused),
    Number(Q::ReplyTime, "reply-time", {}, "the slowest reply", "a time", Milliseconds,
           MeasureReplyTime, F::ShownWhenRefused),
    WithOption(Number(Q::BlockValue, "block-value", {K::Read}, "the value of block", "a block value",
                      BlockNumber, MeasureBlockValue),
               "block", ReadBlockOption),
};
// clang-format on

} // namespace

const std::vector<StepRow>& StepRows() {
    return Steps;
}

// A kind without a row gets the first row, not an error, and the flow key, part and quantity
// lookups by value do the same. A new enum value therefore needs its row, or it passes for
// another.
const StepRow& StepRowOf(StepKind kind) {
    for (const StepRow& s : Steps)
        if (s.kind == kind) return s;
    return Steps.front();
}

// `kind` is written only when the word is found; on false the caller's value stands.
bool StepNamed(std::string_view word, StepKind& kind) {
    for (const StepRow& s : Steps)
        if (word == s.word) {
            kind = s.kind;
            return true;
        }
    return false;
}

std::string StepWords() {
    // Gives "link, card, read, write, test or prompt": the last word takes " or ", those between
    // take a comma, in the table's order.
    std::string text;
    for (size_t i = 0; i < Steps.size(); ++i)
        text += (i == 0 ? "" : i + 1 == Steps.size() ? " or " : ", ") + std::string(Steps[i].word);
    return text;
}

const std::vector<FlowKeyRow>& FlowKeyRows() {
    return FlowKeys;
}

const FlowKeyRow& FlowKeyRowOf(FlowKey key) {
    for (const FlowKeyRow& k : FlowKeys)
        if (k.key == key) return k;
    return FlowKeys.front();
}

const char* FlowKeyName(FlowKey key) {
    return FlowKeyRowOf(key).name;
}

const std::vector<StepPartRow>& StepPartRows() {
    return Parts;
}

const StepPartRow& StepPartRowOf(StepPart part) {
    for (const StepPartRow& p : Parts)
        if (p.part == part) return p;
    return Parts.front();
}

const std::vector<QuantityRow>& QuantityRows() {
    return Quantities;
}

const QuantityRow& QuantityRowOf(Quantity quantity) {
    for (const QuantityRow& q : Quantities)
        if (q.quantity == quantity) return q;
    return Quantities.front();
}

// Unlike QuantityRowOf, an unmatched quantity shows as "?" here and does not borrow the first
// row's name.
const char* QuantityName(Quantity quantity) {
    for (const QuantityRow& q : Quantities)
        if (q.quantity == quantity) return q.name;
    return "?";
}

bool QuantityNamed(std::string_view name, Quantity& quantity) {
    for (const QuantityRow& q : Quantities)
        if (name == q.name) {
            quantity = q.quantity;
            return true;
        }
    return false;
}

// An empty list of steps means no restriction, which is how "time" and "reply-time" apply whatever
// the step kind.
bool Shows(StepKind step, const QuantityRow& row) {
    return row.steps.empty() ||
           std::find(row.steps.begin(), row.steps.end(), step) != row.steps.end();
}

// Writes a count of small units as a decimal number without trailing zeros: with 3 decimals, 400
// gives "0.4", 12000 gives "12" and -1500 gives "-1.5". The scale fits a long long up to 18
// decimals.
std::string NumberText(long long count, int decimals) {
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = count < 0;
    // Negated as unsigned because the lowest long long has no positive counterpart, and negating
    // it as signed would overflow.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(count)
                                                  : static_cast<unsigned long long>(count);
    const unsigned long long unit = static_cast<unsigned long long>(scale);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / unit);
    // Has to come before the padding: with 0 decimals the remainder is still the one digit "0",
    // and the count of zeros to insert would wrap to a huge size.
    if (decimals <= 0) return text;
    std::string fraction = std::to_string(magnitude % unit);
    // Restores the zeros the remainder lost at its front: 12050 with 3 decimals leaves 50, padded
    // to "050" and then trimmed to "05", for "12.05". Unpadded it would read 12.5.
    fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return fraction.empty() ? text : text + "." + fraction;
}

} // namespace station
