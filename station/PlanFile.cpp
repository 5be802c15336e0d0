// Reads a plan from its TOML text (toml++) and checks all of it before a port is opened: the
// keys each table may hold, their kinds, the steps' blocks and data, each limit against the step
// it belongs to. The first fault is said with its place in the file.
#include "Plan.h"

#include "platform/Digest.h"

// Errors as values: a parse result that holds the table or what is wrong, and where.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

namespace station {
namespace {

// The largest block number whose reply still fits the reader's 1024-byte receive buffer.
constexpr int LargestBlockNumber = 0x7D;
// A day and an hour. The upper bound on waits also keeps them within an int, to which they are
// cast when stored.
constexpr long long LongestWaitSeconds = 86400, LongestTimeMs = 3600000;
// A plan of exactly this size is still accepted.
constexpr size_t LargestPlanBytes = 1 << 20;

// Reads one parsed plan into plan_, stopping at the first fault: each method returns false once
// Fail has set error_, and its caller passes the false on. Use an instance for one Read, since
// limit names and step tables pile up in it. The parsed TOML must outlive it, because stepTables_
// points into that tree, and so must the Plan.
class PlanReader {
public:
    PlanReader(std::string path, Plan& plan) : path_(std::move(path)), plan_(plan) {}

    bool Read(const toml::table& root);
    const std::string& Error() const { return error_; }

private:
    // Returns false so that a caller can report and leave in one statement. The result reads like
    // "plan.toml:12:5: ...", with the place where the given node or key begins.
    bool Fail(const toml::source_region& where, const std::string& what) {
        error_ = path_ + ":" + std::to_string(where.begin.line) + ":" +
                 std::to_string(where.begin.column) + ": " + what;
        return false;
    }
    bool OnlyKeys(const toml::table& table, std::initializer_list<const char*> known,
                  const std::string& what);
    bool Text(const toml::table& t, const char* key, std::string& out, bool required,
              const std::string& what);
    bool Integer(const toml::table& t, const char* key, long long low, long long high,
                 std::optional<long long>& out, const std::string& unit);
    bool HexPair(const toml::table& t, const char* key, std::string& out);
    bool Texts(const toml::node& node, const char* key, std::vector<std::string>& out);
    bool ReadDefaults(const toml::table& t);
    bool ReadStep(const toml::table& t, Step& step);
    bool ReadLimit(const toml::table& t, const Step& step, Limit& limit);
    // A test step writes a pattern over its blocks: none of them may be blocks a data limit
    // expects to hold given data.
    bool CheckTestsSpareCheckedBlocks();

