// The words each program makes of the same facts: the shared sentence ends with the OS's own
// text and code; the tool's advice names its commands, the window's its port list and Link.
#include "cli/Wording.h"
#include "cli/OperatorScreen.h"
#include "cli/ReadingProgress.h"
#include "cli/RunLine.h"
#include "cli/StationTally.h"
#include "ops/FailureText.h"
#include "ui/Wording.h"

#include <gtest/gtest.h>

namespace {

using platform::OpenFailure;
using platform::PortAddress;

platform::OpenError Failed(OpenFailure kind, std::string device, long code, std::string osText) {
    platform::OpenError e;
    e.kind = kind;
    e.device = std::move(device);
    e.osCode = code;
    e.osText = std::move(osText);
    return e;
}

ops::Outcome NotOpen(const platform::OpenError& error) {
    ops::Outcome o;
    o.verdict = ops::Verdict::PortNotOpen;
    o.openError = error;
    return o;
}

TEST(Wording, EveryOpenFailureEndsWithTheOsWordsAndEachProgramAdvisesInItsOwnTerms) {
    struct Case {
        const char* what;
        PortAddress address;
        platform::OpenError error;
        std::string shared, toolAdds, windowAdds;
    } cases[] = {
        {"a file that is not a tty", PortAddress::Device("/etc/hostname"),
         Failed(OpenFailure::NotASerialPort, "/etc/hostname", 25,
                "Inappropriate ioctl for device, errno 25"),
         "not a serial port: /etc/hostname (Inappropriate ioctl for device, errno 25)", "", ""},
        {"a folder", PortAddress::Device("/tmp"),
         Failed(OpenFailure::Other, "/tmp", 21, "Is a directory, errno 21"),
         "the port could not be opened: /tmp (Is a directory, errno 21)", "", ""},
        {"a missing device behind a COM number", PortAddress::Com(3),
         Failed(OpenFailure::NoSuchDevice, "/dev/ttyUSB0", 2, "No such file or directory, errno 2"),
         "no such device: COM3 (/dev/ttyUSB0) (No such file or directory, errno 2)",
         "`kamplo-ic ports` lists the serial devices", "pick the port it is on, then Link device"},
        {"a Windows port another program may hold", PortAddress::Com(4),
         Failed(OpenFailure::AccessDenied, "\\\\.\\COM4", 5, "Access is denied, error 5"),
         "permission denied: \\\\.\\COM4 (Access is denied, error 5)",
         "another program may have it open", "close it, then Link device again"},
    };
    for (const Case& c : cases) {
        const std::string shared = ops::OpenFailureText(c.address, c.error);
        EXPECT_EQ(shared, c.shared) << c.what;
        const std::string tool = cli::FailureReason(c.address, NotOpen(c.error));
        const std::string window = ui::LinkFailureReason(c.address, NotOpen(c.error));
        EXPECT_EQ(tool.compare(0, shared.size(), shared), 0) << c.what << ": " << tool;
        EXPECT_EQ(window.compare(0, shared.size(), shared), 0) << c.what << ": " << window;
        EXPECT_NE(tool.find(c.toolAdds), std::string::npos) << c.what << ": " << tool;
        EXPECT_NE(window.find(c.windowAdds), std::string::npos) << c.what << ": " << window;
        EXPECT_EQ(window.find("kamplo-ic"), std::string::npos) << c.what << ": " << window;
    }
}

TEST(Wording, APortHeldByANamedProgramSaysWhoHoldsIt) {
    platform::OpenError e = Failed(OpenFailure::InUse, "/dev/pts/4", 0, "");
    e.holder = "picocom (PID 4242)";
    EXPECT_EQ(cli::FailureReason(PortAddress::Device("/dev/pts/4"), NotOpen(e)),
              "port in use: /dev/pts/4 is in use by picocom (PID 4242); close it there and try "
              "again");
}

TEST(Wording, TheToolAddsWhatToDoToAStatusTheWindowDoesNot) {
    ops::Outcome o;
    o.verdict = ops::Verdict::ReaderStatus;
    o.readerStatus = "02";
    EXPECT_EQ(cli::FailureReason(PortAddress::Com(1), o),
              "the reader answered status 02: the card ID does not match the card (or none was "
              "sent): run `card` first");
    EXPECT_EQ(ops::FailureText(PortAddress::Com(1), o),
              "the reader answered status 02: the card ID does not match the card (or none was "
              "sent)");
    o.readerStatus = "7F";
    EXPECT_EQ(cli::FailureReason(PortAddress::Com(1), o), "the reader answered status 7F");
}

TEST(Wording, WhereAPortOfTheListLeads) {
    platform::ComPortLead lead;
    lead.number = 3;
    lead.isPortNumber = true;
    lead.where = "/home/u/.config/kamplo-ic-test/ports/com3";
    lead.present = true;
    lead.device.device = "/dev/ttyUSB0";
    lead.device.vendorId = "0403";
    lead.device.productId = "6001";
    EXPECT_EQ(ui::PortLeadText(lead), "COM3 \u2192 /home/u/.config/kamplo-ic-test/ports/com3 "
                                      "(/dev/ttyUSB0), USB 0403:6001, present");
    lead.where.clear(); // the system names its ports
    lead.device.description = "USB Serial Port (COM3)";
    EXPECT_EQ(ui::PortLeadText(lead), "COM3 \u2192 USB Serial Port (COM3), present");
    lead.present = false;
    EXPECT_EQ(ui::PortLeadText(lead), "COM3: not among the ports the system lists");
    lead.where = "/dev/ttyS2";
    EXPECT_EQ(ui::PortLeadText(lead), "COM3: nothing at /dev/ttyS2");
    lead.isPortNumber = false;
    lead.number = 0;
    EXPECT_EQ(ui::PortLeadText(lead), "COM0 is not a port number (they start at 1)");
}

} // namespace

