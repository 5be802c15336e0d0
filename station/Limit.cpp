#include "Limit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace station {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string QuotedList(const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& t : texts)
        list += (list.empty() ? "" : ", ") + Quoted(t);
    return list;
}

// Digit by digit, '?' taking any.
bool FitsMask(std::string_view value, std::string_view mask) {
    // A mask never fits part of a value. The comparison is by character and minds case, which is
    // why the plan reader raises masks to upper case: "ab" in the data would not fit "AB".
    if (value.size() != mask.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] != '?' && mask[i] != value[i]) return false;
    return true;
}

// A mask of one block stands for each block read; a longer one for the whole data.
bool DataFits(const std::string& data, const std::string& mask) {
    if (mask.size() != BlockDigits || data.size() == BlockDigits) return FitsMask(data, mask);
    // Without this, empty data would go through no round of the loop and pass.
    if (data.empty() || data.size() % BlockDigits != 0) return false;
    for (size_t at = 0; at < data.size(); at += BlockDigits)
        if (!FitsMask(std::string_view(data).substr(at, BlockDigits), mask)) return false;
    return true;
}

// What the matching time of a pattern grows with: its atoms, each counted repetition
// multiplied out as the automaton holds it.
size_t PatternSize(const std::string& p) {
    // One entry for each parenthesis still open, with the whole pattern at the bottom. Example: in
    // "(a{100}){10}" the inner count makes 100 atoms, closing adds 1 for the group, and the outer
    // count gives 101 + 101 * 9 = 1010, over CompilePattern's limit of 1,000.
    struct Group {
        size_t size = 0, last = 0; // all of it, and its last atom (what a quantifier repeats)
    };
    std::vector<Group> groups(1);
    const auto atom = [&groups](size_t n) {
        groups.back().size += n;
        groups.back().last = n;
    };
    // Folds a finished group into the one around it as a single atom, so that a quantifier after
    // the parenthesis repeats all of it. "(ab)" counts 3: two atoms and one for the group.
    const auto close = [&groups] {
        const size_t n = groups.back().size + 1;
        groups.pop_back();
        groups.back().size += n;
        groups.back().last = n;
    };
    for (size_t i = 0; i < p.size(); ++i) {
        switch (p[i]) {
        case '\\':
            // The escaped character is passed over, so that "\(" or "\{" opens nothing.
            ++i;
            atom(1);
            break;
        case '[': {
            // A bracket expression is one atom however much it lists, and the signs inside it are
            // not operators: "[(+{]" counts 1. A backslash takes the next character with it, so an
            // escaped ']' doesn't end the class.
            size_t j = i + 1;
            if (j < p.size() && p[j] == '^') ++j;
            if (j < p.size() && p[j] == ']') ++j;
            while (j < p.size() && p[j] != ']')
                j += p[j] == '\\' ? 2 : 1;
            i = j;
            atom(1);
            break;
        }
        case '(':
            groups.emplace_back();
            // Passes over the "?:", "?=" or "?!" of a special group, which would otherwise count
            // as atoms.
            if (i + 2 < p.size() && p[i + 1] == '?') i += 2;
            break;
        case ')':
            // A ')' with no group open is ignored, which keeps the bottom entry on the stack;
            // compiling the pattern is what refuses it.
            if (groups.size() > 1) close();
            break;
        case '{': {
            size_t j = i + 1, low = 0, high = 0;
            bool comma = false, digits = false;
            for (; j < p.size() && (std::isdigit(static_cast<unsigned char>(p[j])) || p[j] == ',');
                 ++j) {
                if (p[j] == ',') {
                    comma = true;
                    continue;
                }
                digits = true;
                size_t& n = comma ? high : low;
                n = std::min<size_t>(n * 10 + static_cast<size_t>(p[j] - '0'), 100000);
            }
            // A brace that isn't a complete count is weighed as a plain character, and the scan
            // goes on right behind it.
            if (!digits || j >= p.size() || p[j] != '}') {
                atom(1);
                break;
            }
            // Takes the largest number of copies: "{2,5}" gives 5, "{3}" gives 3, and "{3,}" gives
            // 4, for three copies and a starred one. At least 1, since times - 1 below is unsigned
            // and would wrap for "{0}".
            const size_t times = std::max<size_t>(comma ? (high ? high : low + 1) : low, 1);
            Group& g = groups.back();
            g.size += g.last * (times - 1);
            // Kept up to date so that a further quantifier multiplies what is already multiplied
            // out.
            g.last *= times;
            i = j;
            break;
        }
        case '+':
            // Compiled as the atom once more, then a star.
            groups.back().size += groups.back().last;
            break;
        case '|':
            groups.back().size += 1;
            groups.back().last = 0;
            break;
        default:
            atom(1);
        }
    }
    // Groups left open still add their atoms to the total.
    while (groups.size() > 1)
        close();
    return groups.front().size;
}

// The numbers a pattern gives (a count in braces, a back-reference's number) are read into a
// machine word by the compiler: a long run of digits there would overflow it.
bool NumbersFit(const std::string& p) {
    constexpr size_t LongestNumber = 5;
    const auto digitsFrom = [&p](size_t i) {
        size_t n = 0;
        while (i + n < p.size() && std::isdigit(static_cast<unsigned char>(p[i + n])))
            ++n;
        return n;
    };
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            if (digitsFrom(i + 1) > LongestNumber) return false;
            // Skips the escaped character, so that "\{" is not taken for the start of a count.
            ++i;
        } else if (p[i] == '{') {
            for (size_t j = i + 1; j < p.size() && p[j] != '}'; ++j)
                if (digitsFrom(j) > LongestNumber) return false;
        }
    }
    return true;
}

