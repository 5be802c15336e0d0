#include "CliOptions.h"

#include "platform/ParseDecimal.h"
#include "records/ConnectionText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <map>

namespace cli {

const char* const CliUsage =
    R"(Usage: kamplo-ic [OPTION]... STEP [STEP OPTION]... [STEP [STEP OPTION]...]...
       kamplo-ic ports [--json] [--watch] | map N PATH [--force] | unmap N
       kamplo-ic records [--json | --csv | --summary] [FILTER]... [--record FILE | --from DSN]
       kamplo-ic report --html FILE [FILTER]... [--record FILE | --from DSN]
Checks an IC card reader on a serial port, step by step, with the window's log lines.

Steps, run in order on one open port (the card ID of a card step is used by the steps after it):
  link                          read the reader's serial number and version
  card [--wait [SECONDS]] [--new]
                                read the ID of the card at the reader; with --wait, ask until
                                a card is there (SECONDS at most; 0 or none: until stopped);
                                --new: a card other than the one the last run tested
  read [--first HH] [--blocks HH]
                                read blocks (default: first 02, block number 00)
  write DATA [--first HH] [--blocks HH]
                                write hexadecimal DATA into blocks
  test --first HH [--blocks HH] link, card, read the blocks, write a pattern, read it back,
                                write the original back and read that back; ends with one
                                PASS or FAIL line. It writes only to the blocks you name.
`kamplo-ic STEP --help` tells more about a step, `kamplo-ic ports --help` (map, unmap)
about a command.

Options, anywhere on the line, each once (--opt VALUE and --opt=VALUE alike):
  -p, --port N       COM port N (3 or COM3); on Linux through the port map
  -d, --device PATH  a serial device by its path instead
      --profile NAME the [NAME] section of the profile file, besides its default part
  -j, --json         one JSON object a step (step, outcome, fields, lines, elapsed ms)
  -t, --trace        every frame sent and received on stderr, with times and checksum verdicts
      --timeout S    give up on a run after S seconds (default 30; 0: no limit), even when
                     the reader keeps a reply trickling in; exit status 4
      --repeat N     run the steps N times (or `forever`, until Ctrl+C) as a station loop:
                     one line a run, then a summary of the runs that passed and failed; a
                     device that is not there is waited for (0.2 s, doubling to 2 s)
      --log FILE     append every line and frame to FILE, each with its time to the ms
      --record [FILE]  keep each run's record in the journal FILE (default
                     $XDG_DATA_HOME/kamplo-ic/records.jsonl; on Windows
                     %LOCALAPPDATA%\kamplo-ic\records.jsonl), flushed to the disk before the
                     run's result is shown; exit status 10 when one could not be kept
      --record-to DSN
                     send each record, once it is in the journal, to the plant's database
                     (an ODBC connection string or DSN name; the password belongs in the DSN
                     or the driver's own store, never here); a database that is down makes
                     the records wait in the journal, never stops a run
      --station NAME the station's name in the records (default: the host's name)
      --operator NAME
                     the operator's name in the records
      --force        open the port even when it is the system console (refused otherwise,
                     as are virtual terminals and the tool's own terminal)
  -q, --quiet        only the verdict (with --repeat, the summary); nothing with --json
  -v, --verbose      what was chosen and why (the port and where it came from, the line
                     settings, the limits), on stderr
      --color WHEN   PASS and FAIL in colour: auto (on a terminal, unless NO_COLOR is
                     set), always or never
  -h, --help         this text
  -V, --version      the program's version

Port map:
  ports          list the serial devices (driver, USB identity, stable names) and the COM
                 numbers that lead to each; port-map entries whose device is missing too
  ports --watch  print a line as serial devices come and go, until Ctrl+C
  map N PATH     make COM port N lead to PATH (Linux): an existing serial device; stored
                 as an absolute path, links kept as links; --force for any path
  unmap N        remove COM port N from the map (Linux)

Records (kamplo-ic records): the journal's runs, newest first, one line each; --json the
records as they are, --csv RFC 4180 with a header row, --summary runs, passed, failed by
reason, per station and per day. Filters: --since T, --until T (UTC, as 2026-12-16 or
2026-12-16T09:41, both inclusive), --station NAME, --card ID, --reader SERIAL, --outcome
OUTCOME (ok, failed, no-card, mismatch, ...). --record FILE reads that journal, --from DSN
the plant's database. records --send --record-to DSN sends what waits in the journal, oldest
first. report --html FILE writes the records the filters keep as one self-contained HTML page:
passes and failures over time, failures by reason, each step's time, the failed runs.

The port, when neither --port nor --device is given: KAMPLO_PORT (a COM number) or
KAMPLO_DEVICE (a path) from the environment, else the profile's port or device, else the
port the window remembered, else COM1. The end of this text says which a run would use.

The profile file ($XDG_CONFIG_HOME/kamplo-ic/config; on Windows %APPDATA%\kamplo-ic\config)
holds long options as KEY = VALUE lines (port, device, timeout, repeat, log, station,
operator, record as yes, no or the journal's path, and json, trace, force, quiet, verbose as
yes or no, color); lines before any [NAME] (or in [default]) hold for
every run, a [NAME] section adds to them with --profile NAME; the command line wins.
Time spent waiting for a card or for the device does not count against --timeout.

Write data is hexadecimal digits only, 8 for each block: with --blocks 01 (two blocks), 16.
--blocks is at most 7D, so that the reply fits the reader's receive buffer.

Exit status: 0 success, 1 other errors, 2 bad command line or write data, 3 port not
openable, 4 no (valid) reply, 5 no card, 6 reader status not 00, 7 test read back something
else, 8 test could not put the original data back: the card may be left changed (the last
line says what it holds), 9 output could not be written (standard output or --log: a full
disk, say; the runs went on and a test still restored the card), 10 a run's record could not
be kept in the journal (--record: its result was still shown), 130 stopped by a signal (the
port is put back first; a test still restores the card), 141 the output's reader went away
(a closed pipe, said nowhere). With --repeat, the most severe status
any run had, 8 above all; a card left changed stops the loop.
)";

