// A station keeps the plan it read at its start: an edit of the file meanwhile is said once,
// looked for at the end of a run and no more than once a second.
#pragma once

#include "platform/StopSignals.h"
#include "station/Plan.h"

#include <cstdint>
#include <string>

namespace cli {

class PlanWatch {
public:
    // `plan` null: no plan to watch. `stop`: a reading of the file ends at a stop.
    PlanWatch(const station::Plan* plan, const platform::StopSignalCell* stop)
        : plan_(plan), stop_(stop) {}
    // The sentence that says the plan's file has changed, once; else empty.
    std::string Look();

private:
    const station::Plan* plan_;
    platform::StopFlag stop_; // the plan's file is read again under it
    uint64_t lookedAtUs_ = 0;
    bool changeSaid_ = false;
};

} // namespace cli
