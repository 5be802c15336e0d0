// The rows a spreadsheet gets of the runs: how the CSV spells a cell so that a spreadsheet
// takes it for what it is, and the kind each column's cells are given.
#include "records/SheetRows.h"

#include "cli/RecordsCommand.h"
#include "cli/RunsWorkbook.h"
#include "records/RecordQuery.h"

#include "platform/Workbook.h"

#include "support/RecordLines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using Kind = records::SheetCell::Kind;

// Each text a spreadsheet would read as a number, a date or a time is written as a formula
// that gives the text back; one it would run as a formula keeps its ' in front; numbers and
// times stand as they are.
TEST(SheetRows, ACsvCellIsWhatASpreadsheetTakesItFor) {
    const struct {
        Kind kind;
        const char* text;
        const char* written;
    } cases[] = {
        {Kind::Text, "0000000001010101", "=\"0000000001010101\""}, // a card ID of digits
        {Kind::Text, "00000000000000E1", "=\"00000000000000E1\""}, // 0 times ten
        {Kind::Text, "1E5", "=\"1E5\""},
        {Kind::Text, "12e+3", "=\"12e+3\""},
        {Kind::Text, "0042", "=\"0042\""}, // a reader serial
        {Kind::Text, "1.5", "=\"1.5\""},
        {Kind::Text, "1,234", "=\"1,234\""},
        {Kind::Text, "12-16", "=\"12-16\""}, // a day, to some spreadsheets
        {Kind::Text, "12:30", "=\"12:30\""},
        {Kind::Text, "1/2", "=\"1/2\""},
        {Kind::Text, "5%", "=\"5%\""},
        {Kind::Text, "(12)", "=\"(12)\""},
        {Kind::Text, "$12", "=\"$12\""},
        {Kind::Text, " 12 ", "=\" 12 \""},
        {Kind::Text, "E004A1B2C3D4E5F6", "E004A1B2C3D4E5F6"}, // hexadecimal letters: a text
        {Kind::Text, "line-2", "line-2"},
        {Kind::Text, "ok", "ok"},
        {Kind::Text, "E", "E"}, // no digit
        {Kind::Text, "", ""},
        {Kind::Text, "12\"", "12\""}, // a quote is no part of a number
        {Kind::Text, "-5", "'-5"},    // the formula guard comes first
        {Kind::Text, "+0001", "'+0001"},
        {Kind::Text, "=1+1", "'=1+1"},
        {Kind::Text, "@SUM(1)", "'@SUM(1)"},
        {Kind::Integer, "611834", "611834"},
        {Kind::Integer, "-3", "-3"},
        {Kind::Number, "12.345", "12.345"},
        {Kind::Number, "-0.5", "'-0.5"}, // a measured text, guarded as it always was
        {Kind::UtcTime, "2026-12-16T09:41:07.123Z", "2026-12-16T09:41:07.123Z"},
        {Kind::LocalTime, "2026-12-16 10:41:07.123", "2026-12-16 10:41:07.123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::CsvCell({c.kind, c.text}), c.written) << c.text;
}

// A row holds the formula as one RFC 4180 cell: quoted, its quotes doubled.
TEST(SheetRows, ACardIdOfDigitsIsOneQuotedCellOfTheRow) {
    records::RunRecord r;
    r.runId = "R1";
    r.start = r.end = "2026-12-16T09:41:07.123Z";
    r.station = "line-2";
    r.cardId = "0000000001010101";
    r.readerSerial = "0042";
    const std::string row = records::CsvRow(r);
    EXPECT_NE(row.find(",\"=\"\"0000000001010101\"\"\","), std::string::npos) << row;
    EXPECT_NE(row.find(",\"=\"\"0042\"\"\","), std::string::npos) << row;
}

// The columns' kinds: times as times, counts and milliseconds as numbers, every other text a
// text; in the measurements, a value with a unit and the bounds are numbers.
TEST(SheetRows, EachColumnHasTheKindOfWhatItHolds) {
    records::RunRecord r;
    r.runId = "R1";
    r.start = r.end = "2026-12-16T09:41:07.123Z";
    r.station = "line-2";
    r.cardId = "0000000001010101";
    r.elapsedUs = 1500;
    r.steps.emplace_back();
    r.steps.back().step = "link";
    r.measurements.push_back({"link time", "link", "3", "ms", "", 1.0, 10.0, true, ""});
    r.measurements.push_back({"block 1", "read", "0001", "", "0001", {}, {}, true, ""});
    const auto kinds = [](const std::vector<std::string>& header, const records::SheetRow& row) {
        std::map<std::string, Kind> byName;
        for (size_t i = 0; i < header.size(); ++i)
            byName[header.at(i)] = row.at(i).kind;
        return byName;
    };
    const std::vector<std::string> header = records::SheetHeader(false);
    const std::vector<records::SheetRow> rows = records::SheetRows(r, false);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), header.size());
    std::map<std::string, Kind> run = kinds(header, rows[0]);
    const std::pair<const char*, Kind> runKinds[] = {{"runId", Kind::Text},
                                                     {"start", Kind::UtcTime},
                                                     {"end", Kind::UtcTime},
                                                     {"cardId", Kind::Text},
                                                     {"readerSerialNumber", Kind::Text},
                                                     {"exitStatus", Kind::Integer},
                                                     {"elapsedUs", Kind::Integer},
                                                     {"startLocal", Kind::LocalTime},
                                                     {"elapsedMs", Kind::Integer},
                                                     {"linkMs", Kind::Number},
                                                     {"comPort", Kind::Integer}};
    for (const auto& [name, kind] : runKinds)
        EXPECT_EQ(run.at(name), kind) << name;

    const std::vector<std::string> mHeader = records::SheetHeader(true);
    const std::vector<records::SheetRow> mRows = records::SheetRows(r, true);
    ASSERT_EQ(mRows.size(), 2u);
    std::map<std::string, Kind> timed = kinds(mHeader, mRows[0]), text = kinds(mHeader, mRows[1]);
    EXPECT_EQ(timed.at("value"), Kind::Number);
    EXPECT_EQ(timed.at("low"), Kind::Number);
    EXPECT_EQ(timed.at("start"), Kind::UtcTime);
    EXPECT_EQ(text.at("value"), Kind::Text);
    EXPECT_EQ(records::MeasurementsCsvRows(r),
              "R1,2026-12-16T09:41:07.123Z,line-2,\"=\"\"0000000001010101\"\"\",,,link,link time,3,"
              "ms,,1,10,pass,,,,\r\n"
              "R1,2026-12-16T09:41:07.123Z,line-2,\"=\"\"0000000001010101\"\"\",,,read,block 1,"
              "\"=\"\"0001\"\"\",,\"=\"\"0001\"\"\",,,pass,,,,\r\n");
    EXPECT_EQ(timed.at("comPort"), Kind::Integer);
    EXPECT_EQ(timed.at("readerSerialNumber"), Kind::Text);
}

} // namespace

