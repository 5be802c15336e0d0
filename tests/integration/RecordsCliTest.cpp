// Station records through the tool against the simulator: every run kept in the journal
// before its result is shown (the same object --json prints), nothing printed lost when the
// tool is killed, a journal that can't be written told with a status of its own, and the
// records read back, filtered, as CSV and summed.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/FakedWeek.h"
#include "support/JsonLines.h"
#include "support/RecordLines.h"

#include "records/RunId.h"
#include "records/RunRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::ChildProcess;
using testing_support::CliRun;
using testing_support::JsonLines;
using json = nlohmann::json;

class Records : public testing_support::CliFixture {
protected:
    std::vector<json> Journal() const { return testing_support::JsonLinesInFile(journal_); }
    // The DOM headless Chromium makes of a page, and a screenshot of it beside when asked.
    std::string Rendered(const std::string& page, const std::string& screenshot = "") const {
        const char* chromium = std::getenv("CHROMIUM");
        const std::string browser = chromium ? chromium : "chromium";
        // As root the browser starts only without its sandbox; users' runs keep it.
        const std::string flags = std::string(geteuid() == 0 ? "--no-sandbox " : "") +
                                  "--headless --disable-gpu --disable-background-networking "
                                  "--disable-component-update --disable-sync --no-first-run "
                                  "--user-data-dir=" +
                                  home_ + "/browser ";
        const std::string dom = home_ + "/dom.html";
        EXPECT_EQ(std::system((browser + " " + flags + "--dump-dom file://" + page + " >" + dom +
                               " 2>/dev/null")
                                  .c_str()),
                  0)
            << "no " << browser << " (package chromium, or CHROMIUM=path)";
        if (!screenshot.empty()) {
            EXPECT_EQ(std::system((browser + " " + flags + "--window-size=800,1400 --screenshot=" +
                                   screenshot + " file://" + page + " >/dev/null 2>&1")
                                      .c_str()),
                      0);
        }
        std::ifstream rendered(dom);
        return std::string((std::istreambuf_iterator<char>(rendered)), {});
    }
    const std::string journal_ = home_ + "/records.jsonl";
    const std::string log_ = home_ + "/station.log";
};

TEST_F(Records, EveryRunIsKeptAsTheObjectJsonPrints) {
    auto sim = StartSim();
    const CliRun station = Command("--port 3 --record " + journal_ +
                                   " --json --repeat 3 --station line-2 --operator ann link card");
    ASSERT_EQ(station.status, 0) << station.out << station.err;
    const std::vector<json> printed = JsonLines(station.out);
    std::vector<json> kept = Journal();
    ASSERT_EQ(printed.size(), 3u);
    ASSERT_EQ(kept.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(printed[i], kept[i]) << "one builder for both";
        EXPECT_EQ(kept[i]["run"], i + 1);
        EXPECT_EQ(kept[i]["station"], "line-2");
        EXPECT_EQ(kept[i]["operator"], "ann");
        EXPECT_EQ(kept[i]["comPort"], 3);
        EXPECT_EQ(kept[i]["device"], sim->DevicePath());
        EXPECT_EQ(kept[i]["reader"]["serialNumber"], "KS250001");
        EXPECT_EQ(kept[i]["reader"]["version"], "KAMPLO-IC R 1.50");
        EXPECT_EQ(kept[i]["cardId"], "E004015012345678");
        EXPECT_EQ(kept[i]["outcome"], "ok");
        EXPECT_GT(kept[i]["elapsedUs"].get<long long>(), 0);
        EXPECT_GT(kept[i]["steps"][1]["elapsedUs"].get<long long>(), 0);
        EXPECT_LE(kept[i]["start"].get<std::string>(), kept[i]["end"].get<std::string>());
    }
    EXPECT_LT(kept[0]["runId"].get<std::string>(), kept[2]["runId"].get<std::string>());

    // A single run is a record too, its test's verdict with it; the station is the host's.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const CliRun single = Command("-p3 --record=" + journal_ + " test --first 10");
    ASSERT_EQ(single.status, 0) << single.err;
    kept = Journal();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[3]["station"], std::string(host).substr(0, std::string(host).find('.')));
    EXPECT_EQ(kept[3]["restore"], "PASS: block 10: written, read back and restored");
    EXPECT_EQ(kept[3]["cardChanged"], false);
    // Its result comes after its steps' lines, once the record is kept: the verdict, or with
    // --json the record itself.
    const std::string ending = "\nPASS: block 10: written, read back and restored\nPASS\n";
    EXPECT_EQ(single.out.substr(single.out.size() - ending.size()), ending) << single.out;
    const CliRun asJson = Command("-p3 --record=" + journal_ + " --json card read --first 60");
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const std::vector<json> lines = JsonLines(asJson.out);
    kept = Journal();
    ASSERT_EQ(kept.size(), 5u);
    ASSERT_EQ(lines.size(), 3u) << asJson.out;
    EXPECT_EQ(lines[1]["step"], "read");
    EXPECT_EQ(lines[2], kept[4]);
}

