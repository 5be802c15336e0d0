// The plan reader's frame: the plan's own keys and its defaults, the checks of a value's kind
// that every table's keys go through, and what must hold across steps.
#include "PlanReader.h"
#include "Suggestion.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace station {
namespace planfile {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Each wording is made to follow "must be ..., not " in a fault. The default takes a date, a time
// and a date with a time alike, which TOML keeps as kinds of their own.
const char* KindName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string:
        return "a text";
    case toml::node_type::integer:
        return "an integer";
    case toml::node_type::floating_point:
        return "a number with a fraction";
    case toml::node_type::boolean:
        return "true or false";
    case toml::node_type::array:
        return "a list";
    case toml::node_type::table:
        return "a table";
    default:
        return "a date or time";
    }
}

// True for an empty text as well, since no character in it fails, so each caller checks the length
// too: HexPair wants two digits, ReadStep as many as the write's blocks take. The cast to unsigned
// char keeps a byte of 0x80 or more from reaching std::isxdigit as a negative number, which is
// undefined.
bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The digits are read in base 16: "10" is 16. strtol gives 0 for an empty text or one that starts
// with no digit and reports neither, so a text from the plan has to pass IsHex first, as HexPair
// sees to.
int HexValue(const std::string& pair) {
    return static_cast<int>(std::strtol(pair.c_str(), nullptr, 16));
}

std::string OneLineText(std::string_view text) {
    std::string line;
    for (const char c : text)
        line += c == '\n'   ? std::string("\\x0a")
                : c == '\r' ? std::string("\\x0d")
                            : std::string(1, c);
    return line;
}

} // namespace planfile

namespace {

using namespace planfile;

std::string Joined(const std::vector<const char*>& words) {
    std::string text;
    for (const char* w : words)
        text += (text.empty() ? "" : ", ") + std::string(w);
    return text;
}

} // namespace

// Adds the fault to those already found, as path:line:column: words, with a line break before all
// but the first. It returns false whatever happens, so a check can end in "return Fail(...)", or
// go on with "ok = Fail(...)" and find further faults.
bool PlanReader::Fail(const toml::source_region& where, const std::string& what) {
    error_ += (error_.empty() ? "" : "\n") + path_ + ":" + std::to_string(where.begin.line) + ":" +
              std::to_string(where.begin.column) + ": " + OneLineText(what);
    return false;
}

// Goes through the whole table even after a fault, so three misspelt keys give three lines. It
// judges the names alone: a known key's value is checked by whoever reads it, and a key that is
// missing is no fault here.
bool PlanReader::OnlyKeys(const toml::table& table, const std::vector<const char*>& known,
                          const std::string& what, bool suggest) {
    bool ok = true; // each unknown key said
    for (const auto& [key, node] : table) {
        // The init-capture gives the lambda a reference to the key under a name of its own: C++17
        // doesn't let a lambda capture a structured binding directly.
        const bool isKnown = std::any_of(known.begin(), known.end(),
                                         [&key = key](const char* k) { return key.str() == k; });
        if (isKnown) continue;
        const std::string name(key.str());
        ok = Fail(key.source(),
                  "unknown key " + Quoted(name) + " in " + what + " (it takes " + Joined(known) +
                      ")" +
                      (suggest ? DidYouMean(name, {known.begin(), known.end()}) : std::string()));
    }
    return ok;
}

// A missing key that isn't required leaves `out` as it was and returns true, so a caller that must
// tell "missing" from "empty" asks the table again, as ReadFlow does for on-fail. After true with
// `required` set, t.get(key) is not null, and callers dereference it on that ground. `what` is
// used in the missing-key fault alone, which is why some callers pass an empty one.
bool PlanReader::Text(const toml::table& t, const char* key, std::string& out, bool required,
                      const std::string& what) {
    const toml::node* node = t.get(key);
    if (!node) return !required || Fail(t.source(), what + " needs " + Quoted(key));
    if (!node->is_string())
        return Fail(node->source(), Quoted(key) + " must be a text, not " + KindName(*node));
    out = node->as_string()->get();
    return true;
}

bool PlanReader::FitsColumn(const toml::node& node, const std::string& text, const char* what,
                            size_t longest) {
    // Characters, not bytes, as the database's columns count them.
    const size_t characters =
        static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            // In UTF-8 each byte of a character after its first has the form 10xxxxxx, so counting
            // the other bytes counts characters. "é" is C3 A9: C3 & C0 is C0 and counts, A9 & C0
            // is 80 and doesn't, which makes one.
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    if (characters <= longest) return true;
    return Fail(node.source(), std::string(what) + " of " + std::to_string(characters) +
                                   " characters: " + std::to_string(longest) +
                                   " at most, as the plant database keeps it");
}

