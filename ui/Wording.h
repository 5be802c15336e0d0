// The window's words for what the layers below report as facts: where a COM port of the port
// list leads, and why a Link failed with what to do in the window's own terms.
#pragma once

#include "ops/ReaderOperations.h"
#include "platform/SerialDevices.h"

#include <string>

namespace ui {

// "COM3 → /dev/ttyUSB0, FTDI FT232R USB UART, present", "COM12: nothing at /dev/ttyS11",
// "COM24: not among the ports the system lists".
std::string PortLeadText(const platform::ComPortLead& lead);

// Why the Link failed, with what to do in the window; empty for a Link that succeeded.
std::string LinkFailureReason(const platform::PortAddress& address, const ops::Outcome& link);

} // namespace ui