// Killed at any moment, the journal holds every run whose result was printed.
TEST_F(Records, AToolKilledAtAnyMomentLosesNoRunItShowed) {
    auto sim = StartSim();
    std::mt19937 random(12345);
    std::set<std::string> shown;
    for (int kill = 0; kill < 6; ++kill) {
        ChildProcess station({KAMPLO_CLI_PROGRAM, "--port", "3", "--record", journal_, "--json",
                              "--repeat", "forever", "card", "read"});
        std::string line;
        const int lines = 5 + static_cast<int>(random() % 60);
        for (int i = 0; i < lines && station.ReadLine(line, 3000); ++i)
            shown.insert(json::parse(line)["runId"].get<std::string>());
        usleep(static_cast<useconds_t>(random() % 3000));
        station.Signal(SIGKILL);
        EXPECT_EQ(station.Wait(3000), -1);
    }
    std::set<std::string> kept;
    const CliRun list = Command("records --json --record " + journal_);
    EXPECT_EQ(list.status, 0) << list.err;
    for (const json& r : JsonLines(list.out))
        kept.insert(r["runId"].get<std::string>());
    for (const std::string& id : shown)
        EXPECT_TRUE(kept.count(id)) << "run " << id << " was shown but not kept";
    EXPECT_GE(kept.size(), shown.size());
    // A later run appends after whatever the kills left.
    EXPECT_EQ(Command("-p3 --record " + journal_ + " card").status, 0);
    EXPECT_EQ(Command("records --record " + journal_).err.find("not a run record"),
              std::string::npos);
}

// A connection URI with a password in it is a password typed into the command line: refused,
// and not echoed, wherever it stands in the connection text.
TEST_F(Records, AConnectionUrisPasswordIsRefusedUnshown) {
    for (const char* const args :
         {"records --send --record-to 'Driver=X;Database=postgresql://user:secret@host/db'",
          "records --from 'Database=postgresql://user:secret@host/db'",
          "records --send --record-to 'postgresql://user:secret@host/db'",
          "--port 3 --record-to 'Server=h;Database=postgresql://user:secret@host/db' link"}) {
        const CliRun r = Command(args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.err;
        EXPECT_NE(r.err.find("keep the password out of the command line"), std::string::npos)
            << args << "\n"
            << r.err;
        EXPECT_EQ((r.out + r.err).find("secret"), std::string::npos) << args << "\n" << r.err;
    }
}

TEST_F(Records, AJournalThatCannotBeWrittenEndsWithAStatusOfItsOwn) {
    auto sim = StartSim();
    // A file where the journal's folder should be.
    const std::string inTheWay = home_ + "/in-the-way";
    std::ofstream(inTheWay) << "a file\n";
    const CliRun station = Command("-p3 --record " + inTheWay + "/records.jsonl --repeat 2 card");
    EXPECT_EQ(station.status, 10) << station.out << station.err;
    EXPECT_NE(station.out.find("run 1: PASS"), std::string::npos) << "the result is still shown";
    EXPECT_NE(station.out.find("run 2: PASS"), std::string::npos) << station.out;
    EXPECT_NE(station.err.find("the record of run 1 was not kept: "), std::string::npos)
        << station.err;
    EXPECT_NE(station.err.find("the records of 2 runs were not kept"), std::string::npos)
        << station.err;
    std::ofstream(home_ + "/plain") << "mine\n";
    const CliRun single = Command("-p3 --record " + home_ + "/plain/records.jsonl card");
    EXPECT_EQ(single.status, 10) << single.err;
    EXPECT_NE(single.out.find("Read ID Data = [ E004015012345678 ] ..... OK"), std::string::npos);
    std::ifstream plain(home_ + "/plain");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(plain)), {}), "mine\n");
    // The run's own status is said beside the one the tool ends with.
    sim.reset();
    auto noCard = StartSim({"--no-card"});
    const CliRun lost = Command("-p3 --record " + home_ + "/plain/records.jsonl card");
    EXPECT_EQ(lost.status, 10) << lost.err;
    EXPECT_NE(lost.err.find("exit status 10 (a run's record could not be kept); the runs also "
                            "ended with 5 (no card at the reader)"),
              std::string::npos)
        << lost.err;
}

TEST_F(Records, RecordsAreListedFilteredAndSummed) {
    {
        auto sim = StartSim();
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(Command("-p3 --record " + journal_ + " --station line-2 link card").status,
                      0);
    }
    {
        // Another reader: its record names it, though no link step asked.
        auto sim = StartSim({"--no-card", "--serial", "KS250002"});
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --station line-3 card").status, 5);
    }
    const std::string from = " --record " + journal_;
    const struct {
        std::string args;
        int status;
        size_t lines;
        std::string part; // in the output, or in the error
    } cases[] = {
        {"records" + from, 0, 3, "line-3 FAIL card: no-card"},
        {"records --station line-2" + from, 0, 2, "line-2 PASS card E004015012345678"},
        {"records --outcome failed" + from, 0, 1, "FAIL card: no-card"},
        {"records --outcome ok --card e004015012345678" + from, 0, 2, "PASS"},
        {"records --reader KS250001 --since 2000-01-01" + from, 0, 2, "reader KS250001"},
        {"records --until 2000" + from, 0, 0, ""},
        {"records --csv" + from, 0, 4, "runId,start,end,station"},
        {"records --json --station line-3" + from, 0, 1, "\"outcome\":\"no-card\""},
        // Totals, reasons, then by station, reader, operator and day (a heading and a line
        // each: 2 stations, 2 readers, 1 operator (none), 1 day).
        {"records --summary" + from, 0, 13, "runs 3, passed 2, failed 1, yield 66.7 %"},
        {"records --summary" + from, 0, 13, "  card: no-card: 1"},
        {"records --summary" + from, 0, 13,
         "  KS250001: runs 2, passed 2, failed 0, yield 100.0 %"},
        {"records --summary" + from, 0, 13, "  KS250002: runs 1, passed 0, failed 1, yield 0.0 %"},
        {"records --since yesterday" + from, 0, 3, "line-3 FAIL card: no-card"},
        {"records --since tomorrow" + from, 2, 0, "is no time like"},
        {"records --since 2026-99-99" + from, 2, 0, "is no time like"},
        {"records --until 2026-12-16T24:00" + from, 2, 0, "is no time like"},
        {"records --outcome fial" + from, 2, 0, "\"fial\" is no outcome; there are failed"},
        {"records --record " + home_ + "/nosuch.jsonl", 2, 0, "nosuch.jsonl: no such journal"},
        {"report --html x.html --record " + home_ + "/nosuch.jsonl", 2, 0, "no such journal"},
        {"records --profile nosuch" + from, 2, 0, "no profile [nosuch]"},
        {"records --csv --json" + from, 2, 0, "give one of --json, --csv and --summary"},
        {"records --xlsx " + home_ + "/line-2.xlsx --station line-2" + from, 0, 1,
         "line-2.xlsx (2 runs)"},
        {"records --xlsx " + home_ + "/x.xlsx --csv" + from, 2, 0,
         "records --xlsx writes a workbook: --json, --csv, --summary and --send are other ways"},
        {"report --html x.html --xlsx x.xlsx" + from, 2, 0, "--xlsx belongs to records"},
        {"records --measurements" + from, 2, 0,
         "--measurements belongs to records --csv and --xlsx"},
        {"-p3 --csv card", 2, 0, "--csv belongs to records"},
        {"records extra" + from, 2, 0, "records takes no arguments"},
    };
    for (const auto& c : cases) {
        const CliRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.part), std::string::npos) << c.args << ": " << r.err;
            continue;
        }
        EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), c.lines)
            << c.args << "\n"
            << r.out;
        EXPECT_NE(r.out.find(c.part), std::string::npos) << c.args << ": " << r.out;
    }
    // Newest first.
    const CliRun list = Command("records" + from);
    EXPECT_LT(list.out.find("line-3"), list.out.find("line-2")) << list.out;
}

