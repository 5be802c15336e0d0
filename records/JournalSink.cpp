#include "JournalSink.h"

#include "Journal.h"
#include "RunRecord.h"

namespace records {

JournalWriter::JournalWriter(std::string journal, OutputGuard guard, platform::StopFlag stop)
    : journal_(std::move(journal)), guard_(std::move(guard)), stop_(stop),
      commit_([this](const std::vector<std::string>& lines, std::string& error, std::string& note) {
          return Flush(lines, error, note);
      }) {}

bool JournalWriter::Keep(const RunRecord& record, std::string& error, std::string& note) {
    // The line is made on the writer's own thread: only the flush is shared.
    return commit_.Commit(RecordText(record), error, note);
}

bool JournalWriter::Flush(const std::vector<std::string>& lines, std::string& error,
                          std::string& note) const {
    std::string writeThrough;
    // Asked of the name, then of each file opened (the journal, the file its torn tail goes to):
    // a swap between the two is caught at the second, before the file is touched.
    const auto changed = [](std::string& why) {
        why += " now: it was changed while the station ran";
        return false;
    };
    const OpenedFileCheck stillOurs = [&](const platform::FileIdentity& opened,
                                          const std::string& path, OutputGuard::Role role,
                                          std::string& why) {
        return guard_.CheckOpened(opened, path, role, why) == OutputGuard::Verdict::Writable ||
               changed(why);
    };
    if (guard_.Check(journal_, OutputGuard::Role::Journal, false, writeThrough, error) !=
        OutputGuard::Verdict::Writable)
        return changed(error);
    return AppendRecordLines(journal_, lines, error, note, stillOurs, stop_);
}

JournalSink::JournalSink(std::shared_ptr<JournalWriter> writer, SinkSay say)
    : writer_(std::move(writer)), say_(std::move(say)) {}

void JournalSink::RunDone(const RunRecord& record) {
    std::string error, note;
    if (!writer_->Keep(record, error, note)) {
        // The first in full; a journal that can't be written fails every run alike.
        if (lost_++ == 0)
            say_("the record of run " + std::to_string(record.run) + " was not kept: " + error);
        return;
    }
    if (!note.empty()) say_(note);
}

void JournalSink::Finish() {
    if (lost_ > 1)
        say_("the records of " + std::to_string(lost_) + " runs were not kept in " +
             writer_->Journal());
}

} // namespace records
