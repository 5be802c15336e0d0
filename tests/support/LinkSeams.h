// One guard for every seam of the program's reader link and the operations: what a test puts
// in (the serial opener that is its byte source, the clock, the settle pause) is taken out again,
// and the port closed, when the guard goes out of scope. A reader's own ReaderLink::Link takes
// its opener and clock when it is made and closes its port when it goes: it needs no guard.
// What an exchange is controlled by (a stop flag, a deadline, an observer) travels with each
// call, so there is nothing else to undo.
#pragma once

#include "link/ReaderLink.h"
#include "ops/ReaderOperations.h"

namespace testing_support {

class LinkSeams {
public:
    LinkSeams() = default;
    ~LinkSeams() {
        ReaderLink::ClosePort();
        ReaderLink::UseSerialOpener(nullptr);
        ReaderLink::UseClock(nullptr);
        ops::UseSettlePause(nullptr);
    }
    LinkSeams(const LinkSeams&) = delete;
    LinkSeams& operator=(const LinkSeams&) = delete;

    void Use(platform::SerialOpener& opener) {
        ReaderLink::ClosePort(); // the port must be closed when the opener changes
        ReaderLink::UseSerialOpener(&opener);
    }
    void Use(platform::Clock& clock) { ReaderLink::UseClock(&clock); }
    void UseSettlePause(void (*pause)(uint32_t milliseconds)) { ops::UseSettlePause(pause); }
};

} // namespace testing_support
