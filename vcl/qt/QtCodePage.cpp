#include "QtCodePage.h"

#include <array>

namespace vcl::qt {
namespace {

// 0x80 to 0x9F, where Windows-1252 differs from Latin-1. The five bytes it leaves undefined
// stand for the C1 controls of the same number, as MultiByteToWideChar has them.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Decoded(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? HighControls[byte - 0x80] : char16_t{byte};
}

// The byte for a character, or -1 when the code page has none.
int Encoded(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (size_t i = 0; i < HighControls.size(); ++i)
        if (HighControls[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

QString FromCodePage(const std::string& text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (unsigned char byte : text)
        out += QChar(Decoded(byte));
    return out;
}

std::string ToCodePage(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character beyond the 16-bit plane is a pair of halves: one character, one SUB.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        const int byte = Encoded(c.unicode());
        out += byte < 0 ? Substitute : static_cast<char>(byte);
    }
    return out;
}

bool InCodePage(QChar c) {
    return Encoded(c.unicode()) >= 0;
}

} // namespace vcl::qt
