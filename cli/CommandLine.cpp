#include "CommandLine.h"

#include "OptionTable.h"
#include "OptionValues.h"
#include "Profile.h"
#include "Wording.h"

#include "platform/SerialDevices.h"
#include "records/Journal.h"
#include "ui/PortSetting.h"
#include "vcl/Registry.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace cli {
namespace {

// "yes" or "no" for a flag in a profile; false for anything else.
bool ToSwitch(const std::string& value, bool& on) {
    static const std::map<std::string, bool> words = {
        {"yes", true}, {"true", true},   {"on", true},   {"1", true},
        {"no", false}, {"false", false}, {"off", false}, {"0", false}};
    // The match is exact and in lower case. When the word is not found, `on` keeps its value, and
    // the caller decides whether that is an error or, for record, a path.
    const auto it = words.find(value);
    if (it == words.end()) return false;
    on = it->second;
    return true;
}

// Where a profile entry stands, for --help and --verbose.
std::string Where(const Profile& profile, const ProfileEntry& entry) {
    // A profile without a name leaves the brackets out: "profile (FILE:3)" rather than "profile
    // [line-2] (FILE:3)".
    return "profile" + (profile.name.empty() ? std::string() : " [" + profile.name + "]") + " (" +
           profile.file + ":" + std::to_string(entry.line) + ")";
}

// The profile's options as words before the command line's, and its port or device apart: the
// command line's --port and --device each replace both.
bool ProfileWords(const Profile& profile, std::vector<std::string>& words,
                  const ProfileEntry*& where, std::string& error) {
    std::map<std::string, std::string> byOption; // the last entry of an option wins
    std::vector<std::string> order;
    where = nullptr;
    for (const ProfileEntry& entry : profile.entries) {
        const auto fail = [&](const std::string& why) {
            error = profile.file + ":" + std::to_string(entry.line) + ": " + why;
            return false;
        };
        std::string word;
        if (entry.key == "port" || entry.key == "device") {
            CliOptions readers;
            if (std::string why; !TakeProfileReaders(entry.key, entry.value, readers, why))
                return fail(why);
            where = &entry;
            continue;
        }
        const OptionSpec* option = ProfileOption(entry.key);
        if (!option)
            return fail("\"" + entry.key +
                        "\" is no option a profile can hold (port, device, timeout, repeat, log, "
                        "log-frames, station, operator, record, plan, json, trace, screen, force, "
                        "quiet, verbose, color)");
        if (option->inProfile == OptionSpec::InProfile::SwitchOrPath) {
            // yes: the default journal; no: none; anything else: the journal's path.
            bool on = false;
            if (ToSwitch(entry.value, on))
                word = on ? "--record" : "";
            else if (entry.value.empty())
                return fail("record is yes, no or the journal's path");
            else
                word = "--record=" + entry.value;
        } else if (option->inProfile == OptionSpec::InProfile::Switch) {
            bool on = false;
            if (!ToSwitch(entry.value, on))
                return fail(entry.key + " is yes or no, not \"" + entry.value + "\"");
            word = on ? "--" + entry.key : "";
        } else {
            word = "--" + entry.key + "=" + entry.value;
        }
        // Each word alone, so that a bad value is told with its line; in a station loop, as a
        // profile's screen is meant for one (the loop's count may come from the command line).
        CliOptions alone;
        std::string why;
        std::vector<std::string> check = {word};
        if (entry.key != "repeat") check.push_back("--repeat=2");
        check.push_back("link");
        if (!word.empty() && !ParseCliOptions(check, alone, why, 1)) return fail(why);
        if (!byOption.count(entry.key)) order.push_back(entry.key);
        byOption[entry.key] = word;
    }
    for (const std::string& option : order)
        if (!byOption[option].empty()) words.push_back(byOption[option]);
    return true;
}

// The journal, plan and log files the profile names, in any of its sections.
CliOptions::ProfileFiles FilesNamed(const Profile& profile) {
    CliOptions::ProfileFiles files;
    for (const ProfileEntry& entry : profile.everywhere) {
        bool on = false;
        if (entry.key == "record" && !ToSwitch(entry.value, on))
            files.journals.push_back(entry.value);
        if (entry.key == "plan") files.plans.push_back(entry.value);
        if (entry.key == "log") files.logs.push_back(entry.value);
    }
    return files;
}

} // namespace

std::string PortChoiceText(const CliOptions& options) {
    std::string text;
    for (const platform::PortAddress& address : ReaderAddresses(options)) {
        if (!text.empty()) text += ", ";
        text += address.DisplayName();
        if (address.IsCom()) {
            const platform::ComPortLead lead = platform::WhereComPortLeads(address.number);
            if (!lead.where.empty())
                text += " (leads to " + lead.where + (lead.present ? "" : ", not there now") + ")";
        }
        if (const std::string note = LatencyTimerNote(platform::LatencyTimerOf(address));
            !note.empty())
            text += " (" + note + ")";
    }
    text += ", from " + options.portSource;
    if (!options.profileFile.empty()) text += "; profile file " + options.profileFile;
    return text;
}

