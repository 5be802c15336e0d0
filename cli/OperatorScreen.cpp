#include "OperatorScreen.h"

#include <algorithm>

namespace cli {
namespace {

constexpr int GlyphRows = 7;

// A 5 by 7 font for the words the screen shows large; '#' is a lit cell.
const char* const* Glyph(char letter) {
    static const char* const A[] = {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"};
    static const char* const D[] = {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "};
    static const char* const E[] = {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"};
    static const char* const F[] = {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "};
    static const char* const I[] = {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"};
    static const char* const L[] = {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"};
    static const char* const O[] = {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "};
    static const char* const P[] = {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "};
    static const char* const R[] = {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"};
    static const char* const S[] = {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "};
    static const char* const T[] = {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "};
    static const char* const Y[] = {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "};
    switch (letter) {
    case 'A':
        return A;
    case 'D':
        return D;
    case 'E':
        return E;
    case 'F':
        return F;
    case 'I':
        return I;
    case 'L':
        return L;
    case 'O':
        return O;
    case 'P':
        return P;
    case 'R':
        return R;
    case 'S':
        return S;
    case 'T':
        return T;
    case 'Y':
        return Y;
    default:
        return nullptr;
    }
}

// The word shown large for a verdict, and its colour (a background: the cells are spaces).
struct BigWord {
    std::string word;
    const char* background;
};
BigWord WordOf(const std::string& verdict) {
    if (verdict == "PASS") return {"PASS", "\033[42m"};
    if (verdict == "FAIL") return {"FAIL", "\033[41m"};
    if (verdict == "INTERRUPTED") return {"STOP", "\033[43m"};
    return {"READY", "\033[44m"};
}

// A text cut to `columns` (the screen's texts are ASCII: Escaped made them so).
std::string Fit(const std::string& text, int columns) {
    return text.size() > static_cast<size_t>(columns) ? text.substr(0, static_cast<size_t>(columns))
                                                      : text;
}

} // namespace

std::string ScreenText(const ScreenState& s, int columns, int rows, bool colour) {
    columns = std::max(columns, 20);
    rows = std::max(rows, 8);
    std::vector<std::string> lines; // each with its sequences; visible width kept within columns
    const std::string bold = colour ? "\033[1m" : "", plain = colour ? "\033[0m" : "";
    lines.push_back(bold + Fit(s.title, columns) + plain);
    lines.emplace_back();
    const BigWord big = WordOf(s.verdict);
    const int cell = 2, glyphWidth = 5 * cell + cell; // two columns a cell, a cell between
    const int wordWidth = static_cast<int>(big.word.size()) * glyphWidth;
    if (columns >= std::max(50, wordWidth) && rows >= 16) {
        const std::string indent(static_cast<size_t>((columns - wordWidth) / 2), ' ');
        for (int row = 0; row < GlyphRows; ++row) {
            std::string line = indent;
            for (const char letter : big.word) {
                const char* const* glyph = Glyph(letter);
                for (int x = 0; x < 5; ++x) {
                    const bool lit = glyph && glyph[row][x] == '#';
                    line +=
                        lit ? (colour ? std::string(big.background) + "  " + plain : "##") : "  ";
                }
                line += "  ";
            }
            lines.push_back(line);
        }
    } else {
        lines.push_back(bold + (colour ? std::string(big.background) : "") + " " + big.word + " " +
                        plain);
    }
    lines.emplace_back();
    std::string result = s.verdict.empty() ? std::string("no card tested yet") : s.verdict;
    if (!s.card.empty()) result += "  card " + s.card;
    if (!s.reason.empty()) result += "  " + s.reason;
    lines.push_back(bold + Fit(result, columns) + plain);
    lines.emplace_back();
    lines.push_back(Fit(s.tally, columns));
    lines.emplace_back();
    lines.push_back(s.prompt.empty()
                        ? std::string()
                        : (colour ? "\033[1;7m " : " ") + Fit(s.prompt, columns - 2) + " " + plain);
    for (const std::string& notice : s.notices)
        lines.push_back(Fit(notice, columns));
    // The last runs fill what is left, the newest at the bottom.
    const int left = rows - static_cast<int>(lines.size()) - 1;
    if (left > 1 && !s.runs.empty()) {
        lines.emplace_back();
        const size_t shown = std::min(s.runs.size(), static_cast<size_t>(left - 1));
        for (size_t i = s.runs.size() - shown; i < s.runs.size(); ++i)
            lines.push_back(Fit(s.runs[i], columns));
    }
    lines.resize(std::min(lines.size(), static_cast<size_t>(rows)));
    std::string text = "\033[H";
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + "\033[K" + (i + 1 < lines.size() ? "\r\n" : "");
    return text + "\033[J";
}

const char* EnterScreen() {
    return "\033[?1049h\033[?25l\033[H\033[2J";
}

const char* LeaveScreen() {
    return "\033[?25h\033[?1049l";
}

} // namespace cli
