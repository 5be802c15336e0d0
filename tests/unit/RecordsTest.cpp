// Station records: run IDs that sort by time, the UTC times they carry, the journal that keeps
// every run it was given (a torn last line moved aside, two writers never mixed), and reading
// them back: filters, CSV, the summary.
#include "records/ConnectionText.h"
#include "records/Journal.h"
#include "records/LineDigest.h"
#include "records/LocalTime.h"
#include "records/OutputGuard.h"
#include "records/RecordQuery.h"
#include "records/ReportCharts.h"
#include "records/RunId.h"
#include "records/RunRecord.h"

#include "platform/Files.h"
#include "platform/LockedFile.h"

#include "support/RecordLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using testing_support::RunIdNumber;
using testing_support::TempFolder;
using testing_support::Whole;
using testing_support::WithTheRest;

// A journal's records in the order they were written, and what was no record in it.
struct JournalContents {
    std::vector<records::RunRecord> records;
    records::NotRecords problems;
};
bool ReadJournal(const std::string& journal, JournalContents& contents, std::string& error) {
    contents = JournalContents{};
    const bool read = records::EachRecordNewestFirst(
        journal, {}, contents.problems, error,
        [&](const records::RunRecord& record) { contents.records.push_back(record); });
    std::reverse(contents.records.begin(), contents.records.end());
    return read;
}

std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RunId, IsAVersion7UuidThatSortsByTimeAndOrder) {
    std::vector<std::string> ids;
    const uint64_t t = 1797500000000;                             // a December 2026 millisecond
    for (uint64_t ms : {t, t, t, t + 1, t + 1, t + 250, t + 250}) // several in one millisecond
        ids.push_back(records::NewRunId(ms));
    for (const std::string& id : ids) {
        ASSERT_EQ(id.size(), 36u) << id;
        EXPECT_EQ(id[14], '7') << "version 7: " << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << "RFC variant: " << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
        EXPECT_TRUE(records::IsRunId(id)) << "a reader takes it: " << id;
    }
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << "made later, sorts later";
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "no two alike";
    // The first 48 bits are the start's millisecond.
    const auto timeOf = [](const std::string& id) {
        return std::stoull(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
    };
    EXPECT_EQ(timeOf(ids[0]), t);
    EXPECT_EQ(timeOf(ids[5]), t + 250);
    // A clock that steps back does not make an ID that sorts before the last one.
    const std::string later = records::NewRunId(t + 1000), stepped = records::NewRunId(t + 10);
    EXPECT_LT(later, stepped);
}

TEST(RunRecord, TimesAreUtcToTheMillisecond) {
    const struct {
        uint64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},
        {1797414067123, "2026-12-16T09:41:07.123Z"},
        {4102444800000, "2100-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::IsoUtc(c.ms), c.text) << c.ms;
    // Every time it writes, from 1970 to past 2400 (a day and a little more apart, so that each
    // hour, minute, second and millisecond comes), is one the readers take as a time.
    for (uint64_t ms = 0; ms < 13750000000000; ms += 86400000 + 3601001)
        ASSERT_TRUE(records::IsIsoUtc(records::IsoUtc(ms))) << records::IsoUtc(ms);
    for (const char* leap : {"2000-02-29T00:00:00.000Z", "2024-02-29T23:59:59.999Z"})
        EXPECT_TRUE(records::IsIsoUtc(leap)) << leap;
    for (const char* none : {"2100-02-29T00:00:00.000Z", "1900-02-29T00:00:00.000Z"})
        EXPECT_FALSE(records::IsIsoUtc(none)) << none;
}

TEST(RunRecord, HoldsWhatIsKnownOfTheRunAndLeavesOutWhatIsNot) {
    records::RunRecord f;
    f.runId = records::NewRunId(1797414067123);
    f.run = 3;
    f.station = "line-2";
    f.version = "1.2.3";
    f.start = records::IsoUtc(1797414067123);
    f.end = records::IsoUtc(1797414067335);
    f.comPort = 3;
    f.device = "/dev/ttyUSB0";
    f.readerSerial = "KS250001";
    f.cardId = "E004015012345678";
    f.elapsedUs = 212345;
    f.steps.emplace_back();
    f.steps.back().step = "card";
    f.steps.back().cardWaitMs = 1500;
    f.steps.back().version = "";
    const json r = records::ToJson(f);
    EXPECT_EQ(r["runId"], f.runId);
    EXPECT_EQ(r["run"], 3);
    EXPECT_EQ(r["start"], "2026-12-16T09:41:07.123Z");
    EXPECT_EQ(r["end"], "2026-12-16T09:41:07.335Z");
    EXPECT_EQ(r["comPort"], 3);
    EXPECT_EQ(r["reader"]["serialNumber"], "KS250001");
    EXPECT_FALSE(r["reader"].contains("version")) << "a version nobody read is left out";
    EXPECT_EQ(r["elapsedMs"], 212) << "kept for the scripts that read it";
    EXPECT_EQ(r["elapsedUs"], 212345);
    EXPECT_EQ(r["outcome"], "ok");
    EXPECT_EQ(r["steps"][0]["step"], "card");
    EXPECT_EQ(r["steps"][0]["fields"]["waitedMs"], "1500") << "a step's fields are texts";
    EXPECT_EQ(r["steps"][0]["fields"]["version"], "") << "an empty version the reader gave";
    for (const char* absent : {"operator", "cardWaitMs", "deviceWaitMs", "restore"})
        EXPECT_FALSE(r.contains(absent)) << absent;
    // Read back, it is the same record.
    records::RunRecord back;
    std::string why;
    ASSERT_TRUE(records::ReadRunRecord(records::RecordText(f), back, why)) << why;
    EXPECT_EQ(records::ToJson(back), r);
}

// What is not a run record is said as such, with why, by the one reading every reader uses.
TEST(RunRecord, ALineThatIsNoRunRecordSaysWhy) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"garbage", "not JSON"},
        {"[1]", "not a JSON object"},
        {R"({"outcome":"ok"})", "no run ID"},
        {R"({"runId":["x"],"outcome":"ok"})", "no run ID"},
        {R"({"runId":"x","outcome":"fial"})", "outcome"},
        {R"({"runId":"x","run":"seven"})", "\"run\""},
        {R"({"runId":"x","reader":"KS1"})", "reader"},
        {R"({"runId":"x","steps":[7]})", "step"},
        {R"({"runId":"x","steps":[{"step":"card","exitStatus":"0"}]})", "step"},
    };
    for (const auto& c : cases) {
        records::RunRecord r;
        std::string why;
        EXPECT_FALSE(records::ReadRunRecord(c.line, r, why)) << c.line;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.line << ": " << why;
    }
}

