#include "RecordsCommand.h"

#include "CommandLine.h"
#include "JsonLine.h"

#include "records/ConnectionText.h"
#include "records/Forwarder.h"
#include "records/HtmlReport.h"
#include "records/Journal.h"
#include "records/PlantDatabase.h"

#include "platform/Files.h"
#include "records/RecordQuery.h"

#include <functional>

namespace cli {
namespace {

// Calls `take` with each record asked for, newest first, from the journal or the database;
// false (said on `err`) when they can't be read.
bool EachKept(const CliOptions& options, const std::string& journal, std::ostream& err,
              const std::function<void(const records::RunRecord&)>& take) {
    std::string error;
    if (!options.readFrom.empty()) {
        records::PlantDatabase plant(options.readFrom, 10);
        if (plant.EachRecord(options.filter, take, error)) return true;
        err << "kamplo-ic: cannot read the records of " << records::WithoutSecrets(options.readFrom)
            << ": " << error << "\n";
        return false;
    }
    std::vector<std::string> problems;
    const bool read =
        records::EachRecordNewestFirst(journal, options.filter, problems, error, take);
    for (const std::string& problem : problems)
        err << "kamplo-ic: " << problem << "\n";
    if (!read) err << "kamplo-ic: cannot read the journal: " << error << "\n";
    return read;
}

} // namespace

std::string RecordLine(const records::RunRecord& r) {
    std::string verdict = records::VerdictWord(r.outcome);
    if (records::IsFailure(r.outcome)) verdict += " " + r.Reason();
    std::string line = r.start + " " + r.station + " " + verdict;
    if (!r.cardId.empty()) line += " card " + r.cardId;
    if (!r.readerSerial.empty()) line += " reader " + r.readerSerial;
    return line + " (" + std::to_string(r.elapsedUs / 1000) + " ms) " + r.runId;
}

int RunRecordsCommand(const CliOptions& options, std::ostream& out, std::ostream& err) {
    const std::string journal = JournalPath(options);
    if (options.send) {
        records::PlantDatabase plant(options.recordTo, 10);
        const records::ForwardReport r = records::ForwardWaiting(journal, plant);
        out << "sent " << r.sent << ", already there " << r.alreadyThere << ", waiting "
            << r.waiting << (r.refused ? ", refused " + std::to_string(r.refused) : "") << "\n";
        if (r.refused)
            err << "kamplo-ic: the database refused " << r.refused
                << " records (kept in the journal); the last: " << r.refusal << "\n";
        if (r.reached) return ExitOk;
        err << "kamplo-ic: the plant database " << records::WithoutSecrets(options.recordTo)
            << " took no record: " << r.error << "\n";
        return ExitOther;
    }
    // A journal's summary reads it line by line: it may hold millions of runs.
    if (options.summary && options.readFrom.empty()) {
        records::SummaryTally tally;
        std::vector<std::string> problems;
        std::string error;
        if (!records::SummariseJournal(journal, options.filter, tally, problems, error)) {
            err << "kamplo-ic: cannot read the journal: " << error << "\n";
            return ExitOther;
        }
        for (const std::string& problem : problems)
            err << "kamplo-ic: " << problem << "\n";
        out << tally.Text();
        return ExitOk;
    }
    if (options.summary) {
        records::SummaryTally tally;
        if (!EachKept(options, journal, err, [&](const records::RunRecord& record) {
                tally.Add(records::Digest(record));
            }))
            return ExitOther;
        out << tally.Text();
        return ExitOk;
    }
    if (options.csv) out << records::CsvHeader();
    const bool read = EachKept(options, journal, err, [&](const records::RunRecord& record) {
        out << (options.csv    ? records::CsvRow(record)
                : options.json ? JsonLine(records::ToJson(record)) + "\n"
                               : RecordLine(record) + "\n");
    });
    return read ? ExitOk : ExitOther;
}

int RunReportCommand(const CliOptions& options, std::ostream& out, std::ostream& err) {
    const std::string journal = JournalPath(options);
    records::ReportTally tally;
    if (!EachKept(options, journal, err,
                  [&](const records::RunRecord& record) { tally.Add(record); }))
        return ExitOther;
    const std::string source =
        options.readFrom.empty() ? journal : records::WithoutSecrets(options.readFrom);
    std::string error;
    // A page half written is never left in the place of an older one.
    if (!platform::ReplaceFileAtomically(
            options.htmlFile, tally.Html("KAMPLO-IC Test station report: " + source), &error)) {
        err << "kamplo-ic: cannot write the report: " << error << "\n";
        return ExitOutputLost;
    }
    out << "report: " << options.htmlFile << " (" << tally.Runs() << " runs)\n";
    return ExitOk;
}

} // namespace cli
