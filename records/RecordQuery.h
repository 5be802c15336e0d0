// Reading records: which runs a filter keeps, the records as CSV for a spreadsheet, and the
// summary a line engineer asks for (runs, passed, failed by reason, per station and per day).
#pragma once

#include "Capability.h"
#include "RunRecord.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace records {

// What filters and summaries look at in a record.
struct RecordDigest {
    std::string runId;
    std::string start, station;
    Outcome outcome = Outcome::Ok;
    // lastStep: the step the run ended by (RunRecord::EndedBy): its last, or for a run that
    // did not pass the first step that ended as it did.
    std::string lastStep, cardId, readerSerial;
    std::string operatorName;        // empty: none given
    std::string plan;                // the plan's name; empty: none
    std::string planRevision;        // its revision, as the plan gave it
    std::vector<std::string> limits; // the names of the limits checked
    std::string operatorTold;        // what the first limit that failed told the operator
    std::string failedLimit;         // RunRecord::FailedLimit: empty but out of limits
    // What the operator entered at the plan's prompts, by name, as the record keeps it.
    std::vector<std::pair<std::string, std::string>> entered;
    // Why a run ended as it did: "test: mismatch" (the outcome alone without a step).
    std::string Reason() const { return ReasonText(lastStep, outcome); }
    // As the failures are counted together: "read: out-of-limits (personalised)".
    std::string ReasonWithLimit() const { return ReasonText(lastStep, outcome, failedLimit); }
};
RecordDigest Digest(const RunRecord& record);

// What the report takes of a run beyond its digest: each step's time and waits, and what the
// plan's limits measured.
struct StepTime {
    std::string step;
    long long elapsedUs = 0;
    long waitMs = 0; // for the card and for the device: the operator's and the cable's time
};
struct RunFigures {
    std::vector<StepTime> steps;
    std::vector<Measurement> measurements;
};
RunFigures Figures(const RunRecord& record);

// Which runs were a card's first test: the first run, in the order they ran, with the card's
// ID and a verdict (a run the operator stopped has none). Holds 8 bytes a card (a 64-bit hash
// of its ID), so a million cards take some 16 MB.
class FirstTests {
public:
    // True the first time a card ID is asked of; false after, and for an empty ID.
    bool IsFirst(const std::string& cardId);

private:
    bool Place(uint64_t hash);
    std::vector<uint64_t> slots_; // open addressing, a power of two long; 0: empty
    size_t used_ = 0;
};

// Every field given must match; empty ones match anything. `since` is the first record time
// kept and `before` the first after those kept, as records write their times
// ("2026-12-16T00:00:00.000Z"): TimeBound (LocalTime.h) makes them of what a user gives.
struct RecordFilter {
    std::string since, before, station, card, reader;
    std::string outcome;      // an outcome's word, or "failed" for every failure
    std::string plan;         // the plan's name
    std::string limit;        // a limit's name: runs that checked it
    std::string operatorName; // the name the station's runs carried
    // --entered NAME=VALUE: runs where the operator entered VALUE at the prompt NAME (each
    // pair given must hold)
    std::vector<std::pair<std::string, std::string>> entered;
    bool Matches(const RecordDigest& record) const;
};

// The filters that keep the runs whose field is the text given, each with the record's field
// it is matched against and that field's key in the field table (RunFields), which names the
// database's column: a journal's readers and the database's query both read this one table,
// so that a filter added here filters either source alike.
struct FieldFilter {
    std::string RecordFilter::*given;
    std::string RecordDigest::*field;
    const char* key; // RunField::key
};
const std::vector<FieldFilter>& FieldFilters();

// How far a long reading has come: the records read so far, how many there are (estimated from
// the bytes read while a journal is still being read through), and the share of the work done.
struct ReadProgress {
    long records = 0, recordsExpected = 0;
    bool estimated = false; // recordsExpected guessed from the bytes read so far
    double done = 0;        // 0 to 1
};
// Called now and then (at least every megabyte read) while records are read.
using ProgressHook = std::function<void(const ReadProgress&)>;

// The lines (or rows) a reader found that are no whole run record, and those that repeat a
// record's run ID: counted and the first named, so that every reader passes over the same ones
// and says them once.
struct NotRecords {
    long count = 0;
    std::string first; // "FILE:12: why"
    void Add(const std::string& where) {
        if (count++ == 0) first = where;
    }
    // "3 lines are not run records (the first: FILE:12: why), left out"; empty for none.
    std::string Text() const;

    // Lines whose run ID a record before them had (a line copied): the first is the run's
    // record, as the database keeps one.
    long repeated = 0;
    std::string firstRepeated; // "FILE:14: RUN-ID"
    void AddRepeated(const std::string& where) {
        if (repeated++ == 0) firstRepeated = where;
    }
    // "2 lines repeat the run IDs of records before them (the first: FILE:14: RUN-ID), counted
    // once"; empty for none.
    std::string RepeatedText() const;
};

// RFC 4180: a header row, then one row a record, fields quoted where they must be, CRLF line
// ends.
std::string CsvHeader();
std::string CsvRow(const RunRecord& record);
// The same a measurement a row: the run's ID, time, station, card and plan, then the step, the
// limit's name, the value, its unit, the limit and the verdict (pass or fail), then (added
// since) the run's operator, reader and port. With `limit`, the rows of that limit alone.
std::string MeasurementsCsvHeader();
std::string MeasurementsCsvRows(const RunRecord& record, const std::string& limit = {});

// The summary of the records, as lines of text: runs, passed, failed and the yield (passed of
// the runs that ended with a verdict), the first-pass yield (cards that passed at their first
// test), failures by reason (the commonest first) and by what the operator was told to do with
// the card (the plan's `operator` of the limit that failed), per station, reader, operator, day
// and value entered at each of the plan's prompts ("by lot");
// and, given the runs' figures, each numeric limit's capability by station and by reader. A
// yield of fewer than RunsToJudgeAYield runs says it is too few to judge by. Records are added
// one at a time in the order they ran, so that a journal need not fit in memory.
class SummaryTally {
public:
    void Add(const RecordDigest& record);
    void Add(const RecordDigest& record, const RunFigures& figures);
    std::string Text() const;

private:
    struct Counts {
        long runs = 0, passed = 0, interrupted = 0;
        long cards = 0, firstPassed = 0; // cards at their first test, and those that passed
        std::string Text() const;
    };
    FirstTests firstTests_;
    Counts all_;
    std::map<std::string, long> failedBy_;
    std::map<std::string, long> toldBy_; // failed runs by what the operator was told to do
    std::map<std::string, Counts> byStation_, byReader_, byOperator_, byDay_;
    std::map<std::string, LimitSpreads> limits_; // the numeric limits' values, by name
    // By what was entered at each prompt: "by lot", its values; names in the order first met.
    std::vector<std::pair<std::string, std::map<std::string, Counts>>> byEntered_;
    // The prompts whose values are too many to group by (a label scanned for each card): each
    // would make a line a card, and hold a million counts for a million cards.
    std::set<std::string> enteredTooMany_;

public:
    // A prompt with more values than this is not grouped by.
    static constexpr size_t MostEnteredValues = 100;
};

} // namespace records
