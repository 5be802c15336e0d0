// What a run record is, for every reader of a journal: a line without a field every record has,
// or with a value this program never writes there, is none (the full reading and the quick one
// refuse it alike, and every reader says it with the other lines that are no record), a record
// of every outcome as the tool writes it is one, and a run ID twice counts once, as the database
// keeps one.
#include "records/Journal.h"
#include "records/LineDigest.h"
#include "records/RecordQuery.h"
#include "records/RecordSource.h"
#include "records/RunId.h"
#include "records/RunRecord.h"
#include "records/SeenRunIds.h"

#include "support/RecordLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using testing_support::ExitStatusOf;
using testing_support::TempFolder;
using testing_support::Whole;

// A record cut short or made by hand is no run: without a field every record has (or with null
// for it) the full reading and the quick one refuse it alike, and say which it lacks.
TEST(RunRecord, ARecordWithoutAFieldEveryRunHasIsNone) {
    const std::string id = "01a28299-0000-7000-8000-0000000000ee";
    const auto without = [&](std::initializer_list<const char*> keys) {
        json record = Whole(id);
        for (const char* key : keys)
            record.erase(key);
        return record.dump();
    };
    const auto nulled = [&](const char* key) {
        json record = Whole(id);
        record[key] = nullptr;
        return record.dump();
    };
    // The whole record's line with more members after its own.
    const auto followedBy = [&](const std::string& members) {
        const std::string whole = Whole(id).dump();
        return whole.substr(0, whole.size() - 1) + "," + members + "}";
    };
    const struct {
        std::string line;
        const char* why;
    } cases[] = {
        {R"({"runId":")" + id + R"("})",
         R"(no "station", "version", "start", "end", "outcome", "exitStatus" or "steps")"},
        {R"({"runId":")" + id + R"(","outcome":"ok"})",
         R"(no "station", "version", "start", "end", "exitStatus" or "steps")"},
        {without({"station"}), R"(no "station")"},
        {without({"version"}), R"(no "version")"},
        {without({"start"}), R"(no "start")"},
        {without({"end"}), R"(no "end")"},
        {without({"outcome"}), R"(no "outcome")"},
        {without({"exitStatus"}), R"(no "exitStatus")"},
        {without({"steps"}), R"(no "steps")"},
        {without({"start", "steps"}), R"(no "start" or "steps")"},
        {nulled("station"), R"(no "station")"},
        {nulled("outcome"), R"(no "outcome")"},
        {nulled("exitStatus"), R"(no "exitStatus")"},
        {nulled("steps"), R"(no "steps")"},
        // The last of a key given twice stands, for both readings.
        {followedBy(R"("end":null)"), R"(no "end")"},
    };
    for (const auto& c : cases) {
        records::RunRecord r;
        std::string why;
        EXPECT_FALSE(records::ReadRunRecord(c.line, r, why)) << c.line;
        EXPECT_EQ(why, c.why) << c.line;
        records::RecordDigest d;
        EXPECT_FALSE(records::DigestLine(c.line, d)) << c.line;
    }
    // Whole, it is a record for both, a null given before a required field's value too.
    for (const std::string& line :
         {Whole(id).dump(),
          R"({"end":null,)" + followedBy(R"("end":"2026-12-16T09:41:07.335Z")").substr(1)}) {
        records::RunRecord r;
        records::RecordDigest d;
        std::string why;
        EXPECT_TRUE(records::ReadRunRecord(line, r, why)) << line << ": " << why;
        EXPECT_TRUE(records::DigestLine(line, d)) << line;
        EXPECT_EQ(d.runId, id);
    }
}

