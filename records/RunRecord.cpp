/*
 * Writes run records as JSON lines, reads them back, and holds the names, exit statuses and rules
 * both directions share. Three tables (Fields, Steps, Measurements) pair a key with the way its
 * value is written and read; ToJson and ReadRunObject walk them, so a row's place is also its
 * place in the JSON. Reading goes from the kinds of the values to the required fields and then to
 * the rules, and the first fault found is the one told in `why`. The CSV, required and ruled lists
 * are pointers into Fields, picked on first use.
 */
#include "RunRecord.h"

#include "EscapedCharacters.h"
#include "LocalTime.h"
#include "RunId.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <cstdio>
#include <cstdlib>

namespace records {
namespace {

using json = nlohmann::ordered_json;

// Each outcome's word, and the exit status the tool ends a run of it with (station's
// ExitStatus, which this room is below: the numbers are the tool's promise to scripts, so they
// stand here as numbers), with a second one for the outcome that has two (0: none).
struct OutcomeName {
    Outcome outcome;
    const char* word;
    // Since 0 stands for no second status, EndsWith tests orExitStatus for non-zero before it
    // compares; otherwise a failed outcome would accept an exit status of 0.
    int exitStatus, orExitStatus = 0;
};
// The one place an outcome gets its word. An outcome without a row here is written as "?" and
// cannot be read back, and OutcomeWords lists the words in this order.
const OutcomeName OutcomeNames[] = {
    {Outcome::Ok, "ok", 0},
    {Outcome::Interrupted, "interrupted", 130},
    {Outcome::NoCard, "no-card", 5},
    {Outcome::PortNotOpen, "port-not-open", 3},
    {Outcome::NoReply, "no-reply", 4},
    {Outcome::IncompleteReply, "incomplete-reply", 4},
    {Outcome::BadChecksum, "bad-checksum", 4},
    {Outcome::WrongLength, "wrong-length", 4},
    {Outcome::OtherCommand, "other-command", 4},
    {Outcome::EndlessReply, "endless-reply", 4},
    {Outcome::ReaderStatus, "status", 6},
    // The reader's card ID could not be framed into a request (4), or the command line's
    // text (2).
    {Outcome::Refused, "refused", 4, 2},
    {Outcome::TimedOut, "timed-out", 4},
    {Outcome::Mismatch, "mismatch", 7},
    {Outcome::NothingTested, "nothing-tested", 7},
    {Outcome::CardChanged, "card-changed", 8},
    {Outcome::NulInReply, "nul-in-reply", 4},
    {Outcome::OutOfLimits, "out-of-limits", 11},
};

// Null for an outcome without a row, so each caller has its own fallback: "?" for the word, 1 for
// the exit status, false for a match.
const OutcomeName* NameOf(Outcome outcome) {
    for (const OutcomeName& n : OutcomeNames)
        if (n.outcome == outcome) return &n;
    return nullptr;
}

// The kinds of JSON value the fields take; null stands for an absent field.
bool ReadText(const json& j, std::string& into) {
    // Null succeeds and leaves `into` as it was, so an absent field keeps the default of the fresh
    // record ReadRunObject starts from.
    if (j.is_null()) return true;
    if (!j.is_string()) return false;
    into = j.get<std::string>();
    return true;
}

template <class Number> bool ReadNumber(const json& j, Number& into) {
    if (j.is_null()) return true;
    // Takes whole numbers only: 5.0 and "5" are refused. The conversion to Number does not check
    // the range, which is why the rules later look at the JSON's own value.
    if (!j.is_number_integer()) return false;
    into = j.get<Number>();
    return true;
}

bool ReadOptionalNumber(const json& j, std::optional<long>& into) {
    // Read into a plain long first, so that `into` stays unset for null and for a value of another
    // kind, and a 0 that was written stays distinct from no value.
    long value = 0;
    if (j.is_null()) return true;
    if (!ReadNumber(j, value)) return false;
    into = value;
    return true;
}

bool ReadOutcome(const json& j, Outcome& into) {
    if (j.is_null()) return true;
    // An unknown word fails just as a value of another kind does; ReadRunObject adds the hint
    // about an unknown outcome to its message for the run's own field.
    return j.is_string() && OutcomeOfWord(j.get_ref<const std::string&>(), into);
}

bool ReadTexts(const json& j, std::vector<std::string>& into) {
    if (j.is_null()) return true;
    if (!j.is_array()) return false;
    // Cleared only once a list is there, so null keeps what `into` held. A line that is no text
    // leaves the list half filled; the callers then refuse the whole record.
    into.clear();
    for (const json& line : j) {
        if (!line.is_string()) return false;
        into.push_back(line.get<std::string>());
    }
    return true;
}

// The time of a run's steps of one kind, without their waits, in milliseconds to the
// microsecond ("0.318"); absent when the run had no such step.
FieldValue StepMs(const RunRecord& r, const char* kind) {
    // Tells a step that took no time from a step that never ran: the first gives "0.000", the
    // second an absent value.
    bool any = false;
    long long us = 0;
    for (const StepRecord& s : r.steps)
        if (s.step == kind) {
            any = true;
            // Waits are kept in milliseconds and the elapsed time in microseconds: 2318 us with a
            // 2 ms wait leaves 318, written "0.318". Each step is held at 0 or above on its own,
            // so a wait rounded past its step's time takes nothing from another step of the same
            // kind.
            us += std::max(0LL, s.elapsedUs - (s.cardWaitMs.value_or(0) + s.deviceWaitMs) * 1000LL);
        }
    if (!any) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", us / 1000, us % 1000);
    return std::string(text);
}

// Makes an empty text an absent value, so that ToJson writes no key for it; the required fields
// return their text directly instead and are written even when empty.
FieldValue TextIfAny(const std::string& text) {
    return text.empty() ? FieldValue{} : FieldValue{text};
}

} // namespace

// With nothing entered the result is empty, which the "entered" column then turns into an absent
// value through TextIfAny.
std::string EnteredText(const std::vector<std::pair<std::string, std::string>>& entered) {
    std::string text;
    for (const auto& [name, value] : entered)
        text += (text.empty() ? "" : "; ") + name + "=" + value;
    return text;
}

namespace {

// The rules of the fields' values (RunField::holds): each takes what this program writes there.
bool RunIdRule(const RunField::Value& v, std::string* why) {
    // A value that was no text reaches the rule as an empty one and fails here. `why` may be null
    // for a caller that wants the verdict alone, here as in the other rules.
    if (IsRunId(v.text)) return true;
    if (why)
        *why = "\"runId\" is no run ID as this program writes one (a version 7 UUID, as "
               "01a28299-0000-7000-8000-0000000000ee)";
    return false;
}

// A rule is not told which field it judges, so the start's and the end's rows each wrap this one
// in a lambda that names their key for the message.
bool TimeRule(const RunField::Value& v, const char* key, std::string* why) {
    if (IsIsoUtc(v.text)) return true;
    if (why)
        *why = std::string("\"") + key +
               "\" is no time as this program writes one (UTC to the millisecond, as "
               "2026-12-16T09:41:07.123Z)";
    return false;
}

bool ExitStatusRule(const RunField::Value& v, std::string* why) {
    // Judged against the run's outcome, so that must have been read first. The number comes as a
    // long long straight from the JSON, before any narrowing to the record's int.
    if (EndsWith(v.outcome, v.number)) return true;
    const OutcomeName* n = NameOf(v.outcome);
    if (why && n) {
        // The smaller status is named first whatever the table's order: for "refused", held as 4
        // and 2, the message says "ends with 2 or 4".
        const int a = n->exitStatus, b = n->orExitStatus;
        *why = "\"exitStatus\" is " + std::to_string(v.number) + ", where a run that ended \"" +
               n->word + "\" ends with " +
               (b ? std::to_string(std::min(a, b)) + " or " + std::to_string(std::max(a, b))
                  : std::to_string(a));
    }
    return false;
}

// Every run the tool records ran a step, but one a stop ended before its first: the station
// records that as interrupted.
bool StepsRule(const RunField::Value& v, std::string* why) {
    // For a list, `number` is its length as ReadRunObject counts it, so 0 means an empty "steps";
    // a missing one has already been refused as a lacking field.
    if (v.number > 0 || v.outcome == Outcome::Interrupted) return true;
    if (why)
        *why = std::string("\"steps\" holds no step, where a run that ended \"") +
               OutcomeWord(v.outcome) +
               "\" ran one at least (only a run stopped before its first step has none)";
    return false;
}

// Null here means that the key is not written: ToJson for a step drops null values, and the
// readers take a missing key as null.
json TextIfGiven(const std::string& text) {
    return text.empty() ? json() : json(text);
}

// clang-format off
const std::vector<StepField> Steps = {
    {StepKey::Step, false, RunField::Kind::Text,
     [](const StepRecord& s) { return json(s.step); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.step); }},
    {StepKey::Outcome, false, RunField::Kind::Text,
     [](const StepRecord& s) { return json(OutcomeWord(s.outcome)); },
     [](StepRecord& s, const json& j) { return ReadOutcome(j, s.outcome); }},
    {"exitStatus", false, RunField::Kind::Integer,
     [](const StepRecord& s) { return json(s.exitStatus); },
     [](StepRecord& s, const json& j) { return ReadNumber(j, s.exitStatus); }},
    // Whole milliseconds, as the tool has always given them; read back from the microseconds.
    {"elapsedMs", false, RunField::Kind::Integer,
     [](const StepRecord& s) { return json(s.elapsedUs / 1000); }, nullptr},
    {StepKey::ElapsedUs, false, RunField::Kind::Integer,
     [](const StepRecord& s) { return json(s.elapsedUs); },
     [](StepRecord& s, const json& j) { return ReadNumber(j, s.elapsedUs); }},
    // What the step learnt, each kept only when it did. A card's wait is kept as text, as every
    // field of a step always was; its reading takes a number too.
    {StepKey::CardWait, true, RunField::Kind::Text,
     [](const StepRecord& s) { return s.cardWaitMs ? json(std::to_string(*s.cardWaitMs)) : json(); },
     [](StepRecord& s, const json& j) {
         // A number, or null for an absent wait, goes to the common reader; only text is parsed
         // below.
         if (!j.is_string()) return ReadOptionalNumber(j, s.cardWaitMs);
         char* end = nullptr;
         const std::string& text = j.get_ref<const std::string&>();
         const long ms = std::strtol(text.c_str(), &end, 10);
         // The whole text has to be the number: strtol stops at the first character it cannot use,
         // so "12x" ends on the x and is refused, as is an empty text.
         if (text.empty() || *end != '\0') return false;
         s.cardWaitMs = ms;
         return true;
     }},
    {"serialNumber", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.serialNumber); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.serialNumber); }},
    // A reader may answer an empty version: kept as it came.
    {"version", true, RunField::Kind::Text,
     [](const StepRecord& s) { return s.version ? json(*s.version) : json(); },
     [](StepRecord& s, const json& j) {
         // Sets the optional even for an empty text, so that an empty version is written out again
         // and does not turn into an absent one.
         if (j.is_string()) s.version = j.get<std::string>();
         return j.is_null() || j.is_string();
     }},
    {"cardId", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.cardId); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.cardId); }},
    {"blockData", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.blockData); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.blockData); }},
    {"original", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.original); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.original); }},
    {"pattern", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.pattern); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.pattern); }},
    {"status", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.readerStatus); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.readerStatus); }},
    {"statusMeaning", true, RunField::Kind::Text,
     [](const StepRecord& s) { return TextIfGiven(s.statusMeaning); },
     [](StepRecord& s, const json& j) { return ReadText(j, s.statusMeaning); }},
    {"lines", false, RunField::Kind::List,
     [](const StepRecord& s) { return json(s.lines); },
     [](StepRecord& s, const json& j) { return ReadTexts(j, s.lines); }},
    {"notes", false, RunField::Kind::List,
     [](const StepRecord& s) { return s.notes.empty() ? json() : json(s.notes); },
     [](StepRecord& s, const json& j) { return ReadTexts(j, s.notes); }},
    {StepKey::DeviceWaitMs, false, RunField::Kind::Integer,
     [](const StepRecord& s) { return s.deviceWaitMs > 0 ? json(s.deviceWaitMs) : json(); },
     [](StepRecord& s, const json& j) { return ReadNumber(j, s.deviceWaitMs); }},
    // Each try's outcome word, written only for a step tried more than once.
    {StepKey::Tries, false, RunField::Kind::List,
     [](const StepRecord& s) {
         // A step with a single try therefore comes back without a list of tries; its outcome
         // alone tells how it went.
         if (s.tries.size() < 2) return json();
         json words = json::array();
         for (Outcome o : s.tries)
             words.push_back(OutcomeWord(o));
         return words;
     },
     [](StepRecord& s, const json& j) {
         std::vector<std::string> words;
         if (!ReadTexts(j, words)) return false;
         // Ok only fills the places: each is overwritten by its word's outcome, or an unknown word
         // fails the read. Without the key there are no words, and the list becomes empty.
         s.tries.assign(words.size(), Outcome::Ok);
         for (size_t i = 0; i < words.size(); ++i)
             if (!OutcomeOfWord(words[i], s.tries[i])) return false;
         return true;
     }},
};