std::vector<platform::PortAddress> ReaderAddresses(const CliOptions& options) {
    std::vector<platform::PortAddress> readers;
    // deviceGiven alone decides between the two kinds: once it is set, port and otherPorts are not
    // looked at. Whoever sets options.device must therefore set the flag too, as ReadCommandLine
    // does for KAMPLO_DEVICE.
    if (options.deviceGiven) {
        readers.push_back(platform::PortAddress::Device(options.device));
        for (const std::string& device : options.otherDevices)
            readers.push_back(platform::PortAddress::Device(device));
    } else {
        readers.push_back(platform::PortAddress::Com(options.port));
        for (const int port : options.otherPorts)
            readers.push_back(platform::PortAddress::Com(port));
    }
    return readers;
}

std::string JournalPath(const CliOptions& options) {
    return options.recordFile.empty() ? records::DefaultJournalPath() : options.recordFile;
}

bool IsProfileOption(const std::string& name) {
    // port and device are named here because ProfileWords handles them before it asks
    // ProfileOption.
    return name == "port" || name == "device" || ProfileOption(name) != nullptr;
}

bool ReadCommandLine(const std::vector<std::string>& args, const EnvironmentLookup& environment,
                     CliOptions& options, std::string& error, std::string& note,
                     platform::StopFlag stop) {
    note.clear();
    // A line without steps may still be whole: the profile's plan gives them (the line is read
    // again with the profile's words before it).
    const bool whole = ParseCliOptions(args, options, error);
    if (!whole && error != NoStepGiven) return false;
    const bool stepsMissing = !whole;
    // The records' commands read the journal the profile names; the port is the runs' alone.
    const bool reading = options.command == CliOptions::Command::Records ||
                         options.command == CliOptions::Command::Report;
    if (options.command != CliOptions::Command::Steps &&
        options.command != CliOptions::Command::Help && !reading)
        return true;

    Profile profile;
    const std::string profileFile = ProfileFile();
    // Notepad saves a file without an extension as FILE.txt unless told otherwise.
    std::error_code ignored;
    const std::string txtInstead = !std::filesystem::exists(profileFile, ignored) &&
                                           std::filesystem::exists(profileFile + ".txt", ignored)
                                       ? profileFile +
                                             ".txt is there, but the profile is read from " +
                                             profileFile + " (no extension): rename it"
                                       : std::string();
    if (!LoadProfile(profileFile, options.profile, profile, error, stop)) {
        if (!txtInstead.empty()) error += "; " + txtInstead;
        return false;
    }
    if (!txtInstead.empty()) note = txtInstead;
    std::vector<std::string> words;
    const ProfileEntry* profilePort = nullptr;
    if (!ProfileWords(profile, words, profilePort, error)) return false;
    if (words.empty() && stepsMissing) {
        error = NoStepGiven;
        return false;
    }
    // A reading command takes of the profile its journal, its plant database and the names
    // its runs carry (which filter nothing): the rest (its json, screen, quiet, port, ...) is
    // how the runs are made and shown.
    if (reading)
        words.erase(std::remove_if(words.begin(), words.end(),
                                   [](const std::string& w) {
                                       for (const char* kept : {"--record=", "--record-to=",
                                                                "--station=", "--operator="})
                                           if (w.rfind(kept, 0) == 0) return false;
                                       return w != "--record";
                                   }),
                    words.end());
    if (!words.empty()) {
        std::vector<std::string> all = words;
        all.insert(all.end(), args.begin(), args.end());
        CliOptions withProfile;
        if (!ParseCliOptions(all, withProfile, error, words.size())) return false;
        options = withProfile;
    }
    options.profileFile = profile.file;
    options.profileFiles = FilesNamed(profile);
    if (reading || options.portGiven || options.deviceGiven) return true;

    const char* device = environment("KAMPLO_DEVICE");
    const char* port = environment("KAMPLO_PORT");
    const bool deviceSet = device && *device, portSet = port && *port;
    if (deviceSet && portSet) {
        error = "KAMPLO_PORT and KAMPLO_DEVICE are both set: unset one, or give --port or --device";
        return false;
    }
    if (deviceSet) {
        options.device = device;
        options.deviceGiven = true;
        options.portSource = "KAMPLO_DEVICE";
        return true;
    }
    if (portSet) {
        if (!ParsePortName(port, options.port)) {
            error = std::string("KAMPLO_PORT: bad port number \"") + port +
                    "\" (1 to 255, or COM1 to COM255)";
            return false;
        }
        options.portSource = "KAMPLO_PORT";
        return true;
    }
    if (profilePort) {
        // Checked when the profile was read.
        std::string ignored;
        TakeProfileReaders(profilePort->key, profilePort->value, options, ignored);
        options.portSource = Where(profile, *profilePort);
        return true;
    }
    std::string registryProblem;
    const ui::RememberedPort remembered = ui::ReadRememberedPort(
        [&registryProblem](const std::string& where, const std::string& why) {
            if (registryProblem.empty()) registryProblem = where + ": " + why;
        });
    if (!registryProblem.empty())
        note = (note.empty() ? "" : note + "; ") +
               "the port the window remembered could not be read (" + registryProblem +
               "); COM1 it is";
    if (remembered.found && remembered.port >= 1 && remembered.port <= 255) {
        options.port = remembered.port;
        options.portSource = "the port the window remembered";
    }
    return true;
}

} // namespace cli