// A line whose values this program never writes is no run, though every field is there and of
// its kind: a run ID with a space before it (the same run counted twice), an exit status that is
// not its outcome's (a pass that ended with 4, or with 2^32, which an int takes for 0), a pass
// without a step, a time that is none (which --since let through and sorted anywhere). The full
// reading and the quick one refuse it alike, and say why.
TEST(RunRecord, AValueThisProgramNeverWritesMakesNoRecord) {
    const std::string id = "01a28299-0000-7000-8000-0000000000ee";
    const auto with = [&](const char* key, const json& value, const std::string& outcome = "ok") {
        json record = Whole(id, outcome);
        record[key] = value;
        return record.dump();
    };
    const std::string notAnId = R"("runId" is no run ID as this program writes one (a version 7 )"
                                R"(UUID, as 01a28299-0000-7000-8000-0000000000ee))";
    const auto notATime = [](const char* key) {
        return std::string("\"") + key +
               R"(" is no time as this program writes one (UTC to the millisecond, as )"
               R"(2026-12-16T09:41:07.123Z))";
    };
    const auto endsWith = [](const char* status, const char* outcome, const char* statuses) {
        return std::string(R"("exitStatus" is )") + status + R"(, where a run that ended ")" +
               outcome + R"(" ends with )" + statuses;
    };
    const auto noStep = [](const char* outcome) {
        return std::string(R"("steps" holds no step, where a run that ended ")") + outcome +
               R"(" ran one at least (only a run stopped before its first step has none))";
    };
    const struct {
        std::string line;
        std::string why;
    } cases[] = {
        {with("runId", " " + id), notAnId},
        {with("runId", id + " "), notAnId},
        {with("runId", "{" + id + "}"), notAnId},
        {with("runId", "line-2 run 7"), notAnId},
        {with("runId", id.substr(1)), notAnId},
        {with("runId", id + "0"), notAnId},
        {with("runId", "01a28299-0000-4000-8000-0000000000ee"), notAnId}, // version 4
        {with("runId", "01a28299-0000-7000-c000-0000000000ee"), notAnId}, // another variant
        {with("runId", "01a28299-0000-7000-8000-0000000000eg"), notAnId},
        {with("runId", "01a282990-000-7000-8000-0000000000ee"), notAnId},
        {with("exitStatus", 4), endsWith("4", "ok", "0")},
        {with("exitStatus", 4294967296LL), endsWith("4294967296", "ok", "0")},
        {with("exitStatus", -1), endsWith("-1", "ok", "0")},
        {with("exitStatus", 0, "no-card"), endsWith("0", "no-card", "5")},
        {with("exitStatus", 5, "interrupted"), endsWith("5", "interrupted", "130")},
        {with("exitStatus", 6, "refused"), endsWith("6", "refused", "2 or 4")},
        {with("exitStatus", 7, "card-changed"), endsWith("7", "card-changed", "8")},
        {with("steps", json::array()), noStep("ok")},
        {with("steps", json::array(), "no-card"), noStep("no-card")},
        {with("start", "yesterday"), notATime("start")},
        {with("start", "2026-12-16"), notATime("start")},
        {with("start", " 2026-12-16T09:41:07.123Z"), notATime("start")},
        {with("start", "2026-12-16T09:41:07.123Z "), notATime("start")},
        {with("start", "2026-12-16T09:41:07Z"), notATime("start")},
        {with("start", "2026-12-16T09:41:07.1234Z"), notATime("start")},
        {with("start", "2026-12-16 09:41:07.123Z"), notATime("start")},
        {with("start", "2026-12-16T09:41:07.123+01:00"), notATime("start")},
        {with("start", "2026-12-16t09:41:07.123z"), notATime("start")},
        {with("start", "+026-12-16T09:41:07.123Z"), notATime("start")},
        {with("start", "2026-02-29T09:41:07.123Z"), notATime("start")}, // no leap year
        {with("start", "2026-04-31T09:41:07.123Z"), notATime("start")},
        {with("start", "2026-00-16T09:41:07.123Z"), notATime("start")},
        {with("start", "2026-12-00T09:41:07.123Z"), notATime("start")},
        {with("start", "2026-12-16T24:00:00.000Z"), notATime("start")},
        {with("start", "2026-12-16T09:60:07.123Z"), notATime("start")},
        {with("start", "2026-12-16T09:41:60.123Z"), notATime("start")},
        {with("end", ""), notATime("end")},
        {with("end", "2026-13-01T00:00:00.000Z"), notATime("end")},
    };
    for (const auto& c : cases) {
        records::RunRecord r;
        std::string why;
        EXPECT_FALSE(records::ReadRunRecord(c.line, r, why)) << c.line;
        EXPECT_EQ(why, c.why) << c.line;
        records::RecordDigest d;
        EXPECT_FALSE(records::DigestLine(c.line, d)) << c.line;
    }
}

