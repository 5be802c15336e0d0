#include "PlantForwarder.h"

#include "ConnectionText.h"
#include "DatabaseThread.h"
#include "Forwarder.h"
#include "PlantDatabase.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace records {
namespace {

// How long connecting to the plant's database and each of its statements may take.
constexpr int PlantTimeoutSeconds = 3;
constexpr uint32_t RetryFirstMs = 1000, RetryLongestMs = 30000;
// A batch the database has not answered in this long is left behind: a frozen server holds a
// statement (and a commit) for as long as it is frozen, whatever time-out the driver was given.
constexpr int64_t StuckMs = 3 * PlantTimeoutSeconds * 1000 + 1000;
// How long the end waits for the sender: for what the last runs left, and after a stop.
constexpr auto FinishWait = std::chrono::milliseconds(2500);
constexpr auto StopWait = std::chrono::milliseconds(300);
constexpr auto GatherWait = std::chrono::milliseconds(500);
// Senders left behind in one run of the tool, at most: each holds a connection.
constexpr int MostLeftBehind = 3;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string WaitAdvice(const std::string& journal) {
    return "the records not yet sent wait in " + journal +
           " and go with later runs or `kamplo-ic records --send`";
}

} // namespace

std::string HeldText(const ForwardReport& report, const std::string& journal) {
    return "the plant database refuses " + std::to_string(report.held) +
           (report.held == 1 ? " record" : " records") +
           " by a rule of its own (an integrity constraint); the last: " + report.holding +
           "; kept in " + journal + ", tried again at each send until the database takes " +
           (report.held == 1 ? "it" : "them");
}

std::string MarkLostText(const ForwardReport& report, const std::string& shown,
                         const std::string& journal) {
    const long taken = report.sent + report.alreadyThere;
    return "the plant database " + shown + " took " + std::to_string(taken) +
           (taken == 1 ? " record" : " records") + " (sent " + std::to_string(report.sent) +
           ", already there " + std::to_string(report.alreadyThere) + "), but " + report.markError +
           ": what waits in " + journal +
           " is sent again, and the database keeps each run once, by its run ID";
}

struct PlantForwarder::Sender {
    std::mutex mutex;
    std::condition_variable changed;
    bool wake = true;       // a pass is asked for (the first: what waited before this start)
    bool finishing = false; // one last pass, then end
    bool done = false;      // the thread has ended
    std::atomic<bool> stop{false}, abandoned{false};
    std::atomic<int64_t> busySinceMs{0};
    std::vector<std::string> sayings; // for the tool to say, from its own thread
    std::thread thread;
};

namespace {

using Sender = PlantForwarder::Sender;

// Counts a sender's thread from its start to its very end, its connection closed.
using RunningSender = DatabaseThreadCount;

// The sender's thread: a pass over what waits whenever a run asks for one, a pause after a
// database that took nothing, one last pass at the end.
void SendLoop(const std::shared_ptr<Sender>& s, const std::string& connection,
              const std::string& shown, const std::string& journal) {
    const RunningSender running;
    PlantDatabase database(connection, PlantTimeoutSeconds);
    ForwardControl control;
    control.stop = &s->stop;
    control.abandoned = &s->abandoned;
    control.busy = [&s](bool busy) { s->busySinceMs = busy ? NowMs() : 0; };
    uint32_t retryMs = 0;
    bool downSaid = false, markSaid = false;
    RemoveLeftoverMarks(journal);
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        // After a failure the pause runs its course: runs that end meanwhile do not hurry it.
        if (retryMs > 0)
            s->changed.wait_for(lock, std::chrono::milliseconds(retryMs),
                                [&] { return s->stop || s->finishing; });
        else
            s->changed.wait(lock, [&] { return s->wake || s->stop || s->finishing; });
        if (s->stop) break;
        // Runs come many a second: a moment's gathering makes their records one batch, not a
        // transaction (and a flush of the sent mark) each.
        if (!s->finishing)
            s->changed.wait_for(lock, GatherWait, [&] { return s->stop || s->finishing; });
        if (s->stop) break;
        const bool last = s->finishing;
        s->wake = false;
        lock.unlock();
        const ForwardReport report = ForwardWaiting(journal, database, control);
        lock.lock();
        // What a rule of the database held back is tried again (and said) at each start of
        // the tool, and said whenever more of it comes.
        if (report.reached && report.markKept) control.retryHeld = false;
        if (s->abandoned) break;
        std::vector<std::string>& say = s->sayings;
        if (report.notRecords.count > 0) say.push_back(report.notRecords.Text());
        if (report.notRecords.repeated > 0) say.push_back(report.notRecords.RepeatedText());
        if (report.refused)
            say.push_back("the plant database refused " + std::to_string(report.refused) +
                          (report.refused == 1 ? " record" : " records") +
                          " (kept in the journal): " + report.refusal);
        if (report.held) say.push_back(HeldText(report, journal));
        if (report.reached && !report.markKept) {
            retryMs = retryMs == 0 ? RetryFirstMs : std::min(retryMs * 2, RetryLongestMs);
            if (!markSaid) say.push_back(MarkLostText(report, shown, journal));
            markSaid = true;
        } else if (!report.reached) {
            retryMs = retryMs == 0 ? RetryFirstMs : std::min(retryMs * 2, RetryLongestMs);
            // Counted for the first telling only: a backlog of millions is read to count it.
            if (!downSaid)
                say.push_back("the plant database " + shown + " took no record: " + report.error +
                              "; " + std::to_string(CountWaiting(journal, shown)) + " wait in " +
                              journal + " and go with later runs or `kamplo-ic records --send`");
            downSaid = true;
        } else {
            markSaid = false;
            if (downSaid)
                say.push_back("the plant database is back: " + std::to_string(report.sent) +
                              " records that waited were sent");
            downSaid = false;
            retryMs = 0;
        }
        if (last || report.stopped) break;
    }
    s->done = true;
    s->changed.notify_all();
}

} // namespace

