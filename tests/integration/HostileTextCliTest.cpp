// The tool against a reader whose replies carry hostile text (its version, its card's ID), a
// plan whose limit carries it in its name, a device path and a journal that carry it: every
// sink the text reaches (the run lines and the summary, stderr's messages, the --log file,
// --json, the records as text, CSV and JSON, the report's pages) shows it inert and readable;
// the tool's own colours still go out.
#include "support/CliFixture.h"
#include "support/HostileText.h"
#include "support/JsonLines.h"

#include "records/RunRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace {

using testing_support::CliRun;
using testing_support::HostileText;
using testing_support::HostileTexts;
using testing_support::OwnSequences;
using testing_support::RawControl;

class HostileTextCli : public testing_support::CliFixture {
protected:
    // The reader's version, its 16 characters beginning with the text (a reply ends at a CR:
    // there it is an x), and how it is shown.
    static std::string VersionWith(const HostileText& h, bool shown = false) {
        const std::string text = h.bytes == "\r" ? std::string("x") : h.bytes;
        const std::string rest = std::string("KAMPLO-IC R 1.50").substr(text.size());
        return (h.bytes == "\r" || !shown ? text : h.shown) + rest;
    }
    static std::string VersionShown(const HostileText& h) { return VersionWith(h, true); }
    // A plan whose limit, named with the text where TOML can hold it (UTF-8 only), fails. Its
    // characters past ASCII and its controls are written as TOML's escapes of them.
    std::string PlanWith(const HostileText& h) {
        std::string name = "firmware";
        if (h.bytes != "\x9b")
            for (size_t i = 0; i < h.bytes.size();) {
                const auto c = static_cast<unsigned char>(h.bytes[i]);
                const size_t length = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
                unsigned code = length == 1 ? c : c & (0x7fu >> length);
                for (size_t k = 1; k < length; ++k)
                    code = code << 6 | (static_cast<unsigned char>(h.bytes[i + k]) & 0x3fu);
                i += length;
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\u%04X", code);
                name += code < 0x20 || code >= 0x7f ? std::string(escape)
                                                    : std::string(1, static_cast<char>(code));
            }
        const std::string path = home_ + "/plan.toml";
        std::ofstream(path) << "name = \"bench\"\nrevision = \"1\"\n[[step]]\ndo = \"link\"\n"
                            << "[[step.limit]]\nname = \"" << name
                            << "\"\nof = \"version\"\nequals = \"1.50\"\n";
        return path;
    }
    // The bytes as a shell word.
    static std::string ShellWord(const std::string& bytes) {
        std::string word = "\"$(printf '";
        for (const unsigned char c : bytes) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            word += octal;
        }
        return word + "')\"";
    }
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The tool with a terminal for its standard output and error (script's pseudo-terminal),
    // as an operator runs it: what the terminal was sent, both streams in `out`.
    CliRun OnTerminal(const std::string& args) {
        const std::string line =
            "script -qec '" KAMPLO_CLI_PROGRAM " " + args + "' /dev/null </dev/null";
        FILE* p = popen(line.c_str(), "r");
        CliRun r{-1, {}, {}};
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    const std::string journal_ = home_ + "/records.jsonl";
    const std::string log_ = home_ + "/run.log";
};

TEST_F(HostileTextCli, EverySinkShowsOutsideTextInert) {
    for (const HostileText& h : HostileTexts()) {
        SCOPED_TRACE(h.name);
        std::remove(journal_.c_str());
        std::remove(log_.c_str());
        const std::string plan = PlanWith(h);
        {
            auto sim = StartSim({"--reader-version", VersionWith(h)});
            // A station's run lines and summary, its messages, its log; plain and in colour.
            const std::string station =
                "--port 3 --plan " + plan + " --repeat 2 --verbose --record " + journal_;
            const CliRun plain = Command(station + " --log " + log_);
            EXPECT_EQ(plain.status, 11) << plain.out << plain.err; // out of limits
            EXPECT_EQ(RawControl(plain.out), "");
            EXPECT_EQ(RawControl(plain.err), "");
            EXPECT_NE(plain.out.find("run 2: FAIL firmware"), std::string::npos) << plain.out;
            EXPECT_NE(plain.out.find(h.shown), std::string::npos) << plain.out;
            const std::string log = FileText(log_);
            EXPECT_EQ(RawControl(log), "");
            EXPECT_NE(log.find("Reader Version = [ " + VersionShown(h) + " ] ..... OK"),
                      std::string::npos)
                << log;
            const CliRun coloured = Command(station + " --colour always");
            EXPECT_EQ(RawControl(coloured.out, OwnSequences::Colours), "");
            EXPECT_NE(coloured.out.find("run 2: \033[31mFAIL\033[0m"), std::string::npos)
                << coloured.out;
            // A single run's steps, and their JSON.
            const CliRun steps = Command("--port 3 link --colour always");
            EXPECT_EQ(RawControl(steps.out, OwnSequences::Colours), "");
            EXPECT_NE(steps.out.find(VersionShown(h)), std::string::npos) << steps.out;
            const CliRun json = Command("--port 3 --json link");
            EXPECT_EQ(RawControl(json.out), "");
            const auto objects = testing_support::JsonLines(json.out);
            ASSERT_EQ(objects.size(), 1u) << json.out;
            EXPECT_EQ(objects[0]["fields"]["version"],
                      h.bytes == "\x9b" ? "\xef\xbf\xbd" + VersionWith(h).substr(1)
                                        : VersionWith(h));
        }
        // The records read back: as text, as CSV, as JSON.
        const std::string from = " --record " + journal_;
        const CliRun list = Command("records" + from),
                     summary = Command("records --summary" + from);
        EXPECT_EQ(RawControl(list.out), "");
        EXPECT_EQ(RawControl(summary.out), "");
        const CliRun csv = Command("records --csv" + from),
                     measurements = Command("records --csv --measurements" + from);
        EXPECT_EQ(RawControl(csv.out, OwnSequences::CsvRows), "");
        EXPECT_EQ(RawControl(measurements.out, OwnSequences::CsvRows), "");
        // The journal keeps what is not UTF-8 as U+FFFD.
        EXPECT_NE(csv.out.find(h.bytes == "\x9b" ? "\xef\xbf\xbd" + VersionWith(h).substr(1)
                                                 : VersionShown(h)),
                  std::string::npos)
            << csv.out;
        if (h.bytes != "\x9b") {
            EXPECT_NE(measurements.out.find("firmware" + h.shown), std::string::npos)
                << measurements.out;
        }
        const CliRun records = Command("records --json" + from);
        EXPECT_EQ(RawControl(records.out), "");
        EXPECT_EQ(testing_support::JsonLines(records.out).size(), 4u) << records.out;
        // A device path in an open failure's message.
        const CliRun open = Command("--device /nonexistent/tty" + ShellWord(h.bytes) + " link");
        EXPECT_EQ(open.status, 3) << open.err;
        EXPECT_EQ(RawControl(open.err), "");
        EXPECT_EQ(RawControl(open.out), "");
        EXPECT_NE(open.err.find("/nonexistent/tty" + h.shown), std::string::npos) << open.err;
    }
}

// A card ID is what the reader sends: `card` prints it inert to a pipe, to a file and to a
// terminal (where colour and the terminal's own line ends are the only sequences).
TEST_F(HostileTextCli, TheCardIdIsPrintedInertWhereverTheOutputGoes) {
    const std::string file = home_ + "/card.txt";
    for (const HostileText& h : HostileTexts()) {
        SCOPED_TRACE(h.name);
        // Sixteen bytes that begin with the text; a reply ends at a CR, so there an x.
        const std::string text = h.bytes == "\r" ? std::string("x") : h.bytes;
        const std::string rest = std::string("E004015012345678").substr(text.size());
        const std::string shown = (h.bytes == "\r" ? text : h.shown) + rest;
        auto sim = StartSim({"--card-id-text", text + rest});
        const std::string line = "Read ID Data = [ " + shown + " ] ..... OK";
        CliRun toFile = Command("--port 3 card >" + file);
        toFile.out = FileText(file);
        const struct Way {
            const char* name;
            CliRun run;
            OwnSequences own;
            std::string wanted;
        } ways[] = {
            {"a pipe", Command("--port 3 card"), OwnSequences::None, line},
            {"a file", toFile, OwnSequences::None, line},
            {"a terminal", OnTerminal("--port 3 card"), OwnSequences::TerminalLines, line},
            {"a station's lines", Command("--port 3 --repeat 2 card"), OwnSequences::None,
             "run 2: PASS  card " + shown + "  "},
        };
        for (const Way& way : ways) {
            EXPECT_EQ(way.run.status, 0) << way.name << ": " << way.run.out << way.run.err;
            EXPECT_EQ(RawControl(way.run.out, way.own), "") << way.name;
            EXPECT_EQ(RawControl(way.run.err), "") << way.name;
            EXPECT_NE(way.run.out.find(way.wanted), std::string::npos)
                << way.name << ": " << way.run.out;
        }
    }
}

// A reader's serial number with line breaks in it ("KS\nPASS\n") stays in the line it belongs
// to, on the terminal and in the log: it can't forge a line of its own (a PASS for a run that
// failed), while the tool's own line breaks stay.
TEST_F(HostileTextCli, AReadersLineBreaksBeginNoLineOfTheirOwn) {
    auto sim = StartSim({"--serial", "KS\nPASS\n"});
    const std::string shown = "Reader S/N = [ KS\\x0aPASS\\x0a ] ..... OK";
    const CliRun r = Command("--port 3 --log " + log_ + " --record " + journal_ + " link card");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = FileText(log_);
    for (const auto& [where, text] :
         {std::pair<const char*, std::string>{"stdout", r.out}, {"the log", log}}) {
        EXPECT_NE(text.find(shown), std::string::npos) << where << ":\n" << text;
        EXPECT_EQ(text.find("\nPASS\n ]"), std::string::npos) << where << ":\n" << text;
        EXPECT_NE(text.find("Read ID Data = [ E004015012345678 ] ..... OK\n"), std::string::npos)
            << where << ": the tool's own lines end as before:\n"
            << text;
    }
    // The record read back: its line, and the summary's line of its reader.
    const CliRun lines = Command("records --record " + journal_);
    const CliRun summary = Command("records --record " + journal_ + " --summary");
    EXPECT_NE(lines.out.find(" reader KS\\x0aPASS\\x0a ("), std::string::npos) << lines.out;
    EXPECT_NE(summary.out.find("by reader:\n  KS\\x0aPASS\\x0a: runs 1"), std::string::npos)
        << summary.out;
}

// A card ID with a control character can't be sent back in a request: a read and a test alike
// end as a reader's invalid answer (4), saying so, never as a fault of the command line (2).
TEST_F(HostileTextCli, ACardIdNoRequestCanCarryIsTheReadersFaultInEveryStep) {
    auto sim = StartSim({"--card-id-text", "E0\x1b[2J4015012345"});
    for (const char* steps : {"card read", "test --first 02"}) {
        const CliRun r = Command(std::string("--port 3 ") + steps);
        EXPECT_EQ(r.status, 4) << steps << ": " << r.err;
        EXPECT_NE(r.err.find("the read request could not be made from the card ID "
                             "\"E0\\x1b[2J4015012345\": it holds a control character"),
                  std::string::npos)
            << steps << ": " << r.err;
    }
}

// A report page is a text file: the journal's texts (a station, an operator, a reader, a card,
// a step's lines) are in it inert as the tool shows them elsewhere, and HTML-escaped as well.
TEST_F(HostileTextCli, TheReportPagesHoldOutsideTextInert) {
    const std::string page = home_ + "/report.html", runPage = home_ + "/run.html";
    const char* const failedRun = "01a2d9db-8f45-72de-baa1-636fe584cf02";
    for (const HostileText& h : HostileTexts()) {
        SCOPED_TRACE(h.name);
        // The journal keeps what is not UTF-8 as U+FFFD.
        const std::string kept = h.bytes == "\x9b" ? std::string("\xef\xbf\xbd") : h.shown;
        {
            std::ofstream journal(journal_, std::ios::trunc | std::ios::binary);
            // A run that passed and one that failed: the failed runs are folded on the page.
            const struct {
                const char* runId;
                records::Outcome outcome;
                int status;
            } runs[] = {{"01a2d9db-8f45-72de-baa1-636fe584cf01", records::Outcome::Ok, 0},
                        {failedRun, records::Outcome::NoCard, 5}};
            for (const auto& run : runs) {
                records::RunRecord r;
                r.runId = run.runId;
                r.station = "<line>" + h.bytes;
                r.operatorName = "Ann" + h.bytes;
                r.version = "0.1.0";
                r.start = "2026-12-16T09:41:07.123Z";
                r.end = "2026-12-16T09:41:07.335Z";
                r.device = "/dev/tty" + h.bytes;
                r.readerSerial = "KS" + h.bytes;
                r.readerVersion = "R " + h.bytes + " 1.50";
                r.cardId = "E004" + h.bytes;
                r.outcome = run.outcome;
                r.exitStatus = run.status;
                records::StepRecord step;
                step.step = "card";
                step.outcome = r.outcome;
                step.cardId = r.cardId;
                step.lines = {"Read ID Data = [ E004" + h.bytes + " ] ..... OK"};
                r.steps = {step};
                journal << records::RecordText(r) << "\n";
            }
        }
        const std::string from = " --record " + journal_;
        const CliRun report = Command("report --html " + page + from);
        ASSERT_EQ(report.status, 0) << report.out << report.err;
        const CliRun run =
            Command(std::string("report --run ") + failedRun + " --html " + runPage + from);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (const std::string& written : {FileText(page), FileText(runPage)}) {
            EXPECT_EQ(RawControl(written), "");
            EXPECT_NE(written.find("&lt;line&gt;" + kept), std::string::npos) << written;
            EXPECT_NE(written.find("Read ID Data = [ E004" + kept + " ] ..... OK"),
                      std::string::npos)
                << written;
        }
        // Where the folded failed run, and the run's page, name the card and the reader.
        EXPECT_NE(FileText(page).find(" card E004" + kept + " reader KS" + kept + ": card: "),
                  std::string::npos)
            << FileText(page);
        EXPECT_NE(FileText(runPage).find("<th>Reader version</th><td>R " + kept + " 1.50</td>"),
                  std::string::npos)
            << FileText(runPage);
    }
}

} // namespace
