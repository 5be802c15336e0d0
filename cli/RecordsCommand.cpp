#include "RecordsCommand.h"
#include "records/RunId.h"

#include "CommandLine.h"
#include "EscapingStream.h"
#include "JsonLine.h"
#include "PlanWords.h"
#include "PurgeCommand.h"
#include "ReadingProgress.h"
#include "RunLog.h"
#include "RunsWorkbook.h"
#include "TerminalText.h"

#include "records/ConnectionText.h"
#include "records/DatabaseThread.h"
#include "records/Forwarder.h"
#include "records/HtmlReport.h"
#include "records/Journal.h"
#include "records/PlantDatabase.h"
#include "records/PlantForwarder.h"
#include "records/RecordSource.h"

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/ReadableFile.h"
#include "platform/Workbook.h"
#include "records/RecordQuery.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace cli {
namespace {

// What a reading passed over, said once after what was read: the lines that are no whole run
// record, and those that repeat a record's run ID.
void SayLeftOut(const records::NotRecords& notRecords, std::ostream& err) {
    if (notRecords.count > 0) err << "kamplo-ic: " << notRecords.Text() << "\n";
    if (notRecords.repeated > 0) err << "kamplo-ic: " << notRecords.RepeatedText() << "\n";
}

// Why a reading ended short: for a journal, a stop with how far it had come, or why it can't be
// read; for the database, a stop it did not answer in time, or why it can't be read.
void SayNotRead(const records::RecordSource& source, const ReadingProgress& progress,
                platform::StopFlag stop, const records::ReadEnd& end, std::ostream& err) {
    if (source.What() == records::RecordSource::Kind::Database) {
        if (end.unanswered)
            err << "kamplo-ic: read " << end.records << " records of " << source.Name()
                << "; stopped (the plant database did not answer within "
                << records::StopAnswerMs / 1000 << " s of the stop)\n";
        else
            err << "kamplo-ic: cannot read the records of " << source.Name() << ": " << end.error
                << "\n";
        return;
    }
    // A reader of the output that went away asked for no more: nothing to say.
    if (platform::IsClosedOutputSignal(stop.Signal())) return;
    if (stop.Raised())
        err << "kamplo-ic: " << progress.StoppedText() << "\n";
    else
        err << "kamplo-ic: cannot read the journal: " << end.error << "\n";
}

// A page is a text file: the texts it holds of the records leave the tool through the one
// escape, as they would to a terminal, so that a control character or one that turns text
// around is shown by its code and not obeyed by whatever reads the page. The page was made with
// those texts HTML-escaped; the escape neither makes nor takes a character that HTML escapes,
// so escaped then HTML-escaped and the other way round are the same page, and the page's own
// markup holds no control character but its line breaks, which the escape keeps.
bool WritePage(const std::string& path, const std::string& html, std::string& error) {
    return platform::ReplaceFileAtomically(path, Escaped(html), &error);
}

// The status of a reading that ended short: a stop's, or a journal's that can't be read.
int NotReadStatus(platform::StopFlag stop) {
    return stop.Raised() ? ExitInterrupted : ExitOther;
}

// Whether the journal is something other than a file (a FIFO, a device, a folder): refused,
// said on `err`, before anything waits on it.
bool JournalRefused(const std::string& journal, std::ostream& err, platform::StopFlag stop) {
    std::unique_ptr<platform::ReadableFile> file;
    const platform::ReadableFile::Opening opened =
        platform::ReadableFile::Open(journal, file, stop);
    if (opened.status != platform::ReadableFile::Status::NotAFile) return false;
    err << "kamplo-ic: " << platform::NotAFileText(journal, opened.kind) << "\n";
    return true;
}

// The records' source the options name: the plant database `--from` names, or the journal.
std::unique_ptr<records::RecordSource>
SourceOf(const CliOptions& options, const std::string& journal, platform::StopFlag stop) {
    if (!options.readFrom.empty()) return records::DatabaseSource(options.readFrom, 10, stop);
    return records::JournalSource(journal, stop);
}

// Calls `take` with each record asked for, newest first (or in the order they ran); false (said
// on `err`) when they can't be read.
bool EachKept(const CliOptions& options, records::RecordSource& source, std::ostream& err,
              platform::StopFlag stop, const records::RecordSource::Take& take,
              records::RecordSource::Order order = records::RecordSource::Order::NewestFirst) {
    ReadingProgress progress(err);
    records::ReadEnd end;
    const bool read = source.EachRecord(options.filter, order, take, progress.Hook(), end);
    progress.Done();
    SayLeftOut(end.notRecords, err);
    if (!read) SayNotRead(source, progress, stop, end, err);
    return read;
}

// Whether there is a journal to read; a journal named that is not there is a mistake (status
// 2), the default one not there yet only means no run was recorded (said, status 0).
bool JournalThere(const CliOptions& options, const std::string& journal, std::ostream& err,
                  platform::StopFlag stop, int& status) {
    if (!options.readFrom.empty()) return true;
    if (JournalRefused(journal, err, stop)) {
        status = ExitUsage;
        return false;
    }
    std::error_code ignored;
    if (std::filesystem::exists(journal, ignored)) return true;
    if (options.recordFile.empty()) {
        err << "kamplo-ic: no run was recorded yet: there is no journal at " << journal << "\n";
        status = ExitOk;
    } else {
        err << "kamplo-ic: " << journal << ": no such journal\n";
        status = ExitUsage;
    }
    return false;
}

// The report's figures in one pass (from a journal, one that builds no record); then only the
// failed runs the page shows (the last of each reason) are read in full.
bool ReportOf(const CliOptions& options, records::RecordSource& source, std::ostream& err,
              platform::StopFlag stop, records::ReportTally& tally) {
    std::map<std::string, std::deque<records::RunPlace>> lastFailed;
    records::ReadEnd end;
    ReadingProgress progress(err);
    bool read = source.EachFigures(
        options.filter,
        [&](const records::RecordDigest& digest, const records::RunFigures& figures,
            const records::RunPlace& place) {
            tally.Add(digest, figures);
            if (!records::IsFailure(digest.outcome)) return;
            auto& places = lastFailed[digest.ReasonWithLimit()];
            places.push_back(place);
            if (places.size() > records::ReportTally::FailedRunsShown) places.pop_front();
        },
        progress.Hook(), end);
    progress.Done();
    std::vector<records::RunPlace> places;
    for (const auto& [reason, group] : lastFailed)
        places.insert(places.end(), group.begin(), group.end());
    std::sort(places.begin(), places.end(),
              [](const auto& a, const auto& b) { return a.order < b.order; });
    read = read && source.EachRecordAt(
                       places,
                       [&](const records::RunRecord& record) {
                           if (records::IsFailure(record.outcome)) tally.AddFailedRun(record);
                       },
                       end);
    SayLeftOut(end.notRecords, err);
    if (!read) SayNotRead(source, progress, stop, end, err);
    return read;
}

// CSV rows as the output's own lines: each row's CR LF end is the CSV's (RFC 4180), written as
// it is; what the cells hold is outside text to the output's escape, a CR of theirs included.
// A CR LF inside a quoted cell stands as a line break, as the cell's LF alone would.
void WriteCsv(std::ostream& out, std::string_view rows) {
    for (size_t end; (end = rows.find("\r\n")) != std::string_view::npos;) {
        out << rows.substr(0, end) << Verbatim{"\r\n"};
        rows.remove_prefix(end + 2);
    }
    out << rows;
}

// records --xlsx FILE: the rows the CSV would have, as a workbook put in place whole once every
// record was read; a reading that ended short leaves no file, and what was there before stays.
int WriteWorkbook(const CliOptions& options, records::RecordSource& source, std::ostream& out,
                  std::ostream& err, platform::StopFlag stop) {
    RunsWorkbook book;
    std::string error;
    bool written = book.Start(options.measurements, options.filter.limit, error);
    const bool read =
        written && EachKept(options, source, err, stop, [&](const records::RunRecord& record) {
            written = written && book.Add(record, error);
        });
    const RunsWorkbook::Saved saved =
        written && read ? book.Save(options.xlsxFile, stop, error) : RunsWorkbook::Saved::Whole;
    if (saved == RunsWorkbook::Saved::Stopped) {
        err << "kamplo-ic: stopped while the workbook " << options.xlsxFile
            << " was made: what was there stays\n";
        return ExitInterrupted;
    }
    written = written && saved == RunsWorkbook::Saved::Whole;
    if (!written) {
        err << "kamplo-ic: cannot write the workbook " << options.xlsxFile << ": " << error << "\n";
        return ExitOutputLost;
    }
    if (!read) return NotReadStatus(stop);
    out << "workbook: " << options.xlsxFile << " (" << book.Rows()
        << (options.measurements ? " measurements)\n" : " runs)\n");
    return ExitOk;
}

} // namespace

