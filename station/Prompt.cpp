/*
 * Decides whether what an operator enters can be kept as a prompt's answer, and asks again until
 * it can. An answer is checked in a fixed order: not empty, not too long, whole UTF-8 without
 * control characters, then the prompt's own pattern or list. The first check that fails gives the
 * reason, which the asking loop hands back to the source of the lines before it reads the next.
 * The plan reader puts the texts of a prompt's list through the same checks, so both hold to one
 * rule.
 */
#include "Prompt.h"

#include <algorithm>
#include <cctype>

namespace station {
namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// What an answer's bytes are as text: UTF-8, each character a whole one (no overlong form, no
// surrogate), and none of them a control (C0, DEL, C1: U+009B is an ESC sequence's start to
// some terminals).
enum class AnswerText { Fine, NotUtf8, Control };

AnswerText ReadAnswerText(const std::string& answer) {
    AnswerText found = AnswerText::Fine;
    for (size_t i = 0; i < answer.size();) {
        const auto lead = static_cast<unsigned char>(answer[i]);
        // C0 and C1 could begin only overlong forms, and F5 and up would lie past U+10FFFF, so
        // neither is a lead byte. A length of 0 also catches a continuation byte with no lead
        // before it.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xc2 && lead < 0xe0 ? 2
                              : lead >= 0xe0 && lead < 0xf0 ? 3
                              : lead >= 0xf0 && lead < 0xf5 ? 4
                                                            : 0;
        if (length == 0 || i + length > answer.size()) return AnswerText::NotUtf8;
        // The shift leaves the lead byte's own bits: 1F for two bytes, 0F for three, 07 for four.
        // For C3 A9, C3 & 1F is 3, and 3 << 6 | 29 is E9, "é".
        char32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(answer[i + k]);
            if ((next & 0xc0u) != 0x80u) return AnswerText::NotUtf8;
            code = code << 6 | (next & 0x3fu);
        }
        // The smallest code that needs each length, by length. E0 80 AF decodes to 2F, below
        // 0x800, and is refused as an overlong "/".
        static const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[length] || (code >= 0xd800 && code < 0xe000) || code > 0x10ffff)
            return AnswerText::NotUtf8;
        // Noted without returning, so that broken UTF-8 further on is still found and is the fault
        // reported.
        if (code < 0x20 || (code >= 0x7f && code < 0xa0)) found = AnswerText::Control;
        i += length;
    }
    return found;
}

} // namespace

size_t Characters(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0u) != 0x80u;
    }));
}

bool IsPromptName(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    });
}

// The pattern comes before the list, in the same order as AnswerFits tests them, so the rule shown
// is the rule applied.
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

// `why` is set on a refusal and left alone otherwise.
bool AnswerFits(const Prompt& prompt, const std::string& answer, std::string& why) {
    const auto wanted = [&prompt](const std::string& said) {
        return said + ": " + prompt.name + " takes " + AnswerRule(prompt);
    };
    if (answer.empty()) {
        why = wanted("nothing was entered");
        return false;
    }
    if (const size_t characters = Characters(answer); characters > LongestAnswer) {
        why = "an answer of " + std::to_string(characters) +
              " characters: " + std::to_string(LongestAnswer) + " at most";
        return false;
    }
    // Bytes that are no UTF-8 (a scanner set to another code page) would be kept as U+FFFD,
    // another value than the one typed; a control character is no part of a label: a scanner's
    // stray Tab or Escape is refused.
    switch (ReadAnswerText(answer)) {
    case AnswerText::Fine:
        break;
    case AnswerText::NotUtf8:
        why = wanted("the answer is no UTF-8 text (a scanner set to another code page?)");
        return false;
    case AnswerText::Control:
        why = wanted("the answer holds a control character");
        return false;
    }
    bool fits = true;
    // regex_match wants the whole answer to match: [0-9]{4} takes "1234" but not "12345".
    if (prompt.regex)
        fits = std::regex_match(answer, *prompt.regex);
    else if (!prompt.oneOf.empty())
        fits = std::find(prompt.oneOf.begin(), prompt.oneOf.end(), answer) != prompt.oneOf.end();
    if (!fits) why = wanted(Quoted(answer) + " is refused");
    return fits;
}

// Ends with an accepted line or with the first result that isn't a line. In the second case
// `answer` is left as it was, so the caller has to look at the result before using it.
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
