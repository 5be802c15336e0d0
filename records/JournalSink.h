// The journal as a sink: each finished record appended and flushed before anything after it
// in the list of sinks sees it, so that a result shown is a run kept. Readers side by side
// share one journal writer: records that end together share one flush (GroupCommit.h).
#pragma once

#include "GroupCommit.h"
#include "OutputGuard.h"
#include "RunSink.h"

#include "platform/StopSignals.h"

#include <memory>

namespace records {

// The journal of a station, written for any of its readers: a record's line is flushed with
// those that end beside it, each writer back once its own is kept.
class JournalWriter {
public:
    // The journal is opened again for each flush: `guard` is asked each time, so that a journal
    // swapped meanwhile (for a link to the plan, say) is written no more.
    // A lock another program keeps on the journal is waited for until `stop` is raised.
    JournalWriter(std::string journal, OutputGuard guard = {}, platform::StopFlag stop = {});
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;
    // True once the record's line is in the journal and flushed; else false, with why.
    // `note` says what was moved aside first, when anything was.
    bool Keep(const RunRecord& record, std::string& error, std::string& note);
    const std::string& Journal() const { return journal_; }

private:
    bool Flush(const std::vector<std::string>& lines, std::string& error, std::string& note) const;

    std::string journal_;
    OutputGuard guard_;
    platform::StopFlag stop_;
    GroupCommit commit_;
};

class JournalSink final : public RunSink {
public:
    // The journal's writer, which the sinks of several readers share.
    JournalSink(std::shared_ptr<JournalWriter> writer, SinkSay say);
    void RunDone(const RunRecord& record) override;
    // The records of several runs lost are said once more at the end.
    void Finish() override;
    SinkTrouble Trouble() const override {
        return lost_ > 0 ? SinkTrouble::RecordLost : SinkTrouble::None;
    }
    const std::string& Journal() const { return writer_->Journal(); }

private:
    std::shared_ptr<JournalWriter> writer_;
    SinkSay say_;
    long lost_ = 0;
};

} // namespace records