// Both ends of the range are allowed. A missing key succeeds with `out` left empty, so the caller
// can keep its default and still tell a given 0 from nothing given.
bool PlanReader::Integer(const toml::table& t, const char* key, long long low, long long high,
                         std::optional<long long>& out, const std::string& unit) {
    const toml::node* node = t.get(key);
    if (!node) return true;
    if (!node->is_integer())
        return Fail(node->source(), Quoted(key) + " must be an integer" +
                                        (unit.empty() ? "" : " (" + unit + ")") + ", not " +
                                        KindName(*node));
    const long long value = node->as_integer()->get();
    if (value < low || value > high)
        return Fail(node->source(), Quoted(key) + " = " + std::to_string(value) +
                                        " is out of range (" + std::to_string(low) + " to " +
                                        std::to_string(high) + (unit.empty() ? "" : " " + unit) +
                                        ")");
    out = value;
    return true;
}

// A missing key leaves `out` with the value the caller's Step began with. Otherwise `out` becomes
// two upper-case digits, the form HexValue reads.
bool PlanReader::HexPair(const toml::table& t, const char* key, std::string& out) {
    const toml::node* node = t.get(key);
    if (!node) return true;
    // A block's number as an integer (first = 2) is the same as its two digits ("02").
    if (node->is_integer()) {
        // An integer is taken by its value, a text by its digits: first = 10 becomes "0A", block
        // 10, while first = "10" stays "10", block 16.
        const long long value = node->as_integer()->get();
        if (value < 0 || value > 0xFF)
            return Fail(node->source(), Quoted(key) + " = " + std::to_string(value) +
                                            " is out of range (0 to 255, or \"00\" to \"FF\")");
        // The range check above keeps the value to two digits, so they and the closing null fit.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(value));
        out = digits;
        return true;
    }
    if (!node->is_string())
        return Fail(node->source(), Quoted(key) +
                                        " must be two hexadecimal digits (a text) or an "
                                        "integer, not " +
                                        KindName(*node));
    const std::string text = node->as_string()->get();
    if (text.size() != 2 || !IsHex(text))
        return Fail(t.get(key)->source(),
                    Quoted(key) + " must be two hexadecimal digits, not " + Quoted(text));
    out = Upper(text);
    return true;
}

// Adds to `out` without clearing it, and on a fault leaves there the texts read before the wrong
// one. Empty texts pass: a caller that can't use them refuses them itself, as ReadPrompt does for
// one-of.
bool PlanReader::Texts(const toml::node& node, const char* key, std::vector<std::string>& out) {
    const toml::array* list = node.as_array();
    if (!list || list->empty())
        return Fail(node.source(), Quoted(key) + " must be a list of texts, not " +
                                       (list ? "an empty list" : KindName(node)));
    for (const toml::node& item : *list) {
        if (!item.is_string())
            return Fail(item.source(), Quoted(key) + " holds texts only, not " + KindName(item));
        out.push_back(item.as_string()->get());
    }
    return true;
}

bool PlanReader::ReadDefaults(const toml::table& t) {
    if (!OnlyKeys(t, {"station", "timeout", "card-wait", "strict-blocks"}, "[defaults]"))
        return false;
    // Optionals, so that a key the plan leaves out doesn't overwrite what plan_ already holds. The
    // upper bound of 86400 also makes the narrowing to int below lose nothing.
    std::optional<long long> timeout, wait;
    if (!Text(t, "station", plan_.station, false, "[defaults]") ||
        !Integer(t, "timeout", 0, LongestWaitSeconds, timeout, "seconds; 0: no limit") ||
        !Integer(t, "card-wait", 0, LongestWaitSeconds, wait, "seconds; 0: for ever"))
        return false;
    if (timeout) plan_.timeoutSeconds = static_cast<int>(*timeout);
    if (wait) plan_.cardWaitSeconds = static_cast<int>(*wait);
    if (const toml::node* strict = t.get("strict-blocks")) {
        if (!strict->is_boolean())
            return Fail(strict->source(), "\"strict-blocks\" must be true or false, not " +
                                              std::string(KindName(*strict)));
        plan_.strictBlocks = strict->as_boolean()->get();
    }
    return true;
}

// Compares each test with each read of the run, whichever comes first in the plan, and stops at
// the first clash. It needs steps that were all read without a fault, since it takes their digits
// and their tables as they stand.
bool PlanReader::CheckTestsSpareCheckedBlocks() {
    for (size_t i = 0; i < plan_.steps.size(); ++i) {
        const Step& test = plan_.steps[i];
        if (test.kind != Step::Kind::Test) continue;
        // `blocks` is how many blocks follow the first, so both ends belong to the range: first
        // "10" with blocks "03" is 10 to 13.
        const int from = HexValue(test.first), to = from + HexValue(test.blocks);
        for (const Step& read : plan_.steps) {
            if (read.kind != Step::Kind::Read) continue;
            const int readFrom = HexValue(read.first), readTo = readFrom + HexValue(read.blocks);
            for (const Limit& limit : read.limits) {
                // Two ranges are apart if one ends before the other starts. A test of 10 to 13 and
                // a read of 12 to 15 fail both comparisons (13 < 12, 10 > 15), so they overlap and
                // the test is refused. Limits whose quantity expects no block data are passed
                // over.
                if (!QuantityRowOf(limit.of).Has(QuantityRow::ExpectsBlocks) || to < readFrom ||
                    from > readTo)
                    continue;
                char blocks[32];
                std::snprintf(blocks, sizeof blocks, "%02X to %02X", from, to);
                // stepTables_ has the same index as plan_.steps, because ReadPart adds to both for
                // each step of the run. The fault can so point at the test's own "first", which
                // ReadBlocks insists on for a step whose row needs it.
                return Fail(stepTables_[i]->get("first")->source(),
                            "a test step writes over blocks " + std::string(blocks) +
                                ", which limit " + Quoted(limit.name) +
                                " expects to hold given data: test other blocks");
            }
        }
    }
    return true;
}

