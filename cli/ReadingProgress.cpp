/*
 * Estimates the time a reading still needs and redraws it in place on a terminal. The readers call
 * the hook, which keeps the latest progress and passes it to Show; Done erases the line, and the
 * destructor calls it as well. The hook holds a pointer to its ReadingProgress, so it must not be
 * called after that object is gone.
 */
#include "ReadingProgress.h"

#include "EscapingStream.h"

#include "platform/Console.h"

#include <cmath>

namespace cli {

std::string ProgressText(const records::ReadProgress& p, double secondsSoFar) {
    // A second's work, and a twentieth of the whole, before the rest is guessed from it.
    if (p.done <= 0.05 || p.done >= 1 || secondsSoFar < 1) return {};
    // Assumes a steady pace: 0.4 done after 4 s gives 4 * 0.6 / 0.4 = 6 s left.
    const double left = secondsSoFar * (1 - p.done) / p.done;
    const long seconds = std::lround(std::ceil(left));
    // Minutes are rounded up: 119 stays "119 s left", 120 becomes 2 min and 121 becomes 3 min.
    const std::string leftText = seconds < 120 ? std::to_string(seconds) + " s left"
                                               : std::to_string((seconds + 59) / 60) + " min left";
    return "read " + std::to_string(p.records) + " of " + (p.estimated ? "about " : "") +
           std::to_string(p.recordsExpected) + " records, " + leftText;
}

ReadingProgress::ReadingProgress(std::ostream& err)
    : err_(err), onTerminal_(platform::StandardErrorIsTerminal()),
      start_(std::chrono::steady_clock::now()), lastDrawn_(start_) {}

ReadingProgress::~ReadingProgress() {
    Done();
}

records::ProgressHook ReadingProgress::Hook() {
    return [this](const records::ReadProgress& progress) {
        // Kept before the terminal test, so StoppedText has its figures even when nothing is
        // drawn.
        last_ = progress;
        if (onTerminal_) Show(progress);
    };
}

std::string ReadingProgress::StoppedText() const {
    std::string text = "read " + std::to_string(last_.records);
    if (last_.recordsExpected > 0)
        text += " of " + std::string(last_.estimated ? "about " : "") +
                std::to_string(last_.recordsExpected);
    return text + " records; stopped";
}

void ReadingProgress::Show(const records::ReadProgress& progress) {
    const auto now = std::chrono::steady_clock::now();
    // lastDrawn_ starts equal to start_, so the first quarter second draws nothing either.
    if (now - lastDrawn_ < std::chrono::milliseconds(250)) return;
    lastDrawn_ = now;
    const std::string text =
        ProgressText(progress, std::chrono::duration<double>(now - start_).count());
    if (text.empty()) return;
    // Verbatim lets the control sequence through the output's escape; it clears the old line, so a
    // shorter text leaves no remains.
    err_ << Verbatim{"\r\033[K"} << text << std::flush;
    shown_ = true;
}

void ReadingProgress::Done() {
    // Writes only if a line stands there, so a second call, as from the destructor, does nothing.
    if (shown_) err_ << Verbatim{"\r\033[K"} << std::flush;
    shown_ = false;
}

} // namespace cli