// A row points to one member only: a text, a bound or a flag, with null for the kinds before it.
// The flag after the presence says whether an empty text is still written, as it is for name, step
// and value; bounds and the boolean take no notice of it. ReadMeasurement and ToJson choose their
// branch by which pointer is set, so a new row needs exactly one.
const std::vector<MeasurementField> Measurements = {
    {"name", RunField::Kind::Text, RunField::Presence::Required, true, &Measurement::name},
    {"step", RunField::Kind::Text, RunField::Presence::Optional, true, &Measurement::step},
    {"value", RunField::Kind::Text, RunField::Presence::Optional, true, &Measurement::value},
    {"unit", RunField::Kind::Text, RunField::Presence::Optional, false, &Measurement::unit},
    {"expected", RunField::Kind::Text, RunField::Presence::Optional, false, &Measurement::expected},
    {"low", RunField::Kind::Integer, RunField::Presence::Optional, false, nullptr, &Measurement::low},
    {"high", RunField::Kind::Integer, RunField::Presence::Optional, false, nullptr, &Measurement::high},
    {"pass", RunField::Kind::Boolean, RunField::Presence::Required, true, nullptr, nullptr,
     &Measurement::pass},
    {"operator", RunField::Kind::Text, RunField::Presence::Optional, false,
     &Measurement::operatorMessage},
};
// clang-format on

