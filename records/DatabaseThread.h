// The plant's database called from a thread of its own, so that a stop ends the wait for it
// within a bound even when the database never answers: a frozen server holds a connect, a
// statement and a commit for as long as it is frozen, whatever time-out the driver was given,
// and a cancel request to it would wait on the same frozen server (there is no statement to
// cancel during a connect at all). A call left behind ends on its own, or with the program.
#pragma once

#include "Forwarder.h"
#include "PlantDatabase.h"
#include "RecordQuery.h"

#include "platform/StopSignals.h"

#include <functional>
#include <mutex>
#include <string>

namespace records {

// How long, after a stop, the tool waits for the database's answer to what it asked last.
constexpr int StopAnswerMs = 2000;

// Counts a thread that calls the plant's database, from its start to its very end.
class DatabaseThreadCount {
public:
    DatabaseThreadCount();
    ~DatabaseThreadCount();
    DatabaseThreadCount(const DatabaseThreadCount&) = delete;
    DatabaseThreadCount& operator=(const DatabaseThreadCount&) = delete;
};
// How many such threads still run, those left behind included: the program must then end
// without the destructors of its statics, which a call left behind may still use.
int DatabaseThreadsRunning();

// Runs `work` on a thread of its own and waits for its end: true once it has ended. A raised
// `stop` ends the wait StopAnswerMs later: false, the thread left behind with what `work` owns
// (it must own all it uses from then on, or look at `abandoned` under `lock` first).
struct Abandoning {
    std::mutex lock;
    bool abandoned = false;
};
bool FinishedUnlessStopped(std::function<void()> work, platform::StopFlag stop,
                           Abandoning& abandoning);

// ForwardWaiting to a database made of `connection`, on a thread of its own. A raised
// control.stopSignal ends it between batches, as ever; when the batch in flight (or the connect)
// has no answer StopAnswerMs after the stop, the send is left behind: the report has
// `unanswered`, with the figures of the batches the database confirmed, and the sent mark moves
// no further. control.progress is told on the send's thread, never after the wait has ended.
ForwardReport ForwardWaitingUntilStopped(const std::string& journal, const std::string& connection,
                                         int timeoutSeconds, const ForwardControl& control);

// PlantDatabase::EachRecord on a thread of its own, ended as the send is: false with
// `unanswered` when the rows had not all come StopAnswerMs after a stop. `take` and `progress`
// are called on that thread, never after the wait has ended.
bool EachRecordUntilStopped(const std::string& connection, int timeoutSeconds,
                            const RecordFilter& filter,
                            const std::function<void(const RunRecord&)>& take,
                            NotRecords& notRecords, std::string& error, PlantDatabase::Order order,
                            const ProgressHook& progress, platform::StopFlag stop,
                            bool& unanswered);

} // namespace records