TEST(Journal, ATornLastLineIsMovedAsideNeverReadAsARecord) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    const std::string good = Whole(RunIdNumber(0xa)).dump(), later = Whole(RunIdNumber(0xc)).dump();
    // A writer killed in the middle of its line.
    std::ofstream(journal, std::ios::binary) << good << "\n"
                                             << R"({"runId":"b","outc)";
    JournalContents contents;
    std::string error;
    ASSERT_TRUE(ReadJournal(journal, contents, error)) << error;
    ASSERT_EQ(contents.records.size(), 1u);
    ASSERT_EQ(contents.problems.count, 1u);
    EXPECT_NE(contents.problems.first.find(":2: an unfinished record"), std::string::npos)
        << contents.problems.first;

    std::string note;
    ASSERT_TRUE(records::AppendRecordLine(journal, later, error, note)) << error;
    EXPECT_NE(note.find("moved to " + journal + ".torn"), std::string::npos) << note;
    EXPECT_EQ(Contents(journal), good + "\n" + later + "\n");
    EXPECT_EQ(Contents(journal + ".torn"), std::string(R"({"runId":"b","outc)") + "\n");
    ASSERT_TRUE(ReadJournal(journal, contents, error));
    EXPECT_EQ(contents.records.size(), 2u);
    EXPECT_TRUE(contents.problems.count == 0);
    // A line that is no record is said and passed over, the rest read.
    std::ofstream(journal, std::ios::app | std::ios::binary)
        << "garbage\n"
        << Whole(RunIdNumber(0xd)).dump() << "\n";
    ASSERT_TRUE(ReadJournal(journal, contents, error));
    EXPECT_EQ(contents.records.size(), 3u);
    ASSERT_EQ(contents.problems.count, 1u);
    EXPECT_NE(contents.problems.first.find(":3: "), std::string::npos);
}

TEST(Journal, OneThatCannotBeWrittenIsSaidAndLeftAsItWas) {
    TempFolder folder;
    std::string error, note;
    // A folder where the journal should be, and a journal under a plain file.
    const std::string inPlace = folder.File("records.jsonl");
    fs::create_directories(inPlace);
    EXPECT_FALSE(records::AppendRecordLine(inPlace, R"({"runId":"a"})", error, note));
    EXPECT_NE(error.find(inPlace), std::string::npos) << error;
    const std::string file = folder.File("plain");
    std::ofstream(file, std::ios::binary) << "mine\n";
    error.clear();
    EXPECT_FALSE(
        records::AppendRecordLine(file + "/records.jsonl", R"({"runId":"a"})", error, note));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Contents(file), "mine\n") << "nothing of the user's is changed";
    // A missing folder is made.
    const std::string deep = folder.File("a/b/records.jsonl");
    EXPECT_TRUE(records::AppendRecordLine(deep, R"({"runId":"a"})", error, note)) << error;
}

// The journal's name is asked about before the open, each file an append opens once more after
// it: a name swapped between the two (for another name of the plan) leads to a file that is then
// left as it was, whether it stands for the journal or for the file a torn tail is moved to.
TEST(Journal, AFileThatTurnsOutNotToBeTheJournalsOnceOpenIsLeftAsItWas) {
    const std::string planText = "[plan]\nname = \"guarded\""; // no end of line
    const std::string tornJournal = "{\"runId\":\"a\"}\n{\"runId\":\"torn";
    const struct {
        const char* what;
        std::string journalText; // the journal beforehand, when it is no name of the plan
        const char* planName;    // the name beside the journal that leads to the plan
    } cases[] = {
        {"the journal", "", ""},
        {"the file a torn tail goes to", tornJournal, ".torn"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string plan = folder.File("line.toml"), journal = folder.File("records.jsonl");
        std::ofstream(plan, std::ios::binary) << planText;
        records::OutputGuard guard;
        guard.Keep(plan, records::OutputGuard::Role::Plan, "the plan");
        guard.KeepJournal(journal, "the journal");
        const std::string swapped = journal + c.planName;
        if (!c.journalText.empty()) std::ofstream(journal, std::ios::binary) << c.journalText;
        fs::create_hard_link(plan, swapped); // one file, two names: as a link would lead there
        const records::OpenedFileCheck stillOurs =
            [&](const platform::FileIdentity& opened, const std::string& path,
                records::OutputGuard::Role role, std::string& why) {
                return guard.CheckOpened(opened, path, role, why) ==
                       records::OutputGuard::Verdict::Writable;
            };
        std::string error, note;
        EXPECT_FALSE(records::AppendRecordLine(journal, R"({"runId":"b"})", error, note, stillOurs))
            << c.what;
        EXPECT_NE(error.find(swapped + " is the plan (" + plan + ")"), std::string::npos)
            << c.what << ": " << error;
        EXPECT_EQ(Contents(plan), planText) << c.what;
        if (!c.journalText.empty())
            EXPECT_EQ(Contents(journal), c.journalText) << c.what << ": the journal as it was";
        else
            EXPECT_FALSE(fs::exists(journal + ".torn")) << c.what;
        // The files that are the journal's own pass the same check.
        fs::remove(swapped);
        EXPECT_TRUE(records::AppendRecordLine(journal, R"({"runId":"b"})", error, note, stillOurs))
            << c.what << ": " << error;
    }
}

// The journal's lock, kept by another program (for ever, as the case may be), is waited for
// only until a stop: the append then ends as stopped, the journal as it was.
TEST(Journal, ALockAnotherProgramKeepsIsWaitedForUntilAStop) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    std::ofstream(journal, std::ios::binary) << "{\"runId\":\"a\"}\n";
    std::string error, note;
    const auto holder = platform::LockedFile::Open(journal, error);
    ASSERT_NE(holder, nullptr) << error;
    platform::StopSignalCell signal{2};
    EXPECT_FALSE(records::AppendRecordLine(journal, R"({"runId":"b"})", error, note, {},
                                           platform::StopFlag(&signal)));
    EXPECT_NE(
        error.find("stopped while waiting for " + journal + ", which another program holds locked"),
        std::string::npos)
        << error;
    EXPECT_EQ(Contents(journal), "{\"runId\":\"a\"}\n");
}

// The torn tail is found from the end a block at a time: one shorter than a block, one across
// several, one that is the whole journal, one whose line end is a block's first byte.
TEST(Journal, TornTailsOfAnyLengthAreMovedAsideWhole) {
    const std::string good = R"({"runId":"a","outcome":"ok"})";
    const struct {
        std::string before, torn;
    } cases[] = {
        {good + "\n", "{\"runId\":\"b"},
        {good + "\n", std::string(3 << 20, 'x')},
        {"", std::string((1 << 20) + 17, 'y')},
        {std::string((1 << 20) - 1, 'z') + "\n", std::string(1 << 20, 'w')},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string journal = folder.File("records.jsonl");
        std::ofstream(journal, std::ios::binary) << c.before << c.torn;
        std::string error, note;
        ASSERT_TRUE(records::AppendRecordLine(journal, R"({"runId":"c"})", error, note)) << error;
        EXPECT_EQ(Contents(journal), c.before + R"({"runId":"c"})" + "\n") << c.torn.size();
        EXPECT_EQ(Contents(journal + ".torn"), c.torn + "\n") << c.torn.size();
        EXPECT_NE(note.find("(" + std::to_string(c.torn.size()) + " bytes"), std::string::npos)
            << note;
    }
}