    std::string path_, error_;
    Plan& plan_;
    // Names from all steps together, so a name is unique in the whole plan and not just within its
    // step.
    std::set<std::string> limitNames_;
    // stepTables_[i] is the table plan_.steps[i] was read from, kept so that a check made after
    // reading can still give a place in the file.
    std::vector<const toml::table*> stepTables_;
};

// Words for the second half of "must be ..., not ..." messages. The default takes in TOML's date,
// time and date-time kinds.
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

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Joined(std::initializer_list<const char*> words) {
    std::string text;
    for (const char* w : words)
        text += (text.empty() ? "" : ", ") + std::string(w);
    return text;
}

// True for an empty text, so callers check the length as well. The cast is needed because isxdigit
// is undefined for negative values, which a plain char may hold.
bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Expects digits already checked by HexPair, or a step's own default: "1A" gives 26, but a text
// without leading digits would quietly give 0.
int HexValue(const std::string& pair) {
    return static_cast<int>(std::strtol(pair.c_str(), nullptr, 16));
}

// Makes a misspelt key an error: without it, "at-mots" would be dropped and the limit would be
// looser than its writer meant.
bool PlanReader::OnlyKeys(const toml::table& table, std::initializer_list<const char*> known,
                          const std::string& what) {
    for (const auto& [key, node] : table) {
        // The lambda renames key in its capture because a structured binding can't be captured by
        // plain name before C++20.
        const bool isKnown = std::any_of(known.begin(), known.end(),
                                         [&key = key](const char* k) { return key.str() == k; });
        if (!isKnown)
            return Fail(key.source(), "unknown key " + Quoted(std::string(key.str())) + " in " +
                                          what + " (it takes " + Joined(known) + ")");
    }
    return true;
}

bool PlanReader::Text(const toml::table& t, const char* key, std::string& out, bool required,
                      const std::string& what) {
    const toml::node* node = t.get(key);
    // An absent optional key is a success that leaves out alone, so the caller's default stands.
    // `what` is used here and nowhere else in the method, which is why HexPair can pass it empty.
    if (!node) return !required || Fail(t.source(), what + " needs " + Quoted(key));
    if (!node->is_string())
        return Fail(node->source(), Quoted(key) + " must be a text, not " + KindName(*node));
    out = node->as_string()->get();
    return true;
}

// Leaves out empty when the key is absent, so callers can tell "not given" from a given 0. Both
// ends of the range are allowed.
bool PlanReader::Integer(const toml::table& t, const char* key, long long low, long long high,
                         std::optional<long long>& out, const std::string& unit) {
    const toml::node* node = t.get(key);
    if (!node) return true;
    if (!node->is_integer())
        return Fail(node->source(), Quoted(key) + " must be an integer (" + unit + "), not " +
                                        KindName(*node));
    const long long value = node->as_integer()->get();
    if (value < low || value > high)
        return Fail(node->source(), Quoted(key) + " = " + std::to_string(value) +
                                        " is out of range (" + std::to_string(low) + " to " +
                                        std::to_string(high) + " " + unit + ")");
    out = value;
    return true;
}

bool PlanReader::HexPair(const toml::table& t, const char* key, std::string& out) {
    std::string text;
    if (!Text(t, key, text, false, "")) return false;
    // Text also succeeds for an absent key. Leaving here keeps the step's default in out; going on
    // would refuse the empty text for its length.
    if (!t.get(key)) return true;
    if (text.size() != 2 || !IsHex(text))
        return Fail(t.get(key)->source(), Quoted(key) + " must be two hexadecimal digits, not " +
                                              Quoted(text));
    // Stored in upper case, so "7d" and "7D" give the same step.
    out = Upper(text);
    return true;
}

// Appends to out, so the caller hands in an empty vector. An empty list is refused because a limit
// with nothing to choose from could never pass.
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

// Has to run before the steps are read: ReadStep copies cardWaitSeconds into card steps that give
// no wait.
bool PlanReader::ReadDefaults(const toml::table& t) {
    if (!OnlyKeys(t, {"station", "timeout", "card-wait"}, "[defaults]")) return false;
    std::optional<long long> timeout, wait;
    if (!Text(t, "station", plan_.station, false, "[defaults]") ||
        !Integer(t, "timeout", 0, LongestWaitSeconds, timeout, "seconds; 0: no limit") ||
        !Integer(t, "card-wait", 0, LongestWaitSeconds, wait, "seconds; 0: for ever"))
        return false;
    // Stored only when given, so that an absent timeout stays distinct from 0, which asks for no
    // limit.
    if (timeout) plan_.timeoutSeconds = static_cast<int>(*timeout);
    if (wait) plan_.cardWaitSeconds = static_cast<int>(*wait);
    return true;
}

// Settles the kind first, then the keys that kind may hold, then its options, and the limits last,
// since ReadLimit needs the step's kind and block count. The step may be half filled when this
// returns false.
bool PlanReader::ReadStep(const toml::table& t, Step& step) {
    std::string kind;
    if (!Text(t, "do", kind, true, "a [[step]]")) return false;
    // Can't be null: Text has just required the key.
    const toml::node& kindNode = *t.get("do");
    if (kind == "link") {
        step.kind = Step::Kind::Link;
    } else if (kind == "card") {
        step.kind = Step::Kind::Card;
    } else if (kind == "read") {
        step.kind = Step::Kind::Read;
    } else if (kind == "write") {
        step.kind = Step::Kind::Write;
    } else if (kind == "test") {
        step.kind = Step::Kind::Test;
    } else {
        return Fail(kindNode.source(), "unknown step " + Quoted(kind) +
                                           " (do = link, card, read, write or test)");
    }
    const std::string what = "a " + kind + " step";
    // Keys are checked by kind, so an option of another kind is refused instead of ignored: "wait"
    // in a read step, or "data" in a test step.
    switch (step.kind) {
    case Step::Kind::Link:
        if (!OnlyKeys(t, {"do", "limit"}, what)) return false;
        break;
    case Step::Kind::Card:
        if (!OnlyKeys(t, {"do", "wait", "new", "limit"}, what)) return false;
        break;
    case Step::Kind::Read:
    case Step::Kind::Test:
        if (!OnlyKeys(t, {"do", "first", "blocks", "limit"}, what)) return false;
        break;
    case Step::Kind::Write:
        if (!OnlyKeys(t, {"do", "first", "blocks", "data", "limit"}, what)) return false;
        break;
    }
    if (step.kind == Step::Kind::Card) {
        std::optional<long long> wait;
        if (!Integer(t, "wait", 0, LongestWaitSeconds, wait, "seconds; 0: for ever"))
            return false;
        // The step's own wait wins over the plan's default. With neither, waitSeconds keeps its
        // initial value, and a negative one is taken below as no wait given.
        if (wait) step.waitSeconds = static_cast<int>(*wait);
        else if (plan_.cardWaitSeconds) step.waitSeconds = *plan_.cardWaitSeconds;
        if (const toml::node* isNew = t.get("new")) {
            if (!isNew->is_boolean())
                return Fail(isNew->source(),
                            "\"new\" must be true or false, not " + std::string(KindName(*isNew)));
            step.newCard = isNew->as_boolean()->get();
            // Must follow the choice of the wait above. A wait of 0 is enough here, since it means
            // waiting for ever; the range check keeps a plan from giving a negative one.
            if (step.newCard && step.waitSeconds < 0)
                return Fail(isNew->source(), "\"new\" needs a wait: the step's \"wait\" or the "
                                             "defaults' \"card-wait\"");
        }
    }
    if (step.kind == Step::Kind::Read || step.kind == Step::Kind::Write ||
        step.kind == Step::Kind::Test) {
        // "blocks" counts the blocks after the first, so "00" is one block. first = "10" with
        // blocks = "03" covers 10 to 13, four blocks.
        if (!HexPair(t, "first", step.first) || !HexPair(t, "blocks", step.blocks)) return false;
        // Noted apart from the value, because a "first" that was left out and one that spells the
        // default look the same in step.first.
        step.firstGiven = t.get("first") != nullptr;
        // Low blocks can hold a card's lock bits: a test writes only where it is told.
        if (step.kind == Step::Kind::Test && !step.firstGiven)
            return Fail(kindNode.source(), "a test step needs \"first\": it writes a pattern "
                                           "over the blocks it names");
        const int first = HexValue(step.first), more = HexValue(step.blocks);
        // Points the range errors at the key most likely to blame: "blocks", else "first", else
        // the step's "do" when both are defaults.
        const toml::node* blocks = t.get("blocks") ? t.get("blocks") : t.get("first");
        const toml::source_region& where = blocks ? blocks->source() : kindNode.source();
        // The check below would refuse these values too, as 7D is beyond block 40 already; coming
        // first, this one gives the more telling reason.
        if (more > LargestBlockNumber)
            return Fail(where, "blocks = \"" + step.blocks +
                                   "\" asks for a reply longer than the reader's 1024-byte "
                                   "receive buffer: \"7D\" at most");
        // The sum is the last block itself, not one past it: first = "3E" with blocks = "02" ends
        // at 40 and passes, with "03" it ends at 41 and is refused.
        if (first + more > LastBlock) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "blocks %02X to %02X are past the card's last block, %02X", first,
                          first + more, LastBlock);
            return Fail(where, text);
        }
    }
    if (step.kind == Step::Kind::Write) {
        std::string data;
        if (!Text(t, "data", data, true, what)) return false;
        const toml::node& dataNode = *t.get("data");
        if (!IsHex(data))
            return Fail(dataNode.source(), "the write's data must be hexadecimal digits only");
        // One more block than "blocks" says, at 8 digits each: "03" wants 8 * 4 = 32 digits. This
        // also refuses empty data, which IsHex lets through.
        const size_t wanted = BlockDigits * static_cast<size_t>(HexValue(step.blocks) + 1);
        if (data.size() != wanted)
            return Fail(dataNode.source(), "the write's data must be " + std::to_string(wanted) +
                                               " hexadecimal digits for its blocks, not " +
                                               std::to_string(data.size()));
        step.data = Upper(data);
    }
    if (const toml::node* limits = t.get("limit")) {
        const toml::array* list = limits->as_array();
        if (!list || !list->is_array_of_tables())
            return Fail(limits->source(), "a step's limits are tables: [[step.limit]]");
        for (const toml::node& item : *list) {
            // The limit is filled in place. The reference to it stays valid because ReadLimit adds
            // nothing to step.limits.
            step.limits.emplace_back();
            if (!ReadLimit(*item.as_table(), step, step.limits.back())) return false;
        }
    }
    return true;
}

