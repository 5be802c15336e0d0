// A pseudo-terminal pair, for a program that plays the device end of a serial line: the master
// side as a SerialPort, and the path of the slave side that other programs open as their port.
// Only POSIX systems have them; elsewhere Create returns null.
#pragma once

#include "Serial.h"

#include <memory>
#include <string>

namespace platform {

struct PseudoTerminal {
    std::unique_ptr<SerialPort> master;
    std::string slavePath;
};

// The slave is put in raw mode and held open for as long as the master lives, so the master
// never reads an error while no other program has the port open.
bool CreatePseudoTerminal(PseudoTerminal& terminal, std::string& error);

} // namespace platform
