#include "ForwardingSink.h"

#include "DatabaseThread.h"
#include "Forwarder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace records {
namespace {

constexpr uint32_t RetryFirstMs = 1000, RetryLongestMs = 30000;
// How long the end waits for the sender: for what the last runs left, and after a stop.
constexpr auto FinishWait = std::chrono::milliseconds(2500);
constexpr auto StopWait = std::chrono::milliseconds(300);
constexpr auto GatherWait = std::chrono::milliseconds(500);
// Senders left behind in one run of the tool, at most: each holds a connection.
constexpr int MostLeftBehind = 3;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string WaitAdvice(const std::string& journal) {
    return "the records not yet sent wait in " + journal +
           " and go with later runs or `kamplo-ic records --send`";
}

} // namespace

std::string HeldText(const ForwardReport& report, const std::string& journal,
                     const std::string& what) {
    return what + " refuses " + std::to_string(report.held) +
           (report.held == 1 ? " record" : " records") +
           " by a rule of its own (an integrity constraint); the last: " + report.holding +
           "; kept in " + journal + ", tried again at each send until the database takes " +
           (report.held == 1 ? "it" : "them");
}

std::string MarkLostText(const ForwardReport& report, const std::string& what,
                         const std::string& shown, const std::string& journal) {
    const long taken = report.sent + report.alreadyThere;
    return what + " " + shown + " took " + std::to_string(taken) +
           (taken == 1 ? " record" : " records") + " (sent " + std::to_string(report.sent) +
           ", already there " + std::to_string(report.alreadyThere) + "), but " + report.markError +
           ": what waits in " + journal +
           " is sent again, and the database keeps each run once, by its run ID";
}

uint32_t NextRetryMs(uint32_t retryMs) {
    return retryMs == 0 ? RetryFirstMs : std::min(retryMs * 2, RetryLongestMs);
}

struct ForwardingSink::Sender {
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

using Sender = ForwardingSink::Sender;

// Counts a sender's thread from its start to its very end, its destination closed.
using RunningSender = DatabaseThreadCount;

// The sender's thread: a pass over what waits whenever a run asks for one, a pause after a
// destination that took nothing, one last pass at the end.
void SendLoop(const std::shared_ptr<Sender>& s, const DestinationMaker& make,
              const ForwardingSettings& settings, const std::string& journal) {
    const RunningSender running;
    const std::unique_ptr<Destination> destination = make();
    const std::string& what = settings.what;
    const std::string& shown = settings.shown;
    ForwardControl control;
    control.stop = &s->stop;
    control.abandoned = &s->abandoned;
    // Never 0 while busy: 0 says the sender is not waiting for an answer.
    control.busy = [&s, now = settings.now](bool busy) {
        s->busySinceMs = busy ? std::max<int64_t>(now(), 1) : 0;
    };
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
        const ForwardReport report = ForwardWaiting(journal, *destination, control);
        lock.lock();
        // What a rule of the destination held back is tried again (and said) at each start of
        // the tool, and said whenever more of it comes.
        if (report.reached && report.markKept) control.retryHeld = false;
        if (s->abandoned) break;
        std::vector<std::string>& say = s->sayings;
        if (report.notRecords.count > 0) say.push_back(report.notRecords.Text());
        if (report.notRecords.repeated > 0) say.push_back(report.notRecords.RepeatedText());
        if (report.refused)
            say.push_back(what + " refused " + std::to_string(report.refused) +
                          (report.refused == 1 ? " record" : " records") +
                          " (kept in the journal): " + report.refusal);
        if (report.held) say.push_back(HeldText(report, journal, what));
        if (report.reached && !report.markKept) {
            retryMs = NextRetryMs(retryMs);
            if (!markSaid) say.push_back(MarkLostText(report, what, shown, journal));
            markSaid = true;
        } else if (!report.reached) {
            retryMs = NextRetryMs(retryMs);
            // Counted for the first telling only: a backlog of millions is read to count it.
            if (!downSaid)
                say.push_back(what + " " + shown + " took no record: " + report.error + "; " +
                              std::to_string(CountWaiting(journal, shown)) + " wait in " + journal +
                              " and go with later runs or `kamplo-ic records --send`");
            downSaid = true;
        } else {
            markSaid = false;
            if (downSaid)
                say.push_back(what + " is back: " + std::to_string(report.sent) +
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

ForwardingSink::ForwardingSink(DestinationMaker make, ForwardingSettings settings,
                               std::string journal, SinkSay say,
                               std::function<bool()> stopRequested)
    : make_(std::move(make)), settings_(std::move(settings)), journal_(std::move(journal)),
      say_(std::move(say)), stopRequested_(std::move(stopRequested)) {
    if (!settings_.now) settings_.now = SteadyMs;
    StartSender();
}

ForwardingSink::~ForwardingSink() {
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

void ForwardingSink::StartSender() {
    sender_ = std::make_shared<Sender>();
    sender_->thread = std::thread(SendLoop, sender_, make_, settings_, journal_);
}

void ForwardingSink::Look() {
    if (!sender_) return;
    std::vector<std::string> sayings;
    {
        std::lock_guard<std::mutex> lock(sender_->mutex);
        sayings.swap(sender_->sayings);
    }
    for (const std::string& sentence : sayings)
        say_(sentence);
    const int64_t since = sender_->busySinceMs;
    if (since == 0 || settings_.now() - since < settings_.stuckMs || leftBehind_ >= MostLeftBehind)
        return;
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
        say_(settings_.what + " " + settings_.shown + " has not answered a send for " +
             std::to_string(settings_.stuckMs / 1000) + " s: a fresh connection is tried; " +
             WaitAdvice(journal_));
    stuckSaid_ = true;
    StartSender();
}

void ForwardingSink::Said(const char*, const std::string&) {
    Look();
}

void ForwardingSink::RunDone(const RunRecord&) {
    if (!sender_) return;
    {
        std::lock_guard<std::mutex> lock(sender_->mutex);
        sender_->wake = true;
    }
    sender_->changed.notify_all();
    Look();
}

void ForwardingSink::Finish() {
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
        // Not in a call to the destination: in a reading of the journal (or its marks) that
        // did not end, a file only the kernel writes, say.
        const bool journalsFault = sender_->busySinceMs == 0;
        sender_->thread.detach();
        if (journalsFault)
            say_(settings_.sender + " could not read the journal " + journal_ +
                 " before the end (its reading did not end): what waits in it was not sent to " +
                 settings_.what + " " + settings_.shown);
        else
            say_(settings_.what + " " + settings_.shown + " did not answer before the end; " +
                 WaitAdvice(journal_));
    }
    sender_.reset();
}

} // namespace records
