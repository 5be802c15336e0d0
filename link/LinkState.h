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
    std::string DeviceName;
    std::function<void(const TraceEvent&)> Trace;

    uint8_t ReplyBuffer[ReplyBufferSize] = {};
    int ReplyLength = 0;
    bool LastReplyValid = false;
    std::string ReplyText;

    platform::SerialOpener* Opener = nullptr;
    platform::Clock* Clock = nullptr;
};

LinkState& State();
platform::SerialOpener& Opener();
platform::Clock& Clock();

} // namespace ReaderLink::detail
