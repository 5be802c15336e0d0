// The reader link's module state, shared by its units and by nothing else: the program's
// one, or a thread's own (ThreadLink).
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

    uint8_t ReplyBuffer[ReplyBufferSize] = {};
    int ReplyLength = 0;
    ExchangeEnd LastEnd = ExchangeEnd::NotSent;
    char OtherCommand = 0;
    std::string ReplyText;

    platform::SerialOpener* Opener = nullptr;
    platform::Clock* Clock = nullptr;
};

LinkState& State();
// Writes to the open port; false when nothing is open or the driver refused the bytes.
bool WriteToPort(const uint8_t* buffer, int count);
platform::SerialOpener& Opener();
platform::Clock& Clock();

} // namespace ReaderLink::detail
