// Why a serial port did not open, as facts taken when it failed: the kind of failure, the OS's
// own code and text, the device that was tried (for a COM number, where the number led), the
// program holding it, and for a device this user may not open its owner, group and mode.
// Programs word these for their users; nothing here is a sentence.
#pragma once

#include "PortAddress.h"
#include "SerialDevices.h"

#include <string>

namespace platform {

enum class OpenFailure {
    None,
    NotAPortNumber, // a COM number below 1
    NoSuchDevice,
    InUse,
    AccessDenied,
    NotASerialPort,
    NotAReaderPort, // a terminal no reader hangs on (role says which); refused unopened
    Other
};

// What a terminal is to this system, when it is more than a line to a device.
enum class TerminalRole {
    None,
    Console,         // where the system writes its own messages (its active console)
    VirtualTerminal, // a text screen of this machine (tty0 to tty63)
    OwnTerminal,     // the terminal this program runs in
};

// Who may open a device: its owner, group and permission bits, where the OS has them.
struct DeviceAccess {
    bool known = false;
    unsigned mode = 0; // the permission bits
    unsigned uid = 0, gid = 0;
    std::string ownerName, groupName;
};

struct OpenError {
    OpenFailure kind = OpenFailure::None;
    long osCode = 0;    // errno on POSIX, GetLastError() on Windows; 0 when the OS gave none
    std::string osText; // the OS's own words with the code: "Is a directory, errno 21"
    std::string device; // the device that was opened ("/dev/ttyS2", "\\.\COM3")
    std::string via;    // the port-map link a COM number led through, when there is one
    std::string holder; // InUse: the program that has the port open, "picocom (PID 4242)"
    TerminalRole role = TerminalRole::None; // NotAReaderPort
    // AccessDenied: who may open the device, and what the system knows of it (USB identity),
    // as they were when the open failed.
    DeviceAccess access;
    SerialDevice identity;
};

// The OS's own text for an error code, with the code: "Input/output error, errno 5",
// "Access is denied, error 5".
std::string SystemErrorText(long code);

} // namespace platform
