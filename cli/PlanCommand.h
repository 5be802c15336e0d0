// Plans on the command line: `plan check FILE`, and --plan FILE (or a profile's plan = FILE)
// turned into the steps and defaults of a run.
#pragma once

#include "CliOptions.h"

#include "station/Plan.h"

#include <ostream>
#include <string>

namespace cli {

// Reads the plan and says what it will do, or what is wrong with it (status 2); opens no port.
// A reading `stop` ended is said as such, status 130.
int RunPlanCheck(const CliOptions& options, std::ostream& out, std::ostream& err,
                 platform::StopFlag stop);

// Reads options.planFile: its steps become the run's, its defaults hold where neither the
// command line nor the profile gave the option. False with "FILE:LINE:COLUMN: why", or with
// why `stop` ended the reading (`stop` is then raised).
bool TakePlan(CliOptions& options, station::Plan& plan, std::string& error,
              platform::StopFlag stop);

} // namespace cli
