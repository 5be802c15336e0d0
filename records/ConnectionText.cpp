#include "ConnectionText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace records {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// Where a password's value stands in a connection text: [begin, end).
struct Span {
    size_t begin, end;
};

// The values of the password attributes, read by ODBC's grammar: attributes split by ';', a key
// in any case with white space around it, a value in braces that may hold ';' (and "}}" for a
// '}' of its own).
std::vector<Span> PasswordValues(const std::string& text) {
    std::vector<Span> found;
    size_t at = 0;
    while (at < text.size()) {
        const size_t keyStart = at;
        while (at < text.size() && text[at] != '=' && text[at] != ';')
            ++at;
        std::string key = text.substr(keyStart, at - keyStart);
        key.erase(0, key.find_first_not_of(" \t"));
        while (!key.empty() && Blank(key.back()))
            key.pop_back();
        if (at >= text.size() || text[at] == ';') {
            ++at; // a word without a value
            continue;
        }
        ++at; // '='
        size_t valueStart = at;
        while (valueStart < text.size() && Blank(text[valueStart]))
            ++valueStart;
        size_t valueEnd = valueStart;
        if (valueStart < text.size() && text[valueStart] == '{') {
            valueEnd = valueStart + 1;
            for (;;) {
                valueEnd = text.find('}', valueEnd);
                if (valueEnd == std::string::npos) {
                    valueEnd = text.size(); // unclosed: all the rest is the value
                    break;
                }
                if (valueEnd + 1 < text.size() && text[valueEnd + 1] == '}') {
                    valueEnd += 2;
                    continue;
                }
                ++valueEnd; // the closing brace
                break;
            }
        }
        // Up to the next ';' (after a braced value: anything between its brace and the ';' too).
        at = text.find(';',
                       valueStart < text.size() && text[valueStart] == '{' ? valueEnd : valueStart);
        if (at == std::string::npos) at = text.size();
        valueEnd = at;
        const std::string lower = Lower(key);
        if (lower == "pwd" || lower == "password") found.push_back({valueStart, valueEnd});
        ++at;
    }
    return found;
}

} // namespace

std::string WithoutSecrets(const std::string& connection) {
    std::string shown = connection;
    const std::vector<Span> secrets = PasswordValues(connection);
    for (auto s = secrets.rbegin(); s != secrets.rend(); ++s)
        shown.replace(s->begin, s->end - s->begin, "***");
    return shown;
}

bool HoldsPassword(const std::string& connection) {
    return !PasswordValues(connection).empty();
}

} // namespace records
