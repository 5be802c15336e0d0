// Fuzz target: the mode-syntax parser of the line settings on any text. What it accepts holds
// only values a line can have, and the same settings written in the positional form parse to
// the same settings again.
#include "Check.h"
#include "platform/posix/LineSettings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform;

namespace {

bool Same(const LineSettings& a, const LineSettings& b) {
    return a.baud == b.baud && a.parity == b.parity && a.dataBits == b.dataBits &&
           a.stopBits == b.stopBits &&
           a.flow.value_or(FlowControl::None) == b.flow.value_or(FlowControl::None);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    LineSettings s;
    if (!ParseLineSettings(text, s)) return 0;
    if (s.baud) CHECK(*s.baud > 0);
    if (s.dataBits) CHECK(*s.dataBits >= 5 && *s.dataBits <= 8);
    if (!s.baud || !s.parity || !s.dataBits || !s.stopBits) return 0;
    const char parities[] = {'n', 'e', 'o', 'm', 's'};
    const char* stops[] = {"1", "1.5", "2"};
    std::string positional = std::to_string(*s.baud) + "," + parities[static_cast<int>(*s.parity)] +
                             "," + std::to_string(*s.dataBits) + "," +
                             stops[static_cast<int>(*s.stopBits)];
    const FlowControl flow = s.flow.value_or(FlowControl::None);
    if (flow == FlowControl::XonXoff) positional += ",x";
    if (flow == FlowControl::Hardware) positional += ",p";
    LineSettings again;
    CHECK(ParseLineSettings(positional, again));
    CHECK(Same(s, again));
    return 0;
}