// The report is one page that needs nothing from elsewhere, and a real browser shows its charts
// and the table of failed runs; what a record says is shown as text, never taken for markup.
TEST_F(Records, TheReportRendersInABrowserOnItsOwn) {
    {
        auto sim = StartSim();
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --log " + log_ + " --log-frames" +
                          " --repeat 4 --station line-2 link card")
                      .status,
                  0);
    }
    {
        auto sim = StartSim({"--no-card"});
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --log " + log_ + " --log-frames" +
                          " --station '<b>line 3</b>' link card")
                      .status,
                  5);
    }
    const std::string page = home_ + "/report.html";
    const CliRun report = Command("report --html " + page + " --record " + journal_);
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find("(5 runs)"), std::string::npos) << report.out;
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    for (const char* outside : {"http://", "https://", "<script", " src=", "@import", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << "the page fetches or runs " << outside;

    const std::string shot = home_ + "/report.png";
    const std::string shown = Rendered(page, shot);
    for (const char* part : {"<svg id=\"pass-fail-over-time\"", "<svg id=\"failures-by-reason\"",
                             "<svg id=\"step-times\"", "<div id=\"failed-runs\"", "card: no-card",
                             "<svg id=\"failure-trend\"", "<table id=\"yield-table\"",
                             "&lt;b&gt;line 3&lt;/b&gt;", "5 runs", "4 passed", "1 failed"})
        EXPECT_NE(shown.find(part), std::string::npos) << part;
    size_t rows = 0;
    for (size_t at = shown.find("class=\"failed-run\""); at != std::string::npos;
         at = shown.find("class=\"failed-run\"", at + 1))
        ++rows;
    EXPECT_EQ(rows, 1u) << "one failed run in the table";
    EXPECT_EQ(shown.find("<b>line 3</b>"), std::string::npos) << "a station's name is no markup";
    EXPECT_NE(shown.find("class=\"passed\""), std::string::npos);
    std::ifstream png(shot, std::ios::binary | std::ios::ate);
    EXPECT_GT(static_cast<long>(png.tellg()), 10000L) << "a screenshot of the charts";

    // The failed run as a page of its own, its station still text.
    std::string failedId;
    for (const json& record : Journal())
        if (record["outcome"] == "no-card") failedId = record["runId"];
    ASSERT_FALSE(failedId.empty());
    const std::string runPage = home_ + "/run.html";
    const CliRun one = Command("report --run " + failedId + " --html " + runPage + " --record " +
                               journal_ + " --log " + log_);
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string run = Rendered(runPage);
    for (const std::string& part :
         {std::string("<table id=\"run-facts\">"), "<th>Run ID</th><td>" + failedId + "</td>",
          std::string("<th>Verdict</th><td>FAIL card: no-card</td>"),
          std::string("<th>Station</th><td>&lt;b&gt;line 3&lt;/b&gt;</td>"),
          std::string("<tr class=\"step\"><td>link</td><td>ok</td>"),
          std::string("<tr class=\"step\"><td>card</td><td>no-card</td>"),
          std::string("No Card ..... OK")})
        EXPECT_NE(run.find(part), std::string::npos) << part;
    // Its frames from the run log, and only its own: those after the record line of the run
    // before it.
    std::ifstream logIn(log_);
    long ownFrames = 0, since = 0; // the last run's, and those since a record line
    for (std::string line; std::getline(logIn, line);) {
        if (line.find(" record ") != std::string::npos) {
            ownFrames = since;
            since = 0;
        }
        if (line.find(" frame ") != std::string::npos) ++since;
    }
    ASSERT_GT(ownFrames, 0);
    const size_t frames = run.find("<pre id=\"run-frames\">");
    ASSERT_NE(frames, std::string::npos);
    const std::string framesText = run.substr(frames, run.find("</pre>", frames) - frames);
    EXPECT_EQ(std::count(framesText.begin(), framesText.end(), '\n'), ownFrames) << framesText;
    EXPECT_NE(framesText.find(" frame -&gt; 01 47 34 36 0D"), std::string::npos) << framesText;
    // A FIFO named as the run log is refused, not waited on, as every file that is no file.
    const std::string fifo = home_ + "/log.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const CliRun fromFifo = Command("report --run " + failedId + " --html " + runPage +
                                    " --record " + journal_ + " --log " + fifo);
    EXPECT_EQ(fromFifo.status, 2);
    EXPECT_NE(fromFifo.err.find(fifo + " is a FIFO, not a file this program reads"),
              std::string::npos)
        << fromFifo.err;
    const CliRun none = Command("report --run 0000 --html " + runPage + " --record " + journal_);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no run 0000 in"), std::string::npos) << none.err;
}

