#include "TerminalText.h"

#include "records/EscapedCharacters.h"

namespace cli {
namespace {

const char* const Hex = "0123456789abcdef";

void ShowByte(unsigned char c, const char* prefix, std::string& shown) {
    shown += prefix;
    shown += Hex[c >> 4];
    shown += Hex[c & 15];
}

// The length of the UTF-8 character that `lead` begins, and the range its second byte must be
// in (overlong forms, surrogates and code points past U+10FFFF are not UTF-8); 0 for a byte
// that begins none.
struct Lead {
    size_t length;
    unsigned char low, high;
};
Lead LeadOf(unsigned char c) {
    if (c >= 0xc2 && c <= 0xdf) return {2, 0x80, 0xbf};
    if (c == 0xe0) return {3, 0xa0, 0xbf};
    if (c == 0xed) return {3, 0x80, 0x9f};
    if (c >= 0xe1 && c <= 0xef) return {3, 0x80, 0xbf};
    if (c == 0xf0) return {4, 0x90, 0xbf};
    if (c >= 0xf1 && c <= 0xf3) return {4, 0x80, 0xbf};
    if (c == 0xf4) return {4, 0x80, 0x8f};
    return {0, 0, 0};
}

// The code point of the whole UTF-8 character of `length` bytes at `at`.
char32_t CodeAt(std::string_view text, size_t at, size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    char32_t code = lead & (0x7fu >> length);
    for (size_t k = 1; k < length; ++k)
        code = code << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3fu);
    return code;
}

// Four digits: every character shown by its code is below U+10000.
void ShowCode(char32_t code, std::string& shown) {
    shown += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        shown += Hex[(code >> shift) & 15];
}

// How many bytes of `text` from `at` continue the character `lead` begins there.
size_t Continued(std::string_view text, size_t at, const Lead& lead) {
    size_t n = 1;
    while (n < lead.length && at + n < text.size()) {
        const auto c = static_cast<unsigned char>(text[at + n]);
        const bool fits = n == 1 ? c >= lead.low && c <= lead.high : c >= 0x80 && c <= 0xbf;
        if (!fits) break;
        ++n;
    }
    return n;
}

} // namespace

void TextEscaper::Take(std::string_view piece, std::string& shown) {
    std::string joined;
    std::string_view text = piece;
    if (!held_.empty()) {
        joined = held_ + std::string(piece);
        held_.clear();
        text = joined;
    }
    shown.reserve(shown.size() + text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c != '\n' && records::IsEscapedCharacter(c))
                ShowByte(c, "\\x", shown);
            else
                shown += static_cast<char>(c);
            ++i;
            continue;
        }
        const Lead lead = LeadOf(c);
        const size_t n = lead.length == 0 ? 0 : Continued(text, i, lead);
        if (lead.length != 0 && n < lead.length && i + n == text.size()) {
            held_.assign(text.substr(i)); // its rest may be in the next piece
            return;
        }
        if (n != lead.length || lead.length == 0) {
            ShowByte(c, "\\x", shown);
            ++i;
        } else if (const char32_t code = CodeAt(text, i, n); records::IsEscapedCharacter(code)) {
            ShowCode(code, shown);
            i += n;
        } else {
            shown.append(text.substr(i, n));
            i += n;
        }
    }
}

void TextEscaper::End(std::string& shown) {
    for (const char c : held_)
        ShowByte(static_cast<unsigned char>(c), "\\x", shown);
    held_.clear();
}

std::string Escaped(std::string_view text) {
    TextEscaper escaper;
    std::string shown;
    escaper.Take(text, shown);
    escaper.End(shown);
    return shown;
}

std::string OneLine(std::string_view text) {
    const std::string shown = Escaped(text);
    std::string line;
    line.reserve(shown.size());
    for (const char c : shown)
        if (c == '\n')
            line += "\\x0a";
        else
            line += c;
    return line;
}

std::string EscapedToFit(std::string_view text, size_t columns) {
    std::string shown = Escaped(text);
    // Shown text is UTF-8: a character begins at every byte that does not continue one.
    size_t characters = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if ((static_cast<unsigned char>(shown[i]) & 0xc0) != 0x80 && ++characters > columns) {
            shown.resize(i);
            break;
        }
    return shown;
}

size_t Columns(std::string_view text) {
    size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++characters;
    return characters;
}

} // namespace cli
