#include "Serial.h"

namespace platform {

bool operator==(const CommTimeouts& a, const CommTimeouts& b) {
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

const char* DescribeOpenFailure(OpenFailure failure) {
    switch (failure) {
    case OpenFailure::None:
        return "no error";
    case OpenFailure::NoSuchDevice:
        return "no such device";
    case OpenFailure::InUse:
        return "the port is in use by another program";
    case OpenFailure::AccessDenied:
        return "permission denied";
    case OpenFailure::NotASerialPort:
        return "not a serial port";
    case OpenFailure::Other:
        break;
    }
    return "the port could not be opened";
}

} // namespace platform
