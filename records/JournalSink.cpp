#include "JournalSink.h"

#include "Journal.h"

namespace records {

JournalSink::JournalSink(std::string journal, SinkSay say, OutputGuard guard,
                         platform::StopFlag stop)
    : journal_(std::move(journal)), say_(std::move(say)), guard_(std::move(guard)), stop_(stop) {}

void JournalSink::RunDone(const RunRecord& record) {
    std::string error, note, writeThrough;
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
        changed(error);
    else if (AppendRecord(journal_, record, error, note, stillOurs, stop_))
        error.clear();
    if (!error.empty()) {
        // The first in full; a journal that can't be written fails every run alike.
        if (lost_++ == 0)
            say_("the record of run " + std::to_string(record.run) + " was not kept: " + error);
        return;
    }
    if (!note.empty()) say_(note);
}

void JournalSink::Finish() {
    if (lost_ > 1)
        say_("the records of " + std::to_string(lost_) + " runs were not kept in " + journal_);
}

} // namespace records