// Readers side by side write one log: a run's page holds the frames of its own reader alone.
TEST_F(Records, ARunPageOfReadersSideBySideHoldsItsOwnReadersFrames) {
    {
        auto sim = StartSim();
        testing_support::SimProcess sim4({"--as-port", "4"});
        ASSERT_FALSE(sim4.DevicePath().empty());
        ASSERT_EQ(Command("--port 3 --port 4 --log " + log_ + " --log-frames --record " + journal_ +
                          " --repeat 2 card")
                      .status,
                  0);
    }
    const std::string page = home_ + "/run.html";
    int pages = 0;
    for (const json& record : Journal()) {
        const std::string own = "COM" + std::to_string(record["comPort"].get<int>()),
                          other = own == "COM3" ? "COM4" : "COM3";
        const CliRun run = Command("report --run " + record["runId"].get<std::string>() +
                                   " --html " + page + " --record " + journal_ + " --log " + log_);
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(page);
        const std::string html((std::istreambuf_iterator<char>(in)), {});
        const size_t at = html.find("<pre id=\"run-frames\">");
        ASSERT_NE(at, std::string::npos) << own << ": no frames";
        const std::string frames = html.substr(at, html.find("</pre>", at) - at);
        // A card step: its request and the reply, each once; the first run's, after the port
        // opened, the reader's serial number and version asked and answered too (once a port).
        const bool first = record["run"].get<int>() == 1;
        EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), first ? 6 : 2) << own << "\n"
                                                                                 << frames;
        EXPECT_EQ(frames.find(" frame " + own + ": -&gt; 01 53") != std::string::npos, first)
            << own << "\n"
            << frames;
        EXPECT_NE(frames.find(" frame " + own + ": -&gt; 01 47"), std::string::npos) << own << "\n"
                                                                                     << frames;
        EXPECT_EQ(frames.find(other), std::string::npos) << own << "\n" << frames;
        ++pages;
    }
    EXPECT_EQ(pages, 4);
}

// A week of three stations, one of which worsens from 2 % to 20 % failures, each failed card
// tested again at once: the rendered page shows that station's failure rate rising, a Pareto
// whose cumulative line ends at 100 %, the yield and first-pass yield of each station as records
// --summary gives them, and each failed run with its steps.
TEST_F(Records, TheReportShowsAWorseningStation) {
    {
        std::ofstream out(journal_);
        std::mt19937 random(7);
        std::map<std::string, std::string> retest; // a station's card that failed, tested again
        const uint64_t monday = 1796623200000;     // 2026-12-07T06:00Z
        for (int day = 0; day < 7; ++day)
            for (int i = 0; i < 60; ++i)
                for (const char* station : {"line-1", "line-2", "line-3"}) {
                    const uint64_t ms = monday + static_cast<uint64_t>(day) * 86400000u +
                                        static_cast<uint64_t>(i * 3 + station[5] - '1') * 40000u;
                    records::RunRecord r;
                    r.runId = records::NewRunId(ms);
                    r.station = station;
                    r.readerSerial = std::string("KS25000") + station[5];
                    r.start = records::IsoUtc(ms);
                    r.cardId = "E0040150" + std::to_string(10000000 + (station[5] - '0') * 100000 +
                                                           day * 1000 + i);
                    if (!retest[station].empty()) r.cardId = retest[station];
                    const int percent = station[5] == '3' ? 2 + 3 * day : 2;
                    const bool fails = static_cast<int>(random() % 100) < percent;
                    retest[station] = fails && retest[station].empty() ? r.cardId : "";
                    r.steps.resize(2);
                    r.steps[0].step = "link";
                    r.steps[0].elapsedUs = 3000;
                    r.steps[0].lines = {"Link Device COM Port = [ 3 ] ..... OK"};
                    r.steps[1].step = "card";
                    r.steps[1].cardWaitMs = 600;
                    r.steps[1].elapsedUs = 604000; // 600 ms of it the operator's
                    r.steps[1].lines = {fails ? "No Card ..... OK" : "Read ID Data ..... OK"};
                    r.outcome = r.steps[1].outcome =
                        fails ? (i % 3 ? records::Outcome::NoCard : records::Outcome::NoReply)
                              : records::Outcome::Ok;
                    r.exitStatus = r.steps[1].exitStatus = records::ExitStatusOf(r.outcome);
                    r.end = records::IsoUtc(ms + 607);
                    out << records::RecordText(r) << "\n";
                }
    }
    const std::string page = home_ + "/week.html";
    const CliRun report = Command("report --html " + page + " --record " + journal_);
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string shown = Rendered(page, home_ + "/week.png");
    // The worsening station's line: its failure rate at the end above that at the start (an
    // SVG's y grows downwards).
    const size_t trend = shown.find("data-series=\"line-3\" points=\"");
    ASSERT_NE(trend, std::string::npos) << shown.substr(0, 2000);
    const size_t from = shown.find("points=\"", trend) + 8, to = shown.find('"', from);
    std::istringstream points(shown.substr(from, to - from));
    std::vector<double> ys;
    for (std::string point; points >> point;)
        ys.push_back(std::stod(point.substr(point.find(',') + 1)));
    ASSERT_EQ(ys.size(), 7u) << "a point a day";
    EXPECT_LT(ys.back(), ys.front()) << "line-3's failure rate rises";
    const size_t last = shown.rfind("class=\"cumulative-point\"");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(shown.find("data-percent=\"100.0\"", last), std::string::npos)
        << "the Pareto's cumulative share ends at 100 %";
    // The yield and first-pass yield of each station as the summary says them; a retest is no
    // card's first test, so line-3's first-pass yield stands apart from its yield.
    const CliRun summary = Command("records --summary --record " + journal_);
    for (const char* station : {"line-1", "line-2", "line-3"}) {
        const size_t at = summary.out.find(std::string("  ") + station + ": runs ");
        ASSERT_NE(at, std::string::npos) << summary.out;
        std::istringstream line(summary.out.substr(at));
        std::string name, runs, passed, failed, yield, word, firstPass, cards;
        line >> name >> runs >> runs >> passed >> passed >> failed >> failed >> yield >> yield >>
            word >> word >> word >> firstPass >> word >> word >> cards;
        runs.pop_back(); // "420,"
        passed.pop_back();
        failed.pop_back();
        const std::string row = std::string("<td>station</td><td>") + station + "</td><td>" + runs +
                                "</td><td>" + passed + "</td><td>" + failed + "</td><td>" + yield +
                                " %</td><td>" + cards + "</td><td>" + firstPass + " %</td>";
        EXPECT_NE(shown.find(row), std::string::npos) << row << "\n" << summary.out;
        for (const std::string& bar :
             {"data-percent=\"" + yield + "\"><title>" + station + ": yield ",
              "data-percent=\"" + firstPass + "\"><title>" + station + ": first-pass-yield "})
            EXPECT_NE(shown.find(bar), std::string::npos) << "the yield chart's bar: " << bar;
        if (std::string(station) == "line-3") {
            EXPECT_LT(std::stoi(cards), std::stoi(runs)) << "retests are no first tests";
            EXPECT_NE(firstPass, yield);
        }
    }
    // A failed run opens to its steps and their lines; the reasons' groups commonest first.
    const size_t group = shown.find("<details class=\"failure-group\"><summary>card: no-card");
    ASSERT_NE(group, std::string::npos);
    EXPECT_LT(group, shown.find("<details class=\"failure-group\"><summary>card: no-reply"));
    const size_t run = shown.find("<details class=\"failed-run\">", group);
    ASSERT_NE(run, std::string::npos);
    EXPECT_LT(shown.find("<li class=\"step\"><b>card</b> no-card", run),
              shown.find("</details>", run));
    EXPECT_NE(shown.find("No Card ..... OK", run), std::string::npos);
    // The card step's time is the reader's: its 600 ms wait for the card left out.
    EXPECT_NE(shown.find("<tr><td>card</td><td>1260</td><td>4."), std::string::npos)
        << shown.substr(shown.find("step-quantiles"), 400);
}

