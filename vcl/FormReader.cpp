/*
 * Turns the text of a form description into a tree of objects with their properties, without
 * knowing which classes or properties exist. The text is split into trimmed lines, and one cursor
 * moves forward over them while nested objects are read by recursion. Each reading step expects
 * the cursor on its first line and leaves it just past its last. The first error stops everything:
 * it is recorded with the cursor's line, and false is passed up through all the callers.
 */
#include "FormReader.h"

#include <cctype>
#include <sstream>

namespace vcl {

// With duplicate names the first one wins. The pointer leads into properties, so it holds only
// until that vector changes.
const FormProperty* FormObject::Find(const std::string& propertyName) const {
    for (const FormProperty& p : properties)
        if (p.name == propertyName) return &p;
    return nullptr;
}

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Dots are accepted after the first character, so a dotted name such as Font.Height counts as one
// identifier. The casts matter because the character tests are undefined for negative char values.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
    return true;
}

// A quoted text starting at s[0] == '\''; returns false when it is not closed properly.
bool ParseQuoted(const std::string& s, std::string& out, size_t& end) {
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] != '\'') {
            out += s[i];
            continue;
        }
        // A doubled quote is tested before a closing one. For 'It''s' this gives It's with end at
        // 7, just past the last quote; for '' there is no third character, so it closes at once as
        // an empty text.
        if (i + 1 < s.size() && s[i + 1] == '\'') {
            out += '\'';
            ++i;
            continue;
        }
        end = i + 1;
        return true;
    }
    return false;
}

class Reader {
public:
    explicit Reader(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        // Blank lines are kept, so that an index plus one is the line number in the source text.
        // Trimming also removes the CR of a CRLF line end.
        while (std::getline(in, line))
            lines_.push_back(Trim(line));
    }

    bool ReadRoot(FormObject& root) {
        SkipBlank();
        if (at_ >= lines_.size()) return Fail("empty form description");
        if (!ReadObject(root)) return false;
        SkipBlank();
        if (at_ < lines_.size()) return Fail("text after the last end");
        return true;
    }

    std::string error;

private:
    bool Fail(const std::string& message) {
        error = "line " + std::to_string(at_ + 1) + ": " + message;
        return false;
    }

    void SkipBlank() {
        // A comment has to start its line; two slashes after a value are part of that value's
        // text.
        while (at_ < lines_.size() && (lines_[at_].empty() || lines_[at_].compare(0, 2, "//") == 0))
            ++at_;
    }

    bool ReadObject(FormObject& object) {
        const std::string& header = lines_[at_];
        if (header.compare(0, 7, "object ") != 0) return Fail("expected \"object Name: TClass\"");
        size_t colon = header.find(':');
        if (colon == std::string::npos) return Fail("expected \"object Name: TClass\"");
        // The first seven characters are known to be "object ", so the colon is at 7 or later and
        // the length can't go below zero. In "object Button1: TButton" the colon is at 14, which
        // gives the seven characters of Button1.
        object.name = Trim(header.substr(7, colon - 7));
        object.className = Trim(header.substr(colon + 1));
        object.line = static_cast<int>(at_ + 1);
        if (!IsIdentifier(object.name) || !IsIdentifier(object.className))
            return Fail("bad object name or class");
        ++at_;
        for (;;) {
            SkipBlank();
            if (at_ >= lines_.size()) return Fail("missing end of " + object.name);
            const std::string& line = lines_[at_];
            if (line == "end") {
                ++at_;
                return true;
            }
            if (line.compare(0, 7, "object ") == 0) {
                object.children.emplace_back();
                // The recursion adds only to the child's own vectors, so the reference to the last
                // child stays valid until it returns.
                if (!ReadObject(object.children.back())) return false;
                continue;
            }
            FormProperty property;
            if (!ReadProperty(property)) return false;
            object.properties.push_back(std::move(property));
        }
    }

    bool ReadProperty(FormProperty& property) {
        const std::string& line = lines_[at_];
        // The first = splits the line, so a quoted value may hold more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) return Fail("expected \"Name = value\"");
        property.name = Trim(line.substr(0, eq));
        property.line = static_cast<int>(at_ + 1);
        if (!IsIdentifier(property.name)) return Fail("bad property name");
        std::string value = Trim(line.substr(eq + 1));
        ++at_;
        FormValue& v = property.value;
        if (value == "(") return ReadList(v);
        if (value.empty()) return Fail("missing value of " + property.name);
        if (value[0] == '\'') {
            size_t end = 0;
            if (!ParseQuoted(value, v.text, end) || end != value.size()) {
                // The cursor has already moved on; stepping back makes the error name the
                // property's own line.
                --at_;
                return Fail("unclosed text");
            }
            v.kind = FormValue::Kind::Text;
            return true;
        }
        if (value[0] == '-' || std::isdigit(static_cast<unsigned char>(value[0]))) {
            size_t used = 0;
            try {
                v.integer = std::stoll(value, &used);
            } catch (...) {
                used = 0;
            }
            // The whole value has to be digits after an optional minus: "12ab" uses 2 of 4
            // characters and is refused. A number too large for long long, or a lone minus, throws
            // and ends up here with used at 0.
            if (used != value.size()) {
                --at_;
                return Fail("bad number");
            }
            v.kind = FormValue::Kind::Integer;
            return true;
        }
        if (!IsIdentifier(value)) {
            --at_;
            return Fail("bad value");
        }
        v.kind = FormValue::Kind::Identifier;
        v.text = value;
        return true;
    }

    // Texts one a line after "(", the last one followed by ")".
    bool ReadList(FormValue& v) {
        v.kind = FormValue::Kind::TextList;
        for (;;) {
            SkipBlank();
            if (at_ >= lines_.size()) return Fail("unclosed list");
            std::string line = lines_[at_];
            if (line == ")") {
                ++at_;
                return true;
            }
            std::string item;
            size_t end = 0;
            // The item may share its line with the closing parenthesis. A lone ")" straight after
            // the opening gives an empty list.
            if (line.empty() || line[0] != '\'' || !ParseQuoted(line, item, end))
                return Fail("expected a quoted text in the list");
            std::string rest = Trim(line.substr(end));
            v.list.push_back(item);
            ++at_;
            if (rest == ")") return true;
            if (!rest.empty()) {
                --at_;
                return Fail("unexpected text after a list item");
            }
        }
    }

    std::vector<std::string> lines_;
    size_t at_ = 0;
};

} // namespace

bool ReadFormDescription(const std::string& text, FormObject& root, std::string& error) {
    Reader reader(text);
    // Clears what the caller passed in. After a failure root holds whatever was read before the
    // error, so it should be used only when the result is true.
    root = FormObject{};
    if (reader.ReadRoot(root)) return true;
    error = reader.error;
    return false;
}

} // namespace vcl