const char* StepUsage(Step::Kind step) {
    switch (step) {
    case Step::Kind::Link:
        return "Usage: kamplo-ic [OPTION]... link\n"
               "Opens the port and asks the reader for its serial number (S) and version (V).\n"
               "Lines as the window's Link; fails when the S reply is not 13 bytes long.\n";
    case Step::Kind::Card:
        return "Usage: kamplo-ic [OPTION]... card [--wait [SECONDS]]\n"
               "Reads the ID of the card at the reader (G); later read and write steps use it.\n"
               "No card is exit status 5. With --wait, asks every 200 ms until a card is there,\n"
               "for SECONDS at most (0 or none: until stopped), and tells how long it took.\n";
    case Step::Kind::Read:
        return "Usage: kamplo-ic [OPTION]... read [--first HH] [--blocks HH]\n"
               "Reads blocks (H) of the card of the last card step: the first block HH (default\n"
               "02) and HH more (default 00: one block). --blocks is at most 7D.\n";
    case Step::Kind::Write:
        return "Usage: kamplo-ic [OPTION]... write DATA [--first HH] [--blocks HH]\n"
               "Writes DATA (I): hexadecimal digits, 8 for each block (--blocks 01: 16 digits).\n"
               "Anything else is refused before the port is opened (exit status 2).\n";
    case Step::Kind::Test:
        return "Usage: kamplo-ic [OPTION]... test --first HH [--blocks HH]\n"
               "Links, reads the card, reads the blocks, writes their complement, reads it back,\n"
               "and puts the original back, reading it again to verify, whatever happened. The\n"
               "last line says what the card holds; exit status 8 when it may be left changed.\n";
    }
    return "";
}