// Every record has the required ones (Required); the others only when they are known.
constexpr RunField::Presence Required = RunField::Presence::Required;
constexpr RunField::Presence Optional = RunField::Presence::Optional;

// clang-format off
const std::vector<RunField> Fields = {
    {RunField::Kind::Text, Required, "runId", "run_id", "runId",
     [](const RunRecord& r) -> FieldValue { return r.runId; },
     [](RunRecord& r, const json& j) { return ReadText(j, r.runId); }, RunIdRule},
    {RunField::Kind::Integer, Optional, "run", "run_number", nullptr,
     [](const RunRecord& r) -> FieldValue { return static_cast<long long>(r.run); },
     [](RunRecord& r, const json& j) { return ReadNumber(j, r.run); }},
    {RunField::Kind::Text, Required, "station", "station", "station",
     [](const RunRecord& r) -> FieldValue { return r.station; },
     [](RunRecord& r, const json& j) { return ReadText(j, r.station); }},
    {RunField::Kind::Text, Optional, "operator", "operator_name", "operator",
     [](const RunRecord& r) { return TextIfAny(r.operatorName); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.operatorName); }},
    {RunField::Kind::Text, Required, "version", "program_version", nullptr,
     [](const RunRecord& r) -> FieldValue { return r.version; },
     [](RunRecord& r, const json& j) { return ReadText(j, r.version); }},
    {RunField::Kind::Text, Required, "start", "started_at", "start",
     [](const RunRecord& r) -> FieldValue { return r.start; },
     [](RunRecord& r, const json& j) { return ReadText(j, r.start); },
     [](const RunField::Value& v, std::string* why) { return TimeRule(v, "start", why); },
     RunField::Sheet::UtcTime},
    {RunField::Kind::Text, Required, "end", "ended_at", "end",
     [](const RunRecord& r) -> FieldValue { return r.end; },
     [](RunRecord& r, const json& j) { return ReadText(j, r.end); },
     [](const RunField::Value& v, std::string* why) { return TimeRule(v, "end", why); },
     RunField::Sheet::UtcTime},
    {RunField::Kind::Integer, Optional, "comPort", "com_port", "comPort",
     [](const RunRecord& r) {
         // Port numbers count from 1, so 0 or less means that no port is known and the key is left
         // out.
         return r.comPort > 0 ? FieldValue{static_cast<long long>(r.comPort)} : FieldValue{};
     },
     [](RunRecord& r, const json& j) { return ReadNumber(j, r.comPort); }},
    {RunField::Kind::Text, Optional, "device", "device", "device",
     [](const RunRecord& r) { return TextIfAny(r.device); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.device); }},
    {RunField::Kind::Text, Optional, "reader.serialNumber", "reader_serial",
     "readerSerialNumber",
     [](const RunRecord& r) { return TextIfAny(r.readerSerial); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.readerSerial); }},
    {RunField::Kind::Text, Optional, "reader.version", "reader_version", "readerVersion",
     [](const RunRecord& r) { return TextIfAny(r.readerVersion); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.readerVersion); }},
    {RunField::Kind::Text, Optional, "cardId", "card_id", "cardId",
     [](const RunRecord& r) { return TextIfAny(r.cardId); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.cardId); }},
    {RunField::Kind::Text, Required, "outcome", "outcome", "outcome",
     [](const RunRecord& r) -> FieldValue { return std::string(OutcomeWord(r.outcome)); },
     [](RunRecord& r, const json& j) { return ReadOutcome(j, r.outcome); }},
    {RunField::Kind::Text, Optional, nullptr, nullptr, "failedStep",
     [](const RunRecord& r) { return TextIfAny(r.FailedStep()); }, nullptr},
    {RunField::Kind::Integer, Required, "exitStatus", "exit_status", "exitStatus",
     [](const RunRecord& r) -> FieldValue { return static_cast<long long>(r.exitStatus); },
     [](RunRecord& r, const json& j) { return ReadNumber(j, r.exitStatus); }, ExitStatusRule},
    // Whole milliseconds, as the tool has always given them, and the microseconds that tell
    // sub-millisecond runs apart.
    {RunField::Kind::Integer, Optional, "elapsedMs", nullptr, nullptr,
     [](const RunRecord& r) -> FieldValue { return r.elapsedUs / 1000; }, nullptr},
    {RunField::Kind::Integer, Optional, "elapsedUs", "elapsed_us", "elapsedUs",
     [](const RunRecord& r) -> FieldValue { return r.elapsedUs; },
     [](RunRecord& r, const json& j) { return ReadNumber(j, r.elapsedUs); }},
    {RunField::Kind::Integer, Optional, "cardWaitMs", nullptr, nullptr,
     [](const RunRecord& r) {
         return r.cardWaitMs ? FieldValue{static_cast<long long>(*r.cardWaitMs)} : FieldValue{};
     },
     [](RunRecord& r, const json& j) { return ReadOptionalNumber(j, r.cardWaitMs); }},
    {RunField::Kind::Integer, Optional, "deviceWaitMs", nullptr, nullptr,
     [](const RunRecord& r) {
         // No wait is left out of the JSON, while the spreadsheet's own deviceWaitMs row further
         // down writes the 0.
         return r.deviceWaitMs > 0 ? FieldValue{static_cast<long long>(r.deviceWaitMs)}
                                   : FieldValue{};
     },
     [](RunRecord& r, const json& j) { return ReadNumber(j, r.deviceWaitMs); }},
    {RunField::Kind::Text, Optional, "plan.name", "plan_name", "planName",
     [](const RunRecord& r) { return TextIfAny(r.plan.name); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.plan.name); }},
    {RunField::Kind::Text, Optional, "plan.revision", "plan_revision", "planRevision",
     [](const RunRecord& r) { return TextIfAny(r.plan.revision); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.plan.revision); }},
    {RunField::Kind::Text, Optional, "plan.sha256", "plan_sha256", nullptr,
     [](const RunRecord& r) { return TextIfAny(r.plan.sha256); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.plan.sha256); }},
    {RunField::Kind::Text, Optional, "restore", "restore_verdict", "restore",
     [](const RunRecord& r) { return TextIfAny(r.restore); },
     [](RunRecord& r, const json& j) { return ReadText(j, r.restore); }},
    {RunField::Kind::Boolean, Optional, "cardChanged", nullptr, nullptr,
     [](const RunRecord& r) {
         // Written only beside a restore verdict, where false is an answer too; without a verdict
         // the key is absent, so that false is not taken for a finding.
         return r.restore.empty() ? FieldValue{} : FieldValue{r.cardChanged};
     },
     [](RunRecord& r, const json& j) {
         // Follows the same agreement as the Read functions above, which have none for a boolean:
         // null keeps the default, another kind fails.
         if (j.is_null()) return true;
         if (!j.is_boolean()) return false;
         r.cardChanged = j.get<bool>();
         return true;
     }},
    // The steps, after every other field of the JSON: their own code writes and reads them.
    {RunField::Kind::List, Required, "steps", nullptr, nullptr, nullptr, nullptr, StepsRule},
    // For a spreadsheet alone: the start as a time it reads as one, and the run's time in
    // parts, each step's without its waits for the card and the device.
    {RunField::Kind::Text, Optional, nullptr, nullptr, "startLocal",
     [](const RunRecord& r) { return TextIfAny(LocalTimeText(r.start)); }, nullptr, nullptr,
     RunField::Sheet::LocalTime},
    {RunField::Kind::Integer, Optional, nullptr, nullptr, "elapsedMs",
     [](const RunRecord& r) -> FieldValue { return r.elapsedUs / 1000; }, nullptr},
    {RunField::Kind::Integer, Optional, nullptr, nullptr, "cardWaitMs",
     [](const RunRecord& r) {
         // This row has no JSON key, so ToJson and ReadRunObject pass over it; the JSON's
         // cardWaitMs is a row of its own further up, which in turn has no column.
         return r.cardWaitMs ? FieldValue{static_cast<long long>(*r.cardWaitMs)} : FieldValue{};
     }, nullptr},
    {RunField::Kind::Integer, Optional, nullptr, nullptr, "deviceWaitMs",
     [](const RunRecord& r) -> FieldValue { return static_cast<long long>(r.deviceWaitMs); },
     nullptr},
    {RunField::Kind::Text, Optional, nullptr, nullptr, "linkMs",
     [](const RunRecord& r) { return StepMs(r, "link"); }, nullptr, nullptr,
     RunField::Sheet::Number},
    {RunField::Kind::Text, Optional, nullptr, nullptr, "cardMs",
     [](const RunRecord& r) { return StepMs(r, "card"); }, nullptr, nullptr,
     RunField::Sheet::Number},
    {RunField::Kind::Text, Optional, nullptr, nullptr, "readMs",
     [](const RunRecord& r) { return StepMs(r, "read"); }, nullptr, nullptr,
     RunField::Sheet::Number},
    {RunField::Kind::Text, Optional, nullptr, nullptr, "writeMs",
     [](const RunRecord& r) { return StepMs(r, "write"); }, nullptr, nullptr,
     RunField::Sheet::Number},
    {RunField::Kind::Text, Optional, nullptr, nullptr, "testMs",
     [](const RunRecord& r) { return StepMs(r, "test"); }, nullptr, nullptr,
     RunField::Sheet::Number},
    // The limit a run out of limits failed by, in the step failedStep names; null in the
    // database for a run that passed or failed otherwise.
    {RunField::Kind::Text, Optional, nullptr, "failed_limit", "failedLimit",
     [](const RunRecord& r) { return TextIfAny(r.FailedLimit()); }, nullptr, nullptr,
     RunField::Sheet::ByKind, 4},
    // What the operator entered, one column of NAME=VALUE pairs in the order asked
    // ("lot=L2412-7; label=L-0042"): a column a name would need every name before the header,
    // which a journal read once, as it streams past, does not know.
    {RunField::Kind::Text, Optional, nullptr, nullptr, "entered",
     [](const RunRecord& r) { return TextIfAny(EnteredText(r.entered)); }, nullptr},
};
// clang-format on