int SendersStillRunning() {
    return DatabaseThreadsRunning();
}

PlantForwarder::PlantForwarder(const std::string& connection, std::string journal, SinkSay say,
                               std::function<bool()> stopRequested)
    : connection_(connection), shown_(ConnectionName(connection)), journal_(std::move(journal)),
      say_(std::move(say)), stopRequested_(std::move(stopRequested)) {
    StartSender();
}

PlantForwarder::~PlantForwarder() {
    if (!sender_) return;
    std::unique_lock<std::mutex> lock(sender_->mutex);
    sender_->stop = true;
    sender_->changed.notify_all();
    const bool done = sender_->changed.wait_for(lock, StopWait, [&] { return sender_->done; });
    lock.unlock();
    if (done)
        sender_->thread.join();
    else
        sender_->thread.detach();
}

void PlantForwarder::StartSender() {
    sender_ = std::make_shared<Sender>();
    sender_->thread = std::thread(SendLoop, sender_, connection_, shown_, journal_);
}

void PlantForwarder::Look() {
    if (!sender_) return;
    std::vector<std::string> sayings;
    {
        std::lock_guard<std::mutex> lock(sender_->mutex);
        sayings.swap(sender_->sayings);
    }
    for (const std::string& sentence : sayings)
        say_(sentence);
    const int64_t since = sender_->busySinceMs;
    if (since == 0 || NowMs() - since < StuckMs || leftBehind_ >= MostLeftBehind) return;
    // Stuck: it ends on its own once its answer comes, and moves the sent mark no more.
    {
        std::lock_guard<std::mutex> lock(sender_->mutex);
        sender_->abandoned = true;
        sender_->stop = true;
        sender_->changed.notify_all();
    }
    sender_->thread.detach();
    ++leftBehind_;
    if (!stuckSaid_)
        say_("the plant database " + shown_ + " has not answered a send for " +
             std::to_string(StuckMs / 1000) + " s: a fresh connection is tried; " +
             WaitAdvice(journal_));
    stuckSaid_ = true;
    StartSender();
}

void PlantForwarder::Said(const char*, const std::string&) {
    Look();
}

void PlantForwarder::RunDone(const RunRecord&) {
    if (!sender_) return;
    {
        std::lock_guard<std::mutex> lock(sender_->mutex);
        sender_->wake = true;
    }
    sender_->changed.notify_all();
    Look();
}

void PlantForwarder::Finish() {
    if (!sender_) return;
    Look();
    const bool stopped = stopRequested_ && stopRequested_();
    std::unique_lock<std::mutex> lock(sender_->mutex);
    if (stopped) sender_->stop = true;
    sender_->finishing = true;
    sender_->changed.notify_all();
    const bool done = sender_->changed.wait_for(lock, stopped ? StopWait : FinishWait,
                                                [&] { return sender_->done; });
    // What it has not done by now it does not do: the tool ends.
    sender_->stop = true;
    lock.unlock();
    if (done) {
        sender_->thread.join();
        Look();
    } else {
        // Not in a call to the database: in a reading of the journal (or its marks) that
        // did not end, a file only the kernel writes, say.
        const bool journalsFault = sender_->busySinceMs == 0;
        sender_->thread.detach();
        if (journalsFault)
            say_("the plant's sender could not read the journal " + journal_ +
                 " before the end (its reading did not end): what waits in it was not sent to "
                 "the plant database " +
                 shown_);
        else
            say_("the plant database " + shown_ + " did not answer before the end; " +
                 WaitAdvice(journal_));
    }
    sender_.reset();
}

} // namespace records