// A record of every outcome, as the tool writes it, is one for both readings: its exit status
// the one the tool ends such a run with (a refused request either of its two), a run stopped
// before its first step without one, a time and a run ID as the tool writes them whatever
// escapes or case carry them.
TEST(RunRecord, ARecordOfEveryOutcomeAsTheToolWritesItIsOne) {
    const std::string id = "01a28299-0000-7000-8000-0000000000ee";
    std::vector<std::string> lines;
    const std::string words = records::OutcomeWords();
    for (size_t at = 0; at < words.size();) {
        const size_t comma = std::min(words.find(", ", at), words.size());
        const std::string outcome = words.substr(at, comma - at);
        ASSERT_NE(ExitStatusOf(outcome), -1) << "the tool's exit status for " << outcome;
        lines.push_back(Whole(id, outcome).dump());
        at = comma + 2;
    }
    EXPECT_EQ(lines.size(), 18u);
    json refusedByTheCommandLine = Whole(id, "refused"),
         stoppedBeforeItsFirstStep = Whole(id, "interrupted");
    refusedByTheCommandLine["exitStatus"] = station::ExitUsage;
    stoppedBeforeItsFirstStep["steps"] = json::array();
    std::string upper = id;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    json inCapitals = Whole(upper);
    for (const json& record : {refusedByTheCommandLine, stoppedBeforeItsFirstStep, inCapitals})
        lines.push_back(record.dump());
    const std::string whole = Whole(id).dump();
    const std::string escaped = "\"start\":\"\\u0032026-12-16T09:41:07.123Z\"";
    lines.push_back(whole.substr(0, whole.size() - 1) + "," + escaped + "}");
    for (const std::string& line : lines) {
        records::RunRecord r;
        records::RecordDigest d;
        std::string why;
        EXPECT_TRUE(records::ReadRunRecord(line, r, why)) << line << ": " << why;
        EXPECT_EQ(r.runId, id) << line;
        EXPECT_EQ(r.start, "2026-12-16T09:41:07.123Z") << line;
        if (records::DigestLine(line, d)) {
            EXPECT_EQ(d.runId, id) << line;
            EXPECT_EQ(d.outcome, r.outcome) << line;
        }
    }
    records::RecordDigest quick;
    EXPECT_TRUE(records::DigestLine(whole, quick)) << "the tool's own line, read quickly";
}

