// The command line of kamplo-ic.
#pragma once

#include "records/RecordQuery.h"
#include "station/ExitStatus.h"
#include "station/Step.h"

#include <string>
#include <vector>

namespace cli {

using station::ExitOk, station::ExitOther, station::ExitUsage, station::ExitPortNotOpen,
    station::ExitNoReply, station::ExitNoCard, station::ExitReaderStatus, station::ExitMismatch,
    station::ExitCardChanged, station::ExitOutputLost, station::ExitRecordLost,
    station::ExitRecordsHeld, station::ExitInterrupted;
using station::ExitStatus;
using station::Step;

struct CliOptions {
    enum class Command {
        Steps,
        Ports,
        Map,
        Unmap,
        Records, // list the journal's records
        Report,  // the records as an HTML page
        Plan,    // plan check FILE: what a plan will do, or what is wrong with it
        Help,
        StepHelp,
        CommandHelp, // ports --help, map --help, unmap --help
        Version
    } command = Command::Steps;
    Step::Kind helpStep = Step::Kind::Link; // StepHelp: the step it is about
    Command helpCommand = Command::Ports;   // CommandHelp: the command it is about
    int port = 1;
    std::string device;                          // instead of a port number
    bool portGiven = false, deviceGiven = false; // on the command line
    // Where the port came from, for --help and --verbose: "--port", "KAMPLO_PORT", "profile
    // [line-2] (FILE:3)", "the port the window remembered", "the default".
    std::string portSource = "the default";
    // The readers beside the first, side by side (--port or --device given again, or a
    // profile's list): each runs the same steps on its own.
    std::vector<int> otherPorts;
    std::vector<std::string> otherDevices;
    bool SeveralReaders() const { return !otherPorts.empty() || !otherDevices.empty(); }
    std::string profile;     // --profile NAME: the section of the profile file
    std::string profileFile; // the profile file read, when there was one
    // The files the profile names, whatever the command line gives instead: nothing the tool
    // writes may replace them all the same.
    struct ProfileFiles { // in every section of the profile
        std::vector<std::string> journals, plans, logs;
    } profileFiles;
    int timeoutSeconds = 30;   // the whole run; 0: no limit
    bool timeoutGiven = false; // on the command line or in the profile, winning over a plan's
    long repeat = 1;           // runs of the steps; 0: until stopped
    std::string logFile;       // every line and frame appended here, with times
    bool json = false;
    bool trace = false;
    bool logFrames = false; // --log keeps the frames without --trace
    bool screen = false;    // a station loop shows the whole terminal as the operator's display
    bool bell = false;      // a loop's failed run rings the terminal's bell
    // --strict-blocks: a read's reply must hold the block number plus one blocks (the plan's
    // strict-blocks otherwise; by default whatever whole blocks came are the data)
    bool strictBlocks = false;
    bool strictBlocksGiven = false; // on the command line or in the profile, winning over a plan's
    bool quiet = false;             // only the verdict (nothing with --json)
    bool verbose = false;           // what was chosen and why, on stderr
    enum class Colour { Auto, Always, Never } colour = Colour::Auto;
    std::vector<Step> steps;
    int mapPort = 0;
    std::string mapPath;
    bool force = false; // map: a target that is missing or not a serial device all the same
    bool watch = false; // ports: report devices as they come and go
    // --record [FILE]: each run's record goes to the journal (FILE, or the default one)
    bool record = false;
    std::string recordFile;
    // --record-to DSN: each record also goes to the plant's database (the journal is the spool)
    std::string recordTo;
    bool send = false; // records --send: send what waits in the journal
    // records --purge-before DATE: the journal's sent records that started before it go, as a
    // time the records write (TimeBound)
    std::string purgeBefore;
    std::string readFrom;              // records --from DSN: read the database's records
    std::string station, operatorName; // --station (default: the host's name), --operator
    // --station on the command line, not the profile's: the profile names the station's runs,
    // and records and report filter by the command line's alone
    bool stationGiven = false;
    // records: how to show them, and which
    bool csv = false, summary = false;
    std::string htmlFile;      // report --html FILE
    std::string xlsxFile;      // records --xlsx FILE: the CSV's rows as a workbook
    std::string runId;         // report --run RUNID: one run's page
    bool measurements = false; // records --csv/--xlsx --measurements: a row a measurement
    // --plan FILE (or a profile's plan = FILE): the steps and limits come from a plan file;
    // plan check FILE: the file to check
    std::string planFile;
    bool planGiven = false; // --plan on the command line, not the profile's
    // --set NAME=VALUE: the answer of a plan's prompt asked once, given instead of asked
    std::vector<std::pair<std::string, std::string>> answersGiven;
    records::RecordFilter filter;
};

// The first `defaultWords` of `args` are a profile's options ("--timeout=10"): the words after
// them may give those options again, and win.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error,
                     size_t defaultWords = 0);
// "3", or "COM3" as Windows names it (any case): a COM number from 1 to 255.
bool ParsePortName(const std::string& text, int& port);

// What ParseCliOptions says of a line with neither steps nor a plan: a profile's plan may still
// give the steps.
extern const char* const NoStepGiven;

extern const char* const CliUsage;
// The help of one step (`kamplo-ic read --help`).
const char* StepUsage(Step::Kind step);
// The help of ports, map and unmap (`kamplo-ic map --help`).
const char* CommandUsage(CliOptions::Command command);

} // namespace cli
