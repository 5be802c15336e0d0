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
    for (RegFileValue& v : values)
        if (Lower(v.name) == Lower(name)) return &v;
    return nullptr;
}

bool RegFile::Parse(const std::string& text, std::string& error) {
    keys_.clear();
    std::istringstream in(text);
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
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            if (line != "REGEDIT4") return fail("not a REGEDIT4 file");
            header = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) return fail("bad key line");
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
        if (end >= line.size() || line[end] != '=') return fail("expected = after the value name");
        std::string data = line.substr(end + 1);
        // Long values continue on the next line after a backslash.
        while (!data.empty() && data.back() == '\\' && std::getline(in, line)) {
            ++number;
            data.pop_back();
            data += "\n" + line;
        }
        if (data.compare(0, 6, "dword:") == 0) {
            std::string digits = data.substr(6);
            if (digits.size() != 8 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail("bad dword");
            value.type = RegFileValue::Type::Dword;
            value.dword = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        } else if (!data.empty() && data[0] == '"') {
            size_t close = 0;
            if (!Unquote(data, 0, value.text, close) || close != data.size())
                return fail("bad string value");
            value.type = RegFileValue::Type::String;
        } else {
            value.type = RegFileValue::Type::Other;
            value.text = data;
        }
        if (RegFileValue* existing = key->Find(value.name))
            *existing = value;
        else
            key->values.push_back(value);
    }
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
    for (RegFileKey& k : keys_)
        if (Lower(k.path) == Lower(path)) return &k;
    return nullptr;
}

bool RegFile::KeyExists(const std::string& path) const {
    const std::string wanted = Lower(path);
    for (const RegFileKey& k : keys_) {
        const std::string have = Lower(k.path);
        if (have == wanted || have.compare(0, wanted.size() + 1, wanted + "\\") == 0) return true;
    }
    return false;
}

RegFileKey& RegFile::EnsureKey(const std::string& path) {
    if (RegFileKey* k = FindKey(path)) return *k;
    keys_.push_back(RegFileKey{path, {}});
    return keys_.back();
}

} // namespace vcl
