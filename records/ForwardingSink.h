// A destination as a sink, beside the runs: a sender of its own (a thread) takes what waits in
// the journal (the spool) to the destination, oldest first, while the runs go on; a run only
// wakes it. Nothing the destination does, down, frozen or slow, delays a run, a summary or the
// end. A destination that can't be reached is said once and tried again later (after 1 s,
// doubling to 30 s), the records waiting in the journal meanwhile; its coming back is said too.
// A send that overruns its bound is left to finish on its own, and a fresh destination made.
// The plant's database is one such sink (PlantForwarder.h); another destination is a maker and
// the words its messages use.
#pragma once

#include "Destination.h"
#include "RunSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace records {

struct ForwardReport;

// What a send's report says of the records a rule of the destination (`what`: "the plant
// database") holds back, and of a sent mark that could not be kept (`shown`: its name).
std::string HeldText(const ForwardReport& report, const std::string& journal,
                     const std::string& what);
std::string MarkLostText(const ForwardReport& report, const std::string& what,
                         const std::string& shown, const std::string& journal);

// Makes the sender's destination, on the sender's thread: what it makes must own all it uses
// (a sender left behind outlives the sink).
using DestinationMaker = std::function<std::unique_ptr<Destination>()>;

struct ForwardingSettings {
    std::string what;    // how messages name the destination's kind: "the plant database"
    std::string sender;  // and its sender: "the plant's sender"
    std::string shown;   // its name (Destination::Name), for messages and its sent mark
    int64_t stuckMs = 0; // a batch not answered in this long is left behind
    // A monotonic millisecond count, for how long a batch has waited for its answer: tests put
    // in a manual one.
    std::function<int64_t()> now;
};

// The pause before the next try after a send that took nothing: 1 s, doubling to 30 s.
uint32_t NextRetryMs(uint32_t retryMs);

class ForwardingSink : public RunSink {
public:
    // `journal`: the spool the journal sink before this one appends to; `stopRequested`: true
    // once the operator asked the tool to end (the last send is then not waited for).
    ForwardingSink(DestinationMaker make, ForwardingSettings settings, std::string journal,
                   SinkSay say, std::function<bool()> stopRequested);
    ~ForwardingSink() override;
    ForwardingSink(const ForwardingSink&) = delete;
    ForwardingSink& operator=(const ForwardingSink&) = delete;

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

    DestinationMaker make_;
    ForwardingSettings settings_;
    std::string journal_;
    SinkSay say_;
    std::function<bool()> stopRequested_;
    std::shared_ptr<Sender> sender_;
    int leftBehind_ = 0;
    bool stuckSaid_ = false;
};

} // namespace records