std::vector<const RunField*> CsvOrder() {
    // The spreadsheet's columns, as they have always stood, then those added since.
    const char* const headers[] = {
        "runId",         "start",      "end",          "station",
        "operator",      "comPort",    "device",       "readerSerialNumber",
        "readerVersion", "cardId",     "outcome",      "failedStep",
        "exitStatus",    "elapsedUs",  "restore",      "startLocal",
        "elapsedMs",     "cardWaitMs", "deviceWaitMs", "linkMs",
        "cardMs",        "readMs",     "writeMs",      "testMs",
        "failedLimit",   "planName",   "planRevision", "entered"};
    // The headers decide the order and the rows supply the content. A header that no row carries
    // gives no column, and a row whose header is missing from the list stays out of the CSV, so a
    // new column needs both. The pointers stay valid because Fields is constant and never grows.
    std::vector<const RunField*> order;
    for (const char* header : headers)
        for (const RunField& f : Fields)
            if (f.csvHeader && std::string(f.csvHeader) == header) order.push_back(&f);
    return order;
}

// Tries each type the value may hold in turn; an absent value becomes null, though ToJson leaves
// those out before it comes here.
json ValueJson(const FieldValue& v) {
    if (const auto* text = std::get_if<std::string>(&v)) return *text;
    if (const auto* number = std::get_if<long long>(&v)) return *number;
    if (const auto* flag = std::get_if<bool>(&v)) return *flag;
    return nullptr;
}

