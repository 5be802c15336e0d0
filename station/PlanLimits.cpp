// A plan's [[step.limit]]: its name, once in the plan, and its quantity, shown by its step;
// a number's bounds or a text's one check, as the quantity table gives them.
#include "PlanReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace station {
namespace {

using namespace planfile;

// Reads one [[step.limit]] table into a Limit, with the quantity table deciding what it may hold.
// ReadLimit settles the keys, the name and the quantity, then sends a number to ReadBounds and
// anything else to ReadTextCheck. Each reader returns false at its first fault, so later checks
// can rely on the earlier ones. Names are kept in `limitNames_` across calls, which is how a
// repeated one is found. The helpers build the messages' lists from the same table, so a new row
// shows up in them by itself.
const std::vector<const char*> TextChecks = {"equals", "one-of", "matches", "mask"};

// "a, b or c"; "a and b" with `last` " and ".
std::string Listed(const std::vector<std::string>& words, const char* last) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
    return text;
}

std::string NounOf(const QuantityRow& row) {
    return row.noun ? row.noun : row.name;
}

// What a message calls the quantities `takes` holds for, each said once: "a time", "data".
template <class Takes> std::string NounsWhere(Takes takes) {
    // A plain search instead of a set keeps the nouns in the table's order.
    std::vector<std::string> nouns;
    for (const QuantityRow& row : QuantityRows())
        if (takes(row) && std::find(nouns.begin(), nouns.end(), NounOf(row)) == nouns.end())
            nouns.push_back(NounOf(row));
    return Listed(nouns, " or ");
}

// "serial, version, id, data, status, time or reply-time".
std::string QuantityWords() {
    std::vector<std::string> names;
    for (const QuantityRow& row : QuantityRows())
        names.emplace_back(row.name);
    return Listed(names, " or ");
}

// The quantities only some steps show, with them: "serial and version: link; id: card; ...".
std::string WhereShown() {
    // Each group points at the step list of its first row, inside the quantity table. Lists are
    // compared by content, so rows with equal lists of their own still share a group.
    std::vector<std::pair<std::vector<std::string>, const std::vector<StepKind>*>> groups;
    for (const QuantityRow& row : QuantityRows()) {
        if (row.steps.empty()) continue;
        const auto same = std::find_if(groups.begin(), groups.end(),
                                       [&row](const auto& g) { return *g.second == row.steps; });
        if (same != groups.end())
            same->first.emplace_back(row.name);
        else
            groups.push_back({{row.name}, &row.steps});
    }
    std::string text;
    for (const auto& [names, steps] : groups) {
        std::vector<std::string> words;
        for (StepKind s : *steps)
            words.emplace_back(StepName(s));
        text += (text.empty() ? "" : "; ") + Listed(names, " and ") + ": " + Listed(words, ", ");
    }
    return text;
}

// A noun without its article: "a time" -> "time".
std::string Bare(const std::string& noun) {
    // The blank belongs to the article: "an id" doesn't begin with "a ", and a noun such as "data"
    // comes back whole.
    for (const char* article : {"a ", "an "})
        if (noun.rfind(article, 0) == 0) return noun.substr(std::strlen(article));
    return noun;
}

std::vector<std::string> QuotedWords(const std::vector<const char*>& words) {
    std::vector<std::string> quoted;
    quoted.reserve(words.size());
    for (const char* w : words)
        quoted.push_back(Quoted(w));
    return quoted;
}

} // namespace

