// The tool's standard output for the steps and runs: lines written as they come, the verdict
// words in colour on a terminal, and output that could not be written said once, ending the
// tool with a status of its own. What it writes is escaped by the streams it is given
// (EscapingStream.h); its colours and the status line's moves go past that as its own.
#pragma once

#include "CliOptions.h"
#include "TerminalText.h"

#include "platform/StopSignals.h"

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace cli {

// TERM=dumb: a terminal that takes no colour and no line back.
bool DumbTerminal();

// Why a write failed, in words, from the error the write failed with (WriteError in
// EscapingStream.h for standard output): a write that a stop signal cut short, while the reader
// of the output was not taking it (a full pipe), is said as that rather than as the system's
// "Interrupted system call".
std::string WriteErrorText(int error);

class RunOutput {
public:
    // `stop`, where `out` is the program's standard output: a line that would stall there (its
    // reader stopped reading) is given up once a stop is raised, on whichever thread writes.
    RunOutput(std::ostream& out, std::ostream& err, CliOptions::Colour colour, bool json,
              const platform::StopSignalCell* stop = nullptr);
    // A line to standard output; nothing once output was lost.
    void Print(const std::string& line);
    // The same, its verdict word (PASS, FAIL, INTERRUPTED) in colour when colour is on.
    void PrintPainted(const std::string& line);
    // A terminal's status line: it stands under the lines and is drawn again in place; a line
    // printed (or said on stderr through Say) meanwhile goes above it. Only once ShowStatus
    // turned it on, which it does only for a terminal that takes lines back (colour or not).
    bool ShowStatus();
    void SetStatus(const std::string& text) { SetStatus(std::vector<std::string>{text}); }
    // Several rows (a row a reader, and their sum): drawn together under the lines, as many
    // as the terminal has room for.
    void SetStatus(const std::vector<std::string>& rows);
    void ClearStatus();
    // A line to stderr, above the status line; with a screen (--screen), to the screen.
    void Say(const std::string& line);
    // --screen: what is said goes to `notice` instead, and frames are drawn as they are.
    void SetNoticeSink(std::function<void(const std::string&)> notice) {
        notice_ = std::move(notice);
    }
    // The screen's frame: the tool's own layout, its texts escaped as the screen laid them out.
    void Draw(const std::string& frame);
    bool Colour() const { return colour_; }
    // Text to stderr that stays on its line (a prompt), above nothing: the status line is
    // cleared first and not drawn again until the next line.
    void SayInPlace(const std::string& text);
    // Output to `where` (a log's path) failed for `why`: said once for each place on stderr.
    // Another output is not the worse for it: standard output shows all it would have shown.
    void Failed(const std::string& where, const std::string& why);
    // Standard output could not be written (a full disk, its reader gone): nothing more is
    // written to it.
    bool Lost() const { return lost_; }
    // Lost because its reader went away (a closed pipe), said nowhere: the reader chose to see
    // no more.
    bool ReaderGone() const { return readerGone_; }

private:
    // Whether standard output takes more: not once lost, nor while it stalls after a stop.
    bool Takes();
    // Where a line's verdict word stands and its colour; no colour: none to paint.
    struct Paint {
        size_t at = 0, length = 0;
        const char* colour = nullptr;
    };
    Paint VerdictPaint(const std::string& line) const;
    void Write(const std::string& line, const Paint& paint);
    void DrawStatus();
    // Standard output failed: said as Failed says it, with the failed write's own error (a
    // closed pipe in silence: the signal it brings ends the tool).
    void OutputFailed();
    // The status line off the terminal, to be drawn again after what comes.
    void TakeStatusBack();

    std::ostream& out_;
    std::ostream& err_;
    bool colour_ = false;
    const platform::StopSignalCell* stop_ = nullptr;
    bool lost_ = false;            // standard output, and only it
    bool readerGone_ = false;      // ... by a closed pipe
    std::set<std::string> failed_; // the outputs whose failure was said
    bool statusOn_ = false;        // the status line is in use
    int statusDrawn_ = 0;          // the rows of it that stand on the terminal now
    std::vector<std::string> status_;
    std::function<void(const std::string&)> notice_;
};

} // namespace cli