// The member of `object` a key names ("reader.serialNumber" inside "reader"); null when absent.
const json* Member(const json& object, const char* key) {
    const std::string path = key;
    const size_t dot = path.find('.');
    const json* within = &object;
    // Only the first dot divides, so a key reaches one object deep: "plan.sha256" is "sha256"
    // inside "plan".
    if (dot != std::string::npos) {
        const auto outer = object.find(path.substr(0, dot));
        // An outer value of another kind looks the same as an absent one here, so ReadRunObject
        // refuses such a "reader" or "plan" before it looks up any field.
        if (outer == object.end() || !outer->is_object()) return nullptr;
        within = &*outer;
    }
    const auto it = within->find(dot == std::string::npos ? path : path.substr(dot + 1));
    // Points into `object`, and so is good only as long as that is alive and unchanged.
    return it == within->end() ? nullptr : &*it;
}

bool ReadStep(const json& j, StepRecord& s, std::string& why) {
    if (!j.is_object()) {
        why = "a step that is no object";
        return false;
    }
    const auto member = [](const json& object, const char* key) -> const json& {
        // Static, because the lambda returns a reference: a missing key gives this lasting null,
        // which the field's reader then takes as absent.
        static const json absent;
        const auto it = object.find(key);
        return it == object.end() ? absent : *it;
    };
    const json& facts = member(j, StepKey::Fields);
    // A step may come without its fields' object, and the rows that live inside it are then
    // skipped; anything else than an object in that place fails the step.
    bool ok = facts.is_null() || facts.is_object();
    // Once `ok` is false the remaining rows are not read, so the step stays half filled and must
    // not be used. Rows without a reader, such as elapsedMs, are passed over, and keys that no row
    // names are ignored.
    for (const StepField& f : Steps)
        if (ok && f.read && (!f.inFields || facts.is_object()))
            ok = f.read(s, member(f.inFields ? facts : j, f.key));
    if (!ok) why = "a step field of another kind than a step's";
    return ok;
}

// A bound is any JSON number: whole in the records written before bounds took fractions.
bool ReadBound(const json& j, std::optional<double>& into) {
    // Null leaves the bound unset, which means no limit on that side and is not the same as a
    // limit of 0.
    if (j.is_null()) return true;
    if (!j.is_number()) return false;
    into = j.get<double>();
    return true;
}

bool ReadMeasurement(const json& j, Measurement& m) {
    if (!j.is_object()) return false;
    // Stands in for a key that is not there, so that missing and null go through the same tests
    // below.
    static const json absent;
    for (const MeasurementField& f : Measurements) {
        const auto it = j.find(f.key);
        const json& value = it == j.end() ? absent : *it;
        const bool required = f.presence == RunField::Presence::Required;
        if (f.flag) {
            // A missing flag fails too, as null is no boolean: a measurement without its "pass"
            // cannot be counted either way.
            if (!value.is_boolean()) return false;
            m.*f.flag = value.get<bool>();
        } else if (f.text) {
            // ReadText accepts null, so a required text is caught by being empty afterwards: a
            // measurement whose "name" is missing, null or "" is refused.
            if (!ReadText(value, m.*f.text) || (required && (m.*f.text).empty())) return false;
        } else if (f.bound && !ReadBound(value, m.*f.bound)) {
            return false;
        }
    }
    return true;
}

// Why a record that lacks the required fields named is no whole one: "no \"start\" or
// \"steps\"".
std::string LacksText(const std::vector<const char*>& keys) {
    std::string text = "no ";
    for (size_t i = 0; i < keys.size(); ++i) {
        // The last key is joined by "or", those before it by commas; three keys give: no "start",
        // "end" or "steps". With a single key neither is added.
        if (i > 0) text += i + 1 == keys.size() ? " or " : ", ";
        text += std::string("\"") + keys[i] + "\"";
    }
    return text;
}

} // namespace

// The word is a literal from the table, so the pointer stays good for the whole program and the
// caller frees nothing.
const char* OutcomeWord(Outcome outcome) {
    const OutcomeName* n = NameOf(outcome);
    return n ? n->word : "?";
}

// An outcome may accept two statuses: "refused" matches 4 and 2, "ok" matches 0 alone. An outcome
// without a row matches none.
bool EndsWith(Outcome outcome, long long exitStatus) {
    const OutcomeName* n = NameOf(outcome);
    return n && (exitStatus == n->exitStatus || (n->orExitStatus && exitStatus == n->orExitStatus));
}

