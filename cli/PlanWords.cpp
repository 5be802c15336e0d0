/*
 * Puts plans, limits and results into plain English. PlanText walks a plan's set-up, steps and
 * clean-up; StepsText numbers the steps of a part and adds their flow keys and limits, with
 * LimitText wording a limit. MeasurementText and PartText tell what came of a run. Number limits
 * go through Bounds in a plan and in a result alike, so both use the same words. Nothing here
 * holds state: a function builds its string from what it is handed.
 */
#include "PlanWords.h"

#include "TerminalText.h"

#include <cstdlib>

namespace cli {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// A number's bounds in its unit (none: a plain number).
std::string Bounds(const std::optional<double>& low, const std::optional<double>& high,
                   const std::string& unit) {
    using records::BoundText;
    // The unit carries its own leading blank, so a plain number ends without one. Low 10 and high
    // 50 in ms read "10 to 50 ms", 50 and 50 "exactly 50 ms", and with neither bound the result is
    // "any".
    const std::string in = unit.empty() ? "" : " " + unit;
    if (low && high)
        return *low == *high ? "exactly " + BoundText(*low) + in
                             : BoundText(*low) + " to " + BoundText(*high) + in;
    if (high) return "at most " + BoundText(*high) + in;
    if (low) return "at least " + BoundText(*low) + in;
    return "any";
}

// What a limit looks at, in words: its quantity's, followed by the value of its own key.
std::string Subject(const station::Limit& limit) {
    // Some quantities are read by a key the limit gives; the row's option flag says so, and the
    // key's value then follows the subject.
    const station::QuantityRow& row = station::QuantityRowOf(limit.of);
    return row.option ? std::string(row.subject) + " " + limit.option : row.subject;
}

std::string Blocks(const station::Step& step) {
    // Both fields are hex text, and step.blocks is the count less one, so it is added to first as
    // it stands: 04 with 03 is blocks 04 to 07, and 04 with 00 is block 04 alone.
    const long first = std::strtol(step.first.c_str(), nullptr, 16);
    const long last = first + std::strtol(step.blocks.c_str(), nullptr, 16);
    // Two 64-bit values of 16 hex digits need 43 characters and the closing null, so 48 holds the
    // longer form.
    char text[48];
    if (first == last)
        std::snprintf(text, sizeof text, "block %02lX", first);
    else
        std::snprintf(text, sizeof text, "blocks %02lX to %02lX", first, last);
    return text;
}

// A prompt: what it asks, when, and what an answer must be.
std::string PromptText(const station::Prompt& prompt) {
    return "prompt " + prompt.name + ": ask the operator " + Quoted(OneLine(prompt.ask)) +
           (prompt.once ? ", once when the station starts (kept for every card; Enter alone "
                          "while a card is waited for asks again; --set " +
                              prompt.name + "=VALUE answers it)"
                        : ", for each card at this step") +
           "; it takes " + OneLine(station::AnswerRule(prompt));
}

std::string StepText(const station::Step& step) {
    switch (step.kind) {
    case station::Step::Kind::Link:
        return "link: ask the reader for its serial number and version";
    case station::Step::Kind::Card: {
        std::string text = "card: read the ID of the card at the reader";
        // Zero waits without end, a positive number is a bound in seconds, and a negative one adds
        // nothing about waiting.
        if (step.waitSeconds == 0) text += ", waiting for one as long as it takes";
        if (step.waitSeconds > 0)
            text += ", waiting up to " + std::to_string(step.waitSeconds) + " s for one";
        if (step.newCard) text += " other than the last run's";
        return text;
    }
    case station::Step::Kind::Read:
        return "read: " + Blocks(step);
    case station::Step::Kind::Write:
        return "write: " + Blocks(step) + " <- " + step.data + " (WRITES THE CARD)";
    case station::Step::Kind::Test:
        return "test: " + Blocks(step) +
               ", written with a pattern, read back and put back as they were (WRITES THE "
               "CARD for a moment; a card it can't put back stops the station)";
    case station::Step::Kind::Prompt:
        return PromptText(step.prompt);
    }
    // Reached only by a kind that has no case above; a new kind needs its own case or its line in
    // the plan reads "?".
    return "?";
}

// What a step's flow keys make of it, a line each: "   retry: tried up to 2 times more ...".
std::string FlowText(const station::Step& step) {
    std::string text;
    // The table gives the order and the names of the lines. A key the step does not use leaves
    // said empty and gets no line; a new key needs both a row there and a case here.
    for (const station::FlowKeyRow& key : station::FlowKeyRows()) {
        std::string said;
        switch (key.key) {
        case station::FlowKey::Retry:
            // retries counts the tries after the first: 2 means up to three in all.
            if (step.retries > 0)
                said = "tried up to " + std::to_string(step.retries) +
                       (step.retries == 1 ? " time" : " times") +
                       " more when the reader fails it (no reply, a broken reply, a reader "
                       "status other than no card); every try is in the record";
            break;
        case station::FlowKey::RetryLimits:
            if (step.retryLimits) said = "a limit that fails is tried again too";
            break;
        case station::FlowKey::OnFail:
            if (step.continueOnFail)
                said = "when it fails the run goes on to the next step and ends failed";
            break;
        }
        if (!said.empty()) text += "   " + std::string(key.name) + ": " + said + "\n";
    }
    return text;
}

// A part's steps, numbered, each with its flow and its limits.
std::string StepsText(const std::vector<station::Step>& steps, const std::string& prefix) {
    std::string text;
    // Numbers start at 1 in each part, so the prefix tells them apart: "set-up 1." and "1." can
    // stand in one text.
    for (size_t i = 0; i < steps.size(); ++i) {
        text += prefix + std::to_string(i + 1) + ". " + StepText(steps[i]) + "\n";
        text += FlowText(steps[i]);
        for (const station::Limit& limit : steps[i].limits) {
            text += "   limit " + LimitText(limit) + "\n";
            if (!limit.operatorMessage.empty())
                text += "     a card that fails it: " + OneLine(limit.operatorMessage) + "\n";
        }
    }
    return text;
}

} // namespace

