/*
 * Lists serial devices once, or watches them until a signal. Both ways start from
 * platform::ListSerialDevices; a single listing goes through DeviceText or DeviceJson, while the
 * watch keeps the last listing, takes a new one about once a second or sooner on a change, and
 * prints what CompareListings finds different. Devices and events go to `out`, the watch's own
 * messages to `err`, so JSON lines can be read from `out` undisturbed.
 */
#include "PortsCommand.h"
#include "TerminalText.h"

#include "JsonLine.h"
#include "RunLine.h"
#include "RunLog.h"
#include "Wording.h"

#include "platform/Clock.h"
#include "platform/StopSignals.h"

#include <algorithm>

namespace cli {
namespace {

using platform::SerialDevice;

// The window lists COM1 to COM20.
constexpr int HighestListedComPort = 20;
// How often a watch looks again when the system does not say that something changed.
constexpr int WatchRescanMs = 1000;
// A stop is looked for between waits this long, so Ctrl+C is answered in about a tenth of a
// second.
constexpr int WatchStopCheckMs = 100;

std::string ComText(const SerialDevice& d) {
    std::string text;
    for (int n : d.comPorts)
        text += (text.empty() ? "" : ", ") + ("COM" + std::to_string(n));
    return text;
}

std::string Headline(const SerialDevice& d) {
    std::string line = d.device;
    if (!d.comPorts.empty() && ComText(d) != d.device) line += " (" + ComText(d) + ")";
    if (!d.present) line += ": missing, nothing is there";
    return line;
}

std::string IdentityLine(const SerialDevice& d) {
    // Parts are gathered first and joined after, so whichever are missing, "; " stands only
    // between two that are there, and a device with none gives an empty string that the callers
    // leave out.
    std::vector<std::string> parts;
    if (const std::string name = platform::IdentityText(d); !name.empty()) parts.push_back(name);
    if (!d.vendorId.empty()) parts.push_back("USB " + d.vendorId + ":" + d.productId);
    if (!d.serialNumber.empty()) parts.push_back("serial number " + d.serialNumber);
    if (!d.driver.empty()) parts.push_back("driver " + d.driver);
    std::string line;
    for (const std::string& p : parts)
        line += (line.empty() ? "" : "; ") + p;
    return line;
}

nlohmann::ordered_json DeviceJson(const SerialDevice& d) {
    // These four keys are in each object, even when a list is empty; the text fields below are
    // added just when they hold something. ordered_json keeps this order of insertion.
    nlohmann::ordered_json j = {
        {"device", d.device}, {"present", d.present}, {"comPorts", d.comPorts}, {"links", d.links}};
    const std::pair<const char*, const std::string*> fields[] = {
        {"description", &d.description},   {"driver", &d.driver},
        {"vendorId", &d.vendorId},         {"productId", &d.productId},
        {"manufacturer", &d.manufacturer}, {"product", &d.product},
        {"serialNumber", &d.serialNumber}};
    for (const auto& [name, value] : fields)
        if (!value->empty()) j[name] = *value;
    // A negative ms means there is no timer value, and both keys stay out; 0 is a value and is
    // written.
    if (d.latency.ms >= 0) {
        j["latencyTimerMs"] = d.latency.ms;
        j["latencyTimerSetting"] = d.latency.setting;
    }
    if (d.console) j["console"] = true;
    if (!d.heldBy.empty()) j["heldBy"] = d.heldBy;
    return j;
}

int ListPorts(const CliOptions& options, std::ostream& out) {
    const std::vector<SerialDevice> devices = platform::ListSerialDevices();
    if (options.json) {
        // No devices prints nothing in JSON, where the text form has a sentence; the status is ok
        // either way.
        for (const SerialDevice& d : devices)
            out << JsonLine(DeviceJson(d)) << "\n";
        return ExitOk;
    }
    if (devices.empty()) out << "No serial devices found.\n";
    for (const SerialDevice& d : devices)
        out << DeviceText(d);
    return ExitOk;
}

int WatchPorts(const CliOptions& options, std::ostream& out, std::ostream& err,
               const platform::StopSignalCell* stop) {
    // Opened before the first listing, so a change between the two can still wake the loop.
    const auto changes = platform::WatchDeviceChanges();
    std::vector<SerialDevice> before = platform::ListSerialDevices();
    err << "kamplo-ic: watching " << before.size()
        << " serial device(s) for arrivals and removals; Ctrl+C stops" << std::endl;
    const uint64_t startMs = platform::MonotonicMilliseconds();
    long added = 0, removed = 0;
    while (!*stop) {
        bool changed = false;
        // Ten waits of 100 ms make up the 1000, cut short by a change or a stop. With no change
        // told, the listing below is taken all the same, so a system that reports nothing still
        // gets a rescan.
        for (int waited = 0; waited < WatchRescanMs && !changed && !*stop;
             waited += WatchStopCheckMs)
            changed = changes->Wait(WatchStopCheckMs);
        if (*stop) break;
        std::vector<SerialDevice> after = platform::ListSerialDevices();
        for (const DeviceEvent& e : CompareListings(before, after)) {
            ++(e.added ? added : removed);
            const std::string time = IsoTimeNow();
            if (options.json) {
                out << JsonLine({{"time", time},
                                 {"event", e.added ? "added" : "removed"},
                                 {"device", DeviceJson(e.device)}})
                    << std::endl;
                continue;
            }
            const std::string identity = IdentityLine(e.device);
            out << time << " " << (e.added ? "added " : "removed ")
                << OneLine(e.device.device +
                           (e.device.comPorts.empty() || ComText(e.device) == e.device.device
                                ? ""
                                : " (" + ComText(e.device) + ")") +
                           (identity.empty() ? "" : ": " + identity))
                << std::endl;
        }
        before = std::move(after);
    }
    // The watch runs until it is stopped, and ends as every stopped command does: 130, with
    // what it had seen. A reader of the output that went away is told nothing.
    const int signal = static_cast<int>(*stop);
    if (!platform::IsClosedOutputSignal(signal))
        err << "kamplo-ic: stopped by signal " << signal << "; watched for "
            << Seconds(static_cast<long>(platform::MonotonicMilliseconds() - startMs)) << ": "
            << added << " added, " << removed << " removed" << std::endl;
    return ExitInterrupted;
}

} // namespace

// Devices are matched by path, and only presence counts: one listed but missing is treated like
// one not listed, so finding it present later is an arrival. One present in both listings gives no
// event, whatever else changed. Removals come before arrivals.
std::vector<DeviceEvent> CompareListings(const std::vector<SerialDevice>& before,
                                         const std::vector<SerialDevice>& after) {
    auto find = [](const std::vector<SerialDevice>& list, const std::string& device) {
        return std::find_if(list.begin(), list.end(),
                            [&device](const SerialDevice& d) { return d.device == device; });
    };
    std::vector<DeviceEvent> events;
    for (const SerialDevice& d : before) {
        const auto now = find(after, d.device);
        if (d.present && (now == after.end() || !now->present)) {
            // The old record is used because the new listing may hold none; present is cleared so
            // the event's device does not claim to be there.
            events.push_back({false, d});
            events.back().device.present = false;
        }
    }
    for (const SerialDevice& d : after) {
        const auto then = find(before, d.device);
        if (d.present && (then == before.end() || !then->present)) events.push_back({true, d});
    }
    return events;
}

std::string DeviceText(const SerialDevice& d) {
    // Paths and names come from the machine (a port map's link may be named anything): each
    // stands on its line, a line break in it shown as \x0a.
    std::string text;
    const auto line = [&text](const std::string& indent, const std::string& shown) {
        text += indent + OneLine(shown) + "\n";
    };
    line("", Headline(d));
    if (const std::string identity = IdentityLine(d); !identity.empty()) line("    ", identity);
    for (const std::string& link : d.links)
        line("    ", link);
    for (const std::string& latency : LatencyTimerLines(d.latency))
        line("    ", latency);
    if (d.console) line("    ", "the system console: refused unless --force");
    if (!d.heldBy.empty()) line("    ", "in use by " + d.heldBy);
    // The window stops at COM20, so COM21 and up get a note and COM20 does not.
    for (int n : d.comPorts)
        if (n > HighestListedComPort) line("    ", "note: " + RenumberAdvice(n));
    // The first link is offered when there is one, else the device's own path. A missing device
    // gets no such offer.
    if (d.comPorts.empty() && d.present)
        line("    ", "no COM number leads here: `kamplo-ic map N " +
                         (d.links.empty() ? d.device : d.links.front()) + "` gives it one");
    return text;
}

int RunPortsCommand(const CliOptions& options, std::ostream& out, std::ostream& err,
                    const platform::StopSignalCell* stop) {
    return options.watch ? WatchPorts(options, out, err, stop) : ListPorts(options, out);
}

} // namespace cli