TEST(Journal, WritersAtOnceNeverMixTheirLines) {
    TempFolder folder;
    const std::string journal = folder.File("shared.jsonl");
    constexpr int Writers = 4, Lines = 200;
    // Long lines: a write without the lock would be split and mixed with another's.
    const std::string padding(16000, 'x');
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < Lines; ++i) {
                std::string error, note;
                json line = Whole(RunIdNumber(static_cast<uint64_t>(w * Lines + i)));
                line["pad"] = padding;
                EXPECT_TRUE(records::AppendRecordLine(journal, line.dump(), error, note)) << error;
            }
        });
    for (auto& t : writers)
        t.join();
    JournalContents contents;
    std::string error;
    ASSERT_TRUE(ReadJournal(journal, contents, error)) << error;
    EXPECT_TRUE(contents.problems.count == 0) << contents.problems.first;
    ASSERT_EQ(contents.records.size(), static_cast<size_t>(Writers * Lines));
    std::set<std::string> ids;
    for (const auto& r : contents.records)
        ids.insert(r.runId);
    EXPECT_EQ(ids.size(), static_cast<size_t>(Writers * Lines)) << "every line, once";
}

// The journal is read in blocks: a line longer than one, and lines across their edges, are
// read whole, and the summary sees the same records as the reader.
TEST(Journal, LinesOfAnyLengthAreReadWhole) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    const std::string a = RunIdNumber(0xa), b = RunIdNumber(0xb);
    json longOne = Whole(a);
    longOne["pad"] = std::string(3 << 20, 'x');
    std::ofstream(journal, std::ios::binary) << longOne.dump() << "\n"
                                             << Whole(b, "no-card").dump() << "\n"
                                             << R"({"runId":"c","outc)";
    JournalContents contents;
    std::string error;
    ASSERT_TRUE(ReadJournal(journal, contents, error)) << error;
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].runId, a);
    ASSERT_EQ(contents.problems.count, 1u);
    EXPECT_NE(contents.problems.first.find(":3: an unfinished record"), std::string::npos);
    records::SummaryTally tally;
    records::NotRecords problems;
    ASSERT_TRUE(records::SummariseJournal(journal, {}, tally, problems, error)) << error;
    EXPECT_EQ(tally.Text().substr(0, 71),
              "runs 2, passed 1, failed 1, yield 50.0 % (2 runs: too few to judge)\nfai")
        << tally.Text();
    EXPECT_EQ(problems.Text(), contents.problems.Text());
    // Listed newest first, one at a time, as the filter keeps them.
    std::vector<std::string> listed;
    problems = {};
    const auto take = [&](const records::RunRecord& record) { listed.push_back(record.runId); };
    ASSERT_TRUE(records::EachRecordNewestFirst(journal, {}, problems, error, take)) << error;
    ASSERT_EQ(listed, (std::vector<std::string>{b, a}));
    EXPECT_EQ(problems.Text(), contents.problems.Text());
    listed.clear();
    records::RecordFilter passed;
    passed.outcome = "ok";
    ASSERT_TRUE(records::EachRecordNewestFirst(journal, passed, problems, error, take));
    ASSERT_EQ(listed, std::vector<std::string>{a});
}

records::RunRecord Record(const std::string& start, const std::string& station,
                          const std::string& card, const std::string& outcome,
                          const std::string& failedStep = "") {
    records::RunRecord r;
    r.runId = start + station;
    r.station = station;
    r.start = start;
    r.readerSerial = "KS250001";
    r.cardId = card;
    EXPECT_TRUE(records::OutcomeOfWord(outcome, r.outcome)) << outcome;
    r.steps.emplace_back();
    r.steps.back().step = failedStep.empty() ? "test" : failedStep;
    return r;
}

TEST(RecordQuery, FiltersKeepTheRunsAsked) {
    records::RunRecord run =
        Record("2026-12-16T09:41:07.123Z", "line-2", "E004", "no-card", "card");
    run.plan.name = "Card check";
    run.operatorName = "ann";
    run.measurements.emplace_back();
    run.measurements.back().name = "batch";
    const records::RecordDigest r = records::Digest(run);
    const struct {
        records::RecordFilter filter;
        bool kept;
    } cases[] = {
        {{}, true},
        {{"2026-12-16T00:00:00.000Z", "", "", "", "", "", "", "", ""}, true},
        {{"2026-12-17T00:00:00.000Z", "", "", "", "", "", "", "", ""}, false},
        {{"", "2026-12-17T00:00:00.000Z", "", "", "", "", "", "", ""}, true},
        {{"", "2026-12-16T00:00:00.000Z", "", "", "", "", "", "", ""}, false},
        {{"2026-12-16T09:41:07.123Z", "", "", "", "", "", "", "", ""}, true},  // since: from it
        {{"", "2026-12-16T09:41:07.123Z", "", "", "", "", "", "", ""}, false}, // before: not it
        {{"2026-12-16T09:41:07.124Z", "", "", "", "", "", "", "", ""}, false},
        {{"", "", "line-2", "", "", "", "", "", ""}, true},
        {{"", "", "line-3", "", "", "", "", "", ""}, false},
        {{"", "", "", "E004", "", "", "", "", ""}, true},
        {{"", "", "", "", "KS250001", "", "", "", ""}, true},
        {{"", "", "", "", "KS250002", "", "", "", ""}, false},
        {{"", "", "", "", "", "no-card", "", "", ""}, true},
        {{"", "", "", "", "", "failed", "", "", ""}, true},
        {{"", "", "", "", "", "ok", "", "", ""}, false},
        {{"", "", "", "", "", "", "Card check", "", ""}, true},
        {{"", "", "", "", "", "", "Reader check", "", ""}, false},
        {{"", "", "", "", "", "", "", "batch", ""}, true},
        {{"", "", "", "", "", "", "", "firmware", ""}, false},
        {{"", "", "", "", "", "", "", "", "ann"}, true},
        {{"", "", "", "", "", "", "", "", "dan"}, false},
        {{"", "", "", "", "", "", "", "", "line-2"}, false}, // the operator's, not the station's
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter.Matches(r), c.kept)
            << c.filter.since << "|" << c.filter.before << "|" << c.filter.station << "|"
            << c.filter.reader << "|" << c.filter.outcome << "|" << c.filter.operatorName;
}

