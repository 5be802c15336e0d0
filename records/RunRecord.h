// The record of one run of the tool's steps, declared once: what ran, where, on which reader and
// card, how each step ended and how long it took. The same object is the tool's --json line of
// a station run, a line of the station's journal and a row of the plant's database, so a script
// that reads one reads the others. Its fields, their keys, columns and CSV headers, and the
// rules of the values this program writes in them, stand in one table (RunFields) that the JSON
// writer, every reader and the database writer share.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace records {

// How a step, and so a run, ended.
enum class Outcome {
    Ok,
    Interrupted, // the operator stopped it (a signal)
    NoCard,
    PortNotOpen,
    NoReply,
    IncompleteReply,
    BadChecksum,
    WrongLength,
    OtherCommand,
    EndlessReply,
    ReaderStatus, // a status other than "00"
    Refused,      // the request could not be framed; nothing was sent
    TimedOut,     // --timeout passed during an exchange
    Mismatch,     // test: read back other than written
    NothingTested,
    CardChanged, // test: the original could not be put back and verified
    NulInReply,  // a reply carried a 0x00 byte in its body
    OutOfLimits, // every step answered, but a plan's limit failed
};

// The outcome's word in records: "ok", "no-card", "card-changed", ...
const char* OutcomeWord(Outcome outcome);
// False for a word no outcome has.
bool OutcomeOfWord(std::string_view word, Outcome& outcome);
// Every outcome's word, in order: "ok, interrupted, no-card, ...".
std::string OutcomeWords();
// Whether a run of `outcome` ends with `exitStatus`, as this program ends its runs (the
// statuses of station/ExitStatus.h): 0 for ok, 130 for interrupted, 5 for no-card, 4 for a
// reader that did not answer validly, ...; a refused request ends with 4 when the reader's card
// ID could not be framed, with 2 when the command line's text could not.
bool EndsWith(Outcome outcome, long long exitStatus);
// The status a run of `outcome` ends with (for refused, the reader's 4).
int ExitStatusOf(Outcome outcome);
// A failure is a run that neither passed nor was stopped by the operator.
inline bool IsFailure(Outcome outcome) {
    return outcome != Outcome::Ok && outcome != Outcome::Interrupted;
}
// The verdict a run's line opens with: "PASS", "INTERRUPTED" or "FAIL".
const char* VerdictWord(Outcome outcome);

struct StepRecord {
    std::string step; // "link", "card", "read", "write", "test"
    Outcome outcome = Outcome::Ok;
    int exitStatus = 0;
    long long elapsedUs = 0;
    // What the step learnt ("fields" in the JSON), each kept only when it did.
    std::optional<long> cardWaitMs; // card --wait: how long the card took to come
    std::string serialNumber;
    std::optional<std::string> version; // a reader may answer an empty version
    std::string cardId, blockData;
    std::string original, pattern;           // test: what the blocks held, what was written
    std::string readerStatus, statusMeaning; // a status other than "00", and what it means
    std::vector<std::string> lines;          // the status log's lines
    std::vector<std::string> notes;          // what the frames showed besides the outcome
    long deviceWaitMs = 0;                   // waiting for a device that was not there
    // A step a plan tries again: each try's outcome, the last one the step's; empty (and not
    // written) for a step tried once.
    std::vector<Outcome> tries;
};

// A limit a plan (or an --expect option) checked: what was measured, against what, and whether
// it passed.
struct Measurement {
    std::string name;  // the limit's name, as the plan gives it
    std::string step;  // the step it measured: "link", "read", ...
    std::string value; // what was measured: a text, hexadecimal digits or a number
    std::string unit;  // "ms" for a time; empty for a text
    // The limit: what the value should be (a text, a mask, a pattern, a list), or the bounds
    // of a number (each absent when not given).
    std::string expected;
    // In the unit: whole as every record before time bounds took a fraction held them, or with
    // one (0.8 ms, to the microsecond), written as JSON numbers either way.
    std::optional<double> low, high;
    bool pass = false;
    // What the plan tells the operator to do with a card that failed this limit ("put the card
    // in the reject bin"); empty: nothing. Kept with a pass too: the record holds the limit.
    std::string operatorMessage;
};
// A bound as the records write it: "12" whole, "0.8" with its fraction (the shortest text that
// reads back as the same number).
std::string BoundText(double bound);
// Whether a bound is a whole number a 64-bit integer holds (as a BIGINT column takes it).
bool IsWholeBound(double bound);

