#include "Step.h"

namespace station {

const char* StepName(Step::Kind k) {
    return StepRowOf(k).word;
}

} // namespace station