// --since and --until in the local zone, in UTC or at an offset, to any precision, or a local
// day by name; a bound takes in the whole of its precision.
TEST(RecordQuery, TimeBoundsAreLocalUtcOrAtAnOffsetAndTakeInTheirWholePrecision) {
    putenv(const_cast<char*>("TZ=IST-5:30")); // five and a half hours east of UTC, all year
    tzset();
    const std::time_t now = 1797451200; // 2026-12-16T20:00:00Z: 2026-12-17 01:30 here
    const struct {
        const char* given;
        bool until;
        const char* first; // the first record time taken (since) or after those taken (until)
    } bounds[] = {
        {"2026-12-16", false, "2026-12-15T18:30:00.000Z"},
        {"2026-12-16", true, "2026-12-16T18:30:00.000Z"},
        {"2026-12-16T09:41", false, "2026-12-16T04:11:00.000Z"},
        {"2026-12-16T09:41", true, "2026-12-16T04:12:00.000Z"},
        {"2026-12-16T09", true, "2026-12-16T04:30:00.000Z"},
        {"2026-12-16T09:41:07Z", false, "2026-12-16T09:41:07.000Z"},
        {"2026-12-16T09:41:07.123Z", true, "2026-12-16T09:41:07.124Z"},
        {"2026-12-16T09:41:07.1Z", true, "2026-12-16T09:41:07.200Z"},
        {"2026-12-16T10:41+01:00", false, "2026-12-16T09:41:00.000Z"},
        {"2026-12-16T04:41-0500", false, "2026-12-16T09:41:00.000Z"},
        {"2026-12-16Z", true, "2026-12-17T00:00:00.000Z"},
        {"2026-12", true, "2026-12-31T18:30:00.000Z"},
        {"2026", false, "2025-12-31T18:30:00.000Z"},
        {"2026-12-31T23", true, "2026-12-31T18:30:00.000Z"},
        {"2026-02-28", true, "2026-02-28T18:30:00.000Z"},
        {"2028-02-29", false, "2028-02-28T18:30:00.000Z"},
        {"today", false, "2026-12-16T18:30:00.000Z"},
        {"today", true, "2026-12-17T18:30:00.000Z"},
        {"yesterday", false, "2026-12-15T18:30:00.000Z"},
    };
    for (const auto& b : bounds) {
        std::string iso, error;
        EXPECT_TRUE(records::TimeBound(b.given, b.until, now, iso, error)) << b.given << error;
        EXPECT_EQ(iso, b.first) << b.given << (b.until ? " (until)" : " (since)");
    }
    for (const char* refused :
         {"2026-1-16", "2026-02-30", "2027-02-29", "2026-12-16T24:00", "2026-12-16T09:60",
          "2026-12-16T09:41:07.", "2026-12-16Tx", "2026-12-16T09:41+15:00", "2026-12-16T09:41+01:",
          "2026-12-16 09:41", "tomorrow", "", "2026-12-16T09:41:07.123ZZ"}) {
        std::string iso, error;
        EXPECT_FALSE(records::TimeBound(refused, false, now, iso, error)) << refused;
        EXPECT_NE(error.find("is no time like"), std::string::npos) << refused << ": " << error;
    }
}

// The failure rate of each station is a line through its periods, and each of its points a mark:
// a station with runs in one period alone, which makes a line of one point, is drawn all the
// same.
TEST(ReportCharts, EachPointOfAStationsFailureRateIsDrawn) {
    records::Verdicts half;
    half.passed = 1;
    half.failed = 1;
    const struct {
        std::map<std::string, records::PeriodVerdicts> bySeries;
        std::map<std::string, size_t> marks; // a station's marks
    } cases[] = {
        {{{"line-2", {{"2026-12-16T09", half}}}}, {{"line-2", 1}}},
        {{{"line-2", {{"2026-12-16T09", half}}}, {"line-3", {{"2026-12-16T10", half}}}},
         {{"line-2", 1}, {"line-3", 1}}},
        {{{"line-2", {{"2026-12-16T09", half}, {"2026-12-16T11", half}}},
          {"line-3", {{"2026-12-16T10", half}}}},
         {{"line-2", 2}, {"line-3", 1}}},
    };
    for (const auto& c : cases) {
        const std::string svg = records::TrendChart(c.bySeries, 13);
        for (const auto& [series, expected] : c.marks) {
            size_t marks = 0;
            for (size_t at = svg.find("<circle class=\"trend-point\""); at != std::string::npos;
                 at = svg.find("<circle class=\"trend-point\"", at + 1))
                if (svg.compare(svg.find("<title>", at) + 7, series.size() + 1, series + " ") == 0)
                    ++marks;
            EXPECT_EQ(marks, expected) << series << "\n" << svg;
        }
        EXPECT_NE(svg.find("<title>line-2 2026-12-16T09: 50.0 % failed</title>"), std::string::npos)
            << svg;
    }
}