// A long reading's progress: the records read of how many (an estimate while the journal is
// still read through), and the time left from the pace so far; nothing before there is a pace to
// go by.
TEST(Wording, ALongReadingSaysHowFarItHasComeAndTheTimeLeft) {
    const struct {
        long records, expected;
        bool estimated;
        double done, seconds;
        const char* text;
    } cases[] = {
        {500000, 1000000, true, 0.5, 2, "read 500000 of about 1000000 records, 2 s left"},
        {900, 1000, false, 0.9, 9, "read 900 of 1000 records, 1 s left"},
        {100000, 1000000, true, 0.1, 30, "read 100000 of about 1000000 records, 5 min left"},
        {40000, 1000000, true, 0.04, 3, ""},   // too little read to tell
        {600000, 1000000, true, 0.6, 0.5, ""}, // too short a while to tell
        {1000, 1000, false, 1, 4, ""},         // done
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::ProgressText({c.records, c.expected, c.estimated, c.done}, c.seconds),
                  c.text)
            << c.records << " at " << c.seconds << " s";
}

// A station loop's line for a card: the verdict right after the run's number (where the colour
// goes), the card, the time of day, and the test's own time with the waits beside it; -q keeps
// the verdict, the card and the reason.
TEST(Wording, EachCardIsOneLineWithWhatMatters) {
    const struct {
        cli::RunLineFacts facts;
        const char* line;
        const char* shortLine;
    } cases[] = {
        {{9, "PASS", "E004015012345678", "10:41:07", 33400, 2000, 0, "", ""},
         "run 9: PASS  card E004015012345678  10:41:07  33 ms (card after 2.0 s)",
         "run 9: PASS E004015012345678"},
        {{10, "FAIL test: mismatch, read back 10101010, wrote EFEFEFEF", "E004015012345678",
          "10:41:09", 31000, std::nullopt, 0, "", ""},
         "run 10: FAIL test: mismatch, read back 10101010, wrote EFEFEFEF  card E004015012345678"
         "  10:41:09  31 ms",
         "run 10: FAIL E004015012345678 test: mismatch, read back 10101010, wrote EFEFEFEF"},
        {{2, "FAIL card: no-card", "", "10:42:00", 900, 1000, 0, "", ""},
         "run 2: FAIL card: no-card  10:42:00  0 ms (card after 1.0 s)",
         "run 2: FAIL card: no-card"},
        {{1, "INTERRUPTED", "", "10:43:00", 0, std::nullopt, 1500, "", ""},
         "run 1: INTERRUPTED  10:43:00  0 ms (1.5 s waiting for the device)",
         "run 1: INTERRUPTED"},
        {{3, "PASS", "E0", "10:44:00", 12000, 500, 2500, "", ""},
         "run 3: PASS  card E0  10:44:00  12 ms (card after 0.5 s, 2.5 s waiting for the device)",
         "run 3: PASS E0"},
        // A reader beside others says its name first.
        {{4, "FAIL test: mismatch", "E0", "10:45:00", 5000, 0, 0, "COM3", ""},
         "COM3 run 4: FAIL test: mismatch  card E0  10:45:00  5 ms (card after 0.0 s)",
         "COM3 run 4: FAIL E0 test: mismatch"},
        // A step tried more than once says so beside the waits.
        {{5, "PASS", "E0", "10:46:00", 7000, 300, 0, "", "read after 2 tries"},
         "run 5: PASS  card E0  10:46:00  7 ms (card after 0.3 s, read after 2 tries)",
         "run 5: PASS E0"},
        {{6, "FAIL link: no-reply", "", "10:47:00", 900000, std::nullopt, 0, "",
          "link after 3 tries"},
         "run 6: FAIL link: no-reply  10:47:00  900 ms (link after 3 tries)",
         "run 6: FAIL link: no-reply"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::RunLine(c.facts), c.line);
        EXPECT_EQ(cli::ShortRunLine(c.facts), c.shortLine);
    }
}

