// Files this program keeps for its user (the port map, the registry file, a simulated card's
// memory): written so that a crash or a power cut leaves the old content or the new, never
// half of either.
#pragma once

#include <string>

namespace platform {

// Makes `path` hold `content`: written to a temporary file of a unique name in the same folder,
// flushed to the disk, then renamed over `path` (and the folder flushed, where the system
// allows it). False, with the OS's words in *error when given, if any step failed; `path` is
// then as it was.
bool ReplaceFileAtomically(const std::string& path, const std::string& content,
                           std::string* error = nullptr);

// Creates a folder and the folders above it that are missing. False, with the OS's words in
// *error when given, when one could not be made.
bool MakeDirectories(const std::string& path, std::string* error = nullptr);

} // namespace platform
