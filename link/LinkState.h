// The reader link's state, one per Link, shared by the link's units and by nothing else.
#pragma once

#include "ReaderLink.h"

#include <memory>

namespace ReaderLink::detail {

struct LinkState {
    std::unique_ptr<platform::SerialPort> PortHandle;
    PortState State = PortState::None;
    int OpenPortNumber = 0;
    platform::CommTimeouts SavedTimeouts{};
    platform::OpenError LastOpenError;
    platform::PortAddress Address;
    bool OpenedAnew = false;
    unsigned long Opens = 0; // the devices opened anew so far

    uint8_t ReplyBuffer[ReplyBufferSize] = {};
    int ReplyLength = 0;
    ExchangeEnd LastEnd = ExchangeEnd::NotSent;
    char OtherCommand = 0;
    std::string ReplyText;

    // The seams the link runs on; null: the platform's.
    platform::SerialOpener* Opener = nullptr;
    platform::Clock* Clock = nullptr;
};

// Writes to the open port; false when nothing is open or the driver refused the bytes.
bool WriteToPort(LinkState& s, const uint8_t* buffer, int count);
platform::SerialOpener& Opener(const LinkState& s);
platform::Clock& Clock(const LinkState& s);

} // namespace ReaderLink::detail
