// Texts a device, a plan or a command line may carry that would drive a terminal if shown raw,
// and the check that what the tool wrote holds none of them raw.
#pragma once

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

struct HostileText {
    const char* name;
    std::string bytes;
    std::string shown; // how the tool shows it: readable, and inert
};

inline const std::vector<HostileText>& HostileTexts() {
    static const std::vector<HostileText> texts = {
        {"screen clear", "\x1b[2J", "\\x1b[2J"},
        {"OSC 52 clipboard", "\x1b]52;c;SGVsbG8=\x07", "\\x1b]52;c;SGVsbG8=\\x07"},
        {"bell", "\x07", "\\x07"},
        {"C1 CSI in UTF-8", "\xc2\x9b", "\\u009b"},
        {"lone 0x9B byte", "\x9b", "\\x9b"},
        {"carriage return", "\r", "\\x0d"},
        {"backspace", "\b", "\\x08"},
        // Text that reads in another order than it is stored: "txt.exe" shown as "exe.txt".
        {"right-to-left override", "\xe2\x80\xae", "\\u202e"},
        {"left-to-right embedding", "\xe2\x80\xaa", "\\u202a"},
        {"right-to-left isolate", "\xe2\x81\xa7", "\\u2067"},
        {"pop directional isolate", "\xe2\x81\xa9", "\\u2069"},
        {"right-to-left mark", "\xe2\x80\x8f", "\\u200f"},
        {"Arabic letter mark", "\xd8\x9c", "\\u061c"},
    };
    return texts;
}

// What the tool may write of its own between texts.
enum class OwnSequences {
    None,          // no colour: a newline is the only control byte
    Colours,       // SGR sequences (the verdict's colour)
    CsvRows,       // the CSV's CR LF row ends
    TerminalLines, // a terminal's CR LF line ends (its line discipline adds the CR)
    Screen,        // the operator's screen: colours, the cursor home, clearing, CR LF between lines
};

// A character that turns the order text is shown in: the embeddings and overrides, the
// isolates, and the marks.
inline bool TurnsTextAround(unsigned code) {
    return code == 0x061c || code == 0x200e || code == 0x200f ||
           (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

// The first raw control byte (C0 but the newline, DEL, a C1 control in UTF-8), character that
// turns text around, or byte that is not UTF-8 in `text` once the tool's own sequences are
// taken out, described with where it stands; empty when there is none.
inline std::string RawControl(const std::string& text, OwnSequences own = OwnSequences::None) {
    std::string rest = text;
    const char* pattern = own == OwnSequences::Colours         ? "\x1b\\[[0-9;]*m"
                          : own == OwnSequences::CsvRows       ? "\r\n"
                          : own == OwnSequences::TerminalLines ? "\r\n"
                          : own == OwnSequences::Screen        ? "\x1b\\[[0-9;]*m|\x1b\\[[HKJ]|\r\n"
                                                               : nullptr;
    if (pattern) rest = std::regex_replace(rest, std::regex(pattern), "");
    for (size_t i = 0; i < rest.size(); ++i) {
        const auto c = static_cast<unsigned char>(rest[i]);
        const auto next = [&](size_t k) {
            return i + k < rest.size() ? static_cast<unsigned char>(rest[i + k]) : 0;
        };
        size_t length = 0;
        if (c < 0x80) {
            if ((c >= 0x20 || c == '\n') && c != 0x7f) continue;
        } else if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
            length = 0; // a C1 control
        } else if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
        }
        bool whole = length > 0;
        unsigned code = length == 2 ? c & 0x1fu : length == 3 ? c & 0x0fu : c & 0x07u;
        for (size_t k = 1; whole && k < length; ++k) {
            whole = next(k) >= 0x80 && next(k) <= 0xbf;
            code = code << 6 | (next(k) & 0x3fu);
        }
        if (whole && !TurnsTextAround(code)) {
            i += length - 1;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        return std::string(whole ? "raw character from " : "raw byte ") + hex + " at " +
               std::to_string(i) + " in: " + rest.substr(i > 20 ? i - 20 : 0, 60);
    }
    return {};
}

} // namespace testing_support