// A reference into plan_, so what ReadPart adds goes straight into the plan.
std::vector<Step>& PlanReader::PartSteps(StepPart part) {
    return part == StepPart::SetUp     ? plan_.setup
           : part == StepPart::CleanUp ? plan_.cleanup
                                       : plan_.steps;
}

bool PlanReader::ReadPart(const toml::node& node, StepPart part, std::vector<Step>& steps) {
    const std::string table = StepPartRowOf(part).table;
    const toml::array* list = node.as_array();
    if (!list || !list->is_array_of_tables())
        return Fail(node.source(), "the " + std::string(StepPartRowOf(part).noun) +
                                       "'s steps are tables: [[" + table + "]]");
    // ReadStep and ReadPrompt look at part_ to refuse what has no place outside the run. It is put
    // back to Run after the loop; the return above comes before it is changed.
    part_ = part;
    bool ok = true;
    for (const toml::node& item : *list) {
        // The step is added before it is read and stays even if it proves wrong, which keeps
        // plan_.steps and stepTables_ in line. The tables are pointed to, not copied, so `root`
        // has to live as long as they are used.
        steps.emplace_back();
        if (part == StepPart::Run) stepTables_.push_back(item.as_table());
        // The call stands left of "&& ok" on purpose: the other way round, one wrong step would
        // keep those after it from being read and their faults from being said.
        ok = ReadStep(*item.as_table(), steps.back()) && ok;
    }
    part_ = StepPart::Run;
    return ok;
}

bool PlanReader::ReadStamp(const toml::table& root) {
    if (!Text(root, "name", plan_.stamp.name, true, "the plan")) return false;
    if (plan_.stamp.name.empty())
        return Fail(root.get("name")->source(), "the plan's name is empty");
    // Either kind is kept as text: revision = 7 and revision = "7" give the same stamp.
    const toml::node* revision = root.get("revision");
    if (!revision) return Fail(root.source(), "the plan needs \"revision\"");
    if (revision->is_integer())
        plan_.stamp.revision = std::to_string(revision->as_integer()->get());
    else if (revision->is_string())
        plan_.stamp.revision = revision->as_string()->get();
    else
        return Fail(revision->source(), "\"revision\" must be a text or an integer, not " +
                                            std::string(KindName(*revision)));
    return FitsColumn(*root.get("name"), plan_.stamp.name, "a plan's name", LongestName) &&
           FitsColumn(*revision, plan_.stamp.revision, "a revision", LongestRevision);
}

// Every fault is said, not the first alone: each part of the plan (its name and revision, its
// defaults, each step of each part, each limit of a step) is read whatever was wrong in the one
// before. A step whose own keys are wrong is left there (its limits depend on them), and the
// checks across steps wait for steps that are all right.
bool PlanReader::Read(const toml::table& root) {
    // The parts' keys come from the part table, which also drives the loop that reads them below,
    // so a part added there is both accepted and read.
    std::vector<const char*> keys = {"name", "revision", "defaults"};
    for (const StepPartRow& part : StepPartRows())
        keys.push_back(part.table);
    bool ok = OnlyKeys(root, keys, "the plan");
    ok = ReadStamp(root) && ok;
    // The defaults have to be read before the steps: ReadStep takes card-wait from plan_ for a
    // step that gives no wait of its own.
    if (const toml::node* defaults = root.get("defaults")) {
        if (!defaults->is_table())
            ok = Fail(defaults->source(), "\"defaults\" is a table: [defaults]");
        else
            ok = ReadDefaults(*defaults->as_table()) && ok;
    }
    // With no steps, or steps of the wrong shape, reading ends here. Faults found earlier are
    // already in error_ and are shown along with this one.
    const toml::node* steps = root.get("step");
    if (!steps) return Fail(root.source(), "the plan has no step: give each as [[step]]");
    if (!steps->as_array() || !steps->as_array()->is_array_of_tables())
        return Fail(steps->source(), "the steps are tables: [[step]]");
    for (const StepPartRow& part : StepPartRows())
        if (const toml::node* node = root.get(part.table))
            ok = ReadPart(*node, part.part, PartSteps(part.part)) && ok;
    // The && holds the check across steps back until `ok` is true.
    return ok && CheckTestsSpareCheckedBlocks();
}

} // namespace station