// The tally under the run lines: what the operator is to do first, the counts and the yield of
// the runs with a verdict, the last verdict and how long ago, the pace once there is a minute
// of work to tell it by.
TEST(Wording, TheTallySaysWhatTheStationHasDone) {
    cli::StationTally t;
    EXPECT_EQ(cli::StatusText(t, 0), "runs 0 | passed 0 | failed 0");
    t.waitingFor = "place a card";
    EXPECT_EQ(cli::StatusText(t, 0), "place a card | runs 0 | passed 0 | failed 0");
    t.waitingFor.clear();
    t.RunEnded("PASS", false, 1000, 1500);
    t.RunEnded("FAIL", false, 2000, 2500);
    t.RunEnded("INTERRUPTED", true, 3000, 3100); // the operator's stop: no verdict
    EXPECT_EQ(cli::StatusText(t, 45600),
              "runs 3 | passed 1 | failed 1 | yield 50.0 % | last INTERRUPTED 0:42 ago");
    // Two runs with a verdict in the two minutes since the first run's start.
    EXPECT_EQ(cli::StatusText(t, 121000),
              "runs 3 | passed 1 | failed 1 | yield 50.0 % | last INTERRUPTED 1:57 ago | 60 cards "
              "an hour");
    EXPECT_EQ(t.CardsAnHour(30000), 0) << "less than a minute tells no pace";
}

