// The tool's `ports` command: the serial devices with what identifies them and the COM numbers
// that lead to each, as text or one JSON object a device; with --watch, a line as devices come
// and go, until stopped.
#pragma once

#include "CliOptions.h"
#include "platform/SerialDevices.h"
#include "platform/StopSignals.h"

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

struct DeviceEvent {
    bool added; // else removed
    platform::SerialDevice device;
};

// What changed between two listings: devices that appeared or were found present, devices
// that went or were found missing.
std::vector<DeviceEvent> CompareListings(const std::vector<platform::SerialDevice>& before,
                                         const std::vector<platform::SerialDevice>& after);

// One device in text: its lines, ending in a newline.
std::string DeviceText(const platform::SerialDevice& device);

// The exit status. A watch ends when *stop is set (a signal), with status 130 and what it saw
// said on `err`.
int RunPortsCommand(const CliOptions& options, std::ostream& out, std::ostream& err,
                    const platform::StopSignalCell* stop);

} // namespace cli
