// Watches the frames on the wire for the tool: shows them on stderr (--trace), appends them to
// the run log (--log), and notices a reply that answers another command than the one just
// sent (a late answer to an earlier request, which the link takes as the reply).
#pragma once

#include "RunLog.h"
#include "link/ReaderLink.h"

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

class FrameWatch {
public:
    // `trace` null: no trace; `log` null: no log. A reader beside others names itself in
    // each line (`reader`), and the trace and the log it shares with them are written under
    // their `lock`.
    FrameWatch(std::ostream* trace, RunLog* log, std::string reader = {},
               std::recursive_mutex* lock = nullptr);
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // The observer to hand to the exchanges; it refers to this watch, which must outlive them.
    std::function<void(const ReaderLink::TraceEvent&)> Observer();

    // The notes since the last call (late replies), for the step they happened in.
    std::vector<std::string> TakeNotes();

private:
    void See(const ReaderLink::TraceEvent& e);

    std::ostream* trace_;
    RunLog* log_;
    std::string reader_;
    std::recursive_mutex* lock_;
    char sentCommand_ = 0;
    std::vector<std::string> notes_;
};

} // namespace cli