// The plan that judged a run: its name, revision and the SHA-256 of its file.
struct PlanStamp {
    std::string name, revision, sha256;
};

struct RunRecord {
    std::string runId;        // NewRunId
    long run = 1;             // the run's number in a station loop (1 for a single run)
    std::string station;      // --station, or the host's name
    std::string operatorName; // --operator; empty: not given
    std::string version;      // the program's
    std::string start, end;   // UTC as IsoUtc writes them
    int comPort = 0;          // the COM number the run used; 0: a device by path
    std::string device;       // the device the port led to, or the path given
    // The reader on the port as it told itself (a link step, or the questions asked once the
    // port opened); empty when it did not say.
    std::string readerSerial, readerVersion;
    std::string cardId;            // when a step read it
    Outcome outcome = Outcome::Ok; // ok, interrupted, or the failing step's
    int exitStatus = 0;
    long long elapsedUs = 0;
    std::optional<long> cardWaitMs; // card --wait: how long the card took to come
    long deviceWaitMs = 0;          // how long the run waited for a device that was not there
    std::string restore;            // test: its last line, what the card holds
    bool cardChanged = false;       // test: the card may be left changed
    std::vector<StepRecord> steps;
    PlanStamp plan;                        // empty name: no plan file
    std::vector<Measurement> measurements; // in the order they were checked
    // What the operator entered at the plan's prompts, by the prompt's name, in the order they
    // were asked ("entered": {"lot": "L2412-7"}); empty: nothing was asked.
    std::vector<std::pair<std::string, std::string>> entered;

    // The first measurement that failed, or null.
    const Measurement* FirstFailed() const;

    // The step a run ended by: for a run that did not pass, the first step that ended as the
    // run did (a plan may have gone on past it, and the run ended failed by it); else its last.
    // Empty for a run without steps.
    std::string EndedBy() const;
    // The step a run that did not pass ended by; empty for a pass or a run without steps.
    std::string FailedStep() const;
    // Why a run ended as it did: "test: mismatch" (the outcome alone without a step).
    std::string Reason() const;
    // The limit a run that ended out of limits failed by: the first that failed. Empty for a
    // run that ended otherwise, whose step failed for its own reason (a limit may have failed
    // too, in a step the plan went on from, or beside a reader's status).
    std::string FailedLimit() const;
    // Why a run failed, as the failures are counted together: its reason, and the limit it
    // failed by for a run out of limits ("read: out-of-limits (personalised)").
    std::string ReasonWithLimit() const;
};
// A reason of its parts: "test: mismatch" (the outcome alone without a step), "read:
// out-of-limits (personalised)" with the limit a run failed by (none: empty).
std::string ReasonText(const std::string& step, Outcome outcome, const std::string& limit = {});

// A field's value as the plant's database and a spreadsheet take it; monostate: absent.
using FieldValue = std::variant<std::monostate, std::string, long long, bool>;

// One field of a run record: whether every record has it, its key in the JSON
// ("reader.serialNumber" inside the reader object; null: not kept there), its column in the
// plant's runs table and its header in the CSV (null: none there), and how its value is taken
// from a record and read into one (null for the steps, a list written and read by their own code).
struct RunField {
    enum class Kind { Text, Integer, Boolean, List };
    // A required field is in every record this program ever wrote: a line or a row without it
    // (or with null for it) is a record cut short or made by hand, never a run that happened.
    enum class Presence { Optional, Required };
    Kind kind;
    Presence presence;
    const char* key;
    const char* column;
    const char* csvHeader;
    FieldValue (*value)(const RunRecord& record);
    // False when the JSON value is of another kind than the field's.
    bool (*read)(RunRecord& record, const nlohmann::ordered_json& value);

    // A field's value as its rule sees it, from a journal's line and a database's row alike: a
    // text as it reads (its escapes decoded), an integer as written (before the record's type
    // narrows it), or how many a list holds; and the run's outcome, which the exit status and
    // the steps answer to.
    struct Value {
        std::string_view text;
        long long number = 0;
        Outcome outcome = Outcome::Ok;
    };
    // What the value must be besides its kind: one this program writes there (a run ID of
    // its form, a time as IsoUtc writes it, the exit status of the run's outcome). False, with
    // why in `why` when it is given, for a value this program never writes, which makes a line
    // or a row no record for any reader. Null: any value of the field's kind.
    bool (*holds)(const Value& value, std::string* why) = nullptr;

