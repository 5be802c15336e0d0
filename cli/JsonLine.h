// One JSON value as one line of output, the same for every command of the tool.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace cli {

// Texts are bytes from the reader, the command line and the system: what is not UTF-8 is
// shown as U+FFFD rather than making the output invalid JSON.
inline std::string JsonLine(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace cli