// A name with no space in it, thousands of characters long (a station's, a reader's), wraps in
// its cell: the tables of the page stay within the window and the counts beside stay in sight.
TEST_F(Records, ALongNameKeepsThePageWithinTheWindow) {
    {
        std::ofstream out(journal_);
        records::RunRecord r =
            testing_support::WholeRun(1797414067123, records::Outcome::Ok, std::string(5000, 'x'));
        r.readerSerial = std::string(5000, '7');
        out << records::RecordText(r) << "\n";
    }
    const std::string page = home_ + "/long.html";
    const CliRun report = Command("report --html " + page + " --record " + journal_, "TZ=UTC0");
    ASSERT_EQ(report.status, 0) << report.err;
    // The page in a frame 800 pixels wide, measured by the page around it: the report's own
    // runs no script.
    const std::string frame = home_ + "/frame.html";
    std::ofstream(frame)
        << "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"long.html\" "
           "style=\"width:800px;height:600px;border:0\"></iframe><script>"
           "document.getElementById('f').onload = function () {"
           "  var d = this.contentDocument, w = 0;"
           "  d.querySelectorAll('table').forEach(function (t) {"
           "    w = Math.max(w, t.getBoundingClientRect().right); });"
           "  var p = document.createElement('p'); p.id = 'widest';"
           "  p.textContent = Math.ceil(w) + ' ' + d.documentElement.scrollWidth;"
           "  document.body.appendChild(p); };</script></body></html>";
    const char* chromium = std::getenv("CHROMIUM");
    const std::string dom = home_ + "/frame-dom.html";
    ASSERT_EQ(
        std::system(((chromium ? chromium : "chromium") +
                     std::string(geteuid() == 0 ? " --no-sandbox" : "") +
                     " --headless --disable-gpu --disable-background-networking "
                     "--disable-component-update --disable-sync --no-first-run "
                     "--allow-file-access-from-files --virtual-time-budget=5000 "
                     "--user-data-dir=" +
                     home_ + "/browser --dump-dom file://" + frame + " >" + dom + " 2>/dev/null")
                        .c_str()),
        0);
    std::ifstream in(dom);
    const std::string shown((std::istreambuf_iterator<char>(in)), {});
    const std::string mark = "<p id=\"widest\">";
    const size_t at = shown.find(mark);
    ASSERT_NE(at, std::string::npos) << shown.substr(0, 400);
    int tables = 0, document = 0;
    ASSERT_EQ(std::sscanf(shown.c_str() + at + mark.size(), "%d %d", &tables, &document), 2);
    EXPECT_LE(tables, 800) << "a table reaches past the window";
    EXPECT_LE(document, 800) << "the page is wider than the window";
}

