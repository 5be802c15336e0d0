// Running the steps of a check on one open port, with the window's log lines, as text or as
// one JSON object a step.
#pragma once

#include "CliOptions.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct StepReport {
    std::string step;
    std::string outcome; // "ok", "no-card", "no-reply", "port-not-open", "status", "mismatch"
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
    bool Open(StepReport& r, bool isLink);
    void Link(StepReport& r);
    void Card(StepReport& r);
    void Read(StepReport& r, const Step& s, std::string* data);
    void Write(StepReport& r, const Step& s, const std::string& data);
    void Test(StepReport& r, const Step& s);
    // The test's work; the reason it failed, or empty when it passed.
    std::string TestSteps(StepReport& r, const Step& s);
    void Fail(StepReport& r, int status, const std::string& outcome);
    void FailExchange(StepReport& r);
    void Emit(const StepReport& r);

    const CliOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    std::string cardId_;
};

// A JSON string literal of `text`.
std::string JsonString(const std::string& text);

} // namespace cli