// Reads the name and the quantity, checks that this kind of step shows that quantity, then takes
// one of two ways: a time gets bounds and returns early, anything else gets exactly one text
// check. What is stored is ready for Measure: statuses and masks in upper case, patterns compiled.
bool PlanReader::ReadLimit(const toml::table& t, const Step& step, Limit& limit) {
    if (!OnlyKeys(t, {"name", "of", "equals", "one-of", "matches", "mask", "at-least", "at-most"},
                  "a [[step.limit]]"))
        return false;
    if (!Text(t, "name", limit.name, true, "a [[step.limit]]")) return false;
    const toml::node& nameNode = *t.get("name");
    if (limit.name.empty()) return Fail(nameNode.source(), "a limit's name can't be empty");
    // insert reports false for a name already in the set, whichever step it came from.
    if (!limitNames_.insert(limit.name).second)
        return Fail(nameNode.source(), "a second limit named " + Quoted(limit.name) +
                                           ": the records and the report tell limits by name");
    std::string of;
    if (!Text(t, "of", of, true, "limit " + Quoted(limit.name))) return false;
    const toml::node& ofNode = *t.get("of");
    if (!QuantityNamed(of, limit.of))
        return Fail(ofNode.source(), "unknown quantity " + Quoted(of) +
                                         " (of = serial, version, id, data, status, time or "
                                         "reply-time)");
    const char* stepName = StepName(step.kind);
    // Both times fit each kind of step. The rest are tied to the kind that shows them; status is
    // for the three kinds that work on blocks.
    const bool fits = limit.of == Quantity::StepTime || limit.of == Quantity::ReplyTime ||
                      (step.kind == Step::Kind::Link &&
                       (limit.of == Quantity::Serial || limit.of == Quantity::Version)) ||
                      (step.kind == Step::Kind::Card && limit.of == Quantity::CardId) ||
                      (step.kind == Step::Kind::Read && limit.of == Quantity::Data) ||
                      (step.kind != Step::Kind::Link && step.kind != Step::Kind::Card &&
                       limit.of == Quantity::Status);
    if (!fits)
        return Fail(ofNode.source(), "a " + std::string(stepName) + " step shows no " +
                                         Quoted(of) + " (serial and version: link; id: card; "
                                         "data: read; status: read, write, test)");
    // The order matters for errors: when several checks are given, the place reported is that of
    // the second in this order.
    const char* const checks[] = {"equals", "one-of", "matches", "mask"};
    std::vector<std::string> given;
    for (const char* c : checks)
        if (t.get(c)) given.emplace_back(c);
    const bool timed = limit.of == Quantity::StepTime || limit.of == Quantity::ReplyTime;
    if (timed) {
        // Refused here, as the early return of this branch would otherwise let the text check go
        // unnoticed.
        if (!given.empty())
            return Fail(t.get(given.front())->source(),
                        "a time takes \"at-least\" and \"at-most\" (milliseconds), not " +
                            Quoted(given.front()));
        if (!Integer(t, "at-least", 0, LongestTimeMs, limit.atLeast, "milliseconds") ||
            !Integer(t, "at-most", 0, LongestTimeMs, limit.atMost, "milliseconds"))
            return false;
        if (!limit.atLeast && !limit.atMost)
            return Fail(t.source(), "limit " + Quoted(limit.name) +
                                        " needs \"at-least\", \"at-most\" or both");
        // Equal bounds are allowed: 250 and 250 pass a time that measures as 250 ms.
        if (limit.atLeast && limit.atMost && *limit.atLeast > *limit.atMost)
            return Fail(t.get("at-least")->source(),
                        "\"at-least\" " + std::to_string(*limit.atLeast) + " is above \"at-most\" " +
                            std::to_string(*limit.atMost) + ": no time passes");
        limit.check = Limit::Check::Within;
        return true;
    }
    for (const char* bound : {"at-least", "at-most"})
        if (t.get(bound))
            return Fail(t.get(bound)->source(), Quoted(bound) + " belongs to a time, not to " +
                                                    Quoted(of));
    // None given points at the limit's table, two or more at the second one found: with "equals"
    // and "mask" both present, at "mask".
    if (given.size() != 1)
        return Fail(given.empty() ? t.source() : t.get(given[1])->source(),
                    "limit " + Quoted(limit.name) +
                        " needs one of \"equals\", \"one-of\", \"matches\" and \"mask\"");
    const std::string check = given.front();
    // Can't be null, since given holds only keys that t.get found.
    const toml::node& value = *t.get(check);
    const bool data = limit.of == Quantity::Data, status = limit.of == Quantity::Status;
    // Which checks a quantity takes: data "equals" or "mask", a status "equals" or "one-of", and
    // the serial number, version and card ID "equals", "one-of" or "matches".
    if (data && check != "equals" && check != "mask")
        return Fail(value.source(), "data takes \"equals\" or \"mask\", not " + Quoted(check));
    if (status && check != "equals" && check != "one-of")
        return Fail(value.source(), "a status takes \"equals\" or \"one-of\", not " +
                                        Quoted(check));
    if (!data && check == "mask")
        return Fail(value.source(), "\"mask\" belongs to data, not to " + Quoted(of));
    if (check == "one-of") {
        limit.check = Limit::Check::OneOf;
        if (!Texts(value, "one-of", limit.texts)) return false;
    } else {
        if (!value.is_string())
            return Fail(value.source(), Quoted(check) + " must be a text, not " + KindName(value));
        limit.texts = {value.as_string()->get()};
        // "mask" passes through here as Equals for the moment; the data branch further down turns
        // it into Mask.
        limit.check = check == "matches" ? Limit::Check::Matches : Limit::Check::Equals;
    }
    // The pattern moves out of texts into its own field. Compiling it now means a bad pattern is
    // refused with its place in the file, and Measure can use the compiled one each time.
    if (limit.check == Limit::Check::Matches) {
        limit.pattern = limit.texts.front();
        limit.texts.clear();
        std::string why;
        if (!CompilePattern(limit.pattern, limit.regex, why)) return Fail(value.source(), why);
    }
    if (status) {
        // Covers "equals" and "one-of" alike, as both keep their values in texts. Each is changed
        // in place: "0a" becomes "0A", because Measure compares case too.
        for (std::string& s : limit.texts) {
            if (s.size() != 2 || !IsHex(s))
                return Fail(value.source(), "a status is two hexadecimal digits, not " + Quoted(s));
            s = Upper(s);
        }
    }
    if (data) {
        // Data equal to given digits is a mask without '?'.
        std::string mask = Upper(limit.texts.front());
        std::string why;
        // Tested before the '?' and length rules, so that a wrong character is named with its
        // position.
        if (!CheckMask(mask, why)) return Fail(value.source(), why);
        // Needed because CheckMask lets '?' through, and with "equals" it would silently match any
        // digit.
        if (check == "equals" && mask.find('?') != std::string::npos)
            return Fail(value.source(), "\"equals\" takes digits only: a '?' belongs to \"mask\"");
        // step.blocks is settled by now, as ReadStep takes the limits last. A read with blocks =
        // "03" gives 32 digits, so the mask may have 8 or 32; 16 digits are whole blocks but are
        // refused here.
        const size_t read = BlockDigits * static_cast<size_t>(HexValue(step.blocks) + 1);
        if (mask.size() != BlockDigits && mask.size() != read)
            return Fail(value.source(), "a mask of " + std::to_string(mask.size()) +
                                            " digits for a read of " + std::to_string(read) +
                                            ": give one block's 8 (for each block) or all " +
                                            std::to_string(read));
        limit.texts = {mask};
        // So "equals" on data behaves as a mask too: 8 digits given for a read of four blocks must
        // be found in each of them.
        limit.check = Limit::Check::Mask;
    }
    return true;
}