// The name is read before the quantity because later messages quote it, and the quantity before
// its option, bounds or check because its row says which of them are allowed.
bool PlanReader::ReadLimit(const toml::table& t, const Step& step, Limit& limit) {
    std::vector<const char*> keys = {"name", "of"};
    keys.insert(keys.end(), TextChecks.begin(), TextChecks.end());
    keys.insert(keys.end(), {"at-least", "at-most", "unit", "operator"});
    // Quantities may share an option key, so one already listed isn't added again. The keys are C
    // strings: strcmp compares their text, where == would compare addresses.
    for (const QuantityRow& row : QuantityRows())
        if (row.option && std::none_of(keys.begin(), keys.end(), [&row](const char* k) {
                return std::strcmp(k, row.option) == 0;
            }))
            keys.push_back(row.option);
    if (!OnlyKeys(t, keys, "a [[step.limit]]")) return false;
    if (!Text(t, "name", limit.name, true, "a [[step.limit]]")) return false;
    // Relies on Text having failed for an absent required key; the same holds for "of" below.
    const toml::node& nameNode = *t.get("name");
    if (limit.name.empty()) return Fail(nameNode.source(), "a limit's name can't be empty");
    if (!FitsColumn(nameNode, limit.name, "a limit's name", LongestName)) return false;
    // The insertion is the test: `second` is false when the name was there already. A name counts
    // as taken even if its limit fails further down.
    if (!limitNames_.insert(limit.name).second)
        return Fail(nameNode.source(), "a second limit named " + Quoted(limit.name) +
                                           ": the records and the report tell limits by name");
    if (!ReadOperatorMessage(t, limit)) return false;
    std::string of;
    if (!Text(t, "of", of, true, "limit " + Quoted(limit.name))) return false;
    const toml::node& ofNode = *t.get("of");
    if (!QuantityNamed(of, limit.of))
        return Fail(ofNode.source(),
                    "unknown quantity " + Quoted(of) + " (of = " + QuantityWords() + ")");
    const QuantityRow& row = QuantityRowOf(limit.of);
    if (!Shows(step.kind, row))
        return Fail(ofNode.source(), "a " + std::string(StepName(step.kind)) + " step shows no " +
                                         Quoted(of) + " (" + WhereShown() + ")");
    // An option of another quantity is a fault, not ignored. Keys are compared by text, so a
    // quantity that shares the key with another still accepts it.
    for (const QuantityRow& other : QuantityRows())
        if (other.option && t.get(other.option) &&
            (!row.option || std::strcmp(row.option, other.option) != 0))
            return Fail(t.get(other.option)->source(),
                        Quoted(other.option) + " belongs to " +
                            NounsWhere([&other](const QuantityRow& r) {
                                return r.option && std::strcmp(r.option, other.option) == 0;
                            }) +
                            ", not to " + Quoted(of));
    if (row.option) {
        std::string text, why;
        if (!Text(t, row.option, text, true, "limit " + Quoted(limit.name))) return false;
        // The step goes along, so the option can be judged against what this step asks for; that
        // it shows the quantity is settled above.
        if (!row.readOption(text, step, limit.option, why))
            return Fail(t.get(row.option)->source(), why);
    }
    std::vector<std::string> given;
    // Collected in the order of TextChecks, not of the file: with "mask" written above "equals",
    // `given` is equals, mask.
    for (const char* c : TextChecks)
        if (t.get(c)) given.emplace_back(c);
    // `given` goes along so that ReadBounds can refuse a text check on a number.
    if (row.kind == QuantityRow::Kind::Number) return ReadBounds(t, row, limit, given);
    for (const char* bound : {"at-least", "at-most", "unit"}) {
        // "unit" is said to belong only to numbers that have units, the two bounds to every
        // number.
        const bool unit = std::strcmp(bound, "unit") == 0;
        if (t.get(bound))
            return Fail(t.get(bound)->source(),
                        Quoted(bound) + " belongs to " + NounsWhere([unit](const QuantityRow& r) {
                            return r.kind == QuantityRow::Kind::Number &&
                                   (!unit || !r.number.units.empty());
                        }) + ", not to " +
                            Quoted(of));
    }
    // With no check the fault is placed at the limit's table, with several at the second in
    // TextChecks order. Past this point `given` holds exactly one.
    if (given.size() != 1)
        return Fail(given.empty() ? t.source() : t.get(given[1])->source(),
                    "limit " + Quoted(limit.name) + " needs one of " +
                        Listed(QuotedWords(TextChecks), " and "));
    return ReadTextCheck(t, row, step, limit, given);
}