// Every way the journal's records are read, each giving what it kept as a summary's tally and
// what it passed over: the summary's, the listing's (newest first), the report's figures in
// order, and the records at the places those found.
struct JournalReader {
    const char* name;
    std::function<bool(const std::string& journal, const records::RecordFilter& filter,
                       records::SummaryTally& kept, records::NotRecords& passedOver,
                       std::string& error)>
        read;
};
const std::vector<JournalReader>& JournalReaders() {
    static const std::vector<JournalReader> readers = {
        {"summary",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             return records::SummariseJournal(journal, filter, kept, passedOver, error);
         }},
        {"newest first",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             return records::EachRecordNewestFirst(
                 journal, filter, passedOver, error,
                 [&](const records::RunRecord& r) { kept.Add(records::Digest(r)); });
         }},
        {"figures in order",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             return records::EachFiguresInOrder(journal, filter, passedOver, error,
                                                [&](const records::RecordDigest& d,
                                                    const records::RunFigures&,
                                                    const records::LinePlace&) { kept.Add(d); });
         }},
        {"records at their places",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             std::vector<records::LinePlace> places;
             return records::EachFiguresInOrder(
                        journal, filter, passedOver, error,
                        [&](const records::RecordDigest&, const records::RunFigures&,
                            const records::LinePlace& place) { places.push_back(place); }) &&
                    records::EachRecordAt(
                        journal, places, passedOver, error,
                        [&](const records::RunRecord& r) { kept.Add(records::Digest(r)); });
         }},
        // The journal as the commands' record source reads it, each way it reads.
        {"source, records as they ran",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             records::ReadEnd end;
             const bool read =
                 records::JournalSource(journal, {})
                     ->EachRecord(
                         filter, records::RecordSource::Order::AsTheyRan,
                         [&](const records::RunRecord& r) { kept.Add(records::Digest(r)); }, {},
                         end);
             passedOver = end.notRecords;
             error = end.error;
             return read;
         }},
        {"source, digests",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             records::ReadEnd end;
             const bool read =
                 records::JournalSource(journal, {})
                     ->EachDigest(
                         filter, [&](const records::RecordDigest& d) { kept.Add(d); }, {}, end);
             passedOver = end.notRecords;
             error = end.error;
             return read;
         }},
        {"source, figures then the records at their places",
         [](const std::string& journal, const records::RecordFilter& filter,
            records::SummaryTally& kept, records::NotRecords& passedOver, std::string& error) {
             const auto source = records::JournalSource(journal, {});
             records::ReadEnd end;
             std::vector<records::RunPlace> places;
             const bool read =
                 source->EachFigures(
                     filter,
                     [&](const records::RecordDigest&, const records::RunFigures&,
                         const records::RunPlace& place) { places.push_back(place); },
                     {}, end) &&
                 source->EachRecordAt(
                     places, [&](const records::RunRecord& r) { kept.Add(records::Digest(r)); },
                     end);
             passedOver = end.notRecords;
             error = end.error;
             return read;
         }},
    };
    return readers;
}

// The first line of a tally's summary: "runs 3, passed 1, failed 2, yield 33.3 % (3 runs: too
// few to judge)".
std::string Totals(const records::SummaryTally& tally) {
    const std::string text = tally.Text();
    return text.substr(0, text.find('\n'));
}

// Every reader passes over a record cut short as it does any other line that is no run record:
// three bare run IDs after a failed run never turn its yield of 0 % into 75 %.
TEST(Journal, ARecordCutShortIsNoRunForAnyReader) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    {
        std::ofstream out(journal, std::ios::binary);
        out << Whole("01a28299-0000-7000-8000-000000000001", "no-card").dump() << "\n";
        for (const char* id :
             {"01a28299-0000-7000-8000-0000000000ee", "01a28299-0000-7000-8000-0000000000ef",
              "01a28299-0000-7000-8000-0000000000f0"})
            out << R"({"runId":")" << id << R"("})"
                << "\n";
        out << R"({"runId":"01a28299-0000-7000-8000-0000000000f1","outcome":"ok",)"
            << R"("start":"2026-12-16T09:41:07.123Z","station":"line-2","steps":[]})"
            << "\n";
    }
    for (const JournalReader& reader : JournalReaders()) {
        records::SummaryTally kept;
        records::NotRecords passedOver;
        std::string error;
        ASSERT_TRUE(reader.read(journal, {}, kept, passedOver, error)) << reader.name << error;
        EXPECT_EQ(Totals(kept), "runs 1, passed 0, failed 1, yield 0.0 % (1 run: too few to judge)")
            << reader.name;
        EXPECT_EQ(passedOver.Text(),
                  "4 lines are not run records (the first: " + journal +
                      R"(:2: no "station", "version", "start", "end", "outcome", "exitStatus" )"
                      R"(or "steps"), left out)")
            << reader.name;
        EXPECT_EQ(passedOver.repeated, 0) << reader.name;
    }
}