    // What a spreadsheet is to take a CSV column's text for: what the field's kind says (a
    // text as text, whatever it looks like, an integer as a number), or a number or a time the
    // text spells, which the spreadsheet reads as one.
    enum class Sheet { ByKind, Number, UtcTime, LocalTime };
    Sheet sheet = Sheet::ByKind;
    // The version of the plant database's schema that added the field's column: a database
    // kept at an earlier one has no such column.
    int columnSince = 1;
};
// What the operator entered as one text, "lot=L2412-7; label=L-0042", in the order asked.
std::string EnteredText(const std::vector<std::pair<std::string, std::string>>& entered);
// In the JSON's order.
const std::vector<RunField>& RunFields();
// The required ones, in the JSON's order: runId, station, version, start, end, outcome,
// exitStatus, steps.
const std::vector<const RunField*>& RequiredFields();
// The ones with a rule for their values, in the JSON's order: runId, start, end, exitStatus,
// steps. Every reader asks each rule of a value that is there (not absent, not null), once the
// record has every required field.
const std::vector<const RunField*>& RuledFields();
// The CSV's columns, in their order.
const std::vector<const RunField*>& CsvFields();

// The keys of a step's members that readers take by what they mean, each spelled once: the
// step table below and the journal's quick reading (LineDigest) both use them.
namespace StepKey {
constexpr const char* Step = "step";
constexpr const char* Outcome = "outcome";
constexpr const char* ElapsedUs = "elapsedUs";
constexpr const char* DeviceWaitMs = "deviceWaitMs";
constexpr const char* Fields = "fields";     // the object that holds the step's fields
constexpr const char* CardWait = "waitedMs"; // inside "fields": digits, as it always was
constexpr const char* Tries = "tries";       // outcome words, for a step tried more than once
} // namespace StepKey

// One member of a step's object, in the JSON's order: its key (inside the step's "fields" object
// when `inFields`), its kind, how it is written (null JSON: not written) and read (null: not read
// back; false for a value of another kind). The steps' writer, their full reading and the
// journal's quick reading all take a step's keys and kinds from this table.
struct StepField {
    const char* key;
    bool inFields;
    RunField::Kind kind;
    nlohmann::ordered_json (*write)(const StepRecord& step);
    bool (*read)(StepRecord& step, const nlohmann::ordered_json& value);
};
const std::vector<StepField>& StepFields();

// One member of a measurement's object, in the JSON's order: its key, its kind, whether every
// measurement has it (a required text is never empty either), whether it is written when it is
// empty, and the member of a Measurement that holds it. Its writer, its full reading and the
// journal's quick reading take a measurement's keys from this table.
struct MeasurementField {
    const char* key;
    RunField::Kind kind;
    RunField::Presence presence;
    bool writtenEmpty;
    std::string Measurement::*text = nullptr;
    std::optional<double> Measurement::*bound = nullptr;
    bool Measurement::*flag = nullptr;
};
const std::vector<MeasurementField>& MeasurementFields();

// The record as JSON, and as the one line the journal and the database keep. Texts are bytes
// from the reader, the command line and the system: what is not UTF-8 becomes U+FFFD rather
// than an invalid record.
nlohmann::ordered_json ToJson(const RunRecord& record);
nlohmann::ordered_json ToJson(const StepRecord& step);
nlohmann::ordered_json ToJson(const Measurement& measurement);
// A record (or any JSON value) as one line: what is not UTF-8 becomes U+FFFD, and every control,
// DEL and the C1 controls (U+0080 to U+009F) among them, and every character that turns text
// around (EscapedCharacters.h) is escaped as JSON does (\u202e), so that the journal, read on a
// terminal, drives nothing, reads as it is and has no line break but its own.
std::string RecordText(const RunRecord& record);
std::string RecordText(const nlohmann::ordered_json& record);

// Reads a record from a journal line or a database row: every reader of records reads through
// these. False, with why in `why`, for what is not a run record (no object, no run ID, a field of
// another kind, an outcome this program does not know, a required field missing or null, a value
// its field's rule refuses).
bool ReadRunRecord(std::string_view line, RunRecord& record, std::string& why);
bool ReadRunObject(const nlohmann::ordered_json& object, RunRecord& record, std::string& why);

// "2026-12-16T09:41:07.123Z": UTC, to the millisecond; such texts sort as the times do.
std::string IsoUtc(uint64_t unixMs);
// Whether `text` is a time as IsoUtc writes one: that shape exactly, a day its month has, an
// hour, minute and second a clock shows.
bool IsIsoUtc(std::string_view text);

} // namespace records
