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
    platform::OpenError LastOpenError;
    platform::PortAddress Address;
    bool OpenedAnew = false;
    const volatile std::sig_atomic_t* CancelFlag = nullptr;
    int Shields = 0;
    bool Limited = false;
    uint32_t LimitStart = 0, LimitMs = 0;
    // The bytes of the request being sent that the driver took, and whether any write failed.
    std::string Written;
    bool WriteFailed = false;
    std::function<void(const TraceEvent&)> Trace;

    uint8_t ReplyBuffer[ReplyBufferSize] = {};
    int ReplyLength = 0;
    ExchangeEnd LastEnd = ExchangeEnd::NotSent;
    std::string ReplyText;

    platform::SerialOpener* Opener = nullptr;
    platform::Clock* Clock = nullptr;
};

LinkState& State();
platform::SerialOpener& Opener();
platform::Clock& Clock();

} // namespace ReaderLink::detail
