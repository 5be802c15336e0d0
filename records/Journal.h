// The station's journal: JSON Lines, one run record a line, appended under a lock and flushed
// to the disk before the run's result is shown, so that every run whose result was seen is in
// it, whatever happens next (a kill, a power cut). A last line a killed writer left unfinished
// is moved aside (to FILE.torn) by the next append and is never read as a record.
#pragma once

#include "OutputGuard.h"
#include "RecordQuery.h"

#include "platform/FileIdentity.h"
#include "platform/StopSignals.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace records {

// $XDG_DATA_HOME/kamplo-ic/records.jsonl (~/.local/share/...); on Windows
// %LOCALAPPDATA%\kamplo-ic\records.jsonl.
std::string DefaultJournalPath();

// Asked about each file an append opens (the journal, the file its torn tail goes to), once it is
// open and locked and before anything in it is read or changed: false, with why, leaves it as it
// was. `path` is the name it was opened by, `role` what it is to the append.
using OpenedFileCheck = std::function<bool(const platform::FileIdentity&, const std::string& path,
                                           OutputGuard::Role role, std::string& why)>;

// Appends the record as one line, making the journal's folder when it is missing. False, with
// the reason in `error`, when it could not be written and flushed: the journal is then as it
// was. `note` says what was moved aside first, when anything was.
// A lock another program keeps is waited for up to platform::LockedFile::LockWaitMs, or until
// `stop` is raised.
bool AppendRecord(const std::string& journal, const RunRecord& record, std::string& error,
                  std::string& note, const OpenedFileCheck& opened = {},
                  platform::StopFlag stop = {});
// The same for a line of text as it is. Appended under the lock every appender of this program
// takes, so that two stations on one journal never mix their lines; a last line that a killed
// writer left without its end is moved to FILE.torn first, in time that grows with its length.
bool AppendRecordLine(const std::string& journal, const std::string& line, std::string& error,
                      std::string& note, const OpenedFileCheck& opened = {},
                      platform::StopFlag stop = {});

// The same for several lines at once, in their order: one open, one write and one flush for all
// of them. Kept all or none: false leaves the journal as it was.
bool AppendRecordLines(const std::string& journal, const std::vector<std::string>& lines,
                       std::string& error, std::string& note, const OpenedFileCheck& opened = {},
                       platform::StopFlag stop = {});

// Where a line stands in the journal.
struct LinePlace {
    uint64_t offset = 0;
    size_t size = 0;
    long number = 0; // the line's, from 1
};

// Adds the journal's records that `filter` keeps to `tally`, one line at a time (a journal of
// millions of records never held in memory); lines that are no record are counted in
// `notRecords`.
bool SummariseJournal(const std::string& journal, const RecordFilter& filter, SummaryTally& tally,
                      NotRecords& notRecords, std::string& error, const ProgressHook& progress = {},
                      platform::StopFlag stop = {});

// Each reading of the journal goes through the reader's opener (no journal yet is no record;
// one that is no file, a FIFO or a device, is refused) and looks at `stop` at each block: once
// it is raised, the reading ends, false with "stopped" in `error`.

// Calls `take` with each record of the journal that `filter` keeps, newest first; lines that
// are no record are counted in `notRecords`. The records are read one at a time, so a journal of
// millions of runs is listed in the memory of a few numbers a kept run.
bool EachRecordNewestFirst(const std::string& journal, const RecordFilter& filter,
                           NotRecords& notRecords, std::string& error,
                           const std::function<void(const RunRecord&)>& take,
                           const ProgressHook& progress = {}, platform::StopFlag stop = {});

// Calls `take` with the digest and the figures of each record `filter` keeps, in the order they
// were written, and where its line stands: one pass that builds no record.
bool EachFiguresInOrder(
    const std::string& journal, const RecordFilter& filter, NotRecords& notRecords,
    std::string& error,
    const std::function<void(const RecordDigest&, const RunFigures&, const LinePlace&)>& take,
    const ProgressHook& progress = {}, platform::StopFlag stop = {});

// Calls `take` with the digest of each record `filter` keeps, in the order they were written:
// one pass that builds no record.
bool EachDigestInOrder(const std::string& journal, const RecordFilter& filter,
                       NotRecords& notRecords, std::string& error,
                       const std::function<void(const RecordDigest&)>& take,
                       const ProgressHook& progress = {}, platform::StopFlag stop = {});

// Calls `take` with the record at each place, in the order given.
bool EachRecordAt(const std::string& journal, const std::vector<LinePlace>& places,
                  NotRecords& notRecords, std::string& error,
                  const std::function<void(const RunRecord&)>& take, platform::StopFlag stop = {});

} // namespace records
