/*
 * Turns the text given for an option, or for a reader in a profile, into fields of CliOptions.
 * TakeGlobalOption handles one option at a time and sets the first reader; TakeAnotherReader adds
 * further ones, and TakeProfileReaders splits a comma-separated list and passes all but its first
 * item on to it. The first reader has to be stored before another is added, because duplicates are
 * looked for against it as well. A Take function that returns false has put a message in `error`,
 * but fields already written are not rolled back, so the options should not be used after a
 * failure.
 */
#include "OptionValues.h"

#include "OptionTable.h"

#include "platform/ParseDecimal.h"
#include "records/ConnectionText.h"
#include "records/LocalTime.h"
#include "records/RecordQuery.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace cli {

// The cast to unsigned char is needed: toupper is undefined for a negative value, which a plain
// char above 127 can be.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ToNumber(const std::string& v, long low, long high, long& out) {
    return platform::ParseDecimal(v, low, high, out);
}

// Goes through OptionOf and so shares its choices: OptColour gives "--color", and a code without a
// row gives "--help".
std::string NameOf(int code) {
    return std::string("--") + OptionOf(code).name;
}

namespace {

// Begins with the quote that closes the value, so it must follow an opened one: for "abc" the
// whole reads: bad port number "abc" (1 to 255, or COM1 to COM255).
constexpr const char* BadPort = "\" (1 to 255, or COM1 to COM255)";

} // namespace

// Any code but OptPort is taken as a device. Neither branch touches the first reader or the given
// flags; only the lists beside it grow.
bool TakeAnotherReader(int code, const std::string& value, CliOptions& o, std::string& error) {
    if (code == OptPort) {
        int port = 0;
        if (!ParsePortName(value, port)) {
            error = "bad port number \"" + value + BadPort;
            return false;
        }
        // Compared as numbers after parsing, so "3" and "COM3" are the same reader and the second
        // is refused. o.port must already hold the first one.
        if (port == o.port ||
            std::find(o.otherPorts.begin(), o.otherPorts.end(), port) != o.otherPorts.end()) {
            error = "COM" + std::to_string(port) + " given twice";
            return false;
        }
        o.otherPorts.push_back(port);
        return true;
    }
    if (value.empty()) {
        error = "--device needs a path, not an empty text";
        return false;
    }
    // Paths are compared as text, character for character.
    if (value == o.device ||
        std::find(o.otherDevices.begin(), o.otherDevices.end(), value) != o.otherDevices.end()) {
        error = value + " given twice";
        return false;
    }
    o.otherDevices.push_back(value);
    return true;
}

// Any key but "port" is read as device. With "port" and "3, 4, 5", o.port becomes 3 and
// o.otherPorts {4, 5}. Unlike TakeGlobalOption, it leaves portGiven and portSource to the caller.
bool TakeProfileReaders(const std::string& key, const std::string& value, CliOptions& o,
                        std::string& error) {
    const bool port = key == "port";
    std::vector<std::string> items;
    // For "3, 4, 5" the commas are at 1 and 4, so `start` goes 0, 2, 5 and the pieces are "3", "
    // 4" and " 5" before trimming. The piece after the last comma is added before the loop ends,
    // so even an empty value gives one item and items[0] exists.
    for (size_t start = 0;;) {
        const size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
        // An item of blanks alone is handled too: the first erase removes all of it, then npos + 1
        // wraps to 0 and the second erases nothing from an empty string.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The list replaces the readers gathered so far, of both kinds, rather than adding to them.
    o.otherPorts.clear();
    o.otherDevices.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (port && i == 0 && !ParsePortName(items[0], o.port)) {
            error = "bad port number \"" + items[0] + BadPort;
            return false;
        }
        // Catches an empty item, as after a trailing comma, before TakeAnotherReader can, whose
        // message speaks of the command line's --device.
        if (!port && items[i].empty()) {
            error = "device needs a path";
            return false;
        }
        if (!port && i == 0) o.device = items[0];
        // Item 0 was stored just above, so "3, 4, 3" fails at its last item with "COM3 given
        // twice".
        if (i > 0 && !TakeAnotherReader(port ? OptPort : OptDevice, items[i], o, error))
            return false;
    }
    o.deviceGiven = !port;
    return true;
}

