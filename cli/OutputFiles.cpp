#include "OutputFiles.h"

#include "CommandLine.h"
#include "Profile.h"

#include "records/Journal.h"
#include "records/OutputGuard.h"
#include "records/SpoolFiles.h"

#include <utility>

namespace cli {
namespace {

using Command = CliOptions::Command;
using Role = records::OutputGuard::Role;
using Verdict = records::OutputGuard::Verdict;

// The journal the command uses, as a refusal names it.
std::string JournalInUse(const CliOptions& options) {
    const bool fromJournal = options.readFrom.empty();
    if (options.command == Command::Report && fromJournal) return "the journal the report reads";
    if (options.command == Command::Records && fromJournal) return "the journal records reads";
    if (options.command == Command::Steps && options.record) return "the journal the run keeps";
    return "the station's journal";
}

// One file a command writes: which, as a refusal names it, and what it is to the guard.
struct Output {
    std::string path;
    Role role;
    std::string named; // "--log", "the journal"
    std::string thing; // what a file of its own is asked for
    bool deviceTakes = false;
};

// What the command writes, what the user named first: a refusal then speaks of the option given
// (--log J.sent names the sent mark, not the sent mark the log).
std::vector<Output> OutputsOf(const CliOptions& options) {
    std::vector<Output> outputs;
    const bool running = options.command == Command::Steps;
    // A log is only appended to, never replaced: a device (/dev/stderr) may take it.
    if (running && !options.logFile.empty())
        outputs.push_back({options.logFile, Role::Log, "--log", "the log", true});
    if (options.command == Command::Report)
        outputs.push_back({options.htmlFile, Role::Page, "--html", "the page"});
    if (options.command == Command::Records && !options.xlsxFile.empty())
        outputs.push_back({options.xlsxFile, Role::Workbook, "--xlsx", "the workbook"});
    if ((running && options.record) ||
        (options.command == Command::Records && (options.send || !options.purgeBefore.empty()))) {
        const std::string journal = JournalPath(options);
        outputs.push_back({journal, Role::Journal, "the journal", "the journal"});
        for (const auto& [file, role] : {std::pair{records::SpoolFile::SentMark, Role::SentMark},
                                         std::pair{records::SpoolFile::TornTail, Role::TornTail}})
            outputs.push_back({records::SpoolPath(journal, file), role,
                               records::SpoolEntry(file).what, "the journal"});
    }
    return outputs;
}

} // namespace

records::OutputGuard KeptFiles(const CliOptions& options) {
    records::OutputGuard guard;
    guard.KeepJournal(JournalPath(options), JournalInUse(options));
    guard.KeepJournal(records::DefaultJournalPath(), "the station's default journal");
    for (const std::string& journal : options.profileFiles.journals)
        guard.KeepJournal(journal, "a journal the profile names");
    guard.Keep(options.planFile, Role::Plan, "the plan");
    for (const std::string& plan : options.profileFiles.plans)
        guard.Keep(plan, Role::Plan, "a plan the profile names");
    guard.Keep(ProfileFile(), Role::Profile, "the profile");
    guard.Keep(options.logFile, Role::Log, "the run log");
    for (const std::string& log : options.profileFiles.logs)
        guard.Keep(log, Role::Log, "a run log the profile names");
    return guard;
}

bool CheckOutputFiles(CliOptions& options, std::string& why) {
    const std::vector<Output> outputs = OutputsOf(options);
    if (outputs.empty()) return true;
    const records::OutputGuard guard = KeptFiles(options);
    for (const Output& output : outputs) {
        std::string writeThrough;
        const Verdict verdict =
            guard.Check(output.path, output.role, output.deviceTakes, writeThrough, why);
        if (verdict == Verdict::Writable) {
            if (output.role == Role::Page) options.htmlFile = writeThrough;
            if (output.role == Role::Workbook) options.xlsxFile = writeThrough;
            continue;
        }
        why = output.named + " " + why +
              (verdict == Verdict::OneOfOurs ? ": give " + output.thing + " a file of its own"
                                             : std::string());
        return false;
    }
    return true;
}

} // namespace cli