// --screen's display: the verdict in large letters where they fit (else as a word), the card
// and the reason, the tally, what to do, the last runs at the bottom, newest last; never a line
// wider than the terminal, never more lines than its rows.
TEST(Wording, TheOperatorsScreenFitsTheTerminal) {
    cli::ScreenState s;
    s.title = "KAMPLO-IC station line-2, COM3";
    s.verdict = "FAIL";
    s.card = "E004015012345678";
    s.reason = "test: mismatch, read back 10101010, wrote EFEFEFEF";
    s.tally = "runs 9 | passed 8 | failed 1 | yield 88.9 %";
    s.prompt = "place the next card on the reader";
    for (int run = 1; run <= 30; ++run)
        s.runs.push_back("run " + std::to_string(run) + ": PASS");
    const auto lines = [](const std::string& screen) {
        std::vector<std::string> out;
        std::string body = screen.substr(3); // after the cursor's home
        for (size_t at = 0; at <= body.size();) {
            const size_t end = body.find("\r\n", at);
            out.push_back(body.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        for (std::string& line : out)
            for (const char* sequence : {"\033[K", "\033[J"})
                for (size_t at; (at = line.find(sequence)) != std::string::npos;)
                    line.erase(at, 3);
        return out;
    };
    const struct {
        int columns, rows;
        bool big;
    } sizes[] = {{100, 30, true}, {60, 16, true}, {40, 24, false}, {100, 10, false}};
    for (const auto& size : sizes) {
        const std::vector<std::string> shown =
            lines(cli::ScreenText(s, size.columns, size.rows, false));
        const std::string all = testing::PrintToString(shown);
        EXPECT_LE(shown.size(), static_cast<size_t>(size.rows)) << size.columns;
        for (const std::string& line : shown)
            EXPECT_LE(line.size(), static_cast<size_t>(size.columns)) << line;
        // F's top row: five lit cells, two columns each.
        const bool big = all.find("##########  ") != std::string::npos;
        EXPECT_EQ(big, size.big) << size.columns << "x" << size.rows << all;
        if (!size.big) {
            EXPECT_NE(all.find(" FAIL "), std::string::npos) << all;
        }
        EXPECT_NE(all.find("FAIL  card E004015012345678"), std::string::npos) << all;
        if (size.rows >= 16) {
            EXPECT_NE(all.find("place the next card"), std::string::npos) << all;
        }
        if (size.rows >= 24) {
            EXPECT_EQ(shown.back(), "run 30: PASS") << "the newest run last";
        }
    }
    // In colour the cells are the verdict's colour, and the frame leaves nothing of the one
    // before it below its last line.
    const std::string coloured = cli::ScreenText(s, 100, 30, true);
    EXPECT_NE(coloured.find("\033[41m  "), std::string::npos);
    EXPECT_EQ(coloured.substr(coloured.size() - 3), "\033[J");
}

// Readers side by side: a panel each, as many to a row as fit, each with its name, its verdict
// and card; the letters as large as the terminal has room for, never past its edges.
TEST(Wording, EachReaderHasItsPanelOnTheScreen) {
    cli::ScreenState s;
    s.title = "KAMPLO-IC station line-2, COM3, COM4, COM5, COM6";
    s.tally = "runs 9 | passed 8 | failed 1 | yield 88.9 %";
    for (int port = 3; port <= 6; ++port)
        s.readers.push_back({"COM" + std::to_string(port), port == 5 ? "FAIL" : "PASS",
                             "E00401500000000" + std::to_string(port),
                             port == 5 ? "test: card-changed" : "", "2 runs  2 passed",
                             "place the next card", "", ""});
    for (int run = 1; run <= 30; ++run)
        s.runs.push_back("COM3 run " + std::to_string(run) + ": PASS");
    const struct {
        int columns, rows;
        int letterColumns; // the columns a large letter's lit row takes: 10, 5, or 0 (a word)
    } sizes[] = {{250, 30, 10}, {100, 30, 5}, {80, 24, 0}, {40, 12, 0}};
    for (const auto& size : sizes) {
        const std::string screen = cli::ScreenText(s, size.columns, size.rows, false);
        std::vector<std::string> shown;
        std::string body = screen.substr(3);
        for (const char* sequence : {"\033[K", "\033[J"})
            for (size_t at; (at = body.find(sequence)) != std::string::npos;)
                body.erase(at, 3);
        for (size_t at = 0, end; at <= body.size(); at = end + 2) {
            end = body.find("\r\n", at);
            shown.push_back(body.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
        }
        const std::string all = testing::PrintToString(shown);
        const std::string where = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        EXPECT_LE(shown.size(), static_cast<size_t>(size.rows)) << where;
        for (const std::string& line : shown)
            EXPECT_LE(line.size(), static_cast<size_t>(size.columns)) << where << ": " << line;
        if (size.rows >= 24) {
            for (int port = 3; port <= 6; ++port)
                EXPECT_NE(all.find("COM" + std::to_string(port)), std::string::npos) << where;
            EXPECT_NE(all.find("card E004015000000005"), std::string::npos) << where << all;
            EXPECT_NE(all.find("runs 9 | passed 8"), std::string::npos) << where << all;
        }
        // F's top row: five lit cells, in '#' without colour.
        const std::string top(static_cast<size_t>(size.letterColumns), '#');
        const bool big =
            size.letterColumns > 0 &&
            all.find(top + std::string(size.letterColumns / 5, ' ')) != std::string::npos;
        EXPECT_EQ(big, size.letterColumns > 0) << where << all;
        if (size.letterColumns == 5) {
            EXPECT_EQ(all.find("##########"), std::string::npos) << where << ": one column a cell";
        }
        if (size.letterColumns == 0) {
            EXPECT_NE(all.find(" PASS "), std::string::npos) << where;
        }
    }
}