// Gives the first status only, so 4 for "refused"; a run of it that ended with 2 still satisfies
// EndsWith.
int ExitStatusOf(Outcome outcome) {
    const OutcomeName* n = NameOf(outcome);
    return n ? n->exitStatus : 1;
}

// The match is exact, capitals included, and `outcome` is left untouched when no word fits.
bool OutcomeOfWord(std::string_view word, Outcome& outcome) {
    for (const OutcomeName& n : OutcomeNames)
        if (word == n.word) {
            outcome = n.outcome;
            return true;
        }
    return false;
}

// The words in the table's order, beginning "ok, interrupted, no-card".
std::string OutcomeWords() {
    std::string words;
    for (const OutcomeName& n : OutcomeNames)
        words += (words.empty() ? "" : ", ") + std::string(n.word);
    return words;
}

// What is neither ok nor interrupted is a FAIL, so "nothing-tested" and "no-card" are as well.
const char* VerdictWord(Outcome outcome) {
    if (outcome == Outcome::Ok) return "PASS";
    return outcome == Outcome::Interrupted ? "INTERRUPTED" : "FAIL";
}

// The first in the order the measurements were recorded. The pointer goes into the record's own
// list and is lost when that list changes.
const Measurement* RunRecord::FirstFailed() const {
    for (const Measurement& m : measurements)
        if (!m.pass) return &m;
    return nullptr;
}

// The step that shares the run's outcome is taken for the one that ended it, the first if there
// are several: a run of "mismatch" whose steps ended ok, mismatch, ok names the second, not the
// last. When no step shares it, or the run passed, the last step is named, and without steps the
// text is empty.
std::string RunRecord::EndedBy() const {
    for (const StepRecord& s : steps)
        if (outcome != Outcome::Ok && s.outcome == outcome) return s.step;
    return steps.empty() ? std::string() : steps.back().step;
}

// Only a passed run has no such step; for an interrupted one this still names where it stopped.
std::string RunRecord::FailedStep() const {
    return outcome == Outcome::Ok ? std::string() : EndedBy();
}

// A passed run gets a text as well, its last step followed by "ok", so callers that want failures
// alone have to ask for the outcome first.
std::string RunRecord::Reason() const {
    return ReasonText(EndedBy(), outcome);
}

// A measurement that missed its limit is named only if the run ended for that reason; in a run
// that ended "no-reply" it stays unmentioned.
std::string RunRecord::FailedLimit() const {
    const Measurement* failed = FirstFailed();
    return outcome == Outcome::OutOfLimits && failed ? failed->name : std::string();
}

// The report groups failures under this text, so two limits missed in the same step are two
// reasons. Without a failed limit it equals Reason().
std::string RunRecord::ReasonWithLimit() const {
    return ReasonText(EndedBy(), outcome, FailedLimit());
}

// Both ends are optional: a step "read" and a limit "level" give "read: out-of-limits (level)",
// while without either only "out-of-limits" is left.
std::string ReasonText(const std::string& step, Outcome outcome, const std::string& limit) {
    return (step.empty() ? "" : step + ": ") + OutcomeWord(outcome) +
           (limit.empty() ? "" : " (" + limit + ")");
}

const std::vector<RunField>& RunFields() {
    return Fields;
}

const std::vector<StepField>& StepFields() {
    return Steps;
}

bool IsWholeBound(double bound) {
    // Within what a double holds exactly as an integer, and so a BIGINT too.
    constexpr double Largest = 9007199254740992.0; // 2^53
    // isfinite comes first to keep NaN and the infinities out; the range keeps the casts to long
    // long in BoundText and ToJson within what that type holds. 5.0 is whole, 0.5 is not.
    return std::isfinite(bound) && std::fabs(bound) <= Largest && std::trunc(bound) == bound;
}

