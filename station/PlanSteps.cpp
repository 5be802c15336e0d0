// A plan's [[step]]: its word and the keys it takes, as the step table gives them; a card
// step's wait, a block step's blocks on the card, a write's data.
#include "PlanReader.h"

#include <cstdio>

namespace station {
namespace {

using namespace planfile;

// The largest block number whose reply still fits the reader's 1024-byte receive buffer.
constexpr int LargestBlockNumber = 0x7D;

} // namespace

// Expects step.kind to be set and "do" to be in the table, as ReadStep has made sure. Keys left
// out keep the values the Step began with, and the range is checked with those too.
bool PlanReader::ReadBlocks(const toml::table& t, Step& step) {
    const toml::node& kindNode = *t.get("do");
    if (!HexPair(t, "first", step.first) || !HexPair(t, "blocks", step.blocks)) return false;
    // Kept apart from step.first, which holds a value either way and so can't tell whether the
    // plan named the block.
    step.firstGiven = t.get("first") != nullptr;
    // Low blocks can hold a card's lock bits: a test writes only where it is told.
    if (StepRowOf(step.kind).needsFirst && !step.firstGiven)
        return Fail(kindNode.source(), "a " + std::string(StepName(step.kind)) +
                                           " step needs \"first\": it writes a pattern over the "
                                           "blocks it names");
    // `more` counts the blocks after the first: first "04" with blocks "03" is the four blocks 04
    // to 07.
    const int first = HexValue(step.first), more = HexValue(step.blocks);
    // A range fault points at "blocks" if it is given, else at "first", else at the step's "do",
    // so it has a place even when both were left out.
    const toml::node* blocks = t.get("blocks") ? t.get("blocks") : t.get("first");
    const toml::source_region& where = blocks ? blocks->source() : kindNode.source();
    if (more > LargestBlockNumber)
        return Fail(where, "blocks = \"" + step.blocks +
                               "\" asks for a reply longer than the reader's 1024-byte "
                               "receive buffer: \"7D\" at most");
    // Added as ints, so the sum can't wrap at a byte: "F0" and "20" make 0x110, not 0x10, and are
    // refused as past the end.
    if (first + more > LastBlock) {
        char text[96];
        std::snprintf(text, sizeof text, "blocks %02X to %02X are past the card's last block, %02X",
                      first, first + more, LastBlock);
        return Fail(where, text);
    }
    return true;
}

// Each of these keys may be left out, and the step then keeps the value it began with. Names and
// wordings come from the flow table, so the faults say what ReadStep's list of known keys says.
bool PlanReader::ReadFlow(const toml::table& t, Step& step) {
    const FlowKeyRow &retry = FlowKeyRowOf(FlowKey::Retry),
                     &limits = FlowKeyRowOf(FlowKey::RetryLimits),
                     &onFail = FlowKeyRowOf(FlowKey::OnFail);
    std::optional<long long> retries;
    // The least is 1: retry = 0 is refused, and a step that isn't to be retried leaves the key
    // out.
    if (!Integer(t, retry.name, 1, MostRetries, retries, retry.takes)) return false;
    if (retries) step.retries = static_cast<int>(*retries);
    if (const toml::node* node = t.get(limits.name)) {
        if (!node->is_boolean())
            return Fail(node->source(), Quoted(limits.name) + " must be " + limits.takes +
                                            ", not " + KindName(*node));
        step.retryLimits = node->as_boolean()->get();
        // Without a number of tries, true would mean nothing, so it is refused. False needs no
        // retry beside it.
        if (step.retryLimits && !retries)
            return Fail(node->source(), Quoted(limits.name) + " needs " + Quoted(retry.name) +
                                            ": how often to try");
    }
    std::string word;
    if (!Text(t, onFail.name, word, false, "")) return false;
    // `word` is empty both for a missing key and for on-fail = "", so the node decides: a missing
    // key passes, an empty text is refused like any other wrong word.
    if (const toml::node* node = t.get(onFail.name)) {
        if (word != OnFailStop && word != OnFailContinue)
            return Fail(node->source(),
                        Quoted(onFail.name) + " is " + onFail.takes + ", not " + Quoted(word));
        step.continueOnFail = word == OnFailContinue;
    }
    return true;
}

// The order matters: the kind picks the row, the row gives the allowed keys and what is read next,
// the data's length depends on the blocks, and the limits are read against the finished step.
bool PlanReader::ReadStep(const toml::table& t, Step& step) {
    std::string kind;
    if (!Text(t, "do", kind, true, "a [[step]]")) return false;
    const toml::node& kindNode = *t.get("do");
    if (!StepNamed(kind, step.kind))
        return Fail(kindNode.source(),
                    "unknown step " + Quoted(kind) + " (do = " + StepWords() + ")");
    const StepRow& row = StepRowOf(step.kind);
    // A prompt leaves before the flow keys and "limit" are added to the known ones: ReadPrompt
    // makes its own list and checks the keys against that.
    if (step.kind == Step::Kind::Prompt) return ReadPrompt(t, step);
    std::vector<const char*> keys = {"do"};
    keys.insert(keys.end(), row.options.begin(), row.options.end());
    for (const FlowKeyRow& flow : FlowKeyRows())
        keys.push_back(flow.name);
    keys.push_back("limit");
    const std::string what = "a " + kind + " step";
    if (!OnlyKeys(t, keys, what) || !ReadFlow(t, step)) return false;
    // The set-up runs before the first card wait and the clean-up after the last: neither
    // waits for a card the operator would have to bring.
    if (row.waitsForCard && part_ != StepPart::Run) {
        // OnlyKeys goes by the step's row, which is the same for each part, so a wait in the
        // set-up or clean-up has to be refused here. The card-wait default isn't applied to such a
        // step either.
        for (const char* key : {"wait", "new"})
            if (const toml::node* node = t.get(key))
                return Fail(node->source(), "a " + std::string(StepPartRowOf(part_).noun) +
                                                " step waits for no card: " + Quoted(key) +
                                                " belongs to the run's [[step]]");
    } else if (row.waitsForCard) {
        std::optional<long long> wait;
        if (!Integer(t, "wait", 0, LongestWaitSeconds, wait, "seconds; 0: for ever")) return false;
        // The step's own wait comes before the default. With card-wait = 30, wait = 5 gives 5, and
        // wait = 0 gives 0 (for ever) and not 30, since the optional is set by a zero too.
        if (wait)
            step.waitSeconds = static_cast<int>(*wait);
        else if (plan_.cardWaitSeconds)
            step.waitSeconds = *plan_.cardWaitSeconds;
        if (const toml::node* isNew = t.get("new")) {
            if (!isNew->is_boolean())
                return Fail(isNew->source(),
                            "\"new\" must be true or false, not " + std::string(KindName(*isNew)));
            step.newCard = isNew->as_boolean()->get();
            // Both keys are read with 0 as their least, so a negative wait means that neither was
            // given.
            if (step.newCard && step.waitSeconds < 0)
                return Fail(isNew->source(), "\"new\" needs a wait: the step's \"wait\" or the "
                                             "defaults' \"card-wait\"");
        }
    }
    if (row.takesBlocks && !ReadBlocks(t, step)) return false;
    if (row.takesData) {
        std::string data;
        if (!Text(t, "data", data, true, what)) return false;
        const toml::node& dataNode = *t.get("data");
        if (!IsHex(data))
            return Fail(dataNode.source(), "the write's data must be hexadecimal digits only");
        // One more than `blocks`, which doesn't count the first: blocks "03" wants the digits of
        // four blocks. This also refuses empty data, which IsHex lets through.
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
        // Each limit read, whatever was wrong with the one before: each fault is said.
        bool ok = true;
        for (const toml::node& item : *list) {
            // The limit is added first and filled in place, so the step ReadLimit is given already
            // holds it as the last of its limits.
            step.limits.emplace_back();
            ok = ReadLimit(*item.as_table(), step, step.limits.back()) && ok;
        }
        return ok;
    }
    return true;
}

} // namespace station
