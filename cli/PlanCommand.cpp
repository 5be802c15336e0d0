/*
 * Loads a plan file and either prints it in words or lays it into a run's options. A load error
 * may span several lines, and both paths put each on a line of its own.
 */
#include "PlanCommand.h"

#include "PlanWords.h"

namespace cli {
namespace {

// Each of a plan's faults on a line of its own, each line the program's.
std::string EachLine(const std::string& error) {
    std::string text;
    for (const char c : error)
        text += c == '\n' ? std::string("\nkamplo-ic: ") : std::string(1, c);
    return text;
}

} // namespace

int RunPlanCheck(const CliOptions& options, std::ostream& out, std::ostream& err,
                 platform::StopFlag stop) {
    station::Plan plan;
    std::string error;
    if (!station::LoadPlan(options.planFile, plan, error, stop)) {
        err << "kamplo-ic: " << EachLine(error) << "\n";
        // A raised stop tells an ended reading from a bad plan.
        return stop.Raised() ? ExitInterrupted : ExitUsage;
    }
    out << PlanText(plan);
    return ExitOk;
}

bool TakePlan(CliOptions& options, station::Plan& plan, std::string& error,
              platform::StopFlag stop) {
    if (!station::LoadPlan(options.planFile, plan, error, stop)) {
        error = EachLine(error);
        return false;
    }
    options.steps = plan.steps;
    if (options.station.empty()) options.station = plan.station;
    // The plan fills gaps: with --timeout 30 given and 60 in the plan, 30 stays.
    if (!options.timeoutGiven && plan.timeoutSeconds) options.timeoutSeconds = *plan.timeoutSeconds;
    if (!options.strictBlocksGiven && plan.strictBlocks) options.strictBlocks = *plan.strictBlocks;
    return true;
}

} // namespace cli
