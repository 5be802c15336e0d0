// One JSON value as one line of output, the same for every command of the tool.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace cli {

// Texts are bytes from the reader, the command line and the system: what is not UTF-8 is
// shown as U+FFFD rather than making the output invalid JSON. Control characters are escaped
// as JSON does (\u001b), DEL, the C1 controls (U+0080 to U+009F, which some terminals obey) and
// the characters that turn text around (\u202e) as well, so that a line read on a terminal
// drives nothing and reads as it is; other text stays as it is.
std::string JsonLine(const nlohmann::ordered_json& value);

} // namespace cli