const char* CommandUsage(CliOptions::Command command) {
    switch (command) {
    case CliOptions::Command::Ports:
        return "Usage: kamplo-ic ports [--json] [--watch]\n"
               "Lists the serial devices: the system's name for each, its driver, USB identity\n"
               "and serial number, its stable names (/dev/serial/by-id/...), the COM numbers\n"
               "that lead to it, and whether it is the system console or another program has it\n"
               "open; then the port-map entries whose device is missing. With --watch, prints\n"
               "TIME added|removed DEVICE as devices come and go, until Ctrl+C. --json: one\n"
               "object a device (or an event).\n";
    case CliOptions::Command::Map:
        return "Usage: kamplo-ic map N PATH [--force]\n"
               "Makes COM port N lead to PATH (Linux): an existing serial device, best named by\n"
               "a stable link such as /dev/serial/by-id/..., which is kept as a link. The map\n"
               "is the folder of links ~/.config/kamplo-ic-test/ports (comN), shared with the\n"
               "window. --force maps a path that is missing or not a serial device.\n";
    case CliOptions::Command::Records:
        return "Usage: kamplo-ic records [--json | --csv | --summary] [FILTER]... [--record FILE]\n"
               "       kamplo-ic records --send --record-to DSN [--record FILE]\n"
               "       kamplo-ic records ... --from DSN\n"
               "Lists the runs kept in the journal (--record FILE, or the default one), newest\n"
               "first: one line a run, or the records as they are (--json), RFC 4180 CSV with\n"
               "a header row (--csv), or runs, passed and failed by reason, per station and\n"
               "per day (--summary). Filters: --since T, --until T (UTC: 2026-12-16,\n"
               "2026-12-16T09:41; both inclusive), --station NAME, --card ID, --reader SERIAL,\n"
               "--outcome OUTCOME (ok, failed, no-card, ...). A line of the journal that is no\n"
               "record (one a killed run left unfinished) is said on stderr and left out.\n";
    case CliOptions::Command::Report:
        return "Usage: kamplo-ic report --html FILE [FILTER]... [--record FILE | --from DSN]\n"
               "Writes the records the filters keep (those of records) as one self-contained\n"
               "HTML page, nothing in it from elsewhere: passes and failures over time, failures\n"
               "by reason and each step's time as charts, and the table of the failed runs.\n";
    case CliOptions::Command::Unmap:
        return "Usage: kamplo-ic unmap N\n"
               "Removes COM port N from the port map (Linux); the number then leads to its\n"
               "default device again (COM1 /dev/ttyS0, COM2 /dev/ttyS1, ...).\n";
    default:
        return CliUsage;
    }
}

