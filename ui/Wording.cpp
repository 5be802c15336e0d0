/*
 * Turns facts about ports and failed opens into sentences for the window. One path describes where
 * a COM number leads, naming the device by the best identity it has; the other explains a failed
 * Link, adding advice when the port could not be opened.
 */
#include "Wording.h"

#include "ops/FailureText.h"

#include <cstdio>

namespace ui {
namespace {

// What the device calls itself, or else what identifies it.
std::string NameOf(const platform::SerialDevice& d) {
    // Each step runs only while the name is still empty, so a device without texts but with ids
    // 0403 and 6001 becomes "USB 0403:6001".
    std::string name = platform::IdentityText(d);
    if (name.empty() && !d.vendorId.empty()) name = "USB " + d.vendorId + ":" + d.productId;
    if (name.empty() && !d.driver.empty()) name = "driver " + d.driver;
    if (name.empty() && !d.links.empty()) name = d.links.front();
    return name;
}

std::string AccessText(const platform::DeviceAccess& access) {
    char mode[8];
    // Octal with at least four digits, as in 0660.
    std::snprintf(mode, sizeof mode, "%04o", access.mode);
    const std::string owner =
        access.ownerName.empty() ? "user " + std::to_string(access.uid) : access.ownerName;
    const std::string group =
        access.groupName.empty() ? "group " + std::to_string(access.gid) : access.groupName;
    return "it belongs to " + owner + ":" + group + ", mode " + mode;
}

// Each advice begins with "; " because it continues the failure sentence; kinds without advice add
// nothing.
std::string OpenAdvice(const platform::OpenError& error) {
    using platform::OpenFailure;
    switch (error.kind) {
    case OpenFailure::NoSuchDevice:
        return "; is the reader plugged in? Plug it in, or pick the port it is on, then Link "
               "device";
    case OpenFailure::InUse:
        return "; close it there, then Link device again";
    case OpenFailure::NotAReaderPort:
        return "; pick the port the reader is on, then Link device";
    case OpenFailure::AccessDenied:
        // Owner and mode are quoted only when they were found out; otherwise another program
        // holding the port is the likelier hint.
        if (error.access.known)
            return "; " + AccessText(error.access) +
                   ": this user needs read and write access to it";
        return "; another program may have it open: close it, then Link device again";
    default:
        return {};
    }
}

} // namespace

std::string PortLeadText(const platform::ComPortLead& lead) {
    const std::string com = "COM" + std::to_string(lead.number);
    if (!lead.isPortNumber) return com + " is not a port number (they start at 1)";
    if (!lead.present) {
        // Not "no such port": a port the system does not list may still open.
        return lead.where.empty() ? com + ": not among the ports the system lists"
                                  : com + ": nothing at " + lead.where;
    }
    std::string leads = lead.where;
    // The device node is added only when the port leads there by another name, as a stable name in
    // the port map does: "/dev/serial/by-id/... (/dev/ttyUSB0)".
    if (!leads.empty() && leads != lead.device.device) leads += " (" + lead.device.device + ")";
    const std::string name = NameOf(lead.device);
    if (!name.empty()) leads += (leads.empty() ? "" : ", ") + name;
    return com + (leads.empty() ? "" : " \u2192 " + leads) + ", present";
}

std::string LinkFailureReason(const platform::PortAddress& address, const ops::Outcome& link) {
    // The open error is consulted for this verdict alone.
    if (link.verdict == ops::Verdict::PortNotOpen)
        return ops::OpenFailureText(address, link.openError) + OpenAdvice(link.openError);
    return ops::FailureText(address, link);
}

} // namespace ui