// The lines the hostile tester wrote among a pass and a failure: the pass again with a space
// before its run ID, a pass that ended with 4, a pass without a step, a pass that started
// "yesterday" (which --since let through). Every reader counts the two runs alone, filtered or
// not, and says the four once, the first with why.
TEST(Journal, ALineThisProgramNeverWritesIsNoRunForAnyReader) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    const std::string failed = "01a28299-0000-7000-8000-0000000000a1",
                      passed = "01a28299-0000-7000-8000-0000000000a2";
    json spaced = Whole(" " + passed), endedWith4 = Whole("01a28299-0000-7000-8000-0000000000a3"),
         noStep = Whole("01a28299-0000-7000-8000-0000000000a4"),
         yesterday = Whole("01a28299-0000-7000-8000-0000000000a5");
    endedWith4["exitStatus"] = station::ExitNoReply;
    noStep["steps"] = json::array();
    yesterday["start"] = "yesterday";
    {
        std::ofstream out(journal, std::ios::binary);
        for (const json& line :
             {Whole(failed, "no-card"), Whole(passed), spaced, endedWith4, noStep, yesterday})
            out << line.dump() << "\n";
    }
    records::RecordFilter since;
    since.since = "2026-12-16";
    for (const records::RecordFilter& filter : {records::RecordFilter{}, since})
        for (const JournalReader& reader : JournalReaders()) {
            records::SummaryTally kept;
            records::NotRecords passedOver;
            std::string error;
            ASSERT_TRUE(reader.read(journal, filter, kept, passedOver, error))
                << reader.name << error;
            EXPECT_EQ(Totals(kept),
                      "runs 2, passed 1, failed 1, yield 50.0 % (2 runs: too few to judge)")
                << reader.name;
            EXPECT_EQ(passedOver.Text(),
                      "4 lines are not run records (the first: " + journal +
                          R"(:3: "runId" is no run ID as this program writes one (a version 7 )"
                          R"(UUID, as 01a28299-0000-7000-8000-0000000000ee)), left out)")
                << reader.name;
            EXPECT_EQ(passedOver.repeated, 0) << reader.name;
        }
}

// A line copied in a journal is one run for every reader, as the database keeps one row a run
// ID: the first line of an ID is the run's record (a copy made into a pass is none), the
// copies are said in one sentence, and a line cut short before a whole one of its ID is no
// first.
TEST(Journal, ARunIdTwiceCountsOnceForEveryReader) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    const std::string a = "01a28299-0000-7000-8000-00000000000a",
                      b = "01a28299-0000-7000-8000-00000000000b",
                      c = "01a28299-0000-7000-8000-00000000000c";
    {
        std::ofstream out(journal, std::ios::binary);
        for (const std::string& line :
             {Whole(a, "no-card").dump(), Whole(b).dump(), Whole(a, "no-card").dump(),
              Whole(a).dump(), R"({"runId":")" + c + R"("})", Whole(c, "no-card").dump(),
              Whole(b).dump()})
            out << line << "\n";
    }
    records::RecordFilter passed;
    passed.outcome = "ok";
    const struct {
        records::RecordFilter filter;
        const char* totals;
    } cases[] = {
        {{}, "runs 3, passed 1, failed 2, yield 33.3 % (3 runs: too few to judge)"},
        {passed, "runs 1, passed 1, failed 0, yield 100.0 % (1 run: too few to judge)"},
    };
    for (const auto& check : cases)
        for (const JournalReader& reader : JournalReaders()) {
            records::SummaryTally kept;
            records::NotRecords passedOver;
            std::string error;
            ASSERT_TRUE(reader.read(journal, check.filter, kept, passedOver, error))
                << reader.name << error;
            EXPECT_EQ(Totals(kept), check.totals) << reader.name;
            EXPECT_EQ(passedOver.RepeatedText(),
                      "3 lines repeat the run IDs of records before them (the first: " + journal +
                          ":3: " + a + "), counted once")
                << reader.name;
            EXPECT_EQ(passedOver.count, 1) << reader.name << ": the line cut short alone";
        }
    records::NotRecords one;
    one.AddRepeated("J:2: x");
    EXPECT_EQ(one.RepeatedText(), "1 line repeats the run ID of a record before it (J:2: x), "
                                  "counted once");
}

