/*
 * Gets the answers to a plan's prompts from --set values and from lines of standard input, and
 * refuses beforehand the plans whose prompts could not be answered. CheckAnswerSources tests the
 * given values against the plan, so AnswerOncePrompts can later take them unchecked and ask only
 * for the rest. The asking goes through station::Ask, for which OperatorAnswers reads the lines
 * and shows the exchange on the presenter. Calls on the presenter are made under the shared lock,
 * which is never held while a line is being read.
 */
#include "OperatorAnswers.h"

#include "Suggestion.h"

#include "platform/OperatorInput.h"
#include "station/ExitStatus.h"

#include <algorithm>
#include <iterator>

namespace cli {
namespace {

using Guard = std::lock_guard<std::mutex>;

const station::Prompt* PromptNamed(const station::Plan& plan, const std::string& name) {
    const std::vector<const station::Prompt*> prompts = plan.Prompts();
    const auto found = std::find_if(prompts.begin(), prompts.end(),
                                    [&name](const station::Prompt* p) { return p->name == name; });
    return found == prompts.end() ? nullptr : *found;
}

// Null means no --set for this name, which keeps a value given as empty text apart from none. The
// pointer leads into `options`, so it holds only as long as the answers there stay unchanged.
const std::string* GivenAnswer(const CliOptions& options, const std::string& name) {
    // A name is given once: the command line refuses it twice.
    for (const auto& [n, value] : options.answersGiven)
        if (n == name) return &value;
    return nullptr;
}

// Stops at the first --set that does not hold. With a null plan any --set is refused, and a
// command line without one passes.
bool CheckGiven(const CliOptions& options, const station::Plan* plan, std::string& error) {
    for (const auto& [name, value] : options.answersGiven) {
        const station::Prompt* prompt = plan ? PromptNamed(*plan, name) : nullptr;
        if (!prompt) {
            std::vector<std::string> names;
            if (plan) {
                const std::vector<const station::Prompt*> prompts = plan->Prompts();
                std::transform(prompts.begin(), prompts.end(), std::back_inserter(names),
                               [](const station::Prompt* p) { return p->name; });
            }
            error =
                "--set " + name + ": " +
                (plan ? "the plan has no prompt named \"" + name + "\"" + DidYouMean(name, names)
                      : std::string("--set answers a plan's prompt: give the plan (--plan)"));
            return false;
        }
        if (!prompt->once) {
            error = "--set " + name + ": " + name +
                    " is asked for each card; --set answers a prompt asked once (once = true)";
            return false;
        }
        std::string why;
        if (!station::AnswerFits(*prompt, value, why)) {
            error = "--set " + name + "=" + value + ": " + why;
            return false;
        }
    }
    return true;
}

} // namespace

std::string NoAnswerText(const std::string& prompt) {
    return "no answer for " + prompt + ": the input ended";
}

OperatorAnswers::Got OperatorAnswers::ReadLine(const station::Prompt& prompt, std::string& line) {
    {
        // The guard ends with this block: held through the read below, it would keep every other
        // user of the display waiting until the operator typed something.
        const Guard guard(lock_);
        presenter_.Asking(prompt);
    }
    switch (platform::ReadInputLine(line, station::LongestAnswerBytes, stop_)) {
    case platform::InputEnd::Line:
        return Got::Line;
    case platform::InputEnd::Stopped:
        return Got::Stopped;
    case platform::InputEnd::Ended:
        break;
    }
    return Got::Ended;
}

void OperatorAnswers::Refused(const station::Prompt& /*prompt*/, const std::string& why) {
    const Guard guard(lock_);
    presenter_.AnswerRefused(why);
}

void OperatorAnswers::Taken(const station::Prompt& prompt, const std::string& answer) {
    const Guard guard(lock_);
    presenter_.Answered();
    // Only a value given again is reported here, one at a time. In the first round `changed_` is
    // still false, and AnswerOncePrompts reports the values together at its end.
    if (prompt.once && changed_) presenter_.OnceEntered({{prompt.name, answer}});
}

bool OperatorAnswers::ChangeAsked() {
    // When changes are not allowed, the short circuit leaves the input untouched. Each call
    // overwrites `changed_`, so the next one that finds no empty line ends the change.
    changed_ = changeAllowed_ && platform::TakeWaitingEmptyLine();
    return changed_;
}

bool CheckAnswerSources(const CliOptions& options, const station::Plan* plan, bool inputIsTerminal,
                        std::string& error) {
    // Comes before the null plan is let through, so that a --set without a plan is still refused.
    if (!CheckGiven(options, plan, error)) return false;
    if (!plan) return true;
    std::vector<std::string> asked; // the prompts no --set answers, as said
    // With `lot` asked once and given by --set, and `serial` asked for each card, the list is just
    // "serial (each card)".
    for (const station::Prompt* p : plan->Prompts())
        if (!p->once || !GivenAnswer(options, p->name))
            asked.push_back(p->name + (p->once ? "" : " (each card)"));
    if (asked.empty()) return true;
    std::string names;
    for (const std::string& a : asked)
        names += (names.empty() ? "" : ", ") + a;
    // Prompts asked once do not count against readers side by side; one step asking for each card
    // is enough to refuse.
    if (options.SeveralReaders() &&
        std::any_of(plan->steps.begin(), plan->steps.end(), [](const station::Step& s) {
            return s.kind == station::Step::Kind::Prompt && !s.prompt.once;
        })) {
        error = "readers side by side share one operator's input: a prompt asked for each card "
                "(" +
                names + ") would take another reader's answer; run a reader a station";
        return false;
    }
    // Under a service standard input is the null device: a loop would end at its first
    // question. A single run may read its answers from a pipe.
    if (options.repeat != 1 && !inputIsTerminal) {
        error = "the plan asks the operator for " + names +
                " and standard input is no terminal to ask at: a station loop needs every "
                "prompt asked once and answered by --set NAME=VALUE";
        return false;
    }
    return true;
}

// Answers are appended to `once` in the plan's order. On false it keeps those gathered before the
// failure, and `status` is set only then.
bool AnswerOncePrompts(const CliOptions& options, const station::Plan& plan,
                       station::Answers& answers, StationPresenter& presenter, std::mutex& lock,
                       station::Entered& once, int& status) {
    for (const station::Prompt* p : plan.Prompts(true)) {
        if (const std::string* given = GivenAnswer(options, p->name)) {
            once.emplace_back(p->name, *given);
            continue;
        }
        std::string answer;
        // The lock must not be held here: OperatorAnswers takes it in its own calls, and a
        // std::mutex can't be locked twice by one thread.
        const station::Answers::Got got = station::Ask(answers, *p, answer);
        if (got == station::Answers::Got::Line) {
            once.emplace_back(p->name, answer);
            continue;
        }
        status =
            got == station::Answers::Got::Stopped ? station::ExitInterrupted : station::ExitUsage;
        if (got == station::Answers::Got::Ended) {
            // A stop returns without a notice; only an input that ended is explained to the
            // operator.
            const Guard guard(lock);
            presenter.Notice(NoAnswerText(p->name));
        }
        return false;
    }
    const Guard guard(lock);
    presenter.OnceEntered(once);
    return true;
}

} // namespace cli
