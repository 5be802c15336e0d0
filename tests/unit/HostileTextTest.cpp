// Outside text (a reader's replies, a plan's names, a path) reaches no terminal and no text file
// raw: each hostile text through each of the tool's sinks that can be driven in-process, shown
// inert and readable, with the tool's own sequences still there.
#include "support/HostileText.h"

#include "cli/EscapingStream.h"
#include "cli/JsonLine.h"
#include "cli/OperatorScreen.h"
#include "cli/RunLog.h"
#include "cli/RunOutput.h"
#include "records/RunRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using testing_support::HostileTexts;
using testing_support::OwnSequences;
using testing_support::RawControl;

// Every text the screen shows, the reader panels' included, carrying the hostile one.
cli::ScreenState ScreenOf(const std::string& text, bool severalReaders) {
    cli::ScreenState s;
    s.title = "station " + text;
    s.verdict = "FAIL";
    s.card = "card" + text;
    s.reason = "version: \"" + text + "\", want \"1.50\"";
    s.tally = "runs 1 | failed 1 " + text;
    s.prompt = "place a card " + text;
    s.notices = {"kamplo-ic: /dev/tty" + text + ": no device there"};
    s.runs = {"run 1: FAIL version: \"" + text + "\""};
    if (severalReaders)
        for (const char* name : {"COM3", "COM4"})
            s.readers.push_back({name + text, "FAIL", "card" + text, "reason " + text,
                                 "1 run " + text, "place a card " + text, "", ""});
    return s;
}

TEST(HostileText, TheScreenShowsOutsideTextInertBesideItsOwnSequences) {
    for (const auto& hostile : HostileTexts())
        for (const bool several : {false, true})
            for (const bool colour : {false, true}) {
                const std::string frame =
                    cli::ScreenText(ScreenOf(hostile.bytes, several), 120, 40, colour);
                EXPECT_EQ(RawControl(frame, OwnSequences::Screen), "")
                    << hostile.name << (several ? ", panels" : "") << (colour ? ", colour" : "");
                EXPECT_NE(frame.find("card" + hostile.shown), std::string::npos)
                    << hostile.name << ": " << frame;
                // Its own sequences still go out: the cursor home, a line cleared, the colour.
                EXPECT_EQ(frame.rfind("\033[H", 0), 0u);
                EXPECT_NE(frame.find("\033[K"), std::string::npos);
                EXPECT_EQ(frame.find("\033[41m") != std::string::npos, colour) << hostile.name;
            }
}

