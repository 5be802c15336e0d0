// The line-settings text in the Windows mode syntax, parsed into the parts it names, so a
// platform without that syntax applies the same text the same way. Both forms are accepted:
//   "115200,n,8,1[,x|p]"                      (the older, positional form)
//   "[COMn[:]] baud=115200 parity=n data=8 stop=1 [xon=on|off] [octs=on|off]"
// The two forms can't be mixed. Only what the text names is changed on the port, except flow
// control, which is off unless the text turns it on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OnePointFive, Two };
enum class FlowControl { None, XonXoff, Hardware };

struct LineSettings {
    std::optional<uint32_t> baud;
    std::optional<Parity> parity;
    std::optional<int> dataBits; // 5 to 8
    std::optional<StopBits> stopBits;
    std::optional<FlowControl> flow;
};

// False, with `settings` unspecified, when the text is not in the mode syntax.
bool ParseLineSettings(const std::string& text, LineSettings& settings);

} // namespace platform
