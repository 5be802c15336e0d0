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
bool TakeGlobalOption(int code, const std::string& value, bool hasValue, CliOptions& o,
                      std::string& error, bool& mayTakeFile);

} // namespace cli
