// Station profiles: an INI-style file of long options, a default part and named sections.
//
//     # the bench by the window
//     timeout = 10
//     [line-2]
//     device = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
//     repeat = forever
//
// Entries before any section (or in a section named "default") hold for every run; a named
// section, chosen with --profile NAME, adds to them and wins over them. The command line wins
// over both.
#pragma once

#include "platform/StopSignals.h"

#include <string>
#include <vector>

namespace cli {

struct ProfileEntry {
    std::string key, value;
    int line = 0; // where it stands in the file, for messages
};

struct Profile {
    std::string file;                  // the file it came from; empty when there is none
    std::string name;                  // the section chosen; empty for the default part only
    std::vector<ProfileEntry> entries; // default part first, then the section, in file order
    // Every entry of every section, the chosen one or not: the files the profile names are the
    // station's own whichever section a run takes.
    std::vector<ProfileEntry> everywhere;
};

// The profile file: $XDG_CONFIG_HOME/kamplo-ic/config, or the per-user application data folder's
// kamplo-ic\config on Windows.
std::string ProfileFile();

// Reads `name`'s entries (only the default part when empty) from the text of `file`. False, with
// "FILE:LINE: what is wrong" in `error`, for a line that is neither a comment, a section header
// nor "key = value", and for a named section the file does not have.
bool ParseProfile(const std::string& text, const std::string& file, const std::string& name,
                  Profile& profile, std::string& error);
// The same from the file itself: a file that is not there is an empty profile, unless a section
// is asked for. False with "the profile FILE was being read; stopped" when `stop` ended its
// reading.
bool LoadProfile(const std::string& file, const std::string& name, Profile& profile,
                 std::string& error, platform::StopFlag stop);

} // namespace cli
