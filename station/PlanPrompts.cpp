// A plan's prompt step: the name its value has in the records, the question the operator is
// asked, the rule an answer must meet (a pattern as the limits take it, or a list of texts) and
// whether it is asked once when the station starts or for each card.
#include "PlanReader.h"

#include <algorithm>

namespace station {
namespace {

using namespace planfile;

// The longest question: a line the operator reads at the station.
constexpr size_t LongestQuestion = 200;

} // namespace

bool PlanReader::ReadPrompt(const toml::table& t, Step& step) {
    std::vector<const char*> keys = {"do"};
    const StepRow& row = StepRowOf(Step::Kind::Prompt);
    keys.insert(keys.end(), row.options.begin(), row.options.end());
    if (!OnlyKeys(t, keys, "a prompt step", true)) return false;
    // The set-up and the clean-up run where no card is tested: a value they asked for would
    // belong to no run.
    if (part_ != StepPart::Run)
        return Fail(t.get("do")->source(), "a " + std::string(StepPartRowOf(part_).noun) +
                                               " asks nothing: a prompt belongs to the run's "
                                               "[[step]] (once = true: asked when the station "
                                               "starts)");
    Prompt& prompt = step.prompt;
    if (!Text(t, "name", prompt.name, true, "a prompt step")) return false;
    const toml::node& nameNode = *t.get("name");
    if (!IsPromptName(prompt.name))
        return Fail(nameNode.source(), "a prompt's name is a word (letters, digits, '-' and '_', "
                                       "a letter first), not " +
                                           Quoted(prompt.name));
    if (!FitsColumn(nameNode, prompt.name, "a prompt's name", LongestName)) return false;
    if (!promptNames_.insert(prompt.name).second)
        return Fail(nameNode.source(), "a second prompt named " + Quoted(prompt.name) +
                                           ": the records tell what was entered by name");
    if (!Text(t, "ask", prompt.ask, true, "prompt " + Quoted(prompt.name))) return false;
    const toml::node& askNode = *t.get("ask");
    if (prompt.ask.empty()) return Fail(askNode.source(), "\"ask\" can't be empty");
    if (Characters(prompt.ask) > LongestQuestion || prompt.ask.find('\n') != std::string::npos)
        return Fail(askNode.source(), "\"ask\" is one line of " + std::to_string(LongestQuestion) +
                                          " characters at most");
    const toml::node* matches = t.get("matches");
    const toml::node* oneOf = t.get("one-of");
    if (matches && oneOf)
        return Fail(oneOf->source(),
                    "prompt " + Quoted(prompt.name) + " takes \"matches\" or \"one-of\", not both");
    if (matches) {
        if (!Text(t, "matches", prompt.pattern, true, "")) return false;
        std::string why;
        if (!CompilePattern(prompt.pattern, prompt.regex, why)) return Fail(matches->source(), why);
    }
    if (oneOf) {
        if (!Texts(*oneOf, "one-of", prompt.oneOf)) return false;
        if (std::any_of(prompt.oneOf.begin(), prompt.oneOf.end(),
                        [](const std::string& s) { return s.empty(); }))
            return Fail(oneOf->source(), "\"one-of\" holds an empty text: no answer is empty");
        // A text the operator's input refuses (a control character, past the longest answer)
        // would be one no answer could give.
        for (const std::string& text : prompt.oneOf) {
            std::string why;
            if (!AnswerFits(prompt, text, why))
                return Fail(oneOf->source(), "\"one-of\" holds " + Quoted(text) +
                                                 ", which no answer can be: " + why);
        }
    }
    if (const toml::node* once = t.get("once")) {
        if (!once->is_boolean())
            return Fail(once->source(),
                        "\"once\" must be true or false, not " + std::string(KindName(*once)));
        prompt.once = once->as_boolean()->get();
    }
    return true;
}

} // namespace station
