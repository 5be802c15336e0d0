// Fuzz target: arbitrary reply streams with arbitrary arrival times through the exchange's
// receive loop (on the scripted device and the manual clock), compared with a plain restatement
// of the receive rules: the restart on 0x02, the wrap at 1024, the end on a CR after a start,
// the silence limit, the checksum verdict, and the fields each command takes.
//
// Input: the first byte picks the command; then pairs of (delay, value): the byte `value`
// arrives `delay * 2` ms after the one before it (so gaps on both sides of the silence limit
// occur); a delay of 0xFF makes the read fail instead, 0xFE makes the device go away.
#include "Check.h"
#include "link/ReaderLink.h"
#include "ops/ReaderOperations.h"
#include "support/ScriptedSerial.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

using namespace ReaderLink;
using namespace testing_support;

namespace {

struct Expected {
    bool complete = false, valid = false;
    int length = 0;
    std::string text;
};

// The receive rules written out once more, independently: bytes are taken in order while none
// is due later than 300 ms after the last byte taken (a failed read takes a millisecond and
// takes nothing; a device that has gone takes everything after it with it). A valid frame whose
// body starts with another command's letter is passed over, and collecting goes on.
Expected Receive(const std::deque<Arrival>& arrivals, uint32_t start, char command) {
    Expected e;
    std::vector<uint8_t> buffer(1024, 0);
    uint32_t now = start, last = start;
    for (const Arrival& a : arrivals) {
        if (a.value == DeviceGoes) break;
        const uint32_t readAt = static_cast<int32_t>(a.at - now) > 0 ? a.at : now;
        if (readAt - last > 300) break;
        if (a.value == ReadFails) {
            now = readAt + 1;
            continue;
        }
        now = last = readAt;
        const uint8_t b = static_cast<uint8_t>(a.value);
        if (b == 0x02) e.length = 0;
        buffer[static_cast<size_t>(e.length)] = b;
        e.length = (e.length + 1) % 1024;
        if (b == 0x0D && buffer[0] == 0x02) {
            bool valid = false;
            if (e.length >= 4) {
                unsigned sum = 0;
                for (int i = 0; i < e.length - 3; ++i)
                    sum ^= buffer[static_cast<size_t>(i)];
                const char* digits = "0123456789ABCDEF";
                valid = buffer[static_cast<size_t>(e.length - 3)] == digits[sum >> 4] &&
                        buffer[static_cast<size_t>(e.length - 2)] == digits[sum & 15];
            }
            const char letter = static_cast<char>(buffer[1]);
            if (valid && e.length >= 5 && letter >= 'A' && letter <= 'Z' && letter != command) {
                e.length = 0;
                continue;
            }
            e.complete = true;
            e.valid = valid;
            buffer[static_cast<size_t>(e.length)] = 0;
            e.text = reinterpret_cast<const char*>(buffer.data());
            break;
        }
    }
    return e;
}

std::string Take(const std::string& text, int offset, int count) {
    if (count <= 0 || offset >= static_cast<int>(text.size())) return {};
    return text.substr(static_cast<size_t>(offset), static_cast<size_t>(count));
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
    if (!OpenPort(1, ops::LineSettingsText)) std::abort();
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
    const std::string before = ReplyText();
    const std::string& command = commands[data[0] % 5];
    const Expected expected = Receive(port.incoming, clock.now, command[0]);
    const bool ok = SendCommand(command);
    CHECK(ok == expected.valid);
    CHECK(ReplyLength() == expected.length);
    CHECK(ReplyText() == (expected.complete ? expected.text : before));
    CHECK(ReplyStatus() == Take(ReplyText(), 2, 2));
    CHECK(SerialNumberInReply() == Take(ReplyText(), 2, 8));
    CHECK(VersionInReply() == Take(ReplyText(), 2, 16));
    CHECK(CardIdInReply() == Take(ReplyText(), 8, 16));
    CHECK(BlockDataInReply() == Take(ReplyText(), 6, ReplyLength() - 9));

    // What the exchange leaves behind is always within the buffer and consistent.
    const int length = ReplyLength();
    CHECK(length >= 0 && length < ReplyBufferSize);
    const std::string& text = ReplyText();
    CHECK(text.size() < static_cast<size_t>(ReplyBufferSize));
    if (ok) {
        CHECK(!text.empty() && static_cast<uint8_t>(text[0]) == ReplyStart);
        CHECK(length >= 4);
    }
    // Field taking never reads past the text, whatever the lengths say.
    CHECK(ReplyStatus().size() <= 2);
    CHECK(SerialNumberInReply().size() <= 8);
    CHECK(VersionInReply().size() <= 16);
    CHECK(CardIdInReply().size() <= 16);
    const std::string block = BlockDataInReply();
    CHECK(block.size() <= static_cast<size_t>(length > 9 ? length - 9 : 0));
    CHECK(block.size() <= text.size());

    ClosePort();
    return 0;
}