// A back-reference (\1 to \9, \k<name>) outside a bracket: it can't be matched without
// backtracking.
bool HasBackReference(const std::string& p) {
    bool inBracket = false;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\' && i + 1 < p.size()) {
            const char next = p[++i];
            if (!inBracket && ((next >= '1' && next <= '9') || next == 'k')) return true;
        } else if (p[i] == '[') {
            inBracket = true;
        } else if (p[i] == ']') {
            inBracket = false;
        }
    }
    return false;
}

} // namespace

long long Counts(double bound, const NumberUnit& number) {
    double scale = 1;
    for (int i = 0; i < number.decimals; ++i)
        scale *= 10;
    return std::llround(bound * scale);
}

records::Measurement Measure(const Limit& limit, const StepShown& shown) {
    const QuantityRow& row = QuantityRowOf(limit.of);
    Reading reading;
    row.measure(limit, shown, reading);
    records::Measurement m;
    m.name = limit.name;
    m.step = shown.record.step;
    m.value = reading.text;
    switch (limit.check) {
    case Limit::Check::Equals:
        m.pass = !limit.texts.empty() && m.value == limit.texts.front();
        m.expected = limit.texts.empty() ? "" : Quoted(limit.texts.front());
        break;
    case Limit::Check::OneOf:
        for (const std::string& t : limit.texts)
            m.pass = m.pass || m.value == t;
        m.expected = "one of " + QuotedList(limit.texts);
        break;
    case Limit::Check::Matches:
        m.pass = limit.regex && std::regex_match(m.value, *limit.regex);
        m.expected = "matching /" + limit.pattern + "/";
        break;
    case Limit::Check::Mask: {
        const std::string& mask = limit.texts.empty() ? std::string() : limit.texts.front();
        m.pass = DataFits(m.value, mask);
        m.expected = Quoted(mask) + (mask.size() == BlockDigits ? " in each block" : "");
        break;
    }
    case Limit::Check::Within: {
        // Value and bounds compared as counts of the quantity's resolution (microseconds for a
        // time): the plan reader took only bounds that are whole counts.
        m.value = NumberText(reading.count, row.number.decimals);
        m.unit = row.number.unit;
        m.low = limit.atLeast;
        m.high = limit.atMost;
        m.pass = (!limit.atLeast || reading.count >= Counts(*limit.atLeast, row.number)) &&
                 (!limit.atMost || reading.count <= Counts(*limit.atMost, row.number));
        break;
    }
    }
    m.operatorMessage = limit.operatorMessage;
    // What the step did not show fails the limit, whatever its check.
    if (!reading.missing.empty()) {
        m.value = reading.missing;
        m.pass = false;
    }
    return m;
}

bool CompilePattern(const std::string& pattern, std::shared_ptr<const std::regex>& regex,
                    std::string& why) {
    constexpr size_t LongestPattern = 200, LargestSize = 1000;
    if (pattern.size() > LongestPattern) {
        why = "a pattern of " + std::to_string(pattern.size()) +
              " characters: " + std::to_string(LongestPattern) + " at most";
        return false;
    }
    static const char* const NoBackReferences =
        "back-references are not allowed: a pattern is matched without backtracking, in time "
        "bounded by the text";
    if (!NumbersFit(pattern)) {
        why = "a pattern whose counts or references have more than 5 digits";
        return false;
    }
    if (HasBackReference(pattern)) {
        why = NoBackReferences;
        return false;
    }
    if (const size_t size = PatternSize(pattern); size > LargestSize) {
        why = "a pattern too large to match in bounded time (its repetitions multiply out to " +
              std::to_string(size) + " atoms, " + std::to_string(LargestSize) + " at most)";
        return false;
    }
    try {
        // Polynomial mode: an automaton walked breadth first, never backtracking, so that the
        // time grows with the text times the pattern's size and no more (back-references,
        // which can't be matched so, are refused).
        regex = std::make_shared<const std::regex>(pattern, std::regex::ECMAScript |
                                                                std::regex_constants::__polynomial);
    } catch (const std::regex_error& e) {
        // The library's own words name its mode; a plan's writer needs what to change.
        if (e.code() == std::regex_constants::error_backref) {
            why = NoBackReferences;
            return false;
        }
        why = std::string("the pattern does not compile: ") + e.what();
        return false;
    }
    return true;
}

bool CheckMask(const std::string& mask, std::string& why) {
    for (size_t i = 0; i < mask.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(mask[i]);
        if (!std::isxdigit(c) && c != '?') {
            why = "a mask holds hexadecimal digits and '?' only, not '" + std::string(1, mask[i]) +
                  "' at position " + std::to_string(i + 1);
            return false;
        }
    }
    if (mask.empty() || mask.size() % BlockDigits != 0) {
        why = "a mask of " + std::to_string(mask.size()) + " digits: whole blocks of " +
              std::to_string(BlockDigits) + " digits are needed";
        return false;
    }
    return true;
}

} // namespace station