std::string RecordLine(const records::RunRecord& r) {
    std::string verdict = records::VerdictWord(r.outcome);
    // A run out of limits is named by the limit it failed by, as the summary counts it, with
    // what it measured, as the station's run line said it.
    if (const records::Measurement* failed = r.FirstFailed();
        r.outcome == records::Outcome::OutOfLimits && failed)
        verdict += " " + MeasurementText(*failed);
    else if (records::IsFailure(r.outcome))
        verdict += " " + r.Reason();
    std::string line = r.start + " " + r.station + " " + verdict;
    if (!r.cardId.empty()) line += " card " + r.cardId;
    if (!r.readerSerial.empty()) line += " reader " + r.readerSerial;
    return OneLine(line + " (" + std::to_string(r.elapsedUs / 1000) + " ms) " + r.runId);
}

int RunRecordsCommand(const CliOptions& options, std::ostream& out, std::ostream& err,
                      platform::StopFlag stop) {
    const std::string journal = JournalPath(options);
    if (!options.xlsxFile.empty() && !platform::WorkbooksMade()) {
        err << "kamplo-ic: this build of kamplo-ic writes no workbook (--xlsx): records --csv "
               "gives the same rows, and a spreadsheet opens them\n";
        return ExitUsage;
    }
    if (!options.purgeBefore.empty()) return RunPurgeCommand(options, journal, out, err, stop);
    if (options.send) {
        if (JournalRefused(journal, err, stop)) return ExitUsage;
        const std::string shown = records::ConnectionName(options.recordTo);
        records::ForwardControl control;
        control.stopSignal = stop;
        // On a terminal, how far the send has come: it may be a long backlog.
        const bool progress = platform::StandardErrorIsTerminal();
        const long waiting = progress ? records::CountWaiting(journal, shown, stop) : 0;
        if (progress && waiting > 0)
            control.progress = [&](long taken) {
                err << Verbatim{"\r"} << "sent " << taken << " of " << waiting << " waiting records"
                    << std::flush;
            };
        records::RemoveLeftoverMarks(journal);
        // On a thread of its own: a stop ends it within a bound, answered or not.
        const records::ForwardReport r =
            records::ForwardWaitingUntilStopped(journal, options.recordTo, 10, control);
        if (progress && waiting > 0) err << Verbatim{"\r\033[K"} << std::flush;
        // A send that failed after a stop was asked for is a stopped one, with what waits.
        const bool failedAfterStop = !r.stopped && !r.reached && stop.Raised();
        // After a stop, what waits is counted only where the send broke off, and then within
        // the stop's bound: a long backlog is one more long read.
        const long stillWaiting =
            r.stopped         ? -1
            : failedAfterStop ? records::CountWaitingWithin(journal, shown, records::StopAnswerMs)
            : r.reached && r.markKept ? 0
                                      : records::CountWaiting(journal, shown, stop);
        out << "sent " << r.sent << ", already there " << r.alreadyThere
            << (stillWaiting >= 0 ? ", waiting " + std::to_string(stillWaiting) : std::string())
            << (r.refused ? ", refused " + std::to_string(r.refused) : "")
            << (r.held ? ", held back " + std::to_string(r.held) : "")
            << (r.stopped || failedAfterStop ? ", stopped" : "") << "\n";
        SayLeftOut(r.notRecords, err);
        if (r.refused)
            err << "kamplo-ic: the database refused " << r.refused
                << (r.refused == 1 ? " record" : " records")
                << " (kept in the journal); the last: " << r.refusal << "\n";
        if (r.held) err << "kamplo-ic: " << records::HeldText(r, journal) << "\n";
        if (r.reached && !r.markKept) {
            err << "kamplo-ic: " << records::MarkLostText(r, shown, journal) << "\n";
            return ExitOther;
        }
        if (r.unanswered)
            err << "kamplo-ic: the plant database " << shown
                << " did not answer the batch in flight within " << records::StopAnswerMs / 1000
                << " s of the stop: its records go again with the next send, and the database "
                   "keeps each run once, by its run ID\n";
        if (!r.reached) {
            const long taken = r.sent + r.alreadyThere;
            if (taken == 0)
                err << "kamplo-ic: the plant database " << shown << " took no record: " << r.error
                    << "\n";
            else
                err << "kamplo-ic: the plant database " << shown << " stopped answering after "
                    << taken << (taken == 1 ? " record: " : " records: ") << r.error << "\n";
        }
        if (r.stopped || failedAfterStop) {
            err << "kamplo-ic: the send was stopped; the records not sent wait in " << journal
                << " for the next send\n";
            return ExitInterrupted;
        }
        // A record the database refused is not in it: the send did not do all it was asked.
        if (r.reached) return r.held || r.refused ? ExitRecordsHeld : ExitOk;
        return ExitOther;
    }
    if (int status = ExitOk; !JournalThere(options, journal, err, stop, status)) {
        if (status == ExitOk && options.summary) out << records::SummaryTally().Text();
        return status;
    }
    const std::unique_ptr<records::RecordSource> source = SourceOf(options, journal, stop);
    if (!options.xlsxFile.empty()) return WriteWorkbook(options, *source, out, err, stop);
    // The summary takes each run's digest and figures alone (its limits' values for their
    // capability): a journal is read line by line, and may hold millions of runs.
    if (options.summary) {
        records::SummaryTally tally;
        records::ReadEnd end;
        ReadingProgress progress(err);
        const bool read = source->EachFigures(
            options.filter,
            [&](const records::RecordDigest& digest, const records::RunFigures& figures,
                const records::RunPlace&) { tally.Add(digest, figures); },
            progress.Hook(), end);
        progress.Done();
        // A journal's summary that could not be read says why alone.
        if (read || source->What() == records::RecordSource::Kind::Database)
            SayLeftOut(end.notRecords, err);
        if (!read) {
            SayNotRead(*source, progress, stop, end, err);
            return NotReadStatus(stop);
        }
        out << tally.Text();
        return ExitOk;
    }
    if (options.csv)
        WriteCsv(out,
                 options.measurements ? records::MeasurementsCsvHeader() : records::CsvHeader());
    const bool read = EachKept(options, *source, err, stop, [&](const records::RunRecord& record) {
        if (options.csv)
            WriteCsv(out, options.measurements
                              ? records::MeasurementsCsvRows(record, options.filter.limit)
                              : records::CsvRow(record));
        else
            out << (options.json ? JsonLine(records::ToJson(record)) : RecordLine(record)) << "\n";
    });
    return read ? ExitOk : NotReadStatus(stop);
}

