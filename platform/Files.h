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
// The same for a file that is there and may be another user's (a station's journal, rewritten
// by its purge): the new one keeps its mode and its owner, or `path` is left as it was.
bool ReplaceFileKeepingAccess(const std::string& path, const std::string& content,
                              std::string* error = nullptr);

// Whether `name` is one ReplaceFileAtomically(path, ...) may give its temporary file (both as
// FileIdentity's places): a name a file of this program takes for a moment, that no other
// writer may take.
bool IsReplacementTemporary(const std::string& name, const std::string& path);

// Removes what a killed ReplaceFileAtomically(path, ...) left beside `path`: its temporary
// files that are older than a minute (a younger one may be another writer's, still at work).
void RemoveLeftoverTemporaries(const std::string& path);

// Creates a folder and the folders above it that are missing. False, with the OS's words in
// *error when given, when one could not be made.
bool MakeDirectories(const std::string& path, std::string* error = nullptr);

} // namespace platform
