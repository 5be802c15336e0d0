// The plant's database as a sink: after each record is in the journal (the spool), what waits
// there goes to the database, in one bounded attempt. A database that can't be reached is said
// once and tried again later (after 1 s, doubling to 30 s), the records waiting in the journal
// meanwhile; its coming back is said too.
#pragma once

#include "PlantDatabase.h"
#include "RunSink.h"

#include <cstdint>
#include <functional>

namespace records {

class PlantForwarder final : public RunSink {
public:
    // `connection`: the ODBC connection text or DSN; `journal`: the spool the journal sink
    // before this one appends to; `nowMs`: a monotonic millisecond clock.
    PlantForwarder(const std::string& connection, std::string journal, SinkSay say,
                   std::function<uint64_t()> nowMs);
    void RunDone(const RunRecord& record) override;

private:
    std::string shown_; // the connection as messages name it
    std::string journal_;
    SinkSay say_;
    std::function<uint64_t()> nowMs_;
    PlantDatabase database_;
    uint64_t nextAttemptMs_ = 0;
    uint32_t retryMs_ = 0;
    bool downSaid_ = false;
};

} // namespace records
