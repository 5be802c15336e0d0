// Where a plan's prompts get their answers: the operator's lines on standard input (a terminal,
// a barcode scanner typing as a keyboard, or a pipe), shown and refused on the station's
// display; and the checks, before any port is opened, that the answers can come at all: a
// station loop with no terminal to ask at must have every prompt answered by --set.
#pragma once

#include "CliOptions.h"
#include "StationPresenter.h"

#include "platform/StopSignals.h"
#include "station/Plan.h"
#include "station/Prompt.h"

#include <mutex>
#include <string>

namespace cli {

class OperatorAnswers final : public station::Answers {
public:
    // `changeAllowed`: Enter pressed alone while a card is waited for asks the once prompts
    // again (one reader, its input a terminal); a line with something in it waits for the
    // question it answers. Each call takes `lock` for the display.
    OperatorAnswers(std::mutex& lock, StationPresenter& presenter, platform::StopFlag stop,
                    bool changeAllowed)
        : lock_(lock), presenter_(presenter), stop_(stop), changeAllowed_(changeAllowed) {}

    Got ReadLine(const station::Prompt& prompt, std::string& line) override;
    void Refused(const station::Prompt& prompt, const std::string& why) override;
    void Taken(const station::Prompt& prompt, const std::string& answer) override;
    bool ChangeAsked() override;

private:
    std::mutex& lock_;
    StationPresenter& presenter_;
    platform::StopFlag stop_;
    bool changeAllowed_;
    bool changed_ = false; // the once values are being given again, at the operator's asking
};

// Whether the plan's prompts can be answered as the command line asks: each --set names a
// prompt asked once and meets its rule, and a station loop whose input is no terminal has
// every prompt answered by --set. False with why (exit status 2).
bool CheckAnswerSources(const CliOptions& options, const station::Plan* plan, bool inputIsTerminal,
                        std::string& error);
// The once prompts' answers: --set's, else asked. False when none came: `status` is then
// the stop's or, for an input that ended, 2, and it was said on the display.
bool AnswerOncePrompts(const CliOptions& options, const station::Plan& plan,
                       station::Answers& answers, StationPresenter& presenter, std::mutex& lock,
                       station::Entered& once, int& status);
// "no answer for lot: the input ended".
std::string NoAnswerText(const std::string& prompt);

} // namespace cli
