// A test of the reader link on a scripted device and a manual clock, both put in for the
// test's lifetime by one guard that puts the platform's own back.
#pragma once

#include "LinkSeams.h"
#include "ScriptedSerial.h"
#include "link/ReaderLink.h"

#include <gtest/gtest.h>

namespace testing_support {

class ScriptedLinkTest : public ::testing::Test {
protected:
    explicit ScriptedLinkTest(uint32_t clockStart = 0) : clock(clockStart) {
        seams.Use(opener);
        seams.Use(clock);
    }

    ManualClock clock;
    ScriptedOpener opener{clock};
    LinkSeams seams; // declared last: gone first, before the opener and the clock
};

} // namespace testing_support
