// The plant's database as a sink, beside the runs: a sender of its own (a thread) takes what
// waits in the journal (the spool) to the database, oldest first, while the runs go on; a run
// only wakes it. Nothing the database does, down, frozen or slow, delays a run, a summary or
// the end. A database that can't be reached is said once and tried again later (after 1 s,
// doubling to 30 s), the records waiting in the journal meanwhile; its coming back is said too.
// A send that overruns its bound is left to finish on its own, and a fresh connection made.
#pragma once

#include "RunSink.h"

#include <functional>
#include <memory>
#include <string>

namespace records {

struct ForwardReport;

// What a send's report says of the records a rule of the database holds back, and of a sent
// mark that could not be kept: the station's sender and `records --send` say it alike.
std::string HeldText(const ForwardReport& report, const std::string& journal);
std::string MarkLostText(const ForwardReport& report, const std::string& shown,
                         const std::string& journal);

// How many senders' threads are still running, those left behind included: one left behind is
// in the middle of a call to a database that does not answer, and the program must end without
// the destructors of its statics, which that call may still use.
int SendersStillRunning();

class PlantForwarder final : public RunSink {
public:
    // `connection`: the ODBC connection text or DSN; `journal`: the spool the journal sink
    // before this one appends to; `stopRequested`: true once the operator asked the tool to
    // end (the last send is then not waited for).
    PlantForwarder(const std::string& connection, std::string journal, SinkSay say,
                   std::function<bool()> stopRequested);
    ~PlantForwarder() override;
    PlantForwarder(const PlantForwarder&) = delete;
    PlantForwarder& operator=(const PlantForwarder&) = delete;

    void Said(const char* kind, const std::string& text) override;
    void RunDone(const RunRecord& record) override;
    // Gives the sender a moment for what the last runs left (none after a stop); what it could
    // not send waits in the journal, and that is said.
    void Finish() override;

    struct Sender;

private:
    // Says what the sender found, and leaves a sender stuck past its bound behind.
    void Look();
    void StartSender();

    std::string connection_, shown_, journal_;
    SinkSay say_;
    std::function<bool()> stopRequested_;
    std::shared_ptr<Sender> sender_;
    int leftBehind_ = 0;
    bool stuckSaid_ = false;
};

} // namespace records