namespace {

// records --xlsx puts its workbook in place whole or not at all: a reading a stop ended leaves
// the file that was there, and nothing beside it; one read to its end replaces it. A build
// without the workbook writer says so before reading anything, and points to the CSV.
TEST(RunsWorkbook, AStoppedReadingLeavesTheFileThatWasThere) {
    testing_support::TempFolder folder;
    const std::string journal = folder.File("records.jsonl"), book = folder.File("runs.xlsx");
    {
        std::ofstream out(journal, std::ios::binary);
        for (uint64_t i = 0; i < 3; ++i)
            out << records::RecordText(testing_support::WholeRun(1797414067123 + i * 1000)) << "\n";
    }
    std::ofstream(book, std::ios::binary) << "what was there";
    cli::CliOptions options;
    options.command = cli::CliOptions::Command::Records;
    options.recordFile = journal;
    options.xlsxFile = book;
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto files = [&folder]() {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder.File("")))
            ++n;
        return n;
    };
    platform::StopSignalCell signal{SIGINT};
    std::ostringstream out, err;
    const int stopped = cli::RunRecordsCommand(options, out, err, platform::StopFlag(&signal));
    if (!platform::WorkbooksMade()) {
        EXPECT_EQ(stopped, cli::ExitUsage);
        EXPECT_NE(err.str().find("writes no workbook (--xlsx): records --csv gives the same rows"),
                  std::string::npos)
            << err.str();
    } else {
        EXPECT_EQ(stopped, cli::ExitInterrupted) << err.str();
    }
    EXPECT_EQ(read(book), "what was there");
    EXPECT_EQ(files(), 2u) << "no temporary left beside the workbook";
    if (!platform::WorkbooksMade()) return;
    signal = 0;
    EXPECT_EQ(cli::RunRecordsCommand(options, out, err, platform::StopFlag(&signal)), cli::ExitOk)
        << err.str();
    EXPECT_EQ(read(book).substr(0, 2), "PK") << "a workbook is a zip archive";
    EXPECT_NE(out.str().find("workbook: " + book + " (3 runs)"), std::string::npos) << out.str();
    EXPECT_EQ(files(), 2u);
}

// Packing a workbook of many rows takes seconds that no stop can cut short: a stop that came
// meanwhile still keeps the file that was there, as a stop while the journal is read does.
TEST(RunsWorkbook, AStopWhileTheWorkbookIsMadeLeavesTheFileThatWasThere) {
    if (!platform::WorkbooksMade()) GTEST_SKIP() << "this build writes no workbook";
    testing_support::TempFolder folder;
    const std::string book = folder.File("runs.xlsx");
    const struct {
        int signal;
        cli::RunsWorkbook::Saved saved;
        bool replaced;
    } cases[] = {
        {SIGINT, cli::RunsWorkbook::Saved::Stopped, false},
        {0, cli::RunsWorkbook::Saved::Whole, true},
    };
    for (const auto& c : cases) {
        std::ofstream(book, std::ios::binary) << "what was there";
        cli::RunsWorkbook workbook;
        std::string error;
        ASSERT_TRUE(workbook.Start(false, "", error)) << error;
        ASSERT_TRUE(workbook.Add(testing_support::WholeRun(1797414067123), error)) << error;
        platform::StopSignalCell signal{c.signal};
        EXPECT_EQ(workbook.Save(book, platform::StopFlag(&signal), error), c.saved) << error;
        std::ifstream in(book, std::ios::binary);
        const std::string there(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(there.substr(0, 2) == "PK", c.replaced) << c.signal;
        EXPECT_EQ(there == "what was there", !c.replaced) << c.signal;
    }
}

} // namespace
