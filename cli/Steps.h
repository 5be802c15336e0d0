// Running the steps of a check on one open port through the reader operations, with the
// window's log lines, as text or as one JSON object a step.
#pragma once

#include "CliOptions.h"
#include "ops/ReaderOperations.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct StepReport {
    std::string step;
    std::string outcome; // "ok", "no-card", "no-reply", "port-not-open", "status", "mismatch", ...
    int exitStatus = ExitOk;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> lines;
    long elapsedMs = 0;
};

class StepRunner {
public:
    StepRunner(const CliOptions& options, std::ostream& out, std::ostream& err);
    // Runs every step in order, stopping at the first that fails; the exit status.
    int Run();

private:
    StepReport RunStep(const Step& step);
    // Takes an operation's outcome into the report: exit status, outcome name, fields.
    void Conclude(StepReport& r, const ops::Outcome& outcome);
    // A line of the step: printed at once in text mode, kept for the step's object in JSON.
    void Line(StepReport& r, const std::string& line);
    void Emit(const StepReport& r);

    const CliOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    ops::Target target_;
    std::string cardId_;
};

} // namespace cli
