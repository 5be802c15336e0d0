/*
 * Refuses a command whose output files would collide with one another or can't be written over.
 * The journal and its two companions are checked first, then the log, then the report page, and
 * the first bad one ends the check with its reason. A command that writes none of them passes
 * untouched. The page's option is rewritten on success, so later code must read it after this
 * call.
 */
#include "OutputFiles.h"

#include "CommandLine.h"

#include "platform/Files.h"

namespace cli {
namespace {

// The same file, or the same name for one still to be made.
bool Same(const std::string& a, const std::string& b) {
    return a == b || platform::SameFile(a, b);
}

} // namespace

bool CheckOutputFiles(CliOptions& options, std::string& why) {
    using Command = CliOptions::Command;
    const std::string journal = JournalPath(options);
    const bool running = options.command == Command::Steps;
    const bool keepsJournal =
        (running && options.record) || (options.command == Command::Records && options.send);
    std::string resolved;
    if (keepsJournal)
        for (const std::string& file : {journal, journal + ".sent", journal + ".torn"})
            if (!platform::CheckWriteTarget(file, resolved, why)) return false;
    // A log is only appended to, never replaced: a device (/dev/stderr) may take it.
    if (running && !options.logFile.empty()) {
        if (options.record && Same(options.logFile, journal)) {
            why = "--log " + options.logFile +
                  " is the journal itself: give the log a file of its own";
            return false;
        }
    }
    if (options.command == Command::Report) {
        if (!platform::CheckWriteTarget(options.htmlFile, resolved, why)) {
            why = "--html: " + why;
            return false;
        }
        // The resolved path is compared, so a link that leads to the journal is caught too. With
        // readFrom set the comparison is skipped.
        for (const std::string& kept : {journal, journal + ".sent", journal + ".torn"})
            if (options.readFrom.empty() && Same(resolved, kept)) {
                why = "--html " + options.htmlFile + " is " +
                      (kept == journal ? "the journal the report reads"
                                       : "a file kept beside the journal (" + kept + ")") +
                      ": give the page a file of its own";
                return false;
            }
        options.htmlFile = resolved;
    }
    return true;
}

} // namespace cli