std::string BoundText(double bound) {
    // Without this, a bound of 250 would depend on the floating-point formatting; as an integer it
    // is plainly "250".
    if (IsWholeBound(bound)) return std::to_string(static_cast<long long>(bound));
    // Fixed, never an exponent: "0.0005", as a plan writes it.
    char text[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // It puts no terminating zero, so the text's end is taken from written.ptr.
    const auto written = std::to_chars(text, text + sizeof text, bound, std::chars_format::fixed);
    // Reached when the fixed form needs more than the 64 characters, as 1e100 with its 101 digits
    // does.
    if (written.ec != std::errc()) return std::to_string(bound);
    return std::string(text, written.ptr);
}

const std::vector<MeasurementField>& MeasurementFields() {
    return Measurements;
}

const std::vector<const RunField*>& RequiredFields() {
    // Built on the first call, once even if threads meet here. Fields is a global of this file, so
    // the first call has to come after the program's globals are set up, or the list would stay
    // empty; the same goes for the two lists below.
    static const std::vector<const RunField*> required = [] {
        std::vector<const RunField*> fields;
        for (const RunField& f : Fields)
            if (f.presence == Required) fields.push_back(&f);
        return fields;
    }();
    return required;
}

const std::vector<const RunField*>& RuledFields() {
    static const std::vector<const RunField*> ruled = [] {
        std::vector<const RunField*> fields;
        // Kept in the table's order, which is the order the rules are tried in: run ID, start,
        // end, exit status, steps.
        for (const RunField& f : Fields)
            if (f.holds) fields.push_back(&f);
        return fields;
    }();
    return ruled;
}

// The header line and the rows of a CSV have to walk this same list, or values would stand under
// the wrong headings.
const std::vector<const RunField*>& CsvFields() {
    static const std::vector<const RunField*> order = CsvOrder();
    return order;
}

json ToJson(const StepRecord& s) {
    json step = json::object();
    for (const StepField& f : Steps) {
        // The fields' object is there even when the step learnt nothing.
        json& into = f.inFields ? step[StepKey::Fields] : step;
        // A new member starts as null, and this makes it an object before the first value is
        // known.
        if (f.inFields && into.is_null()) into = json::object();
        json value = f.write(s);
        // A null value leaves no key at all, which the readers treat as they treat null.
        if (!value.is_null()) into[f.key] = std::move(value);
    }
    return step;
}

json ToJson(const Measurement& m) {
    json j = json::object();
    for (const MeasurementField& f : Measurements) {
        // The verdict is written whether true or false, since ReadMeasurement refuses a
        // measurement without it. An empty text that is not to be written falls through to the
        // bound's test, whose pointer is null for a text, and so adds nothing.
        if (f.flag)
            j[f.key] = m.*f.flag;
        else if (f.text && (f.writtenEmpty || !(m.*f.text).empty()))
            j[f.key] = m.*f.text;
        else if (f.bound && m.*f.bound)
            // A whole bound is written as an integer, as it always was.
            j[f.key] = IsWholeBound(*(m.*f.bound)) ? json(static_cast<long long>(*(m.*f.bound)))
                                                   : json(*(m.*f.bound));
    }
    return j;
}

json ToJson(const RunRecord& r) {
    json record = json::object();
    for (const RunField& f : Fields) {
        // Passes over the rows that only a spreadsheet has, which lack a key, and "steps", which
        // has a key but no value function and is written after the loop.
        if (!f.key || !f.value) continue;
        const FieldValue v = f.value(r);
        // Skipped before the key is touched, so "reader" and "plan" appear only when at least one
        // of their parts is known.
        if (std::holds_alternative<std::monostate>(v)) continue;
        const std::string key = f.key;
        // A dotted key goes into an object that its first part creates: "reader.version" and
        // "reader.serialNumber" end up in one "reader".
        const size_t dot = key.find('.');
        if (dot == std::string::npos)
            record[key] = ValueJson(v);
        else
            record[key.substr(0, dot)][key.substr(dot + 1)] = ValueJson(v);
    }
    json steps = json::array();
    for (const StepRecord& s : r.steps)
        steps.push_back(ToJson(s));
    // Written even when empty, because "steps" is a required field: an interrupted run without
    // steps has to carry an empty list to be read back.
    record["steps"] = steps;
    if (!r.measurements.empty()) {
        json measurements = json::array();
        for (const Measurement& m : r.measurements)
            measurements.push_back(ToJson(m));
        record["measurements"] = measurements;
    }
    // Left out when nothing was entered. The names keep the order they were asked in, as
    // ordered_json does not sort them, and ReadRunObject fills the list in that order again.
    if (!r.entered.empty()) {
        json entered = json::object();
        for (const auto& [name, value] : r.entered)
            entered[name] = value;
        record["entered"] = entered;
    }
    return record;
}

std::string RecordText(const json& record) {
    // The arguments ask for one line without indentation and for UTF-8 left as it is. With
    // `replace`, bytes that are no UTF-8 become U+FFFD where the default would throw, so the
    // decoding below can count on well-formed characters.
    const std::string dumped = record.dump(-1, ' ', false, json::error_handler_t::replace);
    // The dump is UTF-8 with its C0 controls escaped; DEL, a C1 control and a character that
    // turns text around stand only inside a string, where their escape means the same
    // character.
    static const char* const Hex = "0123456789abcdef";
    std::string line;
    line.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size();) {
        const auto c = static_cast<unsigned char>(dumped[i]);
        // The first byte tells how many bytes the character takes: below 0x80 one, below 0xe0 two,
        // below 0xf0 three, otherwise four.
        const size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        // The mask keeps the first byte's payload, and each following byte adds six bits. For the
        // bytes c2 85, 0xc2 & 0x1f is 2, and 2 << 6 | 5 is 0x85, so the control character U+0085
        // is recognised although neither byte alone would show it.
        char32_t code = length == 1 ? c : c & (0x7fu >> length);
        for (size_t k = 1; k < length && i + k < dumped.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(dumped[i + k]) & 0x3fu);
        if (IsEscapedCharacter(code)) {
            line += "\\u";
            // Four digits, the highest first: 0x202e comes out as 202e. That covers codes up to
            // U+FFFF, which is the limit for what may be escaped here.
            for (int shift = 12; shift >= 0; shift -= 4)
                line += Hex[(code >> shift) & 15];
        } else {
            line.append(dumped, i, length);
        }
        // Steps over the whole character, so the next round starts on a first byte again.
        i += length;
    }
    return line;
}

std::string RecordText(const RunRecord& record) {
    return RecordText(ToJson(record));
}