// A week of five stations, one reader wearing out: records --summary and the page a browser
// renders give each limit's capability by station and by reader alike, each with its n, the
// figures the textbook gives of the records; a one-sided limit says its side; line-5's 12 runs
// say their yield is too few to judge; the title names the stations, the days and the plans,
// not the journal; and the charts' axes carry their ticks and values.
TEST_F(Records, TheSummaryAndThePageGiveEachStationsAndReadersCapability) {
    const std::vector<records::RunRecord> week = testing_support::FakedWeek();
    {
        std::ofstream out(journal_);
        for (const records::RunRecord& r : week)
            out << records::RecordText(r) << "\n";
    }
    const CliRun summary = Command("records --summary --record " + journal_, "TZ=UTC0");
    ASSERT_EQ(summary.status, 0) << summary.err;
    const std::string page = home_ + "/capability.html";
    const CliRun report = Command("report --html " + page + " --record " + journal_, "TZ=UTC0");
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string shown = Rendered(page, home_ + "/capability.png");
    const testing_support::ShownFigures said = testing_support::SummaryFigures(summary.out),
                                        drawn = testing_support::PageFigures(shown);
    // Three limits over the pool, five stations and six readers; warm-up, measured once, in
    // three rows.
    EXPECT_EQ(said.size(), 3u * 12 + 3) << summary.out;
    for (const auto& [key, figure] : said) {
        ASSERT_EQ(drawn.count(key), 1u) << key;
        EXPECT_EQ(drawn.at(key).n, figure.n) << key << "\n" << drawn.at(key).line;
        EXPECT_EQ(drawn.at(key).index, figure.index) << key;
        EXPECT_EQ(drawn.at(key).figure, figure.figure) << key << "\n" << drawn.at(key).line;
    }
    // Each reader's read time against its upper bound alone, as the textbook gives it.
    for (const std::string reader :
         {"KS250001", "KS250002", "KS250003", "KS250004", "", "KS250006"}) {
        const testing_support::ExpectedFigure e =
            testing_support::ExpectedOf(week, "read-time", [&](const records::RunRecord& r) {
                return r.readerSerial == reader;
            });
        const std::string key = "read-time|reader|" + (reader.empty() ? "(none)" : reader);
        ASSERT_EQ(said.count(key), 1u) << key << "\n" << summary.out;
        ASSERT_TRUE(e.index);
        EXPECT_EQ(said.at(key).n, e.n) << said.at(key).line;
        EXPECT_NEAR(std::stod(said.at(key).figure), *e.index, 0.0051) << said.at(key).line;
        EXPECT_NE(said.at(key).line.find("upper limit alone"), std::string::npos);
        if (reader == "KS250004")
            EXPECT_LT(*e.index, 1.0) << "the worn reader is not capable";
        else
            EXPECT_GT(*e.index, 1.33) << reader;
    }
    EXPECT_NE(summary.out.find("  line-5: runs 12, passed 12, failed 0, yield 100.0 % (12 runs: "
                               "too few to judge)"),
              std::string::npos)
        << summary.out;
    EXPECT_NE(shown.find("<td>station</td><td>line-5</td><td>12</td><td>12</td><td>0</td><td>"
                         "100.0 % (12 runs: too few to judge)</td>"),
              std::string::npos);
    const std::string title = "KAMPLO-IC Test station report: line-1, line-2, line-3, line-4, "
                              "line-5, 2026-12-07 to 2026-12-13 (UTC), plans Card check revision "
                              "7, Card check revision 8";
    EXPECT_NE(shown.find("<title>" + title + "</title>"), std::string::npos)
        << shown.substr(0, shown.find("<style>"));
    EXPECT_NE(shown.find("<h1>" + title + "</h1>"), std::string::npos);
    EXPECT_EQ(shown.find(journal_), std::string::npos) << "the page names no journal";
    // Each chart's axes: ticks with their values, days by their weekday, the unit beside.
    for (const char* chart : {"pass-fail-over-time", "failure-trend", "failures-by-reason",
                              "yield-by-station", "limit-0", "limit-2"}) {
        const size_t at = shown.find(std::string("<svg id=\"") + chart + "\"");
        ASSERT_NE(at, std::string::npos) << chart;
        const std::string svg = shown.substr(at, shown.find("</svg>", at) - at);
        EXPECT_NE(svg.find("class=\"tick\""), std::string::npos) << chart;
        EXPECT_NE(svg.find(std::string(chart) == "yield-by-station" ? "class=\"x-tick\""
                                                                    : "class=\"y-tick\""),
                  std::string::npos)
            << chart;
    }
    const size_t overTime = shown.find("<svg id=\"pass-fail-over-time\"");
    for (const char* day : {">Mon 12-07<", ">Sun 12-13<"})
        EXPECT_NE(shown.find(day, overTime), std::string::npos) << day;
    EXPECT_NE(shown.find(">40 ms</text>", shown.find("<svg id=\"limit-2\"")), std::string::npos)
        << "read-time's axis in ms, to its bound";
    EXPECT_NE(shown.find(" %</text>", shown.find("<svg id=\"failure-trend\"")), std::string::npos);
}

