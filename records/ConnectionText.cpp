#include "ConnectionText.h"

#include <algorithm>
#include <cctype>
#include <utility>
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

// One attribute of a connection text: its key (trimmed, lower case) and where its value stands
// in the text, [begin, end).
struct Attribute {
    std::string key;
    size_t begin, end;
};

// The attributes, read by ODBC's grammar: split by ';', a key in any case with white space
// around it, a value in braces that may hold ';' (and "}}" for a '}' of its own).
std::vector<Attribute> Attributes(const std::string& text) {
    std::vector<Attribute> found;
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
        const bool braced = valueStart < text.size() && text[valueStart] == '{';
        size_t valueEnd = valueStart;
        if (braced) {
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
        at = text.find(';', braced ? valueEnd : valueStart);
        if (at == std::string::npos) at = text.size();
        found.push_back({Lower(key), valueStart, at});
        ++at;
    }
    return found;
}

// A key that names a password: PWD, Password, and the numbered ones of several factors.
bool PasswordKey(const std::string& key) {
    return key.find("pwd") != std::string::npos || key.find("password") != std::string::npos;
}

// A value that carries a password for the driver to pass on (PostgreSQL's Pqopt={password=x},
// MySQL's options): "password" or "pwd", white space, '='.
bool CarriesPassword(const std::string& value) {
    const std::string lower = Lower(value);
    for (const char* word : {"password", "pwd"})
        for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            size_t after = at + std::char_traits<char>::length(word);
            while (after < lower.size() && Blank(lower[after]))
                ++after;
            if (after < lower.size() && lower[after] == '=') return true;
        }
    return false;
}

std::vector<Attribute> Secrets(const std::string& text) {
    std::vector<Attribute> secrets;
    for (const Attribute& a : Attributes(text))
        if (PasswordKey(a.key) || CarriesPassword(text.substr(a.begin, a.end - a.begin)))
            secrets.push_back(a);
    return secrets;
}

// Where the passwords of connection URIs (scheme://user:password@host/...) stand in a text,
// [first, second): from the first ':' of the part before the host up to the last '@' before
// the URI ends (white space, a quote, or the ';' or '}' that ends its attribute). A '/' in a
// password, which a URI should escape and people paste as it is, does not end it early.
std::vector<std::pair<size_t, size_t>> UriPasswords(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
        size_t scheme = at;
        while (scheme > 0 &&
               (std::isalnum(static_cast<unsigned char>(text[scheme - 1])) ||
                text[scheme - 1] == '+' || text[scheme - 1] == '.' || text[scheme - 1] == '-'))
            --scheme;
        const bool braced = scheme > 0 && text[scheme - 1] == '{';
        const size_t from = at + 3;
        size_t end = text.find_first_of(braced ? " \t\r\n\"'}" : " \t\r\n\"';", from);
        if (end == std::string::npos) end = text.size();
        const size_t atSign = text.rfind('@', end == from ? from : end - 1);
        if (atSign == std::string::npos || atSign < from) continue;
        const size_t colon = text.find(':', from);
        if (colon == std::string::npos || colon >= atSign) continue;
        found.emplace_back(colon + 1, atSign);
    }
    return found;
}

std::string WithoutUriPasswords(std::string text) {
    const auto passwords = UriPasswords(text);
    for (auto p = passwords.rbegin(); p != passwords.rend(); ++p)
        text.replace(p->first, p->second - p->first, "***");
    return text;
}

// A value as its attribute means it: braces and white space taken off.
std::string Plain(const std::string& text, const Attribute& a) {
    std::string value = text.substr(a.begin, a.end - a.begin);
    while (!value.empty() && Blank(value.back()))
        value.pop_back();
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
        value = value.substr(1, value.size() - 2);
    for (size_t at = value.find("}}"); at != std::string::npos; at = value.find("}}", at + 1))
        value.erase(at, 1);
    return value;
}

} // namespace

std::string WithoutSecrets(const std::string& connection) {
    std::string shown = connection;
    const std::vector<Attribute> secrets = Secrets(connection);
    for (auto s = secrets.rbegin(); s != secrets.rend(); ++s)
        shown.replace(s->begin, s->end - s->begin, "***");
    return WithoutUriPasswords(shown);
}

bool HoldsPassword(const std::string& connection) {
    return !Secrets(connection).empty() || !UriPasswords(connection).empty();
}

std::string ConnectionName(const std::string& connection) {
    // A name alone is a DSN's.
    if (connection.find('=') == std::string::npos) return "DSN " + WithoutUriPasswords(connection);
    std::string dsn, driver, server, port, database;
    for (const Attribute& a : Attributes(connection)) {
        const std::string value = Plain(connection, a);
        if (a.key == "dsn" || a.key == "filedsn")
            dsn = value;
        else if (a.key == "driver")
            driver = value;
        else if (a.key == "server" || a.key == "servername" || a.key == "host" ||
                 a.key == "address" || a.key == "data source")
            server = value;
        else if (a.key == "port")
            port = value;
        else if (a.key == "database" || a.key == "initial catalog" || a.key == "dbname")
            database = value;
    }
    std::string name = !dsn.empty() ? "DSN " + dsn : driver.empty() ? "ODBC" : driver;
    if (!server.empty()) name += " on " + server + (port.empty() ? "" : ":" + port);
    if (!database.empty()) name += ", database " + database;
    return WithoutUriPasswords(name);
}

} // namespace records
