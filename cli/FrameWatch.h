// Watches the frames on the wire for the tool: shows them on stderr (--trace) and appends them
// to the run log (--log), each with what the station noted of it (a late answer to an earlier
// request, which the link took as the reply).
#pragma once

#include "RunLog.h"
#include "link/ReaderLink.h"

#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace cli {

class FrameWatch {
public:
    // `trace` null: no trace; `log` null: no log. A reader beside others names itself in
    // each line (`reader`), and the trace and the log it shares with them are written under
    // their `lock`.
    FrameWatch(std::ostream* trace, RunLog* log, std::string reader = {},
               std::mutex* lock = nullptr);
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // The observer to hand to the station; it refers to this watch, which must outlive it.
    std::function<void(const ReaderLink::TraceEvent&, const std::string& note)> Observer();

private:
    void See(const ReaderLink::TraceEvent& e, const std::string& note);

    std::ostream* trace_;
    RunLog* log_;
    std::string reader_;
    std::mutex* lock_;
};

} // namespace cli
