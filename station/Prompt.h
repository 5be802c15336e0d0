// A plan's prompt: a value the operator gives the station (a lot number once a shift, a label
// scanned for each card), its name in the records, the question asked and the rule an answer
// must meet; and the way answers come in, which the program supplies (the terminal, a pipe).
#pragma once

#include "platform/StopSignals.h"

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace station {

struct Prompt {
    std::string name; // a word: the record's "entered" key
    std::string ask;  // the question shown to the operator
    // What an answer must be: matching `pattern` (the limits' regular expressions), one of
    // `oneOf`, or, with neither, any line that holds something.
    std::string pattern;
    std::shared_ptr<const std::regex> regex;
    std::vector<std::string> oneOf;
    // Asked once when the station starts and kept for every run; else asked for each card.
    bool once = false;
};

// What was entered, by prompt name, in the order asked (records::RunRecord::entered's shape).
using Entered = std::vector<std::pair<std::string, std::string>>;

// The longest answer taken: a scanned label or a typed number, never a file.
constexpr size_t LongestAnswer = 200;
// The bytes of the longest answer: UTF-8 takes up to 4 a character.
constexpr size_t LongestAnswerBytes = LongestAnswer * 4;

// The characters of UTF-8 text: its bytes that begin one.
size_t Characters(const std::string& text);

// Whether `answer` meets the prompt's rule; false with why, which says what it must be.
bool AnswerFits(const Prompt& prompt, const std::string& answer, std::string& why);
// The rule in words: "a text matching /L[0-9]{4}/", "one of \"A\", \"B\"", "any text, not an
// empty one".
std::string AnswerRule(const Prompt& prompt);
// A prompt's name: a word of letters, digits, '-' and '_', beginning with a letter.
bool IsPromptName(const std::string& name);

// Where answers come from. Each call returns at once on a stop, never hangs on an input that
// ended.
class Answers {
public:
    enum class Got { Line, Stopped, Ended };
    virtual ~Answers() = default;
    // Shows the question and reads one line for it.
    virtual Got ReadLine(const Prompt& prompt, std::string& line) = 0;
    // An answer that did not meet the rule: `why` says what it must be; it is asked again.
    virtual void Refused(const Prompt& prompt, const std::string& why) = 0;
    // The answer was taken.
    virtual void Taken(const Prompt& /*prompt*/, const std::string& /*answer*/) {}
    // Whether the operator asked, since the last call, to give the once values again (a line
    // typed while a card is waited for). Looked at on each poll of a card wait.
    virtual bool ChangeAsked() { return false; }
};

// Asks `prompt` until an answer meets its rule, a stop, or the input's end.
Answers::Got Ask(Answers& answers, const Prompt& prompt, std::string& answer);

} // namespace station