// The summary's days are the reader's local days, and say their zone.
TEST(RecordQuery, TheSummarysDaysAreLocalAndSaySo) {
    putenv(const_cast<char*>("TZ=IST-5:30"));
    tzset();
    records::SummaryTally tally;
    for (const char* start : {"2026-12-16T18:29:59.999Z", "2026-12-16T18:30:00.000Z"})
        tally.Add(records::Digest(Record(start, "line-2", "E004", "ok")));
    const std::string text = tally.Text();
    EXPECT_NE(text.find("by day (local time, UTC+05:30):\n  2026-12-16: runs 1"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  2026-12-17: runs 1"), std::string::npos) << text;
}

// The database's query names each field filter's column from the field table: a key that
// names no field there would ask the database of no column at all.
TEST(RecordQuery, EachFieldFilterNamesAColumnOfTheFieldTable) {
    for (const records::FieldFilter& f : records::FieldFilters()) {
        const auto field = std::find_if(
            records::RunFields().begin(), records::RunFields().end(),
            [&f](const records::RunField& r) { return r.key && std::string(r.key) == f.key; });
        ASSERT_NE(field, records::RunFields().end()) << f.key;
        ASSERT_NE(field->column, nullptr) << f.key;
        EXPECT_NE(std::string(field->column), "") << f.key;
    }
}

TEST(RecordQuery, CsvIsRfc4180) {
    records::RunRecord r = Record("2026-12-16T09:41:07.123Z", "line \"A\", left", "E004", "ok");
    r.restore = "PASS: blocks 10 +00: written, read back and restored";
    const std::string header = records::CsvHeader(), row = records::CsvRow(r);
    EXPECT_EQ(header.substr(0, 15), "runId,start,end");
    EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
    EXPECT_NE(row.find(",\"line \"\"A\"\", left\","), std::string::npos) << row;
    EXPECT_NE(row.find(",\"PASS: blocks 10 +00: written, read back and restored\","),
              std::string::npos)
        << row;
    // As many fields in the row as in the header.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 27);
}

// The columns a spreadsheet computes with: the start in local time as it reads a time, the
// run's milliseconds beside its microseconds, the waits, and each kind of step's time without
// them (the steps of a kind added up).
TEST(RecordQuery, CsvGivesTimesASpreadsheetReads) {
    putenv(const_cast<char*>("TZ=CET-1")); // an hour east of UTC, no summer time
    tzset();
    records::RunRecord r = Record("2026-12-16T23:41:07.123Z", "line-2", "E004", "ok");
    r.elapsedUs = 611834;
    r.cardWaitMs = 600;
    r.steps.resize(4);
    r.steps[0].step = "link";
    r.steps[0].elapsedUs = 3000;
    r.steps[1].step = "card";
    r.steps[1].elapsedUs = 604000;
    r.steps[1].cardWaitMs = 600;
    r.steps[2].step = r.steps[3].step = "read";
    r.steps[2].elapsedUs = 318;
    r.steps[3].elapsedUs = 1200;
    const auto split = [](std::string line) {
        std::vector<std::string> fields;
        line.erase(line.size() - 2); // CRLF
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        if (line.back() == ',') fields.emplace_back();
        return fields;
    };
    const std::vector<std::string> names = split(records::CsvHeader()),
                                   values = split(records::CsvRow(r));
    ASSERT_EQ(names.size(), values.size());
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < names.size(); ++i)
        row[names[i]] = values[i];
    const std::pair<const char*, const char*> expected[] = {
        {"start", "2026-12-16T23:41:07.123Z"},
        {"startLocal", "2026-12-17 00:41:07.123"},
        {"elapsedUs", "611834"},
        {"elapsedMs", "611"},
        {"cardWaitMs", "600"},
        {"deviceWaitMs", "0"},
        {"linkMs", "3.000"},
        {"cardMs", "4.000"},
        {"readMs", "1.518"},
        {"writeMs", ""},
        {"testMs", ""},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(row[name], value) << name;
    EXPECT_EQ(records::LocalTimeText("2026-12-16T23:41:07Z"), "") << "no time as records write";
}

// The quick reading of a journal line gives what the full reading of it gives, and takes no
// line the full reading refuses.
TEST(RecordQuery, ALineIsDigestedAsItsFullReadingWouldBe) {
    records::RunRecord f;
    f.runId = records::NewRunId(1797414067123);
    f.station = "line \"2\", left \\ {\"station\":\"x\"} \\"; // ends on an escaped backslash
    f.start = f.end = records::IsoUtc(1797414067123);
    f.readerSerial = "KS250001";
    f.operatorName = "ann";
    f.outcome = records::Outcome::NoCard;
    f.exitStatus = 5;
    f.steps.resize(2);
    f.steps[0].step = "link";
    f.steps[0].cardId = "not the run's";
    f.steps[1].step = "card";
    f.steps[1].lines = {"{\"step\":\"fake\"}"};
    f.steps[1].outcome = records::Outcome::NoCard;
    f.steps[1].elapsedUs = 650123;
    f.steps[1].cardWaitMs = 600;
    f.steps[1].deviceWaitMs = 12;
    f.plan = {"Card check", "7", std::string(64, 'a')};
    f.entered = {{"lot", "L2412-7"}, {"label", "\"0001\" \\"}};
    records::Measurement m;
    m.name = "read-time";
    m.step = "card";
    m.value = "12";
    m.unit = "ms";
    m.low = 1;
    m.high = 50;
    m.pass = true;
    f.measurements = {m};
    m.name = "batch";
    m.value = "E005";
    m.unit.clear();
    m.low = m.high = std::nullopt;
    m.expected = "matching /E004.*/";
    m.pass = false;
    f.measurements.push_back(m);
    {
        // What a plan measured reads back as it was written.
        records::RunRecord back;
        std::string why;
        ASSERT_TRUE(records::ReadRunRecord(records::RecordText(f), back, why)) << why;
        EXPECT_EQ(back.plan.sha256, f.plan.sha256);
        ASSERT_EQ(back.measurements.size(), 2u);
        EXPECT_EQ(back.measurements[0].high, 50);
        EXPECT_EQ(back.measurements[1].expected, m.expected);
        EXPECT_FALSE(back.measurements[1].pass);
        EXPECT_EQ(back.FirstFailed()->name, "batch");
        EXPECT_EQ(back.entered, f.entered) << "what was entered, in the order it was asked";
    }
    // A pass, and a run a stop ended before its first step (the one without steps).
    records::RunRecord withCard = f, noSteps = f;
    withCard.cardId = "E004015012345678";
    withCard.outcome = records::Outcome::Ok;
    withCard.exitStatus = 0;
    withCard.readerSerial.clear();
    noSteps.steps.clear();
    noSteps.outcome = records::Outcome::Interrupted;
    noSteps.exitStatus = 130;
    const std::string ours = records::RecordText(f);
    const auto digestsAlike = [](const std::string& line) {
        records::RecordDigest quick;
        records::RunFigures figures;
        if (!records::DigestLine(line, quick, &figures))
            return testing::AssertionFailure() << "not quick";
        records::RunRecord full;
        std::string why;
        if (!records::ReadRunRecord(line, full, why))
            return testing::AssertionFailure() << "quick, but the full reading refuses: " << why;
        const records::RecordDigest parsed = records::Digest(full);
        if (quick.start != parsed.start || quick.station != parsed.station ||
            quick.outcome != parsed.outcome || quick.lastStep != parsed.lastStep ||
            quick.cardId != parsed.cardId || quick.readerSerial != parsed.readerSerial ||
            quick.plan != parsed.plan || quick.planRevision != parsed.planRevision ||
            quick.limits != parsed.limits || quick.operatorName != parsed.operatorName ||
            quick.operatorTold != parsed.operatorTold || quick.entered != parsed.entered ||
            quick.failedLimit != parsed.failedLimit)
            return testing::AssertionFailure() << "digests differ";
        // The report's figures too: each step's time and waits, each measurement whole.
        const records::RunFigures whole = records::Figures(full);
        if (figures.steps.size() != whole.steps.size() ||
            figures.measurements.size() != whole.measurements.size())
            return testing::AssertionFailure() << "figures differ in number";
        for (size_t i = 0; i < whole.steps.size(); ++i)
            if (figures.steps[i].step != whole.steps[i].step ||
                figures.steps[i].elapsedUs != whole.steps[i].elapsedUs ||
                figures.steps[i].waitMs != whole.steps[i].waitMs)
                return testing::AssertionFailure() << "step " << i << " differs";
        for (size_t i = 0; i < whole.measurements.size(); ++i) {
            const records::Measurement &a = figures.measurements[i], &b = whole.measurements[i];
            if (a.name != b.name || a.step != b.step || a.value != b.value || a.unit != b.unit ||
                a.expected != b.expected || a.low != b.low || a.high != b.high ||
                a.pass != b.pass || a.operatorMessage != b.operatorMessage)
                return testing::AssertionFailure() << "measurement " << i << " differs";
        }
        return testing::AssertionSuccess();
    };
    // The lines below name their run "x": a run ID of the tool's form stands for it, so that
    // each holds no flaw but the one it shows.
    const auto run = [](std::string line) {
        const std::string named = R"("runId":"x")";
        for (size_t at; (at = line.find(named)) != std::string::npos;)
            line.replace(at, named.size(), R"("runId":")" + RunIdNumber(0x78) + "\"");
        return WithTheRest(line);
    };
    for (
        const std::string& line : {
            ours,
            records::RecordText(withCard),
            records::RecordText(noSteps),
            // Fields in another order, a last step whose name is not its first field or
            // missing: read as the full reading reads them.
            run(R"({"outcome":"ok","runId":"x","reader":{"version":"2","serialNumber":"K1"},"cardId":"C"})"),
            run(R"({"runId":"x","steps":[{"step":"card"},{"outcome":"no-card","step":"read"}],"outcome":"no-card","exitStatus":5})"),
            run(R"({"runId":"x","steps":[{"step":"card","fields":{"list":[{"step":"inner"}]}},{"outcome":"ok"}],"reader":null})"),
            // A card's wait as a number, a bound that is null, texts with escapes.
            run(R"({"runId":"x","steps":[{"step":"card","elapsedUs":700,"fields":{"waitedMs":5}}],"measurements":[{"name":"t\"1","pass":false,"value":"9","unit":"ms","low":null,"high":8}]})"),
            // Bounds with a fraction (and an exponent), what the operator was told.
            run(R"({"runId":"x","measurements":[{"name":"t","pass":true,"value":"0.2","low":0.125,"high":8E-1},{"name":"u","pass":false,"operator":"bin \u0007"}]})"),
            // A run that went on past a failed step, which it ended by; a step's tries.
            run(R"({"runId":"x","outcome":"out-of-limits","exitStatus":11,"steps":[{"step":"card","outcome":"ok"},{"step":"read","outcome":"out-of-limits","tries":["no-reply","out-of-limits"]},{"step":"write","outcome":"ok","tries":null}]})"),
            run(R"({"runId":"x","steps":[{"step":"read","outcome":"no-reply"},{"step":"test","outcome":"mismatch","tries":[]}],"outcome":"no-reply","exitStatus":4})"),
            // The limit a run out of limits failed by, its outcome after its measurements or
            // before; none for a run that failed otherwise.
            run(R"({"runId":"x","measurements":[{"name":"a","pass":true},{"name":"b","pass":false},{"name":"c","pass":false}],"outcome":"out-of-limits","exitStatus":11,"steps":[{"step":"read","outcome":"out-of-limits"}]})"),
            run(R"({"runId":"x","outcome":"status","exitStatus":6,"steps":[{"step":"read","outcome":"status"}],"measurements":[{"name":"b","pass":false}]})"),
            // What the operator entered: none, null, a name given twice.
            run(R"({"runId":"x","entered":{}})"),
            run(R"({"runId":"x","entered":null})"),
            run(R"({"runId":"x","entered":{"lot":"A","scan":"7","lot":"B"}})"),
        })
        EXPECT_TRUE(digestsAlike(line)) << line;
    {
        records::RecordDigest d;
        ASSERT_TRUE(records::DigestLine(
            run(R"({"runId":"x","steps":[{"step":"card","outcome":"ok"},{"step":"read","outcome":"no-reply"},{"step":"write","outcome":"status"}],"outcome":"no-reply","exitStatus":4})"),
            d));
        EXPECT_EQ(d.Reason(), "read: no-reply") << "the first failure, not the last step";
    }
    // Not as this program writes them, or no run record at all: the quick reading leaves them
    // to the full one. Each lacks nothing else a record has.
    for (const std::string& line :
         {records::ToJson(f).dump(1), ours + "x", ours.substr(0, ours.size() - 1),
          run(R"({"runId":"x","start":1})"), run(R"({"outcome":"ok"})"),
          run(R"({"runId":"x","steps":[{"outcome":"x"}]})"),
          run(R"({"runId":"x","steps":[{"step":"card"},7]})"), run(R"({"runId":"x","run":"7"})"),
          run(R"({"runId":["x"]})"), run(R"({"runId":"x","reader":"K1"})"),
          // What is no JSON at all, though its braces and quotes stand where they should: a raw
          // control byte or what is not UTF-8 in a text passed over, a bad escape, a scalar that
          // is no number, true, false or null, a number JSON does not write.
          run(std::string("{\"runId\":\"x\",\"end\":\"2\0\0\"}", 25)),
          run("{\"runId\":\"x\",\"station\":\"\xff\"}"), run(R"({"runId":"x","end":"\q"})"),
          run(R"({"runId":"x","other":tru})"), run(R"({"runId":"x","run":01})"),
          run(R"({"runId":"x","other":1.})"), run(R"({"runId":"x","other":{"a","b":1}})"),
          run(R"({"runId":"x","other":[1:2]})"), run(R"({"runId":"x","o":5E4174})"),
          // A step's field of another kind than a step's.
          run(R"({"runId":"x","steps":[{"step":"card","elapsedUs":5.5}]})"),
          run(R"({"runId":"x","steps":[{"step":"card","lines":["a",null]}]})"),
          run(R"({"runId":"x","steps":[{"step":"card","fields":{"cardId":7}}]})"),
          run(R"({"runId":"x","steps":[{"step":"card","fields":{"waitedMs":"5s"}}]})"),
          run(R"({"runId":"x","steps":[{"step":"card","tries":["ok","retried"]}]})"),
          run(R"({"runId":"x","steps":[{"step":"card","tries":"ok"}]})"),
          run(R"({"runId":"x","steps":[{"step":"card","tries":[0]}]})"),
          // A plan or a measurement of another kind than this program writes.
          run(R"({"runId":"x","plan":"Card check"})"), run(R"({"runId":"x","plan":{"name":7}})"),
          run(R"({"runId":"x","measurements":{"name":"a"}})"),
          run(R"({"runId":"x","measurements":[{"name":"a"}]})"),
          run(R"({"runId":"x","measurements":[{"name":"","pass":true}]})"),
          run(R"({"runId":"x","measurements":[{"name":"a","pass":1}]})"),
          run(R"({"runId":"x","measurements":[{"name":"a","pass":true,"low":"1"}]})"),
          run(R"({"runId":"x","measurements":[{"name":"a","pass":true,"high":true}]})"),
          run(R"({"runId":"x","measurements":[{"name":"a","pass":true,"operator":7}]})"),
          run(R"({"runId":"x","measurements":[7]})"),
          // What was entered, of another kind than texts by name.
          run(R"({"runId":"x","entered":"L1"})"), run(R"({"runId":"x","entered":["L1"]})"),
          run(R"({"runId":"x","entered":{"lot":7}})"), run(R"({"runId":"x","entered":{"":"a"}})"),
          run(R"({"runId":"x","entered":{"lot":null}})")}) {
        records::RecordDigest d;
        EXPECT_FALSE(records::DigestLine(line, d)) << line;
    }
}