TEST(HostileText, TheRunLogHoldsOutsideTextInert) {
    const std::string path = ::testing::TempDir() + "hostile-run.log";
    std::remove(path.c_str());
    {
        cli::RunLog log(path);
        ASSERT_TRUE(log.Ok()) << log.Error();
        for (const auto& hostile : HostileTexts())
            ASSERT_TRUE(log.Write("line", "Reader Version = [ " + hostile.bytes + " ] ..... OK"));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(RawControl(written), "");
    for (const auto& hostile : HostileTexts())
        EXPECT_NE(written.find("line Reader Version = [ " + hostile.shown + " ] ..... OK\n"),
                  std::string::npos)
            << hostile.name << ": " << written;
    std::remove(path.c_str());
}

// JSON escapes as JSON does (\u001b, \u009b): its consumers read the text back as it came, and
// what is not UTF-8 as U+FFFD.
TEST(HostileText, AJsonLineEscapesControlsAsJsonDoes) {
    for (const auto& hostile : HostileTexts()) {
        const std::string line = cli::JsonLine({{"version", "R " + hostile.bytes + " 1.50"}});
        EXPECT_EQ(RawControl(line), "") << hostile.name << ": " << line;
        const bool utf8 = hostile.bytes != "\x9b";
        EXPECT_EQ(nlohmann::json::parse(line)["version"],
                  "R " + (utf8 ? hostile.bytes : std::string("\xef\xbf\xbd")) + " 1.50")
            << hostile.name;
    }
    EXPECT_EQ(cli::JsonLine({{"v", "\x1b\xc2\x9b\x7f"}}), R"({"v":"\u001b\u009b\u007f"})");
    EXPECT_EQ(cli::JsonLine({{"v", "a\xe2\x80\xae"
                                   "b\xd8\x9c\xe2\x81\xa6"}}),
              R"({"v":"a\u202eb\u061c\u2066"})");
    // The journal's line is the same line: a C1 control or DEL in a record never stands raw.
    records::RunRecord record;
    record.readerSerial = "K\xc2\x9b\xc2\x85\x7f";
    record.cardId = "E004\xe2\x80\xae"
                    "8765";
    const std::string journalLine = records::RecordText(record);
    EXPECT_EQ(RawControl(journalLine), "") << journalLine;
    EXPECT_NE(journalLine.find(R"("K\u009b\u0085\u007f")"), std::string::npos) << journalLine;
    EXPECT_NE(journalLine.find(R"("E004\u202e8765")"), std::string::npos) << journalLine;
}

// The standard streams' escape: every byte written through it is shown by one rule, a character
// split between two writes as much as one written whole; the tool's own sequences go past it
// as they are, and what it shows passes it again unchanged.
TEST(HostileText, TheOutputsEscapeShowsEveryWriteAndPassesTheToolsOwnSequences) {
    for (const auto& hostile : HostileTexts()) {
        std::ostringstream target;
        {
            cli::EscapingBuffer escaping(target.rdbuf());
            std::ostream out(&escaping);
            out << "card " << hostile.bytes << cli::Verbatim{"\033[31m"} << "FAIL"
                << cli::Verbatim{"\033[0m"} << '\n';
            for (const char byte : hostile.bytes)
                out << byte; // a byte at a time
            out << std::flush << "|" << cli::Escaped(hostile.bytes) << std::endl;
        }
        EXPECT_EQ(target.str(), "card " + hostile.shown + "\033[31mFAIL\033[0m\n" + hostile.shown +
                                    "|" + hostile.shown + "\n")
            << hostile.name;
    }
    // A character is held until its rest comes; a flush or the tool's own bytes show it as far
    // as it came.
    std::ostringstream target;
    {
        cli::EscapingBuffer escaping(target.rdbuf());
        std::ostream out(&escaping);
        out << "\xc3"
            << "\xa9 \xe2\x82"
            << "\xac \xc2"
            << "\x9b \xe2\x82" << std::flush << "\xe2" << cli::Verbatim{"\033[K"} << "\\ \x7f";
    }
    EXPECT_EQ(target.str(), "\xc3\xa9 \xe2\x82\xac \\u009b \\xe2\\x82\\xe2\033[K\\ \\x7f");
}

// The UTF-8 form of a code point.
std::string Utf8(unsigned code) {
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
    return text;
}

// Every character there is, through the escape and through the JSON writer: the controls and
// the characters that turn text around are shown as their code, and nothing else is touched.
TEST(HostileText, EveryCharacterThatDrivesATerminalOrTurnsTextAroundIsShownAsItsCode) {
    for (unsigned code = 0; code <= 0x10ffff; ++code) {
        if (code >= 0xd800 && code <= 0xdfff) continue; // no character: not UTF-8
        const std::string text = Utf8(code);
        char hex[16];
        std::snprintf(hex, sizeof hex, code < 0x80 ? "\\x%02x" : "\\u%04x", code);
        const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
        const bool shownAsCode =
            (control && code != '\n') || testing_support::TurnsTextAround(code);
        const std::string shown = shownAsCode ? hex : text;
        ASSERT_EQ(cli::Escaped("a" + text + "b"), "a" + shown + "b") << std::hex << code;
        // JSON's own escape for them, which every JSON reader takes back (DEL and the C0
        // controls are escaped as JSON escapes them, its short forms among them).
        if (code < 0x80) continue;
        const std::string line = cli::JsonLine({{"v", text}});
        ASSERT_EQ(line, R"({"v":")" + shown + "\"}") << std::hex << code;
    }
}

// The run lines and the status line through RunOutput to an escaping stream: the verdict's
// colour and the status line's moves go out, the texts inert.
TEST(HostileText, TheRunLinesKeepTheirColourAndShowOutsideTextInert) {
    for (const auto& hostile : HostileTexts()) {
        std::ostringstream outText, errText;
        {
            cli::EscapingBuffer outEscaping(outText.rdbuf()), errEscaping(errText.rdbuf());
            std::ostream out(&outEscaping), err(&errEscaping);
            cli::RunOutput output(out, err, cli::CliOptions::Colour::Always, false);
            output.PrintPainted("run 1: FAIL firmware" + hostile.bytes + ": \"" + hostile.bytes +
                                "\"");
            output.Print("runs 1, failed 1 (firmware" + hostile.bytes + " 1)");
            output.Say("kamplo-ic: /dev/tty" + hostile.bytes + ": no device there");
        }
        EXPECT_EQ(outText.str(), "run 1: \033[31mFAIL\033[0m firmware" + hostile.shown + ": \"" +
                                     hostile.shown + "\"\nruns 1, failed 1 (firmware" +
                                     hostile.shown + " 1)\n")
            << hostile.name;
        EXPECT_EQ(errText.str(), "kamplo-ic: /dev/tty" + hostile.shown + ": no device there\n");
    }
}

} // namespace
