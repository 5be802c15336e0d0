// The operator's screen tells what each reader is in now: a verdict while it is current, else
// the reader's state (its device gone, the card tested still there, a card waited for since the
// device came back) as large as a verdict, in a colour no verdict has; and three readers on an
// 80 by 24 terminal keep letters as large as the rows allow, their words apart.
#include "cli/OperatorScreen.h"
#include "cli/StationPresenter.h"

#include <gtest/gtest.h>

#include "support/ScreenLetters.h"

namespace {

using testing_support::Lines;
using testing_support::TopRow;

cli::ReaderPanel PanelOf(const std::string& name, const std::string& state) {
    cli::ReaderPanel p;
    p.name = name;
    p.verdict = "PASS";
    p.card = "E004015000000001";
    p.tally = "2 runs  1 passed  1 failed";
    p.prompt = "place the next card";
    p.state = state;
    if (!state.empty()) p.last = "last: PASS at 10:41:07";
    return p;
}

TEST(OperatorScreen, AReadersStateStandsLargeInPlaceOfAVerdictThatIsPast) {
    const struct {
        const char* state;
        const char* word;       // shown large
        const char* background; // its colour: neither green nor red
        int cellOnSixty;        // one reader on 60 columns: as large as the word fits
    } states[] = {
        {"GONE", "GONE", "\033[43m", 2},
        {"REMOVE", "REMOVE", "\033[46m", 1},
        {"READY", "READY", "\033[44m", 2},
    };
    for (const auto& c : states) {
        for (const bool several : {false, true}) {
            cli::ScreenState s;
            s.title = "KAMPLO-IC station line-2";
            s.tally = "runs 2 | passed 1 | failed 1";
            s.verdict = "PASS";
            s.card = "E004015000000001";
            s.state = c.state;
            s.last = "last: PASS at 10:41:07";
            if (several) s.readers = {PanelOf("COM3", c.state), PanelOf("COM4", "")};
            const std::string where = std::string(c.state) + (several ? " beside another" : "");
            const std::vector<std::string> shown = Lines(cli::ScreenText(s, 80, 24, false));
            const std::string all = testing::PrintToString(shown);
            // One reader: cells two columns wide; two panels of 40 columns: one.
            EXPECT_NE(all.find(TopRow(c.word, several ? 1 : 2)), std::string::npos) << where << all;
            EXPECT_NE(all.find("last: PASS at 10:41:07"), std::string::npos) << where << all;
            // The verdict is not the reader's: its letters stand only for the other reader.
            const bool passLarge = all.find(TopRow("PASS", several ? 1 : 2)) != std::string::npos;
            EXPECT_EQ(passLarge, several) << where << all;
            const std::string coloured = cli::ScreenText(s, 80, 24, true);
            EXPECT_NE(coloured.find(std::string(c.background) + " "), std::string::npos) << where;
            EXPECT_EQ(coloured.find("\033[41m"), std::string::npos) << where;
            EXPECT_EQ(coloured.find("\033[42m") != std::string::npos, several) << where;
            if (several) continue;
            const std::vector<std::string> narrow = Lines(cli::ScreenText(s, 60, 20, false));
            for (const std::string& line : narrow)
                EXPECT_LE(line.size(), 60u) << where << ": " << line;
            EXPECT_NE(testing::PrintToString(narrow).find(TopRow(c.word, c.cellOnSixty)),
                      std::string::npos)
                << where << testing::PrintToString(narrow);
        }
    }
}

TEST(OperatorScreen, ThreeReadersOnEightyByTwentyFourKeepLargeLettersAndTheirWordsApart) {
    cli::ScreenState s;
    s.title = "KAMPLO-IC station line-2, COM3, COM4, COM5";
    s.tally = "runs 6 | passed 3 | failed 3 | yield 50.0 %";
    s.readers = {PanelOf("COM3", ""), PanelOf("COM4", "GONE"), PanelOf("COM5", "")};
    s.readers[2].verdict = "FAIL";
    s.readers[2].reason = "test: mismatch, read back 10101010, wrote EFEFEFEF";
    for (int run = 1; run <= 10; ++run)
        s.runs.push_back("COM3 run " + std::to_string(run) + ": PASS");
    const struct {
        int columns, rows;
        int cell;  // the large letters' cell; 0: the verdicts as words
        int width; // panels side by side: each one's columns; 0: one under another
    } sizes[] = {{80, 24, 1, 0}, {120, 30, 1, 40}, {60, 18, 0, 30}};
    for (const auto& size : sizes) {
        const std::vector<std::string> shown =
            Lines(cli::ScreenText(s, size.columns, size.rows, false));
        const std::string all = testing::PrintToString(shown);
        const std::string where = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        EXPECT_LE(shown.size(), static_cast<size_t>(size.rows)) << where;
        for (const std::string& line : shown)
            EXPECT_LE(line.size(), static_cast<size_t>(size.columns)) << where << ": " << line;
        for (const char* word : {"PASS", "GONE", "FAIL"}) {
            if (size.cell > 0) {
                EXPECT_NE(all.find(TopRow(word, size.cell)), std::string::npos)
                    << where << " " << word << all;
            } else {
                EXPECT_NE(all.find(std::string(" ") + word + " "), std::string::npos)
                    << where << all;
            }
        }
        // Each reader's name and counts whole, apart from anything beside them.
        for (const char* name : {"COM3", "COM4", "COM5"})
            EXPECT_NE(all.find(std::string(name)), std::string::npos) << where << all;
        size_t tallies = 0;
        for (const std::string& line : shown)
            for (size_t at = line.find("2 runs  1 passed  1 failed"); at != std::string::npos;
                 at = line.find("2 runs  1 passed  1 failed", at + 1)) {
                ++tallies;
                EXPECT_TRUE(at == 0 || line.compare(at - 2, 2, "  ") == 0) << where << ": " << line;
            }
        EXPECT_EQ(tallies, 3u) << where << all;
        // Side by side, the last columns of a panel are blank on every line: a text cut at its
        // edge never runs into the next panel's.
        if (size.width == 0) continue;
        for (const std::string& line : shown)
            for (int edge = size.width; edge < size.columns; edge += size.width) {
                // The title, the station's tally and the run lines span the screen.
                if (line.size() <= static_cast<size_t>(edge) || line.find("KAMPLO") == 0 ||
                    line.find("runs 6") == 0 || line.find("COM3 run") == 0)
                    continue;
                EXPECT_EQ(line.substr(static_cast<size_t>(edge) - 3, 3), "   ")
                    << where << ": " << line;
            }
    }
}

TEST(OperatorScreen, AVerdictGivesWayToTheReadersStateOnlyWhenItIsPast) {
    cli::ShownReader reader;
    reader.panel.verdict = "PASS";
    reader.verdictAtMs = 10000;
    reader.verdictTime = "10:41:07";
    const uint64_t held = 10000 + cli::VerdictHoldMs;
    const struct {
        const char* what;
        std::string sameCard;
        bool sameCardGone, deviceGone, stale;
        uint64_t nowMs;
        const char* state;
    } cases[] = {
        {"a card waited for", "", false, false, false, held + 5000, ""},
        {"the card tested still there, just now", "E004", false, false, false, held - 1, ""},
        {"the card tested still there", "E004", false, false, false, held, "REMOVE"},
        {"the card tested taken away", "E004", true, false, false, held + 5000, ""},
        {"the device gone", "", false, true, true, 10000, "GONE"},
        {"the device gone with the card on it", "E004", false, true, true, held, "GONE"},
        {"the device back, a card waited for", "", false, false, true, held, "READY"},
    };
    for (const auto& c : cases) {
        reader.sameCard = c.sameCard;
        reader.sameCardGone = c.sameCardGone;
        reader.deviceGone = c.deviceGone;
        reader.verdictStale = c.stale;
        const cli::ReaderStateNow now = cli::StateOf(reader, c.nowMs);
        EXPECT_EQ(now.state, c.state) << c.what;
        EXPECT_EQ(now.last, now.state.empty() ? "" : "last: PASS at 10:41:07") << c.what;
    }
}

} // namespace

namespace {

// Readers side by side: what the plan tells the operator to do with a failed card stands in
// its panel, in the reason's place, however the panels are laid out.
TEST(OperatorScreen, APanelSaysWhatToDoWithItsFailedCard) {
    cli::ScreenState s;
    s.title = "KAMPLO-IC station COM3, COM4, COM5";
    s.readers = {PanelOf("COM3", ""), PanelOf("COM4", "REMOVE"), PanelOf("COM5", "")};
    s.readers[1].verdict = "FAIL";
    s.readers[1].reason = "batch: \"E005015000000001\", want matching /E0040150[0-9A-F]{8}/";
    s.readers[1].told = "to do: reject bin";
    for (const auto& size :
         {std::pair{80, 24}, std::pair{120, 30}, std::pair{200, 50}, std::pair{60, 18}}) {
        const std::string shown = cli::ScreenText(s, size.first, size.second, false);
        EXPECT_NE(shown.find("to do: reject bin"), std::string::npos)
            << size.first << "x" << size.second << "\n"
            << shown;
    }
}

} // namespace
