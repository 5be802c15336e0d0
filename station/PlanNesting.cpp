// The levels of a TOML text, read with as much of TOML's grammar as tells a key from a value:
// texts (basic, literal, multi-line) and comments are passed over whole, so that a dot or a
// bracket in them counts for nothing.
#include "PlanNesting.h"

#include <algorithm>
#include <vector>

namespace station {
namespace {

class NestingScan {
public:
    NestingScan(std::string_view text, size_t deepest) : text_(text), deepest_(deepest) {}

    bool Run();
    size_t Line() const { return line_; }
    size_t Column() const { return at_ - lineStart_ + 1; }

private:
    // An open list or inline table, and the parts of the key an inline table is at.
    struct Level {
        bool table;
        size_t keyParts;
    };

    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek(size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    bool StartsWith(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
    void Advance() {
        if (text_[at_] == '\n') {
            ++line_;
            lineStart_ = at_ + 1;
        }
        ++at_;
    }
    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t'))
            ++at_;
    }
    void SkipToLineEnd() {
        while (!AtEnd() && Peek() != '\n')
            ++at_;
    }
    size_t Depth() const {
        size_t depth = header_ + keyParts_;
        for (const Level& l : open_)
            depth += 1 + l.keyParts;
        return depth;
    }
    // False once the level just entered, at the current place, is past the bound.
    bool Within() const { return Depth() <= deepest_; }

    void SkipText();
    bool Key(size_t& parts);
    bool TableKey();
    bool Value();

    std::string_view text_;
    size_t deepest_;
    size_t at_ = 0, line_ = 1, lineStart_ = 0;
    size_t header_ = 0, keyParts_ = 0;
    std::vector<Level> open_;
};

// A text at `at_` (its opening quote), passed over to just after its closing one.
void NestingScan::SkipText() {
    const char quote = Peek();
    const bool basic = quote == '"';
    const std::string_view three = basic ? "\"\"\"" : "'''";
    if (StartsWith(three)) {
        at_ += 3;
        while (!AtEnd() && !StartsWith(three)) {
            if (basic && Peek() == '\\') Advance();
            if (!AtEnd()) Advance();
        }
        at_ = std::min(at_ + 3, text_.size());
        // A multi-line text may end in one or two quotes of its own before its three.
        for (int extra = 0; extra < 2 && Peek() == quote; ++extra)
            ++at_;
        return;
    }
    ++at_;
    while (!AtEnd() && Peek() != quote && Peek() != '\n') {
        if (basic && Peek() == '\\' && Peek(1) != '\n') ++at_;
        ++at_;
    }
    if (Peek() == quote) ++at_;
}

// A key's parts, each a level: bare or quoted, joined by dots. `parts` is the count the depth
// is made of (a header's, a line's key's or an inline table's), so that each part is measured
// as it comes.
bool NestingScan::Key(size_t& parts) {
    for (;;) {
        SkipBlanks();
        if (AtEnd()) return true;
        const char c = Peek();
        if (c == '"' || c == '\'') {
            ++parts;
            if (!Within()) return false;
            SkipText();
        } else if (c != '.' && c != '=' && c != ']' && c != '\n' && c != '#' && c != ',' &&
                   c != '}') {
            ++parts;
            if (!Within()) return false;
            while (!AtEnd() && Peek() != '.' && Peek() != '=' && Peek() != ' ' && Peek() != '\t' &&
                   Peek() != ']' && Peek() != '\n' && Peek() != '#' && Peek() != '"' &&
                   Peek() != '\'' && Peek() != ',' && Peek() != '}')
                ++at_;
        } else {
            return true; // not a key part: the parser says what is wrong, where
        }
        SkipBlanks();
        if (Peek() != '.') return true;
        ++at_;
    }
}

// The key of an inline table's next entry, up to its '='.
bool NestingScan::TableKey() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
        Advance();
    if (Peek() == '}') return true;
    open_.back().keyParts = 0;
    if (!Key(open_.back().keyParts)) return false;
    if (Peek() == '=') ++at_;
    return true;
}

// A value and what it holds, up to the end of its line (or of its list or inline table).
bool NestingScan::Value() {
    while (!AtEnd()) {
        const char c = Peek();
        if (c == '\n' && open_.empty()) return true;
        if (c == '#') {
            SkipToLineEnd();
        } else if (c == '"' || c == '\'') {
            SkipText();
        } else if (c == '[' || c == '{') {
            open_.push_back({c == '{', 0});
            if (!Within()) return false;
            ++at_;
            if (c == '{' && !TableKey()) return false;
        } else if ((c == ']' || c == '}') && !open_.empty()) {
            open_.pop_back();
            ++at_;
        } else if (c == ',' && !open_.empty() && open_.back().table) {
            ++at_;
            if (!TableKey()) return false;
        } else {
            Advance();
        }
    }
    return true;
}

bool NestingScan::Run() {
    while (!AtEnd()) {
        SkipBlanks();
        const char c = Peek();
        if (c == '\n' || c == '\r') {
            Advance();
        } else if (c == '#') {
            SkipToLineEnd();
        } else if (c == '[') {
            const bool arrayOfTables = Peek(1) == '[';
            at_ += arrayOfTables ? 2 : 1;
            header_ = arrayOfTables ? 1 : 0; // an array of tables' element is a level too
            if (!Key(header_)) return false;
            SkipToLineEnd();
        } else if (!AtEnd()) {
            keyParts_ = 0;
            if (!Key(keyParts_)) return false;
            if (Peek() == '=') ++at_;
            if (!Value()) return false;
            keyParts_ = 0;
            open_.clear();
        }
    }
    return true;
}

} // namespace

bool NestingWithin(std::string_view text, size_t deepest, size_t& line, size_t& column) {
    NestingScan scan(text, deepest);
    if (scan.Run()) return true;
    line = scan.Line();
    column = scan.Column();
    return false;
}

} // namespace station
