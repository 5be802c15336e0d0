// The characters that text from outside (a reader's replies, a plan's names, a path, a record
// read back) never carries raw to a terminal or a file, declared once for the two escapes that
// show them by their code: the tool's (cli/TerminalText) and the record's JSON line
// (RecordText). The C0 controls and DEL drive a terminal, and so do the C1 controls (U+0080 to
// U+009F), which some terminals obey as ESC sequences; the bidirectional formatting characters
// change the order text is shown in, so that what reads "txt.exe" holds "exe.txt".
#pragma once

namespace records {

constexpr bool IsEscapedCharacter(char32_t code) {
    const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
    // The Arabic letter mark; the left-to-right and right-to-left marks; the embeddings, the
    // overrides and their pop; the isolates and their pop.
    const bool turnsText = code == 0x061c || code == 0x200e || code == 0x200f ||
                           (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
    return control || turnsText;
}

} // namespace records
