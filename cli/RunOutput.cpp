#include "RunOutput.h"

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
    const char* term = std::getenv("TERM");
    if ((noColour && *noColour) || (term && std::string(term) == "dumb")) return false;
    return platform::StandardOutputIsTerminal() && platform::EnableColourOutput();
}

} // namespace

RunOutput::RunOutput(std::ostream& out, std::ostream& err, CliOptions::Colour colour, bool json)
    : out_(out), err_(err), colour_(!json && ColourWanted(colour)) {}

std::string RunOutput::Painted(const std::string& line) const {
    if (!colour_) return line;
    static const struct {
        const char* word;
        const char* colour;
    } verdicts[] = {{"PASS", "\033[32m"}, {"FAIL", "\033[31m"}, {"INTERRUPTED", "\033[33m"}};
    // The verdict opens a test's last line, or follows "run N: ".
    const size_t run = line.rfind("run ", 0) == 0 ? line.find(": ") : std::string::npos;
    const size_t at = run == std::string::npos ? 0 : run + 2;
    for (const auto& v : verdicts) {
        const std::string word = v.word;
        if (line.compare(at, word.size(), word) == 0)
            return line.substr(0, at) + v.colour + word + "\033[0m" + line.substr(at + word.size());
    }
    return line;
}

void RunOutput::Print(const std::string& line) {
    if (lost_) return;
    out_ << line << std::endl;
    if (!out_) Failed("standard output", std::strerror(errno));
}

void RunOutput::Failed(const std::string& where, const std::string& why) {
    if (lost_) return;
    lost_ = true;
    // A closed pipe is the reader's choice, not a fault to report; the signal it brings ends
    // the tool.
    if (where == "standard output" && errno == EPIPE) return;
    err_ << "kamplo-ic: write error: " << where << ": " << why << std::endl;
}

} // namespace cli