// Runs, passed, failed and the yield (of the runs with a verdict), the first-pass yield (cards
// that passed at their first test: a retest and a run the operator stopped are none), reasons
// commonest first, then by station, reader, operator and day.
TEST(RecordQuery, TheSummaryCountsByReasonStationReaderOperatorAndDay) {
    // Its days are UTC's, whichever zone a test before it in this process chose.
    putenv(const_cast<char*>("TZ=UTC0"));
    tzset();
    std::vector<records::RunRecord> runs = {
        Record("2026-12-15T23:59:59.000Z", "line-2", "A", "ok"),
        Record("2026-12-16T00:00:01.000Z", "line-2", "B", "mismatch", "test"),
        Record("2026-12-16T08:00:00.000Z", "line-3", "C", "no-card", "card"),
        Record("2026-12-16T08:30:00.000Z", "line-3", "C", "no-card", "card"),
        Record("2026-12-16T08:45:00.000Z", "line-3", "D", "interrupted", "card"),
        Record("2026-12-16T09:00:00.000Z", "line-3", "D", "ok"),
    };
    runs[2].readerSerial = runs[3].readerSerial = "KS250002";
    runs[0].operatorName = runs[1].operatorName = "ann";
    records::SummaryTally tally;
    for (const records::RunRecord& run : runs)
        tally.Add(records::Digest(run));
    const std::string s = tally.Text();
    for (const char* line : {
             "runs 6, passed 2, failed 3, interrupted 1, yield 40.0 % (5 runs with a verdict: too "
             "few to judge), first-pass yield 50.0 % of 4 cards (too few to judge)\n",
             "failed by reason:\n  card: no-card: 2\n  test: mismatch: 1\n",
             "by station:\n  line-2: runs 2, passed 1, failed 1, yield 50.0 % (2 runs: too few to "
             "judge), first-pass yield 50.0 % of 2 cards (too few to judge)\n"
             "  line-3: runs 4, passed 1, failed 2, interrupted 1, yield 33.3 % (3 runs with a "
             "verdict: too few to judge), first-pass yield 50.0 % of 2 cards (too few to judge)\n",
             "by reader:\n  KS250001: runs 4, passed 2, failed 1, interrupted 1, yield 66.7 % (3 "
             "runs with a verdict: too few to judge), first-pass yield 66.7 % of 3 cards (too few "
             "to judge)\n"
             "  KS250002: runs 2, passed 0, failed 2, yield 0.0 % (2 runs: too few to judge), "
             "first-pass yield 0.0 % of 1 card (too few to judge)\n",
             "by operator:\n  (none): runs 4, passed 1, failed 2, interrupted 1, yield 33.3 % (3 "
             "runs with a verdict: too few to judge), first-pass yield 50.0 % of 2 cards (too few "
             "to judge)\n"
             "  ann: runs 2, passed 1, failed 1, yield 50.0 % (2 runs: too few to judge), "
             "first-pass yield 50.0 % of 2 cards (too few to judge)\n",
             "  2026-12-15: runs 1, passed 1, failed 0, yield 100.0 % (1 run: too few to judge), "
             "first-pass yield 100.0 % of 1 card (too few to judge)\n",
             "  2026-12-16: runs 5, passed 1, failed 3, interrupted 1, yield 25.0 % (4 runs with a "
             "verdict: too few to judge), first-pass yield 33.3 % of 3 cards (too few to judge)\n",
         })
        EXPECT_NE(s.find(line), std::string::npos) << line << "\nin:\n" << s;
    // A part whose runs were all stopped by the operator has no yield to give.
    records::SummaryTally stopped;
    stopped.Add(records::Digest(runs[4]));
    EXPECT_NE(stopped.Text().find("runs 1, passed 0, failed 0, interrupted 1\n"), std::string::npos)
        << stopped.Text();
}

