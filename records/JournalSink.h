// The journal as a sink: each finished record appended and flushed before anything after it
// in the list of sinks sees it, so that a result shown is a run kept.
#pragma once

#include "OutputGuard.h"
#include "RunSink.h"

#include "platform/StopSignals.h"

namespace records {

class JournalSink final : public RunSink {
public:
    // The journal is opened again for each record: `guard` is asked each time, so that a journal
    // swapped meanwhile (for a link to the plan, say) is written no more.
    // A lock another program keeps on the journal is waited for until `stop` is raised.
    JournalSink(std::string journal, SinkSay say, OutputGuard guard = {},
                platform::StopFlag stop = {});
    void RunDone(const RunRecord& record) override;
    // The records of several runs lost are said once more at the end.
    void Finish() override;
    SinkTrouble Trouble() const override {
        return lost_ > 0 ? SinkTrouble::RecordLost : SinkTrouble::None;
    }
    const std::string& Journal() const { return journal_; }

private:
    std::string journal_;
    SinkSay say_;
    OutputGuard guard_;
    platform::StopFlag stop_;
    long lost_ = 0;
};

} // namespace records
