// The serial port as the reader link sees it: open a device by name, set its time-outs and
// line, read one byte within the read time-out, write, purge, close. One implementation per
// platform (platform/win32, platform/posix); tests put in a scripted device of their own.
#pragma once

#include "OpenError.h"
#include "PortAddress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The five read/write time-outs of a port, in milliseconds, with the meaning Windows gives
// them. Read time-out of a one-byte read = ReadTotalTimeoutMultiplier + ReadTotalTimeoutConstant.
struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

inline bool operator==(const CommTimeouts& a, const CommTimeouts& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

enum class ReadOutcome {
    Byte,    // one byte arrived
    Nothing, // the read time-out passed without a byte
    Failed,  // the read reported an error; Lost() tells whether the device went away
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual bool GetTimeouts(CommTimeouts& timeouts) = 0;
    virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
    // Applies a line-settings text in the Windows mode syntax ("115200,n,8,1",
    // "baud=115200 parity=n data=8 stop=1") on top of the port's current state.
    virtual bool ApplyLineSettings(const std::string& settings) = 0;
    // Drops whatever waits in the receive queue.
    virtual bool PurgeReceive() = 0;
    // Reads one byte, waiting no longer than the read time-out set with SetTimeouts.
    virtual ReadOutcome ReadByte(uint8_t& value) = 0;
    // Writes count bytes in one write; true when all were accepted by the driver.
    virtual bool Write(const uint8_t* data, size_t count) = 0;
    // True once a read or write has shown that the device is gone (unplugged, its other end
    // closed): nothing will come through this port again, only through a new open.
    virtual bool Lost() const = 0;
    // Asks the device, without waiting and without taking a byte, whether it is still there;
    // false marks the port lost. A port that can't tell answers true.
    virtual bool StillThere() = 0;
};

// Opens the port at an address: exclusively, for reading and writing, synchronously. Returns
// null on failure, with the reason in *error.
class SerialOpener {
public:
    // What a caller does to a port it has just opened (its time-outs, its line, the settle the
    // reader needs after that), before it writes anything.
    using SetUp = std::function<void(SerialPort& port)>;

    virtual ~SerialOpener() = default;
    virtual std::unique_ptr<SerialPort> Open(const PortAddress& address, OpenError* error) = 0;
    // Opens as Open does and sets the port up. An opener whose last check is slow (on POSIX, the
    // look for programs that had the port open before it) runs the set-up beside it and refuses
    // the port after all when the check finds a holder; the port is then closed, its line put
    // back as it was found. Nothing is written before the port comes back.
    virtual std::unique_ptr<SerialPort> OpenAndSetUp(const PortAddress& address, OpenError* error,
                                                     const SetUp& setUp) {
        auto port = Open(address, error);
        if (port && setUp) setUp(*port);
        return port;
    }
};

// The platform's real serial ports. Closing a port is destroying it; the destructor releases
// the handle (and on POSIX puts back the terminal state found at open).
SerialOpener& SystemSerialOpener();

} // namespace platform