// `hasValue` matters to --record alone, and `mayTakeFile` is written only there, so the caller has
// to set it to false before the call.
bool TakeGlobalOption(int code, const std::string& value, bool hasValue, CliOptions& o,
                      std::string& error, bool& mayTakeFile) {
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    const std::string name = NameOf(code);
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
        // Both flags are set each time, so the later of the two options wins: -q and then -v
        // leaves quiet false and verbose true.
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
    case OptLogFrames:
        o.logFrames = true;
        break;
    case OptScreen:
        o.screen = true;
        break;
    case OptBell:
        o.bell = true;
        break;
    case OptStrictBlocks:
        o.strictBlocks = true;
        o.strictBlocksGiven = true;
        break;
    case OptTrace:
        o.trace = true;
        break;
    case OptTimeout: {
        long seconds = 0;
        // The range is checked while the number is still a long, so the cast to int below can't
        // lose anything.
        if (!ToNumber(value, 0, 86400, seconds))
            return fail("bad --timeout \"" + value + "\" (seconds, 0 to 86400; 0: no limit)");
        o.timeoutSeconds = static_cast<int>(seconds);
        o.timeoutGiven = true;
        break;
    }
    case OptRepeat:
        // Forever is stored as 0. A typed number starts at 1, so "--repeat 0" is refused and 0 has
        // this one meaning.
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
        // `hasValue` tells an empty file name, which is refused, from no name at all, which is
        // allowed.
        if (hasValue && value.empty()) return fail("--record needs a file name, not an empty text");
        // A bare --record keeps the journal a profile named.
        if (hasValue) o.recordFile = value;
        mayTakeFile = !hasValue;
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
            return fail(name + ": keep the password out of the command line: in the DSN "
                               "(odbc.ini) or the driver's own store (PostgreSQL: "
                               "~/.pgpass), not in the connection string");
        (code == OptRecordTo ? o.recordTo : o.readFrom) = value;
        if (code == OptRecordTo) o.record = true; // the journal is the spool
        break;
    case OptSend:
        o.send = true;
        break;
    case OptPurgeBefore: {
        std::string why;
        // The flag is false as for --since, not true as for --until, so the date is read the way
        // the start of a period is.
        if (!records::TimeBound(value, false, std::time(nullptr), o.purgeBefore, why))
            return fail(name + ": " + why);
        break;
    }
    case OptPlan:
        if (value.empty()) return fail("--plan needs a file name");
        o.planFile = value;
        break;
    case OptMeasurements:
        o.measurements = true;
        break;
    case OptRun:
        if (value.empty()) return fail("--run needs a run ID");
        o.runId = value;
        break;
    case OptSet:
    case OptEntered: {
        // NAME=VALUE: a prompt's answer given on the command line, or the runs where it was
        // entered; the value may hold '=' itself.
        const size_t equals = value.find('=');
        // The split is at the first '=': "LOT=A=7" gives the name LOT and the value "A=7". An
        // empty name is refused, but "LOT=" passes with an empty value.
        if (equals == std::string::npos || equals == 0)
            return fail(name + " takes NAME=VALUE (a prompt's name and its answer), not \"" +
                        value + "\"");
        // Each option has its own list, so a name may stand once in --set and once in --entered.
        auto& pairs = code == OptSet ? o.answersGiven : o.filter.entered;
        const std::string named = value.substr(0, equals);
        // Which of two lots was meant can't be told.
        if (std::any_of(pairs.begin(), pairs.end(),
                        [&named](const auto& pair) { return pair.first == named; }))
            return fail(name + " " + named + " given twice");
        pairs.emplace_back(named, value.substr(equals + 1));
        break;
    }
    case OptLimit:
        if (value.empty()) return fail("--limit needs a limit's name");
        o.filter.limit = value;
        break;
    case OptHtml:
        if (value.empty()) return fail("--html needs a file name");
        o.htmlFile = value;
        break;
    case OptXlsx:
        if (value.empty()) return fail("--xlsx needs a file name");
        o.xlsxFile = value;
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
        // The end of the period goes into filter.before, its start into filter.since; the flag
        // that tells TimeBound which is meant and the field chosen must stay in step.
        if (!records::TimeBound(value, code == OptUntil, std::time(nullptr),
                                code == OptSince ? o.filter.since : o.filter.before, why))
            return fail(name + ": " + why);
        break;
    }
    case OptCard:
        // "04ab" is looked for as "04AB"; the reader's name below is kept as typed.
        o.filter.card = Upper(value);
        break;
    case OptReader:
        o.filter.reader = value;
        break;
    case OptOutcome:
        // "failed" stands for a group of outcomes and not for one, so it is let through before
        // OutcomeOfWord is asked. `known` only receives the parsed outcome; the filter keeps the
        // word itself.
        if (records::Outcome known{}; value != "failed" && !records::OutcomeOfWord(value, known))
            return fail("--outcome: \"" + value + "\" is no outcome; there are failed (every " +
                        "failure), " + records::OutcomeWords());
        o.filter.outcome = value;
        break;
    default:
        // Options without a case above, such as --help, --watch, --force and --first, end here, so
        // the caller must deal with them before calling. A new global option needs a case as well
        // as its row in the table.
        return fail("unknown option");
    }
    return true;
}

} // namespace cli