// The summary counts the failed runs by what the first limit they failed told the operator to
// do with the card, the commonest first, whether the journal's line is read quickly or whole; a
// limit that told nothing, or one that passed, adds nothing to it.
TEST(RecordQuery, TheSummaryCountsByWhatTheOperatorWasTold) {
    const auto failed = [](const char* card, std::vector<std::pair<bool, std::string>> limits) {
        records::RunRecord r =
            Record("2026-12-16T08:00:00.000Z", "line-2", card, "out-of-limits", "read");
        // What every record holds, for the quick reading to take its line.
        r.runId = RunIdNumber(static_cast<unsigned>(card[0]));
        r.version = "1.0";
        r.end = r.start;
        r.exitStatus = 11;
        for (const auto& [pass, told] : limits) {
            records::Measurement m;
            m.name = "limit-" + std::to_string(r.measurements.size());
            m.step = "read";
            m.value = "0.801";
            m.unit = "ms";
            m.high = 0.8;
            m.pass = pass;
            m.operatorMessage = told;
            r.measurements.push_back(m);
        }
        return r;
    };
    const std::vector<records::RunRecord> runs = {
        failed("A", {{true, "never said: it passed"}, {false, "reject bin"}}),
        failed("B", {{false, "reject bin"}, {false, "rework"}}),
        failed("C", {{false, "rework"}}),
        failed("D", {{false, "reject bin"}}),
        failed("E", {{false, ""}, {false, "rework"}}), // the first that failed told nothing
    };
    records::SummaryTally whole, quick;
    for (const records::RunRecord& run : runs) {
        whole.Add(records::Digest(run));
        records::RecordDigest d;
        ASSERT_TRUE(records::DigestLine(records::RecordText(run), d)) << records::RecordText(run);
        EXPECT_EQ(d.operatorTold, records::Digest(run).operatorTold);
        quick.Add(d);
    }
    EXPECT_EQ(quick.Text(), whole.Text());
    EXPECT_NE(whole.Text().find("failed by what the operator was told:\n  reject bin: 3\n  "
                                "rework: 1\nby station:"),
              std::string::npos)
        << whole.Text();
    // A record with a decimal bound and what the operator was told reads back as it was.
    records::RunRecord back;
    std::string why;
    ASSERT_TRUE(records::ReadRunRecord(records::RecordText(runs[1]), back, why)) << why;
    ASSERT_EQ(back.measurements.size(), 2u);
    EXPECT_EQ(back.measurements[0].high, 0.8);
    EXPECT_EQ(back.measurements[0].operatorMessage, "reject bin");
    EXPECT_NE(
        records::RecordText(runs[1]).find(R"("high":0.8,"pass":false,"operator":"reject bin")"),
        std::string::npos)
        << records::RecordText(runs[1]);
}

