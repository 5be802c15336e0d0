// The simulator's command line.
#pragma once

#include "ReaderModel.h"
#include "Simulator.h"

#include <string>
#include <vector>

namespace sim {

struct SimOptions {
    // Where to serve: a new pseudo-terminal (the default), a device path, or a COM port.
    std::string devicePath;
    int comPort = 0;
    int asPort = 0; // link the pseudo-terminal as this COM port in the port map
    ReaderModel::Settings reader;
    Faults faults;
    std::string memoryFile;
    bool log = false;
    bool help = false;
    bool version = false;
};

// False with a message in `error` for an option that is unknown, lacks its value or has a bad
// one.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error);

extern const char* const SimUsage;

} // namespace sim