std::string MeasurementText(const records::Measurement& m) {
    // What the plan tells the operator to do with the card follows a limit it failed.
    const std::string told =
        m.pass || m.operatorMessage.empty() ? "" : "; " + OperatorText(m.operatorMessage);
    // A number has a unit or a bound (a plan gives at least one); a text has neither.
    // Its name and what it wants are the plan's texts, its value the reader's: one line all the
    // same, so that none of them forges a line of its own.
    if (m.unit.empty() && !m.low && !m.high)
        return OneLine(m.name + ": " + Quoted(m.value) + ", want " + m.expected + told);
    return OneLine(m.name + ": " + m.value + (m.unit.empty() ? "" : " " + m.unit) + ", want " +
                   Bounds(m.low, m.high, m.unit) + told);
}

std::string OperatorText(const std::string& message) {
    // A plan's text, shown as one line whatever it holds: it can't forge a line of its own.
    return "to do: " + OneLine(message);
}

std::string LimitText(const station::Limit& limit) {
    using Check = station::Limit::Check;
    const std::string subject = Subject(limit);
    std::string text;
    switch (limit.check) {
    case Check::Equals:
        // Equals and Mask read the first text, so a limit with either check must hold at least
        // one.
        text = subject + " is " + Quoted(limit.texts.front());
        break;
    case Check::OneOf: {
        std::string list;
        for (const std::string& t : limit.texts)
            list += (list.empty() ? "" : ", ") + Quoted(t);
        text = subject + " is one of " + list;
        break;
    }
    case Check::Matches:
        text = subject + " matches /" + limit.pattern + "/ (the whole of it)";
        break;
    case Check::Mask: {
        const std::string& mask = limit.texts.front();
        // A mask without '?' is an exact value, hence "is" instead of "fits". One as long as a
        // single block applies to each block, and the words say so.
        text = subject + (mask.find('?') == std::string::npos ? " is " : " fits ") + mask +
               (mask.size() == station::BlockDigits ? " in each block" : "") +
               (mask.find('?') == std::string::npos ? "" : " ('?': any digit)");
        break;
    }
    case Check::Within: {
        const station::NumberUnit& number = station::QuantityRowOf(limit.of).number;
        text = subject + " " + number.verb + " " + Bounds(limit.atLeast, limit.atMost, number.unit);
        break;
    }
    }
    // The limit's name and texts are the plan's, shown as one line as its operator message is.
    return OneLine(limit.name + ": " + text);
}

