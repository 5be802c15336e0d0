#include "DatabaseThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace records {
namespace {

std::atomic<int> threadsRunning{0};

} // namespace

DatabaseThreadCount::DatabaseThreadCount() {
    ++threadsRunning;
}

DatabaseThreadCount::~DatabaseThreadCount() {
    --threadsRunning;
}

int DatabaseThreadsRunning() {
    return threadsRunning;
}

bool FinishedUnlessStopped(std::function<void()> work, platform::StopFlag stop,
                           Abandoning& abandoning) {
    struct End {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
    };
    const auto end = std::make_shared<End>();
    std::thread thread([end, work = std::move(work)] {
        const DatabaseThreadCount counted;
        work();
        std::lock_guard<std::mutex> lock(end->lock);
        end->done = true;
        end->changed.notify_all();
    });
    using Clock = std::chrono::steady_clock;
    Clock::time_point stopSeen{};
    bool stopped = false;
    std::unique_lock<std::mutex> lock(end->lock);
    // The stop flag is a signal handler's: looked at every few milliseconds.
    while (!end->changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return end->done; })) {
        if (!stopped && stop.Raised()) {
            stopped = true;
            stopSeen = Clock::now();
        }
        if (stopped && Clock::now() - stopSeen >= std::chrono::milliseconds(StopAnswerMs)) {
            lock.unlock();
            {
                std::lock_guard<std::mutex> guard(abandoning.lock);
                abandoning.abandoned = true;
            }
            thread.detach();
            return false;
        }
    }
    lock.unlock();
    thread.join();
    return true;
}

ForwardReport ForwardWaitingUntilStopped(const std::string& journal, const std::string& connection,
                                         int timeoutSeconds, const ForwardControl& control) {
    // What the send's thread owns: it may outlive this call.
    struct Send {
        Abandoning abandoning;
        std::atomic<bool> abandoned{false};
        ForwardReport confirmed, report; // under abandoning.lock
    };
    const auto send = std::make_shared<Send>();
    ForwardControl own = control;
    own.abandoned = &send->abandoned;
    const std::function<void(long)> progress = control.progress;
    own.progress = nullptr;
    own.confirmed = [send, progress](const ForwardReport& soFar, long taken) {
        std::lock_guard<std::mutex> lock(send->abandoning.lock);
        if (send->abandoning.abandoned) return;
        send->confirmed = soFar;
        if (progress) progress(taken);
    };
    const bool finished = FinishedUnlessStopped(
        [send, own, journal, connection, timeoutSeconds] {
            PlantDatabase database(connection, timeoutSeconds);
            ForwardReport report = ForwardWaiting(journal, database, own);
            std::lock_guard<std::mutex> lock(send->abandoning.lock);
            send->report = std::move(report);
        },
        control.stopSignal, send->abandoning);
    std::lock_guard<std::mutex> lock(send->abandoning.lock);
    if (finished) return send->report;
    // From here on the send's thread moves the sent mark no more.
    send->abandoned = true;
    ForwardReport report = send->confirmed;
    report.stopped = true;
    report.unanswered = true;
    return report;
}

bool EachRecordUntilStopped(const std::string& connection, int timeoutSeconds,
                            const RecordFilter& filter,
                            const std::function<void(const RunRecord&)>& take,
                            NotRecords& notRecords, std::string& error, PlantDatabase::Order order,
                            const ProgressHook& progress, platform::StopFlag stop,
                            bool& unanswered) {
    struct Reading {
        Abandoning abandoning;
        NotRecords notRecords;
        std::string error;
        bool read = false;
    };
    const auto reading = std::make_shared<Reading>();
    // Told only while this call waits: `take` and `progress` are its caller's.
    const auto guarded = [reading](const auto& call) {
        std::lock_guard<std::mutex> lock(reading->abandoning.lock);
        if (!reading->abandoning.abandoned) call();
    };
    const std::function<void(const RunRecord&)> taken = [guarded, take](const RunRecord& record) {
        guarded([&] { take(record); });
    };
    const ProgressHook told =
        !progress ? ProgressHook{}
                  : [guarded, progress](const ReadProgress& p) { guarded([&] { progress(p); }); };
    unanswered = !FinishedUnlessStopped(
        [reading, connection, timeoutSeconds, filter, taken, order, told] {
            PlantDatabase database(connection, timeoutSeconds);
            NotRecords notRecords;
            std::string error;
            const bool read = database.EachRecord(filter, taken, notRecords, error, order, told);
            std::lock_guard<std::mutex> lock(reading->abandoning.lock);
            reading->notRecords = std::move(notRecords);
            reading->error = std::move(error);
            reading->read = read;
        },
        stop, reading->abandoning);
    if (unanswered) return false;
    notRecords = reading->notRecords;
    error = reading->error;
    return reading->read;
}

} // namespace records
