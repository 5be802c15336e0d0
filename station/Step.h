// One step of a check, as the command line or a plan gives it.
#pragma once

#include "Limit.h"
#include "Prompt.h"
#include "StepTable.h"

#include <string>
#include <vector>

namespace station {

struct Step {
    using Kind = StepKind; // the step table's (StepTable.h)
    Kind kind;
    std::string data;         // write
    std::string first = "02"; // first block, two hexadecimal digits
    bool firstGiven = false;
    std::string blocks = "00";
    int waitSeconds = -1;      // card --wait: how long to wait for a card (0: for ever), -1: don't
    bool newCard = false;      // card --wait --new: a card other than the one the last run tested
    std::vector<Limit> limits; // checked once the step has answered, in their order
    // A step that failed for the reader's reasons (no reply, a broken one, a reader status) is
    // tried again up to `retries` times; one out of limits too when `retryLimits`.
    int retries = 0;
    bool retryLimits = false;
    // on-fail = "continue": a failure of this step ends the run failed, but only once the
    // steps after it have run, so that a card's other measurements are still taken.
    bool continueOnFail = false;
    Prompt prompt; // a prompt step's: what is asked and what an answer must be
};

// "link", "card", "read", "write", "test".
const char* StepName(Step::Kind kind);

} // namespace station
