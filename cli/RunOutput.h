// The tool's standard output for the steps and runs: lines written as they come, the verdict
// words in colour on a terminal, and output that could not be written said once, ending the
// tool with a status of its own.
#pragma once

#include "CliOptions.h"

#include <ostream>
#include <string>

namespace cli {

class RunOutput {
public:
    RunOutput(std::ostream& out, std::ostream& err, CliOptions::Colour colour, bool json);
    // A line to standard output; nothing once output was lost.
    void Print(const std::string& line);
    // A line whose verdict word (PASS, FAIL, INTERRUPTED) shows in colour when colour is on.
    std::string Painted(const std::string& line) const;
    // Output to `where` failed for `why`: said once on stderr (a closed pipe in silence: the
    // signal it brings ends the tool), and nothing more is written.
    void Failed(const std::string& where, const std::string& why);
    bool Lost() const { return lost_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    bool colour_ = false;
    bool lost_ = false;
};

} // namespace cli
