// kamplo-ic: the window's reader operations as a command, for scripted checks.
#include "CliOptions.h"
#include "CommandLine.h"
#include "EscapingStream.h"
#include "MapCommand.h"
#include "OperatorAnswers.h"
#include "OutputFiles.h"
#include "PlanCommand.h"
#include "PortsCommand.h"
#include "RecordsCommand.h"
#include "RunOutput.h"
#include "StationRun.h"
#include "platform/Console.h"
#include "platform/OperatorInput.h"
#include "platform/StopSignals.h"
#include "records/PlantForwarder.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

platform::StopSignalCell stopSignal = 0;

// How long the help of a double-clicked tool waits for its reader's key.
constexpr int WaitForKeyMs = 30 * 60 * 1000;

// A command's status once what it printed has reached standard output: output that could not
// be written (a full disk) is said once and ends the tool with a status of its own.
int WrittenOut(int status) {
    // A reader of the output that went away (`| head -1`) ends the tool as shells expect, in
    // silence.
    // Looked at after the last flush too: that flush may be the write the closed pipe refused.
    std::cout.flush();
    if (platform::IsClosedOutputSignal(stopSignal)) return 128 + static_cast<int>(stopSignal);
    if (std::cout) return status;
    std::cerr << "kamplo-ic: write error: standard output: "
              << cli::WriteErrorText(cli::WriteError(std::cout)) << std::endl;
    return status == cli::ExitOk ? cli::ExitOutputLost : status;
}

// A command's end: a call to a database that does not answer, left behind by a stop, is left
// to the system with the statics it may still use.
int Ended(int status) {
    if (records::SendersStillRunning() > 0) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Every byte the tool writes to its standard output and error leaves through one escape,
    // at the stream itself rather than at each message: a reader's replies, a plan's names, a
    // path and a record then reach the terminal inert whatever line they are in, and a message
    // added later cannot forget it. The tool's own sequences name themselves (Verbatim).
    platform::OpenMissingStandardStreams();
    const cli::EscapedStandardStreams escaped;
    // Started from Explorer (a double click), the tool has a console of its own that closes
    // with it: the help stays until a key is pressed, instead of an error flashing by.
    if (argc == 1 && platform::HasConsoleOfItsOwn()) {
        std::cout << cli::CliUsage
                  << "\nkamplo-ic is a command-line tool: open a command prompt (or the "
                     "\"KAMPLO-IC command prompt\"\nin the Start menu) and type, say,  "
                     "kamplo-ic --port 3 link card\n\nPress any key to close this window."
                  << std::endl;
        platform::WaitForKey(WaitForKeyMs);
        return cli::ExitOk;
    }
    // From here on a stop is the tool's to act on: the profile is read first, a journal may be
    // long, and a SIGINT a shell set to be ignored (a job started with &) must still end it.
    platform::CatchStopSignals(&stopSignal);
    const platform::StopFlag stop(&stopSignal);
    cli::CliOptions options;
    std::string error, note;
    if (!cli::ReadCommandLine(
            {argv + 1, argv + argc}, [](const char* name) { return std::getenv(name); }, options,
            error, note, stop)) {
        // A profile whose reading a stop ended is no mistake of the command line's.
        if (stop.Raised()) {
            std::cerr << "kamplo-ic: " << error << "\n";
            return cli::ExitInterrupted;
        }
        std::cerr << "kamplo-ic: " << error << " (see --help)\n";
        return cli::ExitUsage;
    }
    if (!note.empty()) std::cerr << "kamplo-ic: " << note << "\n";
    if (!cli::CheckOutputFiles(options, error)) {
        std::cerr << "kamplo-ic: " << error << "\n";
        return cli::ExitUsage;
    }
    switch (options.command) {
    case cli::CliOptions::Command::Help:
        std::cout << cli::CliUsage << "\nA run now would use " << cli::PortChoiceText(options)
                  << ".\n";
        return WrittenOut(cli::ExitOk);
    case cli::CliOptions::Command::StepHelp:
        std::cout << cli::StepUsage(options.helpStep);
        return WrittenOut(cli::ExitOk);
    case cli::CliOptions::Command::CommandHelp:
        std::cout << cli::CommandUsage(options.helpCommand);
        return WrittenOut(cli::ExitOk);
    case cli::CliOptions::Command::Version:
        std::cout << "kamplo-ic " << KAMPLO_VERSION << "\n";
        return WrittenOut(cli::ExitOk);
    case cli::CliOptions::Command::Ports:
        return WrittenOut(cli::RunPortsCommand(options, std::cout, std::cerr, &stopSignal));
    case cli::CliOptions::Command::Map:
    case cli::CliOptions::Command::Unmap:
        return WrittenOut(cli::RunMapCommand(options, std::cout, std::cerr));
    case cli::CliOptions::Command::Records:
        return Ended(WrittenOut(cli::RunRecordsCommand(options, std::cout, std::cerr, stop)));
    case cli::CliOptions::Command::Report:
        return Ended(WrittenOut(cli::RunReportCommand(options, std::cout, std::cerr, stop)));
    case cli::CliOptions::Command::Plan:
        return WrittenOut(cli::RunPlanCheck(options, std::cout, std::cerr, stop));
    case cli::CliOptions::Command::Steps:
        break;
    }
    station::Plan plan;
    if (!options.planFile.empty() && !cli::TakePlan(options, plan, error, stop)) {
        std::cerr << "kamplo-ic: " << error << "\n";
        return stop.Raised() ? cli::ExitInterrupted : cli::ExitUsage;
    }
    // Where the plan's answers come from is settled before any port is opened.
    if (!cli::CheckAnswerSources(options, options.planFile.empty() ? nullptr : &plan,
                                 platform::StandardInputIsTerminal(), error)) {
        std::cerr << "kamplo-ic: " << error << "\n";
        return cli::ExitUsage;
    }
    // A stop ends the exchange in progress; the port is put back (its line settings and time-
    // outs, its lock released) before the program ends, and a test puts the card's data back.
    int status = cli::ExitOk;
    {
        cli::StationRun station(options, std::cout, std::cerr, &stopSignal,
                                options.planFile.empty() ? nullptr : &plan);
        if (!station.Ready()) return cli::ExitOther;
        status = station.Run();
        // Each reader's station puts its port back with its link: readers side by side on
        // their own threads, a reader alone when the station run goes, at the end of this block.
    }
    // A reader of the output that went away (`| head -1`) ends the tool as shells expect, in
    // silence: the port is put back all the same.
    if (platform::IsClosedOutputSignal(stopSignal))
        return status == cli::ExitCardChanged ? status : 128 + static_cast<int>(stopSignal);
    // A stop after the run had finished changes nothing of its result.
    if (stopSignal != 0 && status != cli::ExitCardChanged && status != cli::ExitOk) {
        std::cerr << "kamplo-ic: stopped by signal " << static_cast<int>(stopSignal)
                  << (options.SeveralReaders() ? "; the ports were put back\n"
                                               : "; the port was put back\n");
        status = cli::ExitInterrupted;
    }
    // Every record is in the journal and every output closed.
    return Ended(status);
}
