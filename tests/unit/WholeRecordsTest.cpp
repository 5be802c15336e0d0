// What a run record is, for every reader of a journal: a line without a field every record has
// is none (the full reading and the quick one refuse it alike, and every reader says it with the
// other lines that are no record), and a run ID twice counts once, as the database keeps one.
#include "records/Journal.h"
#include "records/LineDigest.h"
#include "records/RecordQuery.h"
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
         {Whole(id).dump(), R"({"end":null,)" + followedBy(R"("end":"2026")").substr(1)}) {
        records::RunRecord r;
        records::RecordDigest d;
        std::string why;
        EXPECT_TRUE(records::ReadRunRecord(line, r, why)) << line << ": " << why;
        EXPECT_TRUE(records::DigestLine(line, d)) << line;
        EXPECT_EQ(d.runId, id);
    }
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
    };
    return readers;
}

// The first line of a tally's summary: "runs 3, passed 1, failed 2, yield 33.3 %".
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
        EXPECT_EQ(Totals(kept), "runs 1, passed 0, failed 1, yield 0.0 %") << reader.name;
        EXPECT_EQ(passedOver.Text(),
                  "4 lines are not run records (the first: " + journal +
                      R"(:2: no "station", "version", "start", "end", "outcome", "exitStatus" )"
                      R"(or "steps"), left out)")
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
        {{}, "runs 3, passed 1, failed 2, yield 33.3 %"},
        {passed, "runs 1, passed 1, failed 0, yield 100.0 %"},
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
