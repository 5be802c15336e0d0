/*
 * Gives each step kind the word its records carry.
 */
#include "Step.h"

namespace station {

const char* StepName(Step::Kind k) {
    switch (k) {
    case Step::Kind::Link:
        return "link";
    case Step::Kind::Card:
        return "card";
    case Step::Kind::Read:
        return "read";
    case Step::Kind::Write:
        return "write";
    case Step::Kind::Test:
        // Station::RecordOf matches this exact word to fill restore and cardChanged.
        return "test";
    }
    return "?";
}

} // namespace station
