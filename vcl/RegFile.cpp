/*
 * Reads registry export text into keys and values and writes it back, keeping the order in which
 * they first appeared. Keys and values are each stored in a list with an index from the lower-case
 * name to the position, so lookups ignore case while the written spelling survives. Parsing first
 * brings the text to UTF-8, then goes line by line, with values going to the key named last. Data
 * that is neither a dword nor a quoted string is carried through as raw text.
 */
#include "RegFile.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace vcl {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Puts a backslash before each backslash and quote, so C:\a is written as "C:\\a"; Unquote undoes
// it.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A quoted text at s[at] == '"'; sets `end` past the closing quote.
bool Unquote(const std::string& s, size_t at, std::string& out, size_t& end) {
    out.clear();
    for (size_t i = at + 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            // Whatever follows a backslash is taken literally, so \n gives the letter n and not a
            // line break. An escaped quote therefore doesn't close the text.
            out += s[++i];
        } else if (s[i] == '"') {
            end = i + 1;
            return true;
        } else {
            out += s[i];
        }
    }
    return false;
}

} // namespace

RegFileValue* RegFileKey::Find(const std::string& name) {
    auto it = index_.find(Lower(name));
    return it == index_.end() ? nullptr : &values[it->second];
}

void RegFileKey::Set(const RegFileValue& value) {
    // An existing value is overwritten where it stands, so it keeps its place in the output but
    // takes the new spelling of the name.
    if (RegFileValue* existing = Find(value.name)) {
        *existing = value;
        return;
    }
    // The index holds positions, so removing or reordering values would need it rebuilt.
    index_[Lower(value.name)] = values.size();
    values.push_back(value);
}

namespace {

// The first byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text as UTF-8 without a byte-order mark: UTF-16 (either byte order, with its mark) is
// converted, a UTF-8 mark dropped, anything else taken as it is.
std::string Decode(const std::string& raw) {
    auto starts = [&](const char* mark, size_t n) { return raw.compare(0, n, mark, n) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) return raw.substr(3);
    const bool little = starts("\xFF\xFE", 2), big = starts("\xFE\xFF", 2);
    if (!little && !big) return raw;
    std::string out;
    auto unit = [&](size_t i) -> uint32_t {
        const auto a = static_cast<unsigned char>(raw[i]),
                   b = static_cast<unsigned char>(raw[i + 1]);
        return little ? (b << 8 | a) : (a << 8 | b);
    };
    // Two bytes are read at a time, so an odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < raw.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // A surrogate pair makes one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. A surrogate without its partner is passed on by itself.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

bool RegFile::Parse(const std::string& text, std::string& error) {
    // The old contents go first, so after a failure the object holds only the keys and values read
    // before the bad line.
    keys_.clear();
    index_.clear();
    std::istringstream in(Decode(text));
    std::string line;
    int number = 0;
    bool header = false;
    RegFileKey* key = nullptr;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // CRLF line ends, and any run of CRs before the end, which a line can't keep.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            if (line != "REGEDIT4" && line != "Windows Registry Editor Version 5.00")
                return fail("not a REGEDIT4 file");
            header = true;
            continue;
        }
        if (line[0] == '[') {
            // The size check refuses "[]", a key with no path.
            if (line.back() != ']' || line.size() < 3) return fail("bad key line");
            // A path seen before returns the existing key, so a repeated section adds to it. The
            // pointer is fetched again at each key line, since adding a key can move the stored
            // ones.
            key = &EnsureKey(line.substr(1, line.size() - 2));
            continue;
        }
        if (!key) return fail("a value before any key");
        RegFileValue value;
        size_t end = 0;
        if (line[0] == '@') {
            value.name = "@";
            end = 1;
        } else if (line[0] != '"' || !Unquote(line, 0, value.name, end)) {
            return fail("bad value name");
        }
        // No spaces are allowed around the equals sign.
        if (end >= line.size() || line[end] != '=') return fail("expected = after the value name");
        std::string data = line.substr(end + 1);
        // Long hex values continue on the next line after a backslash; a quoted string can't
        // (a backslash at its end is an unclosed string), or it could not be written back.
        while (!data.empty() && data[0] != '"' && data.back() == '\\') {
            data.pop_back();
            if (!std::getline(in, line)) {
                // Backslashes on the last line of the file continue nothing (and the CRs
                // before them end it).
                while (!data.empty() && (data.back() == '\\' || data.back() == '\r'))
                    data.pop_back();
                break;
            }
            ++number;
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            // The backslash is replaced by a line feed and the next line's indentation is kept, so
            // "hex:01,\" followed by "  02" is stored as two lines. Format puts the backslash back
            // before each line feed.
            data += "\n" + line;
        }
        if (data.compare(0, 6, "dword:") == 0) {
            std::string digits = data.substr(6);
            // Checking the digits first keeps out the signs, spaces and 0x prefix that stoul would
            // accept, and at most eight of them always fit 32 bits. dword:1f gives 31.
            if (digits.empty() || digits.size() > 8 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail("bad dword");
            value.type = RegFileValue::Type::Dword;
            value.dword = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        } else if (!data.empty() && data[0] == '"') {
            size_t close = 0;
            // The closing quote has to be the last character, so text after it is an error.
            if (!Unquote(data, 0, value.text, close) || close != data.size())
                return fail("bad string value");
            value.type = RegFileValue::Type::String;
        } else {
            value.type = RegFileValue::Type::Other;
            value.text = data;
        }
        key->Set(value);
    }
    // Input without a single line is accepted as a file with no keys, but one holding only blank
    // lines or comments is refused.
    if (!header && number > 0) return fail("not a REGEDIT4 file");
    return true;
}

std::string RegFile::Format() const {
    std::string out = "REGEDIT4\n";
    for (const RegFileKey& key : keys_) {
        out += "\n[" + key.path + "]\n";
        for (const RegFileValue& v : key.values) {
            out += v.name == "@" ? std::string("@") : Quote(v.name);
            out += "=";
            if (v.type == RegFileValue::Type::Dword) {
                // Eight hex digits and the terminating null.
                char digits[9];
                std::snprintf(digits, sizeof digits, "%08x", v.dword);
                out += std::string("dword:") + digits;
            } else if (v.type == RegFileValue::Type::String) {
                out += Quote(v.text);
            } else {
                std::string raw = v.text;
                for (size_t at = raw.find('\n'); at != std::string::npos;
                     at = raw.find('\n', at + 2))
                    raw.replace(at, 1, "\\\n");
                out += raw;
            }
            out += "\n";
        }
    }
    return out;
}

RegFileKey* RegFile::FindKey(const std::string& path) {
    auto it = index_.find(Lower(path));
    return it == index_.end() ? nullptr : &keys_[it->second];
}

bool RegFile::KeyExists(const std::string& path) const {
    const std::string wanted = Lower(path);
    for (const RegFileKey& k : keys_) {
        const std::string have = Lower(k.path);
        // A key also exists when only something below it is listed: A\B\C makes A\B exist. The
        // added backslash keeps A\Bc from counting as a child of A\B. The index knows only full
        // paths, so this has to go through all the keys.
        if (have == wanted || have.compare(0, wanted.size() + 1, wanted + "\\") == 0) return true;
    }
    return false;
}

RegFileKey& RegFile::EnsureKey(const std::string& path) {
    if (RegFileKey* k = FindKey(path)) return *k;
    // The position is taken before the key is added. Parent paths get no entries of their own, so
    // FindKey doesn't find them although KeyExists does.
    index_[Lower(path)] = keys_.size();
    keys_.emplace_back(path);
    return keys_.back();
}

} // namespace vcl