int RunReportCommand(const CliOptions& options, std::ostream& out, std::ostream& err,
                     platform::StopFlag stop) {
    const std::string journal = JournalPath(options);
    if (int status = ExitOk; !JournalThere(options, journal, err, stop, status) && status != ExitOk)
        return status;
    const std::unique_ptr<records::RecordSource> from = SourceOf(options, journal, stop);
    const std::string source = from->Name();
    std::string error;
    if (!options.runId.empty()) {
        // One run's page: the record of that ID, wherever it stands, in either case.
        std::string wanted = options.runId;
        records::TakeRunIdCase(wanted);
        records::RunRecord found;
        bool there = false;
        if (!EachKept(options, *from, err, stop, [&](const records::RunRecord& record) {
                if (!there && record.runId == wanted) {
                    found = record;
                    there = true;
                }
            }))
            return NotReadStatus(stop);
        if (!there) {
            err << "kamplo-ic: no run " << options.runId << " in " << source
                << " (records lists the runs with their IDs)\n";
            return ExitOther;
        }
        // The frames, when a run log is named and holds them.
        std::vector<std::string> frames;
        if (!options.logFile.empty()) {
            // The reader as readers side by side name theirs in the log.
            const std::string reader =
                found.comPort > 0 ? "COM" + std::to_string(found.comPort) : found.device;
            const int logStatus = RunFramesInLog(options.logFile, found.runId, found.start,
                                                 found.end, reader, frames, error, stop);
            if (logStatus == ExitInterrupted) {
                err << "kamplo-ic: the run log " << options.logFile << " was being read; stopped\n";
                return logStatus;
            }
            if (logStatus == ExitUsage) {
                err << "kamplo-ic: " << error << "\n";
                return logStatus;
            }
            if (logStatus != ExitOk) {
                err << "kamplo-ic: cannot read the run log " << error << "\n";
                return logStatus;
            }
        }
        if (!options.logFile.empty() && frames.empty())
            err << "kamplo-ic: the run log " << options.logFile << " holds no frames of run "
                << found.runId << "\n";
        if (!WritePage(options.htmlFile,
                       records::RunPageHtml(found,
                                            "KAMPLO-IC Test run " + found.runId + ", " +
                                                found.station + ", " + found.start,
                                            frames),
                       error)) {
            err << "kamplo-ic: cannot write the report: " << error << "\n";
            return ExitOutputLost;
        }
        out << "report: " << options.htmlFile << " (run " << found.runId << ")\n";
        return ExitOk;
    }
    records::ReportTally tally;
    if (!ReportOf(options, *from, err, stop, tally)) return NotReadStatus(stop);
    // A page half written is never left in the place of an older one.
    if (!WritePage(options.htmlFile, tally.Html(tally.Title()), error)) {
        err << "kamplo-ic: cannot write the report: " << error << "\n";
        return ExitOutputLost;
    }
    out << "report: " << options.htmlFile << " (" << tally.Runs() << " runs)\n";
    return ExitOk;
}

} // namespace cli