// Runs once all steps are in, because a clash counts whichever of the two steps comes first in the
// plan. Each test step is held against each read step; a read without a data limit may share
// blocks with a test.
bool PlanReader::CheckTestsSpareCheckedBlocks() {
    for (size_t i = 0; i < plan_.steps.size(); ++i) {
        const Step& test = plan_.steps[i];
        if (test.kind != Step::Kind::Test) continue;
        const int from = HexValue(test.first), to = from + HexValue(test.blocks);
        for (const Step& read : plan_.steps) {
            if (read.kind != Step::Kind::Read) continue;
            const int readFrom = HexValue(read.first), readTo = readFrom + HexValue(read.blocks);
            for (const Limit& limit : read.limits) {
                // Two ranges share a block unless one ends before the other begins. A test of 10
                // to 13 clashes with a read of 13 to 15, but not with one of 14 to 15.
                if (limit.of != Quantity::Data || to < readFrom || from > readTo) continue;
                char blocks[32];
                std::snprintf(blocks, sizeof blocks, "%02X to %02X", from, to);
                // "first" is there, since ReadStep refuses a test step without it.
                return Fail(stepTables_[i]->get("first")->source(),
                            "a test step writes over blocks " + std::string(blocks) +
                                ", which limit " + Quoted(limit.name) +
                                " expects to hold given data: test other blocks");
            }
        }
    }
    return true;
}