// Each member a step or a measurement holds is read by its kind, as the step's and the
// measurement's tables give it: one of another kind makes the line no record, for the full
// reading and the quick one alike, and the line the tool writes, with every member given, is one
// for both and reads back as it was.
TEST(RunRecord, AStepOrMeasurementMemberOfAnotherKindMakesNoRecordForEitherReading) {
    records::RunRecord r = testing_support::WholeRun(1767225600000, records::Outcome::OutOfLimits);
    records::StepRecord& s = r.steps.back();
    s.step = "read";
    s.cardWaitMs = 40;
    s.serialNumber = "K1";
    s.version = "";
    s.cardId = s.blockData = s.original = s.pattern = "0A";
    s.readerStatus = "07";
    s.statusMeaning = "busy";
    s.lines = {"a", "b"};
    s.notes = {"n"};
    s.deviceWaitMs = 3;
    r.exitStatus = ExitStatusOf("out-of-limits");
    r.measurements.push_back({"t", "read", "9", "ms", "", 1, 8, false, "to the reject bin"});
    r.measurements.push_back({"id", "read", "0A", "", "0B", std::nullopt, std::nullopt, false, ""});
    const json whole = records::ToJson(r);
    records::RunRecord back;
    records::RecordDigest d;
    std::string why;
    ASSERT_TRUE(records::ReadRunRecord(records::RecordText(whole), back, why)) << why;
    EXPECT_EQ(records::RecordText(back), records::RecordText(whole));
    EXPECT_TRUE(records::DigestLine(records::RecordText(whole), d));
    // A value of another kind than the member's (a card's wait is digits, as a text or a number).
    const auto otherKind = [](records::RunField::Kind kind) -> json {
        switch (kind) {
        case records::RunField::Kind::Text:
            return json::array({1});
        case records::RunField::Kind::Integer:
            return "1";
        case records::RunField::Kind::Boolean:
            return 1;
        case records::RunField::Kind::List:
            return 7;
        }
        return nullptr;
    };
    std::vector<std::pair<std::string, json>> lines;
    for (const records::StepField& f : records::StepFields()) {
        if (!f.read) continue;
        json line = whole;
        json& step = line["steps"][0];
        (f.inFields ? step[records::StepKey::Fields] : step)[f.key] = otherKind(f.kind);
        lines.emplace_back(std::string("step ") + f.key, line);
    }
    for (const records::MeasurementField& f : records::MeasurementFields()) {
        json line = whole;
        line["measurements"][0][f.key] = otherKind(f.kind);
        lines.emplace_back(std::string("measurement ") + f.key, line);
    }
    for (const auto& [what, line] : lines) {
        const std::string text = records::RecordText(line);
        EXPECT_FALSE(records::ReadRunRecord(text, back, why)) << what;
        EXPECT_FALSE(records::DigestLine(text, d)) << what;
    }
}

// Run IDs are told apart exactly: however many, each is first once, and none is taken for
// another (an ID in upper case, an ID of another shape, the all-zero UUID, an empty one).
TEST(SeenRunIds, EachIdIsFirstOnceAndNeverTakenForAnother) {
    records::SeenRunIds seen;
    std::vector<std::string> ids;
    for (uint64_t ms = 0; ms < 50000; ++ms) // several table growths
        ids.push_back(records::NewRunId(1797414067123 + ms / 3));
    std::string upper = ids[7];
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    ids.insert(ids.end(), {upper, "00000000-0000-0000-0000-000000000000", "", "line-2 run 7",
                           ids[9].substr(0, 35) + "g", ids[9].substr(1)});
    for (const std::string& id : ids)
        EXPECT_TRUE(seen.First(id)) << id;
    for (const std::string& id : ids)
        EXPECT_FALSE(seen.First(id)) << id;
}

} // namespace
