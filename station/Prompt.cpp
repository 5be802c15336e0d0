#include "Prompt.h"

#include <algorithm>
#include <cctype>

namespace station {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

bool IsPromptName(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

std::string AnswerRule(const Prompt& prompt) {
    if (prompt.regex) return "a text matching /" + prompt.pattern + "/";
    if (!prompt.oneOf.empty()) {
        std::string text = "one of ";
        for (size_t i = 0; i < prompt.oneOf.size(); ++i)
            text += (i == 0 ? "" : ", ") + Quoted(prompt.oneOf[i]);
        return text;
    }
    return "any text, not an empty one";
}

bool AnswerFits(const Prompt& prompt, const std::string& answer, std::string& why) {
    const auto wanted = [&prompt](const std::string& said) {
        return said + ": " + prompt.name + " takes " + AnswerRule(prompt);
    };
    if (answer.empty()) {
        why = wanted("nothing was entered");
        return false;
    }
    if (answer.size() > LongestAnswer) {
        why = "an answer of " + std::to_string(answer.size()) +
              " characters: " + std::to_string(LongestAnswer) + " at most";
        return false;
    }
    // A control character is no part of a label: a scanner's stray Tab or Escape is refused.
    if (std::any_of(answer.begin(), answer.end(),
                    [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; })) {
        why = wanted("the answer holds a control character");
        return false;
    }
    bool fits = true;
    if (prompt.regex)
        fits = std::regex_match(answer, *prompt.regex);
    else if (!prompt.oneOf.empty())
        fits = std::find(prompt.oneOf.begin(), prompt.oneOf.end(), answer) != prompt.oneOf.end();
    if (!fits) why = wanted(Quoted(answer) + " is refused");
    return fits;
}

Answers::Got Ask(Answers& answers, const Prompt& prompt, std::string& answer) {
    for (;;) {
        std::string line;
        const Answers::Got got = answers.ReadLine(prompt, line);
        if (got != Answers::Got::Line) return got;
        std::string why;
        if (AnswerFits(prompt, line, why)) {
            answer = line;
            answers.Taken(prompt, answer);
            return got;
        }
        answers.Refused(prompt, why);
    }
}

} // namespace station
