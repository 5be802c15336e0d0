// The steps and the quantities a plan's limits look at, declared once: each step's word, the
// options it takes and what it must be given; each quantity's name, the steps that show it,
// whether it is a text or a number (with its unit and resolution), the checks it takes and how
// it is measured. The plan reader, the command line, `plan check`, the limits and the step
// runner read these tables, as every reader of records reads the run record's field table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace station {

struct Limit;
struct Step;
struct StepShown;

enum class StepKind { Link, Card, Read, Write, Test, Prompt };

struct StepRow {
    StepKind kind;
    const char* word;                 // "link": the command line's word and a plan's `do`
    std::vector<const char*> options; // a plan step's keys besides "do" and "limit"
    bool takesBlocks;                 // first, blocks
    bool needsFirst;                  // a test writes only where it is told
    bool takesData;                   // a write's DATA
    bool waitsForCard;                // wait, new
    // A plan's step alone, not the command line's: a prompt asks the operator for a value
    // (Prompt.h), which a command line gives as --set NAME=VALUE instead.
    bool planOnly = false;
};
const std::vector<StepRow>& StepRows();
const StepRow& StepRowOf(StepKind kind);
// False for a word no step has.
bool StepNamed(std::string_view word, StepKind& kind);
// "link, card, read, write, test or prompt": a plan's words.
std::string StepWords();

// The keys every step of a plan takes besides its own options: how often a step that failed is
// tried again, and what its failure does to the rest of the run. `plan check` says each one set
// with its words.
enum class FlowKey { Retry, RetryLimits, OnFail };
struct FlowKeyRow {
    FlowKey key;
    const char* name;  // "retry"
    const char* takes; // what a plan may give it, as messages say it: "tries more", "true or false"
};
const std::vector<FlowKeyRow>& FlowKeyRows();
const FlowKeyRow& FlowKeyRowOf(FlowKey key);
const char* FlowKeyName(FlowKey key);
// A step is tried again at most this often.
constexpr int MostRetries = 10;
// on-fail's words: the run stops at the step (the default) or goes on to the next one.
constexpr const char* OnFailStop = "stop";
constexpr const char* OnFailContinue = "continue";

// The parts of a plan that hold steps, and when the station runs them: the run's steps for each
// card, the set-up once when the station starts (before any card) and the clean-up once when it
// ends. They take the same keys.
enum class StepPart { Run, SetUp, CleanUp };
struct StepPartRow {
    StepPart part;
    const char* table; // the plan's array of tables: "step", "setup", "cleanup"
    const char* noun;  // what messages and lines call it: "step", "set-up", "clean-up"
};
const std::vector<StepPartRow>& StepPartRows();
const StepPartRow& StepPartRowOf(StepPart part);

// What a limit looks at.
enum class Quantity {
    Serial,     // link: the reader's serial number
    Version,    // link: the reader's version
    CardId,     // card: the card's ID
    Data,       // read: the blocks' data, hexadecimal digits
    Status,     // read, write, test: the reader's status ("00" when it did the work)
    StepTime,   // any step: how long it took
    ReplyTime,  // any step: its slowest exchange, from the request written to the reply's end
    BlockValue, // read: one block's digits as a big-endian unsigned number (a counter)
};

// How a limit checks what it looks at.
enum class LimitCheck {
    Equals,  // texts[0], exactly
    OneOf,   // any of texts (a status among given ones, too)
    Matches, // the whole text matches `pattern`
    Mask,    // hexadecimal digits, '?' for any digit: the whole data, or each block
    Within,  // atLeast <= value <= atMost, each bound optional
};

// What a step showed of a quantity. A number is `count` units of its quantity's resolution (a
// time counts microseconds, to be shown as milliseconds with three decimals); `missing`, when
// not empty, says why the step showed nothing to measure (which fails the limit).
struct Reading {
    std::string text;
    long long count = 0;
    std::string missing;
};

// A unit a limit's `unit` may name for its bounds: its word, what it is in a message
// ("microseconds") and how many of its quantity's resolution one of it holds (1 for "us" when a
// time is measured to the microsecond).
struct BoundUnit {
    const char* word;
    const char* words;
    long long counts;
};

// A number's unit in records and words (empty: a plain number), what its bounds are in a
// message ("milliseconds"), their largest, the decimals of its resolution in that unit, the
// verb `plan check` puts before the bounds ("takes", "is"), and the units a plan may give its
// bounds in (its own first; none: a plain number takes no `unit`).
struct NumberUnit {
    const char* unit;
    const char* boundsAre;
    long long largestBound;
    int decimals;
    const char* verb;
    std::vector<BoundUnit> units;
};

struct QuantityRow {
    using ReadTexts = bool (*)(Limit& limit, const Step& step, std::string& why);
    using ReadOption = bool (*)(const std::string& text, const Step& step, std::string& value,
                                std::string& why);
    using Measure = void (*)(const Limit& limit, const StepShown& shown, Reading& reading);
    enum class Kind { Text, Number };
    // Whether a step the reader refused (a status other than "00") still shows it; whether a
    // status limit that passes lets such a step pass; whether its limits expect the blocks read
    // to hold given data (a test step may not write there).
    enum Flags { None = 0, ShownWhenRefused = 1, TakesStatus = 2, ExpectsBlocks = 4 };

    Quantity quantity;
    const char* name;            // a plan's `of`
    std::vector<StepKind> steps; // the steps that show it; empty: every step
    const char* subject;         // `plan check`'s words: "the reader's serial number"
    Kind kind;
    // Text: the checks it takes, as a plan names them ("equals", "one-of", "matches", "mask").
    std::vector<const char*> checks;
    // What a message calls it: "data", "a status", "a time"; null: its name.
    const char* noun;
    NumberUnit number; // Kind::Number
    // A text limit's value, once read, checked against its step and put as the check wants it
    // (upper case, a mask): false with why. Null: taken as given.
    ReadTexts readTexts;
    Measure measure;
    int flags;
    // A key of its own that a limit of it must give (null: none), and the check of its value
    // against the limit's step: false with why; `value` is what the limit keeps of it.
    const char* option = nullptr;
    ReadOption readOption = nullptr;

    bool Has(Flags flag) const { return (flags & flag) != 0; }
};
const std::vector<QuantityRow>& QuantityRows();
const QuantityRow& QuantityRowOf(Quantity quantity);
// "serial", "version", "id", "data", "status", "time", "reply-time", ...
const char* QuantityName(Quantity quantity);
bool QuantityNamed(std::string_view name, Quantity& quantity);
bool Shows(StepKind step, const QuantityRow& row);
// A number of `decimals` decimals as text, trailing zeros of its fraction left out: 400 with 3
// decimals is "0.4", 12000 is "12".
std::string NumberText(long long count, int decimals);

} // namespace station
