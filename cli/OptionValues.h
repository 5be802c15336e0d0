// The values the tool's global options take, one parse a kind of value, and the small rules
// the command line shares.
#pragma once

#include "CliOptions.h"

#include <string>

namespace cli {

// Typed letters go upper case, as in the window's write field.
std::string Upper(std::string s);
// A whole number from `low` to `high`, decimal digits only.
bool ToNumber(const std::string& v, long low, long high, long& out);
// "--timeout" for its code.
std::string NameOf(int code);

// A global option's value into the options. False, with why in `error`, for a bad one;
// `mayTakeFile` says that --record came without its file, which the next word may be.
// --port N or --device PATH given again: a reader beside the first, each one once.
bool TakeAnotherReader(int code, const std::string& value, CliOptions& o, std::string& error);
// A profile's port or device: one, or a list of several readers ("3, 4, 5"), which fills
// port or device and the readers beside it.
bool TakeProfileReaders(const std::string& key, const std::string& value, CliOptions& o,
                        std::string& error);
bool TakeGlobalOption(int code, const std::string& value, bool hasValue, CliOptions& o,
                      std::string& error, bool& mayTakeFile);

} // namespace cli
