#include "OperatorScreen.h"
#include "TerminalText.h"

#include <algorithm>
#include <cctype>

namespace cli {
namespace {

constexpr int GlyphRows = 7;

// A 5 by 7 font for the words the screen shows large: the letters, the digits and the few
// signs a question or a prompt's name holds; '#' is a lit cell, a character without a glyph
// a blank.
const char* const* Glyph(char letter) {
    struct Letter {
        char letter;
        const char* rows[GlyphRows];
    };
    // clang-format off
    static const Letter Font[] = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ####", "#    ", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
        {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
        {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
        {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
        {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
        {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
        {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
        {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
        {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
        {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
        {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    };
    // clang-format on
    for (const Letter& l : Font)
        if (l.letter == letter) return l.rows;
    return nullptr;
}

// The word shown large for a reader's state, else for its verdict, and its colour (a
// background: the cells are spaces). Only a verdict is green or red: a state is not one.
struct BigWord {
    std::string word;
    const char* background;
};
BigWord WordOf(const std::string& state, const std::string& verdict) {
    if (state == "GONE") return {"GONE", "\033[43m"};
    if (state == "REMOVE") return {"REMOVE", "\033[46m"};
    if (!state.empty()) return {"READY", "\033[44m"};
    if (verdict == "PASS") return {"PASS", "\033[42m"};
    if (verdict == "FAIL") return {"FAIL", "\033[41m"};
    if (verdict == "INTERRUPTED") return {"STOP", "\033[43m"};
    return {"READY", "\033[44m"};
}

// What the line under the large word begins with: the verdict, or, when a state stands in its
// place, the verdict it followed as a thing past ("last: PASS at 10:41:07").
std::string VerdictHead(const std::string& state, const std::string& verdict,
                        const std::string& last) {
    if (!state.empty() && !last.empty()) return last;
    return state.empty() && !verdict.empty() ? verdict : std::string("no card tested yet");
}

// A text of the state shown escaped and cut to `columns`. Every text the screen shows comes
// here: the frame around them is the screen's own layout, written past the output's escape, and
// a text is measured for its line as it will be shown.
std::string Fit(const std::string& text, int columns) {
    return EscapedToFit(text, static_cast<size_t>(std::max(columns, 0)));
}

// The rows of `word` in the 5 by 7 font, each cell `cell` columns wide, a cell between
// letters; `width` gets the columns they take.
std::vector<std::string> BigLetters(const BigWord& big, int cell, bool colour, int& width) {
    const std::string lit = colour
                                ? std::string(big.background) + std::string(cell, ' ') + "\033[0m"
                                : std::string(static_cast<size_t>(cell), '#');
    const std::string dark(static_cast<size_t>(cell), ' ');
    std::vector<std::string> rows;
    for (int row = 0; row < GlyphRows; ++row) {
        std::string line;
        for (const char letter : big.word) {
            const char* const* glyph = Glyph(letter);
            for (int x = 0; x < 5; ++x)
                line += glyph && glyph[row][x] == '#' ? lit : dark;
            line += dark;
        }
        rows.push_back(line);
    }
    width = static_cast<int>(big.word.size()) * 6 * cell;
    return rows;
}

// A line of a panel: its text with sequences, and the columns it shows.
struct PanelLine {
    std::string text;
    int width = 0;
};

PanelLine Plain(const std::string& text, int columns, const std::string& before = {},
                const std::string& after = {}) {
    const std::string shown = Fit(text, columns);
    return {before + shown + after, static_cast<int>(Columns(shown))};
}

// A reader's panel, `columns` wide: its name, its verdict (large when `cell` > 0), its card
// and reason, its counts and what to do at it.
std::vector<PanelLine> Panel(const ReaderPanel& p, int columns, int cell, bool colour) {
    const std::string bold = colour ? "\033[1m" : "", plain = colour ? "\033[0m" : "";
    std::vector<PanelLine> lines;
    lines.push_back(Plain(p.name, columns, bold, plain));
    const BigWord big = WordOf(p.state, p.verdict);
    if (cell > 0) {
        int width = 0;
        for (const std::string& row : BigLetters(big, cell, colour, width))
            lines.push_back({row, width});
    } else {
        lines.push_back(Plain(" " + big.word + " ", columns,
                              bold + (colour ? std::string(big.background) : ""), plain));
    }
    // The verdict stands above: the card's ID whole in a panel 24 columns wide.
    lines.push_back(Plain(!p.state.empty() || p.verdict.empty()
                              ? VerdictHead(p.state, p.verdict, p.last)
                          : p.card.empty() ? std::string("no card read")
                                           : "card " + p.card,
                          columns, bold, plain));
    // What to do with the card stands in the reason's place (the run's line below keeps the
    // reason): in a panel's width the one would cut the other off.
    lines.push_back(p.told.empty() ? Plain(p.reason, columns)
                                   : Plain(p.told, columns, bold, plain));
    lines.push_back(Plain(p.tally, columns));
    lines.push_back(p.prompt.empty()
                        ? PanelLine{}
                        : Plain(" " + p.prompt + " ", columns, colour ? "\033[1;7m" : "", plain));
    return lines;
}

// The columns between panels side by side: a text cut at its panel's edge stays apart from the
// next panel's ("1 failed   2 runs", never "failed1 run").
constexpr int Gutter = 3;

// The letters of the widest word the panels show now: READY's at least, so that a reader's
// first verdict does not move the others.
int WidestWord(const std::vector<ReaderPanel>& panels) {
    size_t widest = 5;
    for (const ReaderPanel& p : panels)
        widest = std::max(widest, WordOf(p.state, p.verdict).word.size());
    return static_cast<int>(widest);
}

// Panels a row, `perRow` to a row, each `width` columns with the gutter.
void SideBySide(const std::vector<ReaderPanel>& panels, int perRow, int width, int cell,
                bool colour, std::vector<std::string>& lines) {
    const int count = static_cast<int>(panels.size());
    for (int first = 0; first < count; first += perRow) {
        std::vector<std::vector<PanelLine>> row;
        for (int i = first; i < std::min(count, first + perRow); ++i)
            row.push_back(Panel(panels[static_cast<size_t>(i)], width - Gutter, cell, colour));
        for (size_t line = 0; line < row.front().size(); ++line) {
            std::string text;
            for (size_t i = 0; i < row.size(); ++i) {
                const PanelLine& part = row[i][line];
                text += part.text;
                if (i + 1 < row.size())
                    text += std::string(static_cast<size_t>(std::max(0, width - part.width)), ' ');
            }
            lines.push_back(text);
        }
        lines.emplace_back();
    }
}

// The panels one under another, each a band as tall as its letters: the large word at the
// left, the reader's lines beside it; a blank row between the bands.
void Stacked(const std::vector<ReaderPanel>& panels, int columns, int cell, int letterColumns,
             bool colour, std::vector<std::string>& lines) {
    for (const ReaderPanel& p : panels) {
        std::vector<PanelLine> text = Panel(p, columns - letterColumns - 2, 0, colour);
        text.erase(text.begin() + 1); // the word stands large at the left
        int width = 0;
        const std::vector<std::string> letters =
            BigLetters(WordOf(p.state, p.verdict), cell, colour, width);
        for (size_t row = 0; row < letters.size(); ++row) {
            std::string line =
                letters[row] + std::string(static_cast<size_t>(letterColumns - width + 2), ' ');
            if (row < text.size()) line += text[row].text;
            lines.push_back(line);
        }
        lines.emplace_back();
    }
}

// Several readers' panels, the letters as large as the terminal has room for: side by side,
// as many to a row as allow them, the largest cells whose rows fit the screen beside the title
// and the tally; else stacked, a band each; else the verdict as a word, as many panels to a row
// as fit. The lines they take; `stacked` tells the bands, which leave no row to spare.
std::vector<std::string> Panels(const std::vector<ReaderPanel>& panels, int columns, int rows,
                                bool colour, bool& stacked) {
    const int count = static_cast<int>(panels.size());
    const int most = std::max(1, std::min(count, columns / 24));
    const int letters = WidestWord(panels);
    std::vector<std::string> lines;
    stacked = false;
    for (int n = most; n >= 1; --n)
        for (const int c : {2, 1})
            if (letters * 6 * c + 1 <= columns / n &&
                (count + n - 1) / n * (GlyphRows + 6) + 4 <= rows) {
                SideBySide(panels, n, columns / n, c, colour, lines);
                return lines;
            }
    // A band each: the title, the bands and the blank rows between them; what is left below
    // (the tally, the notices) as far as it goes, each band having its own counts.
    for (const int c : {2, 1}) {
        const int letterColumns = letters * 6 * c - c;
        if (letterColumns + 2 + 24 <= columns && 1 + count * (GlyphRows + 1) - 1 <= rows) {
            Stacked(panels, columns, c, letterColumns, colour, lines);
            stacked = true;
            return lines;
        }
    }
    SideBySide(panels, most, columns / most, 0, colour, lines);
    return lines;
}

// The screen's lines with the last runs under them, as many as fit, each cleared to its end.
std::string Finished(std::vector<std::string>& lines, const std::vector<std::string>& runs,
                     int columns, int rows) {
    // The last runs fill what is left, the newest at the bottom.
    const int left = rows - static_cast<int>(lines.size()) - 1;
    if (left > 1 && !runs.empty()) {
        lines.emplace_back();
        const size_t shown = std::min(runs.size(), static_cast<size_t>(left - 1));
        for (size_t i = runs.size() - shown; i < runs.size(); ++i)
            lines.push_back(Fit(runs[i], columns));
    }
    lines.resize(std::min(lines.size(), static_cast<size_t>(rows)));
    std::string text = "\033[H";
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + "\033[K" + (i + 1 < lines.size() ? "\r\n" : "");
    return text + "\033[J";
}

// A question in large letters, magenta (no verdict's colour), centred: the question itself
// where it fits the terminal, else the prompt's name and a question mark; a word where large
// letters do not fit at all.
void LargeQuestion(const ScreenState& s, int columns, int rows, bool colour,
                   std::vector<std::string>& lines) {
    const std::string bold = colour ? "\033[1m" : "", plain = colour ? "\033[0m" : "";
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    BigWord big{upper(s.question), "\033[45m"};
    int width = 0;
    std::vector<std::string> letters;
    for (const int cell : {2, 1}) {
        letters = BigLetters(big, cell, colour, width);
        if (width <= columns) break;
    }
    if (width > columns) {
        big.word = upper(s.questionName) + "?";
        for (const int cell : {2, 1}) {
            letters = BigLetters(big, cell, colour, width);
            if (width <= columns) break;
        }
    }
    lines.emplace_back();
    if (width <= columns && rows >= 16) {
        const std::string indent(static_cast<size_t>((columns - width) / 2), ' ');
        for (const std::string& row : letters)
            lines.push_back(indent + row);
    } else {
        lines.push_back(bold + (colour ? std::string(big.background) : "") + " " +
                        Fit(big.word, columns - 2) + " " + plain);
    }
    lines.emplace_back();
    lines.push_back(bold + Fit(s.question, columns) + plain);
    lines.push_back(Fit(s.rule, columns));
    lines.emplace_back();
    lines.push_back((colour ? "\033[1;7m " : " ") +
                    Fit("type the answer and press Enter, or scan it", columns - 2) + " " + plain);
    for (const std::string& notice : s.notices)
        lines.push_back(Fit(notice, columns));
}

} // namespace

std::string ScreenText(const ScreenState& s, int columns, int rows, bool colour) {
    columns = std::max(columns, 20);
    rows = std::max(rows, 8);
    std::vector<std::string> lines; // each with its sequences; visible width kept within columns
    const std::string bold = colour ? "\033[1m" : "", plain = colour ? "\033[0m" : "";
    lines.push_back(bold + Fit(s.title, columns) + plain);
    if (!s.question.empty()) {
        LargeQuestion(s, columns, rows, colour, lines);
        return Finished(lines, s.runs, columns, rows);
    }
    if (!s.readers.empty()) {
        bool stacked = false;
        std::vector<std::string> panels = Panels(s.readers, columns, rows, colour, stacked);
        if (!stacked) lines.emplace_back();
        for (std::string& line : panels)
            lines.push_back(std::move(line));
        lines.push_back(bold + Fit(s.tally, columns) + plain);
        for (const std::string& notice : s.notices)
            lines.push_back(Fit(notice, columns));
        return Finished(lines, s.runs, columns, rows);
    }
    lines.emplace_back();
    const BigWord big = WordOf(s.state, s.verdict);
    // Cells two columns wide where the word fits them, else one (REMOVE on 60 columns).
    int wordWidth = 0;
    std::vector<std::string> letters = BigLetters(big, 2, colour, wordWidth);
    if (wordWidth > columns) letters = BigLetters(big, 1, colour, wordWidth);
    if (columns >= std::max(50, wordWidth) && rows >= 16) {
        const std::string indent(static_cast<size_t>((columns - wordWidth) / 2), ' ');
        for (const std::string& row : letters)
            lines.push_back(indent + row);
    } else {
        lines.push_back(bold + (colour ? std::string(big.background) : "") + " " + big.word + " " +
                        plain);
    }
    lines.emplace_back();
    std::string result = VerdictHead(s.state, s.verdict, s.last);
    if (!s.card.empty() && (s.state.empty() || !s.last.empty())) result += "  card " + s.card;
    if (!s.reason.empty()) result += "  " + s.reason;
    lines.push_back(bold + Fit(result, columns) + plain);
    // On a line of its own, so that a long reason can't cut it off.
    if (!s.told.empty()) lines.push_back(bold + Fit(s.told, columns) + plain);
    lines.emplace_back();
    lines.push_back(Fit(s.tally, columns));
    lines.emplace_back();
    lines.push_back(s.prompt.empty()
                        ? std::string()
                        : (colour ? "\033[1;7m " : " ") + Fit(s.prompt, columns - 2) + " " + plain);
    for (const std::string& notice : s.notices)
        lines.push_back(Fit(notice, columns));
    return Finished(lines, s.runs, columns, rows);
}

const char* EnterScreen() {
    return "\033[?1049h\033[?25l\033[H\033[2J";
}

const char* LeaveScreen() {
    return "\033[?25h\033[?1049l";
}

} // namespace cli
