#include "PlanCommand.h"

#include "PlanWords.h"

namespace cli {

int RunPlanCheck(const CliOptions& options, std::ostream& out, std::ostream& err,
                 platform::StopFlag stop) {
    station::Plan plan;
    std::string error;
    if (!station::LoadPlan(options.planFile, plan, error, stop)) {
        err << "kamplo-ic: " << error << "\n";
        return stop.Raised() ? ExitInterrupted : ExitUsage;
    }
    out << PlanText(plan);
    return ExitOk;
}

bool TakePlan(CliOptions& options, station::Plan& plan, std::string& error,
              platform::StopFlag stop) {
    if (!station::LoadPlan(options.planFile, plan, error, stop)) return false;
    options.steps = plan.steps;
    if (options.station.empty()) options.station = plan.station;
    if (!options.timeoutGiven && plan.timeoutSeconds) options.timeoutSeconds = *plan.timeoutSeconds;
    if (!options.strictBlocksGiven && plan.strictBlocks) options.strictBlocks = *plan.strictBlocks;
    return true;
}

} // namespace cli