namespace {

// Two hexadecimal digits, in upper case as the reader expects them.
bool ToHexPair(const std::string& s, std::string& out) {
    if (s.size() != 2) return false;
    out.clear();
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

// Hexadecimal digits only, 8 a block for the blocks the step names (its block-number field
// counts the blocks after the first); empty when the data fits, else what is wrong with it.
std::string CheckWriteData(const Step& step) {
    for (size_t i = 0; i < step.data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(step.data[i]);
        if (std::isxdigit(c)) continue;
        char shown[16];
        if (c >= 0x20 && c < 0x7F)
            std::snprintf(shown, sizeof shown, "'%c'", c);
        else
            std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
        return "write data must be hexadecimal digits only: " + std::string(shown) +
               " at position " + std::to_string(i + 1);
    }
    const unsigned long blocks = std::strtoul(step.blocks.c_str(), nullptr, 16) + 1;
    const size_t wanted = 8 * blocks;
    if (step.data.size() != wanted)
        return "write data for " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
               " (--first " + step.first + " --blocks " + step.blocks + ") must be " +
               std::to_string(wanted) + " hexadecimal digits, not " +
               std::to_string(step.data.size());
    return {};
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool ParsePortName(const std::string& s, int& port) {
    const bool named = s.size() > 3 && (s[0] == 'C' || s[0] == 'c') &&
                       (s[1] == 'O' || s[1] == 'o') && (s[2] == 'M' || s[2] == 'm');
    return platform::ParseDecimal(named ? s.substr(3) : s, 1, 255, port);
}

namespace {

bool ToNumber(const std::string& v, long low, long high, long& out) {
    return platform::ParseDecimal(v, low, high, out);
}

const std::map<std::string, Step::Kind> StepNames = {{"link", Step::Kind::Link},
                                                     {"card", Step::Kind::Card},
                                                     {"read", Step::Kind::Read},
                                                     {"write", Step::Kind::Write},
                                                     {"test", Step::Kind::Test}};

// The longest block number whose H reply still fits the 1024-byte receive buffer: the reply
// is 9 bytes around 8 digits a block, and the blocks are the first and `number` more.
constexpr unsigned long LargestBlockNumber = (1023 - 9) / 8 - 1;

enum OptionCode {
    OptWord = 1, // getopt_long's code for an argument that is not an option
    OptHelp = 'h',
    OptVersion = 'V',
    OptPort = 'p',
    OptDevice = 'd',
    OptJson = 'j',
    OptTrace = 't',
    OptQuiet = 'q',
    OptVerbose = 'v',
    OptTimeout = 256,
    OptRepeat,
    OptLog,
    OptFirst,
    OptBlocks,
    OptWait,
    OptNew,
    OptForce,
    OptWatch,
    OptProfile,
    OptColour,
    OptRecord,
    OptStation,
    OptOperator,
    OptCsv,
    OptSummary,
    OptSince,
    OptUntil,
    OptCard,
    OptReader,
    OptOutcome,
    OptRecordTo,
    OptSend,
    OptFrom,
    OptHtml,
};

const option LongOptions[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"port", required_argument, nullptr, OptPort},
    {"device", required_argument, nullptr, OptDevice},
    {"json", no_argument, nullptr, OptJson},
    {"trace", no_argument, nullptr, OptTrace},
    {"timeout", required_argument, nullptr, OptTimeout},
    {"repeat", required_argument, nullptr, OptRepeat},
    {"log", required_argument, nullptr, OptLog},
    {"first", required_argument, nullptr, OptFirst},
    {"blocks", required_argument, nullptr, OptBlocks},
    {"wait", optional_argument, nullptr, OptWait},
    {"new", no_argument, nullptr, OptNew},
    {"force", no_argument, nullptr, OptForce},
    {"watch", no_argument, nullptr, OptWatch},
    {"quiet", no_argument, nullptr, OptQuiet},
    {"verbose", no_argument, nullptr, OptVerbose},
    {"profile", required_argument, nullptr, OptProfile},
    {"color", required_argument, nullptr, OptColour},
    {"colour", required_argument, nullptr, OptColour},
    {"record", optional_argument, nullptr, OptRecord},
    {"station", required_argument, nullptr, OptStation},
    {"operator", required_argument, nullptr, OptOperator},
    {"csv", no_argument, nullptr, OptCsv},
    {"summary", no_argument, nullptr, OptSummary},
    {"since", required_argument, nullptr, OptSince},
    {"until", required_argument, nullptr, OptUntil},
    {"card", required_argument, nullptr, OptCard},
    {"reader", required_argument, nullptr, OptReader},
    {"outcome", required_argument, nullptr, OptOutcome},
    {"record-to", required_argument, nullptr, OptRecordTo},
    {"send", no_argument, nullptr, OptSend},
    {"from", required_argument, nullptr, OptFrom},
    {"html", required_argument, nullptr, OptHtml},
    {nullptr, 0, nullptr, 0},
};

std::string NameOf(int code) {
    for (const option* o = LongOptions; o->name; ++o)
        if (o->val == code) return std::string("--") + o->name;
    return "?";
}

} // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error,
                     size_t defaultWords) {
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    // getopt_long takes a C argument vector; its words stay ours, in the order given ("-" first
    // in the option string returns every other word in place, as code 1).
    std::vector<std::string> words = args;
    words.insert(words.begin(), "kamplo-ic");
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    optind = 0; // a fresh scan, every time
    opterr = 0; // the messages are ours

    std::map<int, int> given;              // global option -> times given
    std::map<int, int> inStep;             // option of the current step -> times given
    std::vector<std::string> commandWords; // ports, map and unmap take words, not steps
    bool special = false, wantData = false, mayTakeWaitSeconds = false, mayTakeRecordFile = false;
    int code;
    while ((code = getopt_long(static_cast<int>(words.size()), argv.data(), "-hVp:d:jtqv",
                               LongOptions, nullptr)) != -1) {
        const std::string value = optarg ? optarg : "";
        Step* step = o.steps.empty() || special ? nullptr : &o.steps.back();
        if (code != OptWord) mayTakeWaitSeconds = mayTakeRecordFile = false;
        switch (code) {
        case OptWord:
            // `--record FILE`: a word that names no step or command is the journal.
            if (mayTakeRecordFile) {
                mayTakeRecordFile = false;
                if (!StepNames.count(value) && value != "ports" && value != "map" &&
                    value != "unmap" && value != "records" && value != "report") {
                    if (value.empty()) return fail("--record needs a file name, not an empty text");
                    o.recordFile = value;
                    break;
                }
            }
            if (mayTakeWaitSeconds) {
                mayTakeWaitSeconds = false;
                long seconds = 0;
                if (ToNumber(value, 0, 86400, seconds)) {
                    step->waitSeconds = static_cast<int>(seconds);
                    break;
                }
                // A number it is, only not one of seconds the wait can take.
                if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
                    return fail("bad value for --wait: \"" + value +
                                "\": number out of range (0 to 86400 seconds; 0: for ever)");
            }
            if (wantData) {
                // Typed letters go upper case, as in the window's write field.
                step->data = Upper(value);
                wantData = false;
            } else if (special) {
                commandWords.push_back(value);
            } else if (o.steps.empty() && (value == "ports" || value == "map" || value == "unmap" ||
                                           value == "records" || value == "report")) {
                special = true;
                o.command = value == "ports"     ? CliOptions::Command::Ports
                            : value == "map"     ? CliOptions::Command::Map
                            : value == "records" ? CliOptions::Command::Records
                            : value == "report"  ? CliOptions::Command::Report
                                                 : CliOptions::Command::Unmap;
            } else if (auto it = StepNames.find(value); it != StepNames.end()) {
                Step next{};
                next.kind = it->second;
                o.steps.push_back(next);
                inStep.clear();
                wantData = next.kind == Step::Kind::Write;
            } else {
                return fail("unknown step \"" + value + "\"");
            }
            break;
        case OptHelp:
            if (special) {
                o.helpCommand = o.command;
                o.command = CliOptions::Command::CommandHelp;
            } else if (step) {
                o.command = CliOptions::Command::StepHelp;
                o.helpStep = step->kind;
            } else {
                o.command = CliOptions::Command::Help;
            }
            return true;
        case OptVersion:
            o.command = CliOptions::Command::Version;
            return true;
        case OptForce:
            // map: any path; the steps: the system console too.
            if (o.command != CliOptions::Command::Map && o.command != CliOptions::Command::Steps)
                return fail("--force belongs to map and to the steps");
            o.force = true;
            break;
        case OptWatch:
            if (o.command != CliOptions::Command::Ports) return fail("--watch belongs to ports");
            o.watch = true;
            break;
        case OptNew:
            if (!step || step->kind != Step::Kind::Card)
                return fail("--new belongs to a card step");
            if (++inStep[code] > 1) return fail("--new given twice for one step");
            step->newCard = true;
            break;
        case OptFirst:
        case OptBlocks:
        case OptWait: {
            const std::string name = NameOf(code);
            const bool takesBlocks =
                step && step->kind != Step::Kind::Link && step->kind != Step::Kind::Card;
            if (code == OptWait ? !step || step->kind != Step::Kind::Card : !takesBlocks)
                return fail(name + (code == OptWait ? " belongs to a card step"
                                                    : " belongs to a read, write or test step"));
            if (++inStep[code] > 1) return fail(name + " given twice for one step");
            if (code == OptWait) {
                long seconds = 0;
                if (optarg && !ToNumber(value, 0, 86400, seconds))
                    return fail("bad value for --wait: \"" + value + "\" (seconds; 0: for ever)");
                step->waitSeconds = optarg ? static_cast<int>(seconds) : 0;
                mayTakeWaitSeconds = !optarg;
                break;
            }
            if (code == OptFirst) step->firstGiven = true;
            std::string& target = code == OptFirst ? step->first : step->blocks;
            if (!ToHexPair(value, target))
                return fail("bad value for " + name + ": \"" + value +
                            "\" (two hexadecimal digits)");
            if (code == OptBlocks && std::strtoul(target.c_str(), nullptr, 16) > LargestBlockNumber)
                return fail("--blocks " + target +
                            " asks for a reply longer than the reader's 1024-" +
                            "byte receive buffer: " + std::to_string(LargestBlockNumber) +
                            " (hexadecimal 7D) at most");
            break;
        }
        case '?': {
            const std::string word = optind > 0 && optind <= static_cast<int>(words.size())
                                         ? words[static_cast<size_t>(optind - 1)]
                                         : std::string();
            if (optopt && std::strchr("pd", optopt)) return fail(word + " needs a value");
            for (const option* opt = LongOptions; opt->name; ++opt)
                if (optopt == opt->val)
                    return fail(
                        std::string("--") + opt->name +
                        (opt->has_arg == no_argument ? " takes no value" : " needs a value"));
            return fail("unknown option \"" + word + "\"");
        }
        default: {
            // The global options, allowed anywhere on the line, each once.
            const std::string name = code == OptPort     ? "--port"
                                     : code == OptDevice ? "--device"
                                                         : NameOf(code);
            // A profile's word ("--timeout=10") stands before the command line's, which wins.
            const bool fromProfile = optind >= 1 && static_cast<size_t>(optind - 1) <= defaultWords;
            if (!fromProfile && ++given[code] > 1) return fail(name + " given twice");
            switch (code) {
            case OptPort:
                if (!ParsePortName(value, o.port))
                    return fail("bad port number \"" + value + "\" (1 to 255, or COM1 to COM255)");
                o.portGiven = true;
                o.portSource = "--port";
                break;
            case OptDevice:
                if (value.empty()) return fail("--device needs a path, not an empty text");
                o.device = value;
                o.deviceGiven = true;
                o.portSource = "--device";
                break;
            case OptQuiet:
            case OptVerbose:
                // The command line's word wins over a profile's other one.
                o.quiet = code == OptQuiet;
                o.verbose = code == OptVerbose;
                break;
            case OptProfile:
                if (value.empty()) return fail("--profile needs a name");
                o.profile = value;
                break;
            case OptColour:
                if (value == "auto")
                    o.colour = CliOptions::Colour::Auto;
                else if (value == "always")
                    o.colour = CliOptions::Colour::Always;
                else if (value == "never")
                    o.colour = CliOptions::Colour::Never;
                else
                    return fail("bad --color \"" + value + "\" (auto, always or never)");
                break;
            case OptJson:
                o.json = true;
                break;
            case OptTrace:
                o.trace = true;
                break;
            case OptTimeout: {
                long seconds = 0;
                if (!ToNumber(value, 0, 86400, seconds))
                    return fail("bad --timeout \"" + value +
                                "\" (seconds, 0 to 86400; 0: no limit)");
                o.timeoutSeconds = static_cast<int>(seconds);
                break;
            }
            case OptRepeat:
                if (value == "forever")
                    o.repeat = 0;
                else if (!ToNumber(value, 1, 100000000, o.repeat))
                    return fail("bad --repeat \"" + value + "\" (a number of runs, or forever)");
                break;
            case OptLog:
                if (value.empty()) return fail("--log needs a file name");
                o.logFile = value;
                break;
            case OptRecord:
                o.record = true;
                if (optarg && value.empty())
                    return fail("--record needs a file name, not an empty text");
                o.recordFile = value;
                mayTakeRecordFile = !optarg;
                break;
            case OptStation:
            case OptOperator:
                if (value.empty() || value.find_first_of("\r\n") != std::string::npos)
                    return fail(name + " needs a name on one line");
                (code == OptStation ? o.station : o.operatorName) = value;
                break;
            case OptRecordTo:
            case OptFrom:
                if (value.empty()) return fail(name + " needs an ODBC connection string or DSN");
                // A password typed here ends up in shell histories and process lists.
                if (records::HoldsPassword(value))
                    return fail(name +
                                ": keep the password out of the command line: in the DSN "
                                "(odbc.ini) or the driver's own store (PostgreSQL: "
                                "~/.pgpass), not in \"" +
                                records::WithoutSecrets(value) + "\"");
                (code == OptRecordTo ? o.recordTo : o.readFrom) = value;
                if (code == OptRecordTo) o.record = true; // the journal is the spool
                break;
            case OptSend:
                o.send = true;
                break;
            case OptHtml:
                if (value.empty()) return fail("--html needs a file name");
                o.htmlFile = value;
                break;
            case OptCsv:
                o.csv = true;
                break;
            case OptSummary:
                o.summary = true;
                break;
            case OptSince:
            case OptUntil: {
                std::string why;
                if (!records::CheckTimeBound(value, why)) return fail(name + ": " + why);
                (code == OptSince ? o.filter.since : o.filter.until) = value;
                break;
            }
            case OptCard:
                o.filter.card = Upper(value);
                break;
            case OptReader:
                o.filter.reader = value;
                break;
            case OptOutcome:
                if (value.empty())
                    return fail("--outcome needs an outcome (ok, failed, no-card, ...)");
                o.filter.outcome = value;
                break;
            default:
                return fail("unknown option");
            }
            if (given[OptPort] && given[OptDevice]) return fail("give one of --port and --device");
            if (given[OptQuiet] && given[OptVerbose])
                return fail("give one of --quiet and --verbose");
        }
        }
    }
    // After "--" come words only: steps (and their data) are still steps, not file names.
    for (size_t i = static_cast<size_t>(optind); i < words.size(); ++i) {
        const std::string& word = words[i];
        if (wantData) {
            o.steps.back().data = Upper(word);
            wantData = false;
        } else if (special) {
            commandWords.push_back(word);
        } else if (auto it = StepNames.find(word); it != StepNames.end()) {
            Step next{};
            next.kind = it->second;
            o.steps.push_back(next);
            wantData = next.kind == Step::Kind::Write;
        } else {
            return fail("unknown step \"" + word + "\" after --");
        }
    }
    if (wantData) return fail("write needs DATA");
    // The ways of reading records belong to records alone.
    const bool reading =
        o.command == CliOptions::Command::Records || o.command == CliOptions::Command::Report;
    for (const auto& [code, times] : given) {
        const bool readingOption = code == OptCsv || code == OptSummary || code == OptSince ||
                                   code == OptUntil || code == OptCard || code == OptReader ||
                                   code == OptOutcome || code == OptSend || code == OptFrom ||
                                   code == OptHtml;
        if (times > 0 && readingOption && !reading)
            return fail(NameOf(code) + " belongs to records and report");
    }
    if (o.command == CliOptions::Command::Report) {
        if (!commandWords.empty()) return fail("report takes no arguments");
        if (o.htmlFile.empty()) return fail("report needs --html FILE");
        if (o.csv || o.summary || o.json || o.send)
            return fail("report makes one HTML page: --csv, --summary, --json and --send "
                        "belong to records");
        o.filter.station = o.station;
        return true;
    }
    if (!o.htmlFile.empty()) return fail("--html belongs to report");
    if (reading) {
        if (!commandWords.empty()) return fail("records takes no arguments");
        if ((o.csv ? 1 : 0) + (o.summary ? 1 : 0) + (o.json ? 1 : 0) > 1)
            return fail("give one of --json, --csv and --summary");
        if (o.send && o.recordTo.empty()) return fail("records --send needs --record-to DSN");
        if (o.send && !o.readFrom.empty()) return fail("give one of --send and --from");
        o.filter.station = o.station;
        return true;
    }
    if (special) {
        if (o.command == CliOptions::Command::Ports)
            return commandWords.empty() ? true : fail("ports takes no arguments");
        const bool map = o.command == CliOptions::Command::Map;
        if (commandWords.size() != (map ? 2u : 1u))
            return fail(map ? "usage: map N PATH" : "usage: unmap N");
        if (!ParsePortName(commandWords[0], o.mapPort))
            return fail("bad port number \"" + commandWords[0] + "\"");
        if (map && commandWords[1].empty()) return fail("map needs a path, not an empty text");
        if (map) o.mapPath = commandWords[1];
        return true;
    }
    if (o.steps.empty()) return fail("no step given");
    for (const Step& step : o.steps) {
        // Low blocks can hold a card's lock bits: the test writes only where it is told.
        if (step.kind == Step::Kind::Test && !step.firstGiven) return fail("test needs --first HH");
        // A new card is one the wait tells from the last: without the wait there is none.
        if (step.newCard && step.waitSeconds < 0)
            return fail("--new needs --wait: card --wait --new");
        if (step.kind == Step::Kind::Write)
            if (const std::string why = CheckWriteData(step); !why.empty()) return fail(why);
    }
    return true;
}

} // namespace cli