// Goes from the plan's own keys to the defaults and then the steps, each relying on what was read
// before it. A false leaves plan_ filled up to the fault.
bool PlanReader::Read(const toml::table& root) {
    if (!OnlyKeys(root, {"name", "revision", "defaults", "step"}, "the plan")) return false;
    if (!Text(root, "name", plan_.stamp.name, true, "the plan")) return false;
    // Text accepts an empty text for a required key, so emptiness is checked separately.
    if (plan_.stamp.name.empty()) return Fail(root.get("name")->source(), "the plan's name is empty");
    const toml::node* revision = root.get("revision");
    if (!revision) return Fail(root.source(), "the plan needs \"revision\"");
    // Either form ends up as text: revision = 7 and revision = "7" give the same stamp.
    if (revision->is_integer())
        plan_.stamp.revision = std::to_string(revision->as_integer()->get());
    else if (revision->is_string())
        plan_.stamp.revision = revision->as_string()->get();
    else
        return Fail(revision->source(),
                    "\"revision\" must be a text or an integer, not " + std::string(KindName(*revision)));
    if (const toml::node* defaults = root.get("defaults")) {
        if (!defaults->is_table())
            return Fail(defaults->source(), "\"defaults\" is a table: [defaults]");
        if (!ReadDefaults(*defaults->as_table())) return false;
    }
    const toml::node* steps = root.get("step");
    if (!steps) return Fail(root.source(), "the plan has no step: give each as [[step]]");
    const toml::array* list = steps->as_array();
    if (!list || !list->is_array_of_tables())
        return Fail(steps->source(), "the steps are tables: [[step]]");
    for (const toml::node& item : *list) {
        plan_.steps.emplace_back();
        // Pushed together with the new step, before ReadStep can fail, so that both lists keep the
        // same indexes.
        stepTables_.push_back(item.as_table());
        if (!ReadStep(*item.as_table(), plan_.steps.back())) return false;
    }
    return CheckTestsSpareCheckedBlocks();
}

} // namespace

