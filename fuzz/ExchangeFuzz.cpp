// Fuzz target: arbitrary reply streams with arbitrary arrival times through the exchange's
// receive loop (on the scripted device and the manual clock), then the field taking of every
// command on whatever the exchange left in ReplyText / ReplyLength.
//
// Input: the first byte picks the command; then pairs of (delay, value): the byte `value`
// arrives `delay * 2` ms after the one before it (so gaps on both sides of the silence limit
// occur); a delay of 0xFF makes the read fail instead, 0xFE makes the device go away.
#include "link/ReaderLink.h"
#include "support/ScriptedSerial.h"

#include <cstdlib>

using namespace ReaderLink;
using namespace testing_support;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ManualClock clock;
    static ScriptedOpener opener{clock};
    static bool ready = [] {
        opener.devices["\\\\.\\COM1"] = {};
        UseSerialOpener(&opener);
        UseClock(&clock);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    opener.log = DeviceLog{};
    clock.now = 0xFFFF0000u + data[0]; // exchanges cross the counter's wrap too
    if (!OpenPort(1, "115200,n,8,1")) std::abort();
    ScriptedPort& port = *opener.last;

    uint32_t at = clock.now + 1;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint8_t delay = data[i], value = data[i + 1];
        if (delay == 0xFF) {
            port.incoming.push_back({at, ReadFails});
        } else if (delay == 0xFE) {
            port.incoming.push_back({at, DeviceGoes});
        } else {
            at += static_cast<uint32_t>(delay) * 2;
            port.incoming.push_back({at, value});
        }
    }

    const std::string commands[] = {SerialNumberRequest(), VersionRequest(), CardIdRequest(),
                                    ReadBlocksRequest("E004015012345678", "02", "01"),
                                    WriteBlocksRequest("E004015012345678", "02", "00", "12345678")};
    const bool ok = SendCommand(commands[data[0] % 5]);

    // What the exchange leaves behind is always within the buffer and consistent.
    const int length = ReplyLength();
    Check(length >= 0 && length < ReplyBufferSize);
    const std::string& text = ReplyText();
    Check(text.size() < static_cast<size_t>(ReplyBufferSize));
    if (ok) {
        Check(!text.empty() && static_cast<uint8_t>(text[0]) == ReplyStart);
        Check(length >= 4);
    }
    // Field taking never reads past the text, whatever the lengths say.
    Check(ReplyStatus().size() <= 2);
    Check(SerialNumberInReply().size() <= 8);
    Check(VersionInReply().size() <= 16);
    Check(CardIdInReply().size() <= 16);
    const std::string block = BlockDataInReply();
    Check(block.size() <= static_cast<size_t>(length > 9 ? length - 9 : 0));
    Check(block.size() <= text.size());

    ClosePort();
    return 0;
}