// The page keeps the last 100 failed runs of each reason, newest first, and counts the rest;
// the figures are of every run however many of them the page shows.
TEST_F(Records, TheReportShowsTheLastHundredFailuresOfEachReason) {
    {
        std::ofstream out(journal_);
        for (int i = 0; i < 160; ++i) {
            records::RunRecord r;
            const uint64_t ms = 1796623200000 + static_cast<uint64_t>(i) * 1000;
            r.runId = records::NewRunId(ms);
            r.station = "line-1";
            r.start = records::IsoUtc(ms);
            r.cardId = "C" + std::to_string(1000 + i);
            r.steps.resize(1);
            r.steps[0].step = "card";
            r.outcome = r.steps[0].outcome = i % 16 == 15  ? records::Outcome::NoReply
                                             : i % 16 == 0 ? records::Outcome::Ok
                                                           : records::Outcome::NoCard;
            r.exitStatus = r.steps[0].exitStatus = records::ExitStatusOf(r.outcome);
            r.end = r.start;
            out << records::RecordText(r) << "\n";
        }
    }
    const std::string page = home_ + "/last.html";
    ASSERT_EQ(Command("report --html " + page + " --record " + journal_).status, 0);
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    const size_t noCard = html.find("<summary>card: no-card: 140 runs</summary>");
    const size_t noReply = html.find("<summary>card: no-reply: 10 runs</summary>");
    ASSERT_NE(noCard, std::string::npos);
    ASSERT_NE(noReply, std::string::npos);
    const std::string group = html.substr(noCard, noReply - noCard);
    size_t runs = 0;
    for (size_t at = group.find("class=\"failed-run\""); at != std::string::npos;
         at = group.find("class=\"failed-run\"", at + 1))
        ++runs;
    EXPECT_EQ(runs, 100u);
    EXPECT_NE(group.find("and 40 older runs"), std::string::npos);
    // The newest (card C1158) first; C1045, the hundredth from the last of them, still shown;
    // C1044 not.
    EXPECT_LT(group.find("card C1158"), group.find("card C1157"));
    EXPECT_NE(group.find("card C1045"), std::string::npos);
    EXPECT_EQ(group.find("card C1044"), std::string::npos);
    EXPECT_NE(html.find("<span id=\"runs\">160 runs</span>"), std::string::npos);
}

// Every reader of records passes over the same lines that are no whole run record, counts them
// and says them once; none of them stops a reader or counts as a run for one and not another,
// one whose start, end and run ID are none this program writes included.
TEST_F(Records, ALineThatIsNoRunRecordIsCountedOnceByEveryReader) {
    {
        auto sim = StartSim();
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --repeat 2 link card").status, 0);
    }
    std::ofstream(journal_, std::ios::app | std::ios::binary)
        << R"({"runId":["x"],"outcome":"ok"})"
        << "\n"
        << "{\"runId\":\"u\",\"outcome\":\"ok\",\"station\":\"\xff\xfe\"}\n"
        << R"({"runId":x,"outcome":"ok"})"
        << "\n"
        << R"({"runId":"short-start","station":"line-2","version":"1.0","start":"20",)"
        << R"("end":"20","outcome":"ok","exitStatus":0,"steps":[]})"
        << "\n";
    const std::string from = " --record " + journal_;
    const std::string html = home_ + "/report.html";
    const struct {
        std::string args;
        std::string part; // in the output
    } cases[] = {
        {"records" + from, "PASS"},
        {"records --json" + from, "\"outcome\":\"ok\""},
        {"records --csv" + from, "runId,start,end"},
        {"records --summary" + from, "runs 2, passed 2, failed 0"},
        {"report --html " + html + from, "(2 runs)"},
        {"records --xlsx " + home_ + "/runs.xlsx" + from, "(2 runs)"},
    };
    for (const auto& c : cases) {
        const CliRun r = Command(c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.part), std::string::npos) << c.args << ": " << r.out;
        EXPECT_EQ(r.out.find("short-start"), std::string::npos) << c.args << ": " << r.out;
        EXPECT_NE(r.err.find("4 lines are not run records (the first: " + journal_ + ":3: "),
                  std::string::npos)
            << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find("not run record"), r.err.rfind("not run record"))
            << "said once: " << r.err;
    }
}

// No file the tool writes replaces what it should not: the journal the report reads, a device, a
// FIFO or a folder; a link is written through; what a killed mover of the sent mark left is
// cleared away when it is old.
TEST_F(Records, NothingTheToolWritesReplacesWhatItShouldNot) {
    {
        auto sim = StartSim();
        ASSERT_EQ(Command("-p3 --record " + journal_ + " link").status, 0);
    }
    const std::string fifo = home_ + "/fifo", folder = home_ + "/folder", link = home_ + "/link";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink(journal_.c_str(), link.c_str()), 0);
    const std::string from = " --record " + journal_;
    const struct {
        std::string args, err;
    } refused[] = {
        {"report --html " + journal_ + from, "is the journal the report reads"},
        {"report --html " + link + from, "is the journal the report reads"},
        {"report --html " + journal_ + ".sent" + from, "a file kept beside the journal"},
        {"report --html /dev/null" + from, "/dev/null is a device"},
        {"report --html " + fifo + from, "is a FIFO"},
        {"report --html " + folder + from, "is a folder"},
        {"records --xlsx " + journal_ + from,
         "--xlsx " + journal_ + " is the journal records reads"},
        {"records --xlsx " + fifo + from, "is a FIFO"},
        {"records --xlsx /dev/null" + from, "/dev/null is a device"},
        {"-p3 --record " + fifo + " link", "is a FIFO"},
        {"-p3 --record " + folder + " link", "is a folder"},
        {"-p3 --record /dev/null link", "is a device"},
        {"-p3 --record " + journal_ + " --log " + link + " link", "is the journal the run keeps"},
    };
    const std::vector<json> before = Journal();
    for (const auto& c : refused) {
        const CliRun r = Command(c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    }
    EXPECT_EQ(Journal(), before);
    struct stat facts {};
    ASSERT_EQ(lstat(fifo.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISFIFO(facts.st_mode));
    // A page's link is written through, and stays a link.
    const std::string page = home_ + "/page.html", pageLink = home_ + "/page-link.html";
    ASSERT_EQ(symlink(page.c_str(), pageLink.c_str()), 0);
    EXPECT_EQ(Command("report --html " + pageLink + from).status, 0);
    ASSERT_EQ(lstat(pageLink.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISLNK(facts.st_mode));
    std::ifstream written(page);
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(written), {}).find("<html"),
              std::string::npos);
    // A mark's temporary file an hour old was left by a killed sender; a fresh one may be
    // another's, at work.
    const std::string stale = journal_ + ".sent.tmp-AAAAAA", fresh = journal_ + ".sent.tmp-BBBBBB";
    std::ofstream(stale) << "1\n";
    std::ofstream(fresh) << "1\n";
    ASSERT_EQ(std::system(("touch -d '1 hour ago' " + stale).c_str()), 0);
    const CliRun unknown = Command("records --send --record-to nosuch-dsn" + from);
    EXPECT_NE(unknown.err.find("`odbcinst -q -s` lists them"), std::string::npos)
        << "an unknown DSN says where the DSNs are: " << unknown.err;
    EXPECT_NE(access(stale.c_str(), F_OK), 0) << "an old leftover is removed";
    EXPECT_EQ(access(fresh.c_str(), F_OK), 0) << "a young one is left alone";
}