// False for a plan without steps.
bool Plan::Writes() const {
    return std::any_of(steps.begin(), steps.end(), [](const Step& s) {
        return s.kind == Step::Kind::Write || s.kind == Step::Kind::Test;
    });
}

bool ParsePlan(std::string_view text, const std::string& path, Plan& plan, std::string& error) {
    // Clears what an earlier plan left, since the reader adds to the steps and leaves absent
    // options untouched. After a false the plan may be partly filled and is not for use.
    plan = Plan{};
    plan.file = path;
    // Taken over the text as it was handed in, so a change to a comment or a space gives another
    // stamp even though the steps stay the same.
    plan.stamp.sha256 = platform::Sha256Hex(text);
    // Owns the tables PlanReader points into, so it has to stay in scope until Read has returned.
    // With exceptions turned off, a syntax error arrives as a false result.
    const toml::parse_result parsed = toml::parse(text, std::string_view(path));
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        error = path + ":" + std::to_string(e.source().begin.line) + ":" +
                std::to_string(e.source().begin.column) + ": " + std::string(e.description());
        return false;
    }
    PlanReader reader(path, plan);
    if (!reader.Read(parsed.table())) {
        error = reader.Error();
        return false;
    }
    return true;
}

bool LoadPlan(const std::string& path, Plan& plan, std::string& error) {
    // Opened as binary so that line ends arrive unchanged and the SHA-256 is that of the file's
    // own bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    std::string text;
    char block[65536];
    // The last, short block makes read fail although it brought data, hence the look at gcount. A
    // file of 70000 bytes gives 65536, then 4464 with a failed read, then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<size_t>(in.gcount()));
        // Checked after each block, so an oversized file is given up at most one block past the
        // limit instead of being read whole.
        if (text.size() > LargestPlanBytes) {
            error = path + ": a plan larger than 1 MB; is it the plan?";
            return false;
        }
    }
    // Reaching the end also leaves the stream failed; bad() singles out a real read error, after
    // which the text would be cut short and must not be parsed as a plan.
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return ParsePlan(text, path, plan, error);
}

} // namespace station
