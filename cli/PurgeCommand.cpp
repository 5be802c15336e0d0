/*
 * Takes old records out of a journal and turns the result into messages and an exit status. The
 * path is first opened only to turn away what is no file or is not there, then the output guard
 * settles where the new journal is written, and only after that does records::PurgeJournal do the
 * work. Its report is read in a fixed order: a stop, a failure that removed nothing, then the
 * counts, with a remaining error still deciding the status.
 */
#include "PurgeCommand.h"

#include "OutputFiles.h"

#include "records/JournalPurge.h"

#include "platform/ReadableFile.h"
#include "station/ExitStatus.h"

#include <filesystem>
#include <memory>

namespace cli {

using namespace station;

int RunPurgeCommand(const CliOptions& options, const std::string& journal, std::ostream& out,
                    std::ostream& err, platform::StopFlag stop) {
    std::unique_ptr<platform::ReadableFile> file;
    const platform::ReadableFile::Opening opened =
        platform::ReadableFile::Open(journal, file, stop);
    if (opened.status == platform::ReadableFile::Status::NotAFile) {
        err << "kamplo-ic: " << platform::NotAFileText(journal, opened.kind) << "\n";
        return ExitUsage;
    }
    if (opened.status == platform::ReadableFile::Status::Missing) {
        err << "kamplo-ic: " << journal << ": no such journal\n";
        return options.recordFile.empty() ? ExitOk : ExitUsage;
    }
    // The opening was only a check, so the handle is let go before the purge works on the same
    // path.
    file.reset();
    // The new journal goes where the name leads, a link written through, as every file the
    // tool writes: the guard says where.
    std::string writeTo, why;
    if (KeptFiles(options).Check(journal, records::OutputGuard::Role::Journal, false, writeTo,
                                 why) != records::OutputGuard::Verdict::Writable) {
        err << "kamplo-ic: " << why << "\n";
        return ExitUsage;
    }
    const records::PurgeReport r =
        records::PurgeJournal(journal, writeTo, options.purgeBefore, stop);
    if (r.stopped) {
        err << "kamplo-ic: the purge was stopped; " << journal << " is as it was\n";
        return ExitInterrupted;
    }
    // An error after records were removed passes this test on purpose: the counts below are still
    // true and get printed, and the error is said last, with ExitOther.
    if (!r.error.empty() && r.removed == 0) {
        err << "kamplo-ic: " << journal << " was not purged: " << r.error << "\n";
        return ExitOther;
    }
    // With 3 unsent and 40 later this reads "kept 43 (3 not sent, 40 later)"; lines that are no
    // record are not in that sum.
    out << "purged " << r.removed << " records that started before " << options.purgeBefore
        << "; kept " << r.unsent + r.later << " (" << r.unsent << " not sent, " << r.later
        << " later)\n";
    if (r.unsent > 0)
        err << "kamplo-ic: kept " << r.unsent << " records that started before "
            << options.purgeBefore << " in " << journal
            << ": not yet taken by every database the journal goes to (or held by a rule of "
               "one); they go once records --send has sent them\n";
    if (r.notRecords > 0)
        err << "kamplo-ic: kept " << r.notRecords << " lines of " << journal
            << " that are no run record, as they are\n";
    if (!r.error.empty()) {
        err << "kamplo-ic: " << r.error << "\n";
        return ExitOther;
    }
    return ExitOk;
}

} // namespace cli