// An absent key leaves the message empty, which stands for nothing said; an empty text in the plan
// is therefore refused, as the two would look the same later.
bool PlanReader::ReadOperatorMessage(const toml::table& t, Limit& limit) {
    if (!Text(t, "operator", limit.operatorMessage, false, "")) return false;
    const toml::node* node = t.get("operator");
    if (!node) return true;
    if (limit.operatorMessage.empty())
        return Fail(node->source(), "\"operator\" can't be empty: leave it out to tell nothing");
    // Characters, not bytes: a continuation byte of UTF-8 starts none.
    const size_t characters = static_cast<size_t>(
        std::count_if(limit.operatorMessage.begin(), limit.operatorMessage.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (characters > LongestOperatorMessage)
        return Fail(node->source(), "\"operator\" of " + std::to_string(characters) +
                                        " characters: " + std::to_string(LongestOperatorMessage) +
                                        " at most, a line the operator reads at the station");
    return true;
}

// On success `unit` points into the row's own list, or is null for a quantity without units. With
// no "unit" key the list's first entry applies, so the order of a row's units matters.
bool PlanReader::ReadBoundUnit(const toml::table& t, const QuantityRow& row,
                               const BoundUnit*& unit) {
    const std::vector<BoundUnit>& units = row.number.units;
    unit = units.empty() ? nullptr : &units.front();
    const toml::node* node = t.get("unit");
    if (!node) return true;
    if (units.empty())
        return Fail(node->source(),
                    NounOf(row) + " has no unit: \"unit\" belongs to " +
                        NounsWhere([](const QuantityRow& r) { return !r.number.units.empty(); }));
    std::string word;
    if (!Text(t, "unit", word, true, "")) return false;
    std::vector<std::string> words;
    for (const BoundUnit& u : units) {
        if (word == u.word) {
            unit = &u;
            return true;
        }
        words.push_back(Quoted(u.word));
    }
    return Fail(node->source(), "unknown unit " + Quoted(word) + " for " + NounOf(row) +
                                    " (unit = " + Listed(words, " or ") + ")");
}

// Works in whole counts of the resolution, then divides back to the quantity's own unit. With 3
// decimals the resolution is 1000: 0.8 in a unit of 1000 counts gives 800 counts and is stored as
// 0.8, while 2 in a unit of 1,000,000 counts is stored as 2000. An absent key is no fault and
// leaves `out` and `said` as they were.
bool PlanReader::ReadBound(const toml::table& t, const char* key, const QuantityRow& row,
                           const BoundUnit* unit, std::optional<double>& out, std::string& said) {
    const toml::node* node = t.get(key);
    if (!node) return true;
    const NumberUnit& n = row.number;
    const long long perUnit = unit ? unit->counts : 1;
    long long resolution = 1; // counts in one of the quantity's own unit
    for (int i = 0; i < n.decimals; ++i)
        resolution *= 10;
    // A bound with a fraction can be met only where a count of the resolution is less than the
    // unit given: a block's value is whole.
    const bool fractions = perUnit > 1;
    const std::string words = unit ? unit->words : n.boundsAre;
    const std::string in = words.empty() ? "" : " (" + words + ")";
    if (!node->is_integer() && !(fractions && node->is_floating_point()))
        return Fail(node->source(), Quoted(key) +
                                        (fractions ? " must be a number" : " must be an integer") +
                                        in + ", not " + KindName(*node));
    // The largest bound is in the quantity's own unit and is turned here into the unit given,
    // rounded down. With a largest of 3000, a resolution of 1000 and a unit of 1,000,000 counts,
    // it is 3.
    const long long largest = n.largestBound * resolution / perUnit;
    long long counts = 0;
    if (node->is_integer()) {
        const long long value = node->as_integer()->get();
        said = std::to_string(value);
        if (value < 0 || value > largest)
            return Fail(node->source(), Quoted(key) + " = " + said + " is out of range (0 to " +
                                            std::to_string(largest) +
                                            (words.empty() ? "" : " " + words) + ")");
        // Multiplied only after the range check, which keeps the product within the largest
        // bound's own counts.
        counts = value * perUnit;
    } else {
        const double value = node->as_floating_point()->get();
        said = records::BoundText(value);
        // Written as a negated "in range" because TOML has nan: it fails both comparisons and is
        // refused, where "below 0 or above largest" would let it through to llround. An infinity
        // is refused too.
        if (!(value >= 0 && value <= static_cast<double>(largest)))
            return Fail(node->source(), Quoted(key) + " = " + said + " is out of range (0 to " +
                                            std::to_string(largest) + " " + words + ")");
        const double exact = value * static_cast<double>(perUnit);
        counts = std::llround(exact);
        // What the decimal text meant, within the double's rounding of it (a few units of its
        // last place: 3599999.999 ms is a whole count, 1e-7 ms is none).
        if ((counts == 0 && exact > 0) ||
            std::fabs(exact - static_cast<double>(counts)) >
                std::max(1e-9, 8 * std::numeric_limits<double>::epsilon() * exact))
            return Fail(node->source(), Quoted(key) + " = " + said + " is finer than " +
                                            Bare(NounOf(row)) + " is measured: to " +
                                            NumberText(1, n.decimals) + " " + n.unit);
    }
    // Made from the counts and not from the number written, so equal bounds give the same double
    // whichever unit they were written in.
    out = static_cast<double>(counts) / static_cast<double>(resolution);
    return true;
}

// One bound is enough; the other stays unset and sets no limit on its side. The texts in `lowSaid`
// and `highSaid` let a message quote the bounds in the unit the plan used, not the converted
// values.
bool PlanReader::ReadBounds(const toml::table& t, const QuantityRow& row, Limit& limit,
                            const std::vector<std::string>& given) {
    const NumberUnit& n = row.number;
    const std::string boundsAre = n.boundsAre;
    if (!given.empty())
        return Fail(t.get(given.front())->source(),
                    NounOf(row) + " takes \"at-least\" and \"at-most\"" +
                        (boundsAre.empty() ? "" : " (" + boundsAre + ")") + ", not " +
                        Quoted(given.front()));
    const BoundUnit* unit = nullptr;
    std::string lowSaid, highSaid;
    // The unit comes first because both bounds are scaled by it.
    if (!ReadBoundUnit(t, row, unit) ||
        !ReadBound(t, "at-least", row, unit, limit.atLeast, lowSaid) ||
        !ReadBound(t, "at-most", row, unit, limit.atMost, highSaid))
        return false;
    if (!limit.atLeast && !limit.atMost)
        return Fail(t.source(),
                    "limit " + Quoted(limit.name) + " needs \"at-least\", \"at-most\" or both");
    // Both are in the quantity's own unit by now. Equal bounds are accepted and leave a single
    // value between them.
    if (limit.atLeast && limit.atMost && *limit.atLeast > *limit.atMost)
        return Fail(t.get("at-least")->source(), "\"at-least\" " + lowSaid +
                                                     " is above \"at-most\" " + highSaid + ": no " +
                                                     Bare(NounOf(row)) + " passes");
    limit.check = Limit::Check::Within;
    return true;
}

// Needs `given` to hold exactly one check, which ReadLimit has made sure of before calling.
bool PlanReader::ReadTextCheck(const toml::table& t, const QuantityRow& row, const Step& step,
                               Limit& limit, const std::vector<std::string>& given) {
    const std::string& check = given.front();
    const toml::node& value = *t.get(check);
    const bool taken = std::any_of(row.checks.begin(), row.checks.end(),
                                   [&check](const char* c) { return check == c; });
    if (!taken) {
        // A row with a noun is told which checks it takes; one without is told which quantities
        // the check belongs to.
        if (row.noun)
            return Fail(value.source(), std::string(row.noun) + " takes " +
                                            Listed(QuotedWords(row.checks), " or ") + ", not " +
                                            Quoted(check));
        return Fail(value.source(),
                    Quoted(check) + " belongs to " + NounsWhere([&check](const QuantityRow& r) {
                        return std::any_of(r.checks.begin(), r.checks.end(),
                                           [&check](const char* c) { return check == c; });
                    }) + ", not to " +
                        Quoted(row.name));
    }
    if (check == "one-of") {
        limit.check = Limit::Check::OneOf;
        if (!Texts(value, "one-of", limit.texts)) return false;
    } else {
        if (!value.is_string())
            return Fail(value.source(), Quoted(check) + " must be a text, not " + KindName(value));
        // A single text is kept as a list of one, so "equals" and "mask" fill the same field as
        // "one-of".
        limit.texts = {value.as_string()->get()};
        limit.check = check == "matches" ? Limit::Check::Matches
                      : check == "mask"  ? Limit::Check::Mask
                                         : Limit::Check::Equals;
    }
    std::string why;
    if (limit.check == Limit::Check::Matches) {
        // A pattern moves out of `texts`, which is left empty, into `pattern` and its compiled
        // `regex`. Compiling it here makes a bad expression a fault of the plan, with its place,
        // before any step runs.
        limit.pattern = limit.texts.front();
        limit.texts.clear();
        if (!CompilePattern(limit.pattern, limit.regex, why)) return Fail(value.source(), why);
    }
    // Comes last because the row's own check gets the limit with its check and its texts or
    // pattern already set, and the step to hold them against. A row without one accepts them as
    // they are.
    if (row.readTexts && !row.readTexts(limit, step, why)) return Fail(value.source(), why);
    return true;
}

} // namespace station
