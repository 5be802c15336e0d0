/*
 * Compares two sets of port time-outs by value, with no tolerance.
 */
#include "Serial.h"

namespace platform {

bool operator==(const CommTimeouts& a, const CommTimeouts& b) {
    // One differing field is enough: read constants 50 and 60 compare unequal.
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

} // namespace platform
