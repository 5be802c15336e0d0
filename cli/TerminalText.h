// How outside text is shown where it leaves the tool for a terminal or a text file: a card's ID,
// a reader's serial number and version (any bytes a device sends), a plan's names, a path, a
// record read back. Its control characters, and those that change the order text is shown in,
// are shown as escapes, so that no such text drives the terminal (clears it, sets its title or
// clipboard), forges a line of a file or reads other than it is.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Shows text as it comes, in pieces: a character split between two pieces is held until the
// next. Line breaks (\n) stay; C0 controls, DEL and bytes that are not UTF-8 are shown as \xNN,
// C1 controls (U+0080 to U+009F, which some terminals obey as ESC sequences) and the
// bidirectional formatting characters (records/EscapedCharacters.h) as \uNNNN; every other
// UTF-8 character as it is. A backslash stays itself, so what is shown shows the same when it
// passes again: nothing is escaped twice.
class TextEscaper {
public:
    // `text`'s shown form appended to `shown`; the end of a character cut short is kept back.
    void Take(std::string_view text, std::string& shown);
    // What was kept back, shown as the bytes it is: the text ended there.
    void End(std::string& shown);

private:
    std::string held_; // the first bytes of a character whose rest may come
};

// `text` shown, whole.
std::string Escaped(std::string_view text);

// `text` shown as one line, its line breaks shown as \x0a too: for what stands for one line (a
// step's line, a run's line, an entry of the log), so that outside text in it (a reader's
// serial number "KS\nPASS") can't begin a line of its own.
std::string OneLine(std::string_view text);

// `text` shown and cut to `columns` characters, never inside one: for a line laid out on a
// terminal's width (the status line, the operator's screen), which must be measured shown.
std::string EscapedToFit(std::string_view text, size_t columns);

// The characters of UTF-8 text: the columns it takes on a terminal.
size_t Columns(std::string_view text);

} // namespace cli