// A run out of limits is named, and counted, by the first limit it failed, which the CSV's
// column holds; a run that ended otherwise keeps its step and outcome, whatever limit failed
// beside them; the quick reading of its line says the same.
TEST(RecordQuery, ARunOutOfLimitsIsNamedByTheFirstLimitItFailed) {
    const struct {
        const char* outcome;
        std::vector<std::pair<const char*, bool>> limits; // name, pass
        const char* failedLimit;
        const char* reason;
    } cases[] = {
        {"out-of-limits",
         {{"personalised", false}},
         "personalised",
         "read: out-of-limits (personalised)"},
        {"out-of-limits",
         {{"personalised", true}, {"read-time", false}, {"uses", false}},
         "read-time",
         "read: out-of-limits (read-time)"},
        // Its reader's status failed the run, and a limit of that status beside it.
        {"status", {{"locked", false}}, "", "read: status"},
        {"no-reply", {}, "", "read: no-reply"},
        // Never written so, but read: no limit to name.
        {"out-of-limits", {{"personalised", true}}, "", "read: out-of-limits"},
        {"ok", {{"personalised", true}}, "", "read: ok"},
    };
    for (const auto& c : cases) {
        records::RunRecord r = Record("2026-12-16T08:00:00.000Z", "line-2", "A", c.outcome, "read");
        r.runId = RunIdNumber(1);
        r.version = "1.0";
        r.end = r.start;
        r.exitStatus = records::ExitStatusOf(r.outcome);
        r.steps.back().outcome = r.outcome;
        for (const auto& [name, pass] : c.limits) {
            records::Measurement m;
            m.name = name;
            m.step = "read";
            m.pass = pass;
            r.measurements.push_back(m);
        }
        EXPECT_EQ(r.FailedLimit(), c.failedLimit) << c.reason;
        EXPECT_EQ(r.ReasonWithLimit(), c.reason);
        EXPECT_EQ(r.Reason(), std::string("read: ") + c.outcome) << "the reason as it stood";
        EXPECT_EQ(records::Digest(r).ReasonWithLimit(), c.reason);
        records::RecordDigest quick;
        ASSERT_TRUE(records::DigestLine(records::RecordText(r), quick)) << records::RecordText(r);
        EXPECT_EQ(quick.ReasonWithLimit(), c.reason);
        // The CSV's column, beside the failed step's (no field here holds a comma).
        const auto fields = [](const std::string& line) {
            std::vector<std::string> all(1);
            for (const char ch : line.substr(0, line.size() - 2))
                if (ch == ',')
                    all.emplace_back();
                else
                    all.back().push_back(ch);
            return all;
        };
        const std::vector<std::string> names = fields(records::CsvHeader()),
                                       values = fields(records::CsvRow(r));
        ASSERT_EQ(names.size(), values.size());
        const auto column = std::find(names.begin(), names.end(), "failedLimit");
        ASSERT_NE(column, names.end());
        EXPECT_EQ(values[static_cast<size_t>(column - names.begin())], c.failedLimit) << c.reason;
    }
}

} // namespace

// A connection text is read by ODBC's grammar before it is shown: keys in any case with white
// space around them, braced values that hold ';' or an escaped '}'; nothing else is changed.
TEST(ConnectionText, APasswordIsNeverShownHoweverItIsWritten) {
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"Driver=X;Uid=a;PWD=s3;Server=h", "Driver=X;Uid=a;PWD=***;Server=h"},
        {"Uid=a;PWD={a;b};Server=h", "Uid=a;PWD=***;Server=h"},
        {"pwd =x;Server=h", "pwd =***;Server=h"},
        {" Password = {x}};y}", " Password = ***"},
        {"Server=h;PWD={unclosed;Uid=a", "Server=h;PWD=***"},
        {"Driver={PostgreSQL Unicode};Server=h", "Driver={PostgreSQL Unicode};Server=h"},
        {"plant", "plant"},
        {"Driver=X;Pqopt={password=S3cretPw}", "Driver=X;Pqopt=***"},
        {"Driver=X;PQOPT={sslmode=require password = S3cret}", "Driver=X;PQOPT=***"},
        {"Driver=X;PWD1=a;Server=h", "Driver=X;PWD1=***;Server=h"},
        {"Driver=X;Pqopt={sslmode=require};Server=h", "Driver=X;Pqopt={sslmode=require};Server=h"},
        {"08001: could not connect; is the server running?",
         "08001: could not connect; is the server running?"},
        // A connection URI's password is a password, in a value, as a DSN's name or in a
        // driver's words; a user alone is none.
        {"Driver=X;Database=postgresql://user:secret@host/db",
         "Driver=X;Database=postgresql://user:***@host/db"},
        {"Database={postgresql://ann:s;3@db:5432/q};Uid=ann",
         "Database={postgresql://ann:***@db:5432/q};Uid=ann"},
        {"postgresql://ann:p@ss@db.plant/quality", "postgresql://ann:***@db.plant/quality"},
        {"Server=mysql://:pw@h;Database=q", "Server=mysql://:***@h;Database=q"},
        {"08001: invalid URI \"postgres://u:S3cr3t@h\"",
         "08001: invalid URI \"postgres://u:***@h\""},
        {"Driver=X;Database=postgresql://user@host/db",
         "Driver=X;Database=postgresql://user@host/db"},
        {"Driver=X;Database=postgresql://host:5432/db",
         "Driver=X;Database=postgresql://host:5432/db"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records::WithoutSecrets(c.given), c.shown) << c.given;
        EXPECT_EQ(records::HoldsPassword(c.given), std::string(c.given) != c.shown) << c.given;
    }
}

// Messages and titles name a connection by its DSN, or its driver, server and database: never
// the connection text, whatever else it holds.
TEST(ConnectionText, AConnectionIsNamedNeverShown) {
    const struct {
        const char* given;
        const char* name;
    } cases[] = {
        {"plant", "DSN plant"},
        {" DSN = {line db};Uid=ann", "DSN line db"},
        {"Driver={PostgreSQL Unicode};Server=10.0.0.5;Port=5432;Database=plant;Uid=ann;"
         "Pqopt={sslmode=require}",
         "PostgreSQL Unicode on 10.0.0.5:5432, database plant"},
        {"DRIVER={ODBC Driver 18 for SQL Server};SERVER=db\\line;Initial Catalog=mes",
         "ODBC Driver 18 for SQL Server on db\\line, database mes"},
        {"Driver=X;Database=postgresql://user:secret@host/db",
         "X, database postgresql://user:***@host/db"},
        {"postgresql://ann:s3@db/quality", "DSN postgresql://ann:***@db/quality"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::ConnectionName(c.given), c.name) << c.given;
}
