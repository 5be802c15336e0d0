// The reader link's module state, shared by its units and by nothing else.
#pragma once

#include "ReaderLink.h"

#include <memory>

namespace ReaderLink::detail {

struct LinkState {
    std::unique_ptr<platform::SerialPort> PortHandle;
    PortState State = PortState::None;
    int OpenPortNumber = 0;
    platform::CommTimeouts SavedTimeouts{};
    platform::OpenFailure LastOpenFailure = platform::OpenFailure::None;

    uint8_t ReplyBuffer[ReplyBufferSize] = {};
    int ReplyLength = 0;
    std::string ReplyText;

    platform::SerialOpener* Opener = nullptr;
    platform::Clock* Clock = nullptr;
};

LinkState& State();
platform::SerialOpener& Opener();
platform::Clock& Clock();

} // namespace ReaderLink::detail
