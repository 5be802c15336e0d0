#include "JsonLine.h"

namespace cli {

std::string JsonLine(const nlohmann::ordered_json& value) {
    const std::string dumped =
        value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The dump is UTF-8 with its C0 controls escaped; DEL and a C1 control stand only inside
    // a string, where their escape means the same character.
    static const char* const Hex = "0123456789abcdef";
    std::string line;
    line.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size(); ++i) {
        const auto c = static_cast<unsigned char>(dumped[i]);
        const auto next = i + 1 < dumped.size() ? static_cast<unsigned char>(dumped[i + 1]) : 0;
        if (c == 0x7f || (c == 0xc2 && next >= 0x80 && next <= 0x9f)) {
            const unsigned char control = c == 0x7f ? c : next;
            line += "\\u00";
            line += Hex[control >> 4];
            line += Hex[control & 15];
            if (c == 0xc2) ++i;
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

} // namespace cli
