// The command line of kamplo-ic.
#pragma once

#include "records/RecordQuery.h"

#include <string>
#include <vector>

namespace cli {

// Exit statuses, one for each way a check can end.
enum ExitStatus {
    ExitOk = 0,
    ExitOther = 1,        // the port map could not be changed, and the like
    ExitUsage = 2,        // bad command line
    ExitPortNotOpen = 3,  // the port could not be opened
    ExitNoReply = 4,      // the reader did not answer, or not validly
    ExitNoCard = 5,       // no card at the reader
    ExitReaderStatus = 6, // the reader answered with a status other than "00"
    ExitMismatch = 7,     // test: what was read back is not what was written
    ExitCardChanged = 8,  // test: the original data could not be put back and verified
    ExitOutputLost = 9,   // output (standard output, --log) could not be written
    ExitRecordLost = 10,  // --record: a run's record could not be kept in the journal
    ExitInterrupted = 130 // stopped by a signal (Ctrl+C, SIGTERM, SIGHUP); a closed output pipe
                          // ends with 141, as shells expect
};

struct Step {
    enum class Kind { Link, Card, Read, Write, Test } kind;
    std::string data;         // write
    std::string first = "02"; // first block, two hexadecimal digits
    bool firstGiven = false;
    std::string blocks = "00";
    int waitSeconds = -1; // card --wait: how long to wait for a card (0: for ever), -1: don't
    bool newCard = false; // card --wait --new: a card other than the one the last run tested
};

struct CliOptions {
    enum class Command {
        Steps,
        Ports,
        Map,
        Unmap,
        Records, // list the journal's records
        Report,  // the records as an HTML page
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
    std::string profile;     // --profile NAME: the section of the profile file
    std::string profileFile; // the profile file read, when there was one
    int timeoutSeconds = 30; // the whole run; 0: no limit
    long repeat = 1;         // runs of the steps; 0: until stopped
    std::string logFile;     // every line and frame appended here, with times
    bool json = false;
    bool trace = false;
    bool quiet = false;   // only the verdict (nothing with --json)
    bool verbose = false; // what was chosen and why, on stderr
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
    bool send = false;                 // records --send: send what waits in the journal
    std::string readFrom;              // records --from DSN: read the database's records
    std::string station, operatorName; // --station (default: the host's name), --operator
    // records: how to show them, and which
    bool csv = false, summary = false;
    std::string htmlFile; // report --html FILE
    records::RecordFilter filter;
};

// The first `defaultWords` of `args` are a profile's options ("--timeout=10"): the words after
// them may give those options again, and win.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error,
                     size_t defaultWords = 0);
// "3", or "COM3" as Windows names it (any case): a COM number from 1 to 255.
bool ParsePortName(const std::string& text, int& port);

extern const char* const CliUsage;
// The help of one step (`kamplo-ic read --help`).
const char* StepUsage(Step::Kind step);
// The help of ports, map and unmap (`kamplo-ic map --help`).
const char* CommandUsage(CliOptions::Command command);

} // namespace cli
