// The plant's database as a sink, beside the runs: a forwarding sink (ForwardingSink.h) whose
// destination is the plant's database, made afresh on each sender's thread, with a bound for
// a send fitted to the database's own time-outs.
#pragma once

#include "ForwardingSink.h"

#include <functional>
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

class PlantForwarder final : public ForwardingSink {
public:
    // `connection`: the ODBC connection text or DSN; `journal`: the spool the journal sink
    // before this one appends to; `stopRequested`: true once the operator asked the tool to
    // end (the last send is then not waited for).
    PlantForwarder(const std::string& connection, std::string journal, SinkSay say,
                   std::function<bool()> stopRequested);
};

} // namespace records