// A profile's station names the runs its station records, as the profile's plan is theirs: it
// filters no reading, so a user with a profile sees every station's runs (and another station's
// run by its ID), while --station on the command line filters them.
TEST_F(Records, AProfilesStationNamesItsRunsAndFiltersNoReading) {
    {
        auto sim = StartSim();
        ASSERT_EQ(Command("-p3 --record " + journal_ + " --station line-2 link").status, 0);
        const std::string config = home_ + "/kamplo-ic";
        ASSERT_EQ(std::system(("mkdir -p " + config).c_str()), 0);
        std::ofstream(config + "/config") << "station = line-3\nrecord = " << journal_ << "\n";
        ASSERT_EQ(Command("-p3 link").status, 0);
    }
    const std::vector<json> kept = Journal();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1]["station"], "line-3") << "the profile names its station's runs";
    const std::string other = kept[0]["runId"], page = home_ + "/run.html";
    const struct {
        std::string args;
        int status;
        std::string part; // in the output
    } cases[] = {
        {"records --summary", 0, "runs 2, passed 2, failed 0, yield 100.0 %"},
        {"records --json", 0, "\"station\":\"line-2\""},
        {"report --html " + page, 0, "(2 runs)"},
        {"report --run " + other + " --html " + page, 0, "(run " + other + ")"},
        {"records --station line-3 --summary", 0, "runs 1, passed 1, failed 0, yield 100.0 %"},
        {"records --station line-2 --json", 0, "\"station\":\"line-2\""},
    };
    for (const auto& c : cases) {
        const CliRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.part), std::string::npos) << c.args << ": " << r.out << r.err;
    }
    EXPECT_EQ(Command("records --station line-2 --json").out.find("line-3"), std::string::npos);
}

// What a record holds is shown as text: control characters escaped in every line printed, a
// cell a spreadsheet would run as a formula neutralised; the journal a profile names is the one
// the records' commands read, a byte-order mark before its first key notwithstanding.
TEST_F(Records, WhatARecordHoldsIsShownAsText) {
    {
        auto sim = StartSim();
        ASSERT_EQ(Command("-p3 --record " + journal_ +
                          " --station \"$(printf '\\033]0;owned\\007\\033[2J')\" link")
                      .status,
                  0);
        ASSERT_EQ(
            Command("-p3 --record " + journal_ +
                    " --station '=HYPERLINK(\"http://x\",\"open\")' --operator '@SUM(1)' link")
                .status,
            0);
    }
    const std::string from = " --record " + journal_;
    for (const std::string& args : {"records" + from, "records --summary" + from}) {
        const CliRun r = Command(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << args << ": " << r.out;
        EXPECT_NE(r.out.find("\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << r.out;
    }
    const CliRun csv = Command("records --csv" + from);
    EXPECT_NE(csv.out.find(",\"'=HYPERLINK(\"\"http://x\"\",\"\"open\"\")\",'@SUM(1),"),
              std::string::npos)
        << csv.out;
    // The profile's journal.
    const std::string config = home_ + "/kamplo-ic";
    ASSERT_EQ(std::system(("mkdir -p " + config).c_str()), 0);
    std::ofstream(config + "/config", std::ios::binary)
        << "\xEF\xBB\xBFtimeout = 10\nrecord = " << journal_ << "\n";
    const CliRun list = Command("records");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2) << list.out << list.err;
    EXPECT_EQ(std::system(("rm -f " + config + "/config && mkdir " + config + "/config").c_str()),
              0);
    const CliRun folder = Command("records");
    EXPECT_EQ(folder.status, 2) << folder.err;
    EXPECT_NE(folder.err.find(config + "/config is a folder, not a file this program reads"),
              std::string::npos)
        << folder.err;
    // Saved by Notepad as config.txt: said, for a run and for a named profile.
    ASSERT_EQ(std::system(("rmdir " + config + "/config").c_str()), 0);
    std::ofstream(config + "/config.txt") << "timeout = 10\n";
    const CliRun txt = Command("records" + from);
    EXPECT_EQ(txt.status, 0) << txt.err;
    EXPECT_NE(txt.err.find("config.txt is there, but the profile is read from " + config +
                           "/config (no extension): rename it"),
              std::string::npos)
        << txt.err;
    EXPECT_NE(Command("records --profile line-2" + from).err.find("config.txt is there"),
              std::string::npos);
}

} // namespace