std::string PartText(const station::PartResult& part) {
    const bool setUp = part.part == station::StepPart::SetUp;
    std::string text = station::StepPartRowOf(part.part).noun + std::string(": ");
    const size_t n = part.steps.size();
    const std::string steps = std::to_string(n) + (n == 1 ? " step" : " steps");
    const std::string after = part.afterStop ? ", after the stop" : "";
    // Null when no step failed, which the next test depends on: a part whose status is not ok but
    // which has no failed step is worded as interrupted.
    const station::StepReport* failed = part.Failed();
    if (part.status == station::ExitOk || !failed)
        return text +
               records::VerdictWord(part.status == station::ExitOk
                                        ? records::Outcome::Ok
                                        : records::Outcome::Interrupted) +
               " (" + steps + after + ")";
    const records::StepRecord& r = failed->record;
    text += std::string(records::VerdictWord(r.outcome)) + " ";
    // The first limit that failed stands for the step. It is quoted just when the outcome is out
    // of limits; a step that failed otherwise is told by its name, its outcome and the reader's
    // status if there is one.
    const records::Measurement* limit = nullptr;
    for (const records::Measurement& m : failed->measurements)
        if (!m.pass && !limit) limit = &m;
    if (r.outcome == records::Outcome::OutOfLimits && limit)
        text += MeasurementText(*limit);
    else
        text += r.step + ": " + records::OutcomeWord(r.outcome) +
                (r.readerStatus.empty() ? "" : ", status " + r.readerStatus);
    // A single try goes unsaid; three entries read " after 3 tries", the first one counted.
    if (r.tries.size() > 1) text += " after " + std::to_string(r.tries.size()) + " tries";
    return text + (setUp ? "; the station ends before any card" : "") + " (" + steps + after + ")";
}

std::string PlanText(const station::Plan& plan) {
    std::string text = "plan " + Quoted(plan.stamp.name) + ", revision " + plan.stamp.revision +
                       " (" + plan.file + ", SHA-256 " + plan.stamp.sha256 + ")\n";
    // The two counts on the next line are of the steps run for cards; those of set-up and clean-up
    // are listed under their own headings.
    size_t limits = 0;
    for (const station::Step& step : plan.steps)
        limits += step.limits.size();
    text += std::to_string(plan.steps.size()) + (plan.steps.size() == 1 ? " step, " : " steps, ") +
            std::to_string(limits) + (limits == 1 ? " limit" : " limits") +
            (plan.Writes() ? "; THIS PLAN WRITES TO CARDS" : "; it only reads") + "\n";
    if (!plan.station.empty()) text += "station " + plan.station + " (unless --station)\n";
    // The option is absent when the plan says nothing, and then no line is printed; a value of 0
    // is a choice of its own and reads "unlimited".
    if (plan.timeoutSeconds)
        text += "each run at most " +
                (*plan.timeoutSeconds > 0 ? std::to_string(*plan.timeoutSeconds) + " s"
                                          : std::string("unlimited")) +
                " (unless --timeout)\n";
    if (plan.strictBlocks)
        text += *plan.strictBlocks ? "a read's reply must hold the block number plus one blocks "
                                     "(strict-blocks)\n"
                                   : "a read takes the blocks the reader sends (unless "
                                     "--strict-blocks)\n";
    if (!plan.setup.empty())
        text += "set-up, once when the station starts, before any card (a failure ends the "
                "station):\n" +
                StepsText(plan.setup, "set-up ");
    text += StepsText(plan.steps, "");
    if (!plan.cleanup.empty())
        text += "clean-up, once when the station ends (after a stop too):\n" +
                StepsText(plan.cleanup, "clean-up ");
    return text;
}

} // namespace cli
