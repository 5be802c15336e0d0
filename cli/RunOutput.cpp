#include "RunOutput.h"
#include "EscapingStream.h"

#include "platform/Console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cli {
namespace {

// Colour is for people: on a terminal, unless NO_COLOR (any value) or a dumb terminal says no.
bool ColourWanted(CliOptions::Colour colour) {
    if (colour == CliOptions::Colour::Never) return false;
    if (colour == CliOptions::Colour::Always) {
        platform::EnableColourOutput();
        return true;
    }
    const char* noColour = std::getenv("NO_COLOR");
    if ((noColour && *noColour) || DumbTerminal()) return false;
    return platform::StandardOutputIsTerminal() && platform::EnableColourOutput();
}

} // namespace

std::string WriteErrorText(int error) {
    if (error == EINTR)
        return "stopped while it waited for its reader to take what was written (the rest is "
               "not there)";
    return std::strerror(error);
}

bool DumbTerminal() {
    const char* term = std::getenv("TERM");
    return term && std::string(term) == "dumb";
}

RunOutput::RunOutput(std::ostream& out, std::ostream& err, CliOptions::Colour colour, bool json,
                     const platform::StopSignalCell* stop)
    : out_(out), err_(err), colour_(!json && ColourWanted(colour)), stop_(stop) {}

bool RunOutput::Takes() {
    if (lost_) return false;
    if (stop_ && !platform::AwaitStandardOutput(stop_)) {
        // As a write that a stop interrupted: what was not written is not there.
        lost_ = true;
        Failed("standard output", WriteErrorText(EINTR));
        return false;
    }
    return true;
}

RunOutput::Paint RunOutput::VerdictPaint(const std::string& line) const {
    if (!colour_) return {};
    static const struct {
        const char* word;
        const char* colour;
    } verdicts[] = {{"PASS", "\033[32m"}, {"FAIL", "\033[31m"}, {"INTERRUPTED", "\033[33m"}};
    // The verdict opens a test's last line, or follows "run N: " (after the reader's name,
    // "COM3 run N: ", when several readers run side by side).
    const size_t space = line.find(' ');
    const size_t runAt = line.rfind("run ", 0) == 0 ? 0
                         : space != std::string::npos && line.compare(space + 1, 4, "run ") == 0
                             ? space + 1
                             : std::string::npos;
    const size_t run = runAt == std::string::npos ? runAt : line.find(": ", runAt);
    const size_t at = run == std::string::npos ? 0 : run + 2;
    for (const auto& v : verdicts) {
        const std::string word = v.word;
        if (line.compare(at, word.size(), word) == 0) return {at, word.size(), v.colour};
    }
    return {};
}

void RunOutput::Print(const std::string& line) {
    Write(line, Paint{});
}

void RunOutput::PrintPainted(const std::string& line) {
    Write(line, VerdictPaint(line));
}

void RunOutput::Write(const std::string& line, const Paint& paint) {
    if (!Takes()) return;
    TakeStatusBack();
    // The line is outside text to the stream's escape; the colour is the tool's own.
    const std::string_view text = line;
    if (paint.colour)
        out_ << text.substr(0, paint.at) << Verbatim{paint.colour}
             << text.substr(paint.at, paint.length) << Verbatim{"\033[0m"}
             << text.substr(paint.at + paint.length) << std::endl;
    else
        out_ << line << std::endl;
    if (!out_) OutputFailed();
    DrawStatus();
}

bool RunOutput::ShowStatus() {
    // Colour is a choice of its own (NO_COLOR, --color never): the line stands without it. It
    // needs a terminal that takes its moves, which a Windows console does once asked.
    statusOn_ =
        platform::StandardOutputIsTerminal() && !DumbTerminal() && platform::EnableColourOutput();
    return statusOn_;
}

void RunOutput::SetStatus(const std::vector<std::string>& rows) {
    if (!statusOn_ || (rows == status_ && statusDrawn_ > 0)) return;
    TakeStatusBack();
    status_ = rows;
    DrawStatus();
}

void RunOutput::DrawStatus() {
    if (!statusOn_ || lost_ || status_.empty() || statusDrawn_ > 0) return;
    // Each row one row of the terminal, whatever its width now (read each time: it may have
    // been resized): a row that wrapped could not be taken back from its start, so a row is
    // measured as it is shown, escaped. A terminal too low for them all gets the last (the sum)
    // alone.
    const int columns = platform::TerminalColumns(), rows = platform::TerminalRows();
    const size_t first =
        rows > 1 && status_.size() + 1 > static_cast<size_t>(rows) ? status_.size() - 1 : 0;
    std::string text;
    for (size_t i = first; i < status_.size(); ++i) {
        // Room for an echoed ^C.
        const std::string shown = columns > 3
                                      ? EscapedToFit(status_[i], static_cast<size_t>(columns - 3))
                                      : Escaped(status_[i]);
        text += (i == first ? "\r\033[K" : "\r\n\033[K") + shown;
    }
    out_ << Verbatim{text} << std::flush;
    statusDrawn_ = static_cast<int>(status_.size() - first);
}

void RunOutput::TakeStatusBack() {
    if (statusDrawn_ > 0 && !lost_) {
        std::string text = "\r\033[K";
        for (int row = 1; row < statusDrawn_; ++row)
            text += "\033[A\033[K";
        out_ << Verbatim{text} << std::flush;
    }
    statusDrawn_ = 0;
}

void RunOutput::ClearStatus() {
    TakeStatusBack();
    status_.clear();
}

void RunOutput::Draw(const std::string& frame) {
    if (!Takes()) return;
    out_ << Verbatim{frame} << std::flush;
    if (!out_) OutputFailed();
}

void RunOutput::Say(const std::string& line) {
    if (notice_) {
        notice_(line);
        return;
    }
    TakeStatusBack();
    err_ << line << std::endl;
    DrawStatus();
}

void RunOutput::SayInPlace(const std::string& text) {
    TakeStatusBack();
    err_ << text << std::flush;
}

void RunOutput::OutputFailed() {
    if (lost_) return;
    lost_ = true;
    const int error = WriteError(out_);
    // A closed pipe is the reader's choice, not a fault to report; the signal it brings ends
    // the tool.
    if (error == EPIPE) {
        readerGone_ = true;
        return;
    }
    Failed("standard output", WriteErrorText(error));
}

void RunOutput::Failed(const std::string& where, const std::string& why) {
    // Each output fails on its own: a log on a full disk stops neither standard output nor
    // the other's message.
    if (!failed_.insert(where).second) return;
    TakeStatusBack();
    err_ << "kamplo-ic: write error: " << where << ": " << why << std::endl;
    DrawStatus();
}

} // namespace cli
