// A test of the reader link on a scripted device and a manual clock: both put in at set-up;
// the port closed and the platform's own put back at tear-down.
#pragma once

#include "ScriptedSerial.h"
#include "link/ReaderLink.h"

#include <gtest/gtest.h>

namespace testing_support {

class ScriptedLinkTest : public ::testing::Test {
protected:
    explicit ScriptedLinkTest(uint32_t clockStart = 0) : clock(clockStart) {}
    void SetUp() override {
        ReaderLink::UseSerialOpener(&opener);
        ReaderLink::UseClock(&clock);
    }
    void TearDown() override {
        ReaderLink::ClosePort();
        ReaderLink::UseSerialOpener(nullptr);
        ReaderLink::UseClock(nullptr);
    }

    ManualClock clock;
    ScriptedOpener opener{clock};
};

} // namespace testing_support