bool ReadRunObject(const json& object, RunRecord& record, std::string& why) {
    // Nothing of an earlier record survives, even when the read fails at once. After a failure the
    // record holds whatever was read up to then, so only a true result makes it usable.
    record = RunRecord{};
    if (!object.is_object()) {
        why = "not a JSON object";
        return false;
    }
    // Comes before everything else, so an object that is no run record at all is told as having no
    // run ID, not by some later field.
    const auto id = object.find("runId");
    if (id == object.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) {
        why = "no run ID";
        return false;
    }
    for (const char* outer : {"reader", "plan"})
        if (const auto it = object.find(outer);
            it != object.end() && !it->is_object() && !it->is_null()) {
            why = std::string("\"") + outer + "\" is no object";
            return false;
        }
    // Both a missing and a null list are fine, as ToJson leaves the key out for a run that
    // measured nothing.
    if (const auto it = object.find("measurements"); it != object.end() && !it->is_null()) {
        if (!it->is_array()) {
            why = "\"measurements\" is no list";
            return false;
        }
        for (const json& m : *it) {
            // Added first and then filled in place, which spares a copy; a measurement that fails
            // stays in the list, but the record is refused with it.
            record.measurements.emplace_back();
            if (!ReadMeasurement(m, record.measurements.back())) {
                why = "a measurement of another kind than a measurement's";
                return false;
            }
        }
    }
    if (const auto it = object.find("entered"); it != object.end() && !it->is_null()) {
        if (!it->is_object()) {
            why = "\"entered\" is no object";
            return false;
        }
        for (const auto& [name, value] : it->items()) {
            // ToJson uses the name as a key and EnteredText writes NAME=VALUE, so a pair without a
            // name, or with a number for its value, is refused and not converted.
            if (name.empty() || !value.is_string()) {
                why = "\"entered\" holds a value that is no text, or one without a name";
                return false;
            }
            record.entered.emplace_back(name, value.get<std::string>());
        }
    }
    for (const RunField& f : Fields) {
        // The rows without a reader are derived ones, such as elapsedMs, which comes from
        // elapsedUs, and "steps", which is read below.
        if (!f.key || !f.read) continue;
        const json* value = Member(object, f.key);
        // A missing key is no failure yet: the field keeps its default, and the required ones are
        // counted further down.
        if (value && !f.read(record, *value)) {
            why =
                std::string("\"") + f.key + "\" is of another kind than a run record's" +
                (std::string(f.key) == "outcome" ? " (an outcome this program does not know)" : "");
            return false;
        }
    }
    // A missing list passes here too and is reported with the other lacking fields, so one message
    // can name them all.
    const auto steps = object.find("steps");
    if (steps != object.end() && !steps->is_null()) {
        if (!steps->is_array()) {
            why = "\"steps\" is no list";
            return false;
        }
        for (const json& step : *steps) {
            record.steps.emplace_back();
            // ReadStep has filled `why` itself, so it is passed on unchanged.
            if (!ReadStep(step, record.steps.back(), why)) return false;
        }
    }
    // Only the record's copy is changed. The rule below sees the JSON's own text, which is no
    // matter, since IsRunId takes capitals and small letters alike.
    TakeRunIdCase(record.runId);
    // Last, so that a field of another kind is said as such.
    std::vector<const char*> lacked;
    // Asks the JSON and not the record, where a missing exit status would look like a default one.
    // A null counts as lacking, like a missing key.
    for (const RunField* f : RequiredFields())
        if (const json* value = Member(object, f->key); !value || value->is_null())
            lacked.push_back(f->key);
    if (!lacked.empty()) {
        why = LacksText(lacked);
        return false;
    }
    // Each value as this program writes it, judged as the JSON holds it: an exit status of
    // 2^32, which the record's int would take for 0, is none.
    for (const RunField* f : RuledFields()) {
        const json* value = Member(object, f->key);
        // Lets a ruled field be an optional one: with no value there is nothing to judge.
        if (!value || value->is_null()) continue;
        RunField::Value seen;
        // The exit status and the steps are judged by how the run ended, so this works only after
        // the loop over Fields has read the outcome.
        seen.outcome = record.outcome;
        if (value->is_string())
            seen.text = value->get_ref<const std::string&>();
        else if (value->is_array())
            seen.number = static_cast<long long>(value->size());
        else if (value->is_number_integer())
            seen.number = value->get<long long>();
        // Stops at the first broken rule, which has written its own message.
        if (!f->holds(seen, &why)) return false;
    }
    return true;
}

bool ReadRunRecord(std::string_view line, RunRecord& record, std::string& why) {
    // The last argument turns exceptions off: text that is no JSON comes back as a discarded
    // value, tested below, and a damaged line of a journal does not throw.
    const json object = json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded()) {
        // Emptied here as well, because ReadRunObject, which otherwise does it, is not reached.
        record = RunRecord{};
        why = "not JSON";
        return false;
    }
    return ReadRunObject(object, record, why);
}

bool IsIsoUtc(std::string_view text) {
    // "dddd-dd-ddTdd:dd:dd.dddZ", read for every line of a journal's summary.
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return false;
    // The places that must hold a digit, that is, all but the seven separators tested above.
    static constexpr size_t Digits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
    // One comparison covers both sides: a character below '0' gives a negative difference, which
    // the cast turns into a large number, so '/' becomes 255.
    for (const size_t i : Digits)
        if (static_cast<unsigned char>(text[i] - '0') > 9) return false;
    // Two digits as a number, "09" as 9. It relies on the digits having been checked.
    const auto number = [text](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    const int month = number(5), day = number(8);
    // The month has to be in range before it is used as an index into `days`.
    if (month < 1 || month > 12 || day < 1) return false;
    // February stands with 29 so that the leap day gets past the table; whether the year has one
    // is decided next.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > days[month - 1]) return false;
    if (month == 2 && day == 29) {
        const int year = number(0) * 100 + number(2);
        // The Gregorian rule: 2028 and 2000 have a 29 February, 2027 and 2100 do not.
        if (year % 4 != 0 || (year % 100 == 0 && year % 400 != 0)) return false;
    }
    // No leap second: the system's clock, which IsoUtc is given, counts none.
    return number(11) < 24 && number(14) < 60 && number(17) < 60;
}

std::string IsoUtc(uint64_t unixMs) {
    // Days since 1970 to a civil date (the proleptic Gregorian calendar), as Howard Hinnant's
    // days_from_civil inverse: no time zone database, no locale, the same on every system.
    const int64_t days = static_cast<int64_t>(unixMs / 86400000u);
    const uint64_t msOfDay = unixMs % 86400000u;
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that begin in March the leap day is a
    // year's last, so it shifts no month. For 2026-12-16, day 20803, z is 740271.
    const int64_t z = days + 719468;
    // The calendar repeats after 400 years, which are 146097 days: 740271 lies in era 5, at day
    // 9786 of it. The other branch rounds down for days before the year 0, which an unsigned time
    // never reaches.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 is exact at the ends of
    // years: (9786 - 6) / 365 is year 26 of the era.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // The days of the 26 full years, 9490 and 6 leap days, leave day 290, counted from 0 on 1
    // March.
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months in a row from March have 153 days, so this line finds the month without a table:
    // (5 * 290 + 2) / 153 is 9, where 0 is March and 9 December.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    // Takes off the days before that month, 275 here, and counts from 1: 290 - 275 + 1 is the
    // 16th.
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // Turns the March-based month into the usual one: 9 becomes 12, while 10 and 11 become January
    // and February.
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February still belong to the year that began the March before, so they need one
    // more; December does not, and 26 + 5 * 400 is 2026.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[80]; // room for any year the types can hold
    // Leading zeros give each part a fixed width, so up to the year 9999 the texts sort as the
    // times do and have the 24 characters IsIsoUtc asks for. ReportTally finds its first and last
    // run by comparing such texts.
    std::snprintf(
        text, sizeof text, "%04lld-%02lld-%02lldT%02u:%02u:%02u.%03uZ",
        static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
        static_cast<unsigned>(msOfDay / 3600000u), static_cast<unsigned>(msOfDay / 60000u % 60u),
        static_cast<unsigned>(msOfDay / 1000u % 60u), static_cast<unsigned>(msOfDay % 1000u));
    return text;
}

} // namespace records
