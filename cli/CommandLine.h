// The tool's command line with what stands in for the options it leaves out: the station's
// profile, and for the port, in this order, --port or --device, the environment (KAMPLO_PORT,
// KAMPLO_DEVICE), the profile, the port the window remembered, COM1.
#pragma once

#include "CliOptions.h"

#include "platform/PortAddress.h"
#include "platform/StopSignals.h"

#include <functional>
#include <string>
#include <vector>

namespace cli {

// The environment, as getenv answers (null: not set).
using EnvironmentLookup = std::function<const char*(const char* name)>;

// False, with the message in `error`, for a bad command line, a bad profile line (named by its
// file and line) or a bad port in the environment, and when `stop` ended the profile's reading
// (`stop` is then raised). `note` gets what the user should hear even when all went well (a
// remembered port that could not be read), or stays empty.
bool ReadCommandLine(const std::vector<std::string>& args, const EnvironmentLookup& environment,
                     CliOptions& options, std::string& error, std::string& note,
                     platform::StopFlag stop);

// The port a run uses and where that choice came from: "COM3 (leads to /dev/ttyUSB0), from
// KAMPLO_PORT"; with the profile file read, when there was one. Several readers: each port,
// then where they came from.
std::string PortChoiceText(const CliOptions& options);

// The readers a run uses, the first one first.
std::vector<platform::PortAddress> ReaderAddresses(const CliOptions& options);

// The journal a command keeps or reads: --record FILE (or a profile's record = PATH), else the
// default one.
std::string JournalPath(const CliOptions& options);

// The options a profile may hold: the tool's own long options that take no step.
bool IsProfileOption(const std::string& name);

} // namespace cli
