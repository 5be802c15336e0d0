#include "CliOptions.h"
#include "OptionTable.h"
#include "OptionValues.h"
#include "Suggestion.h"

#include "platform/ParseDecimal.h"
#include "records/ConnectionText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <map>
#include <set>

namespace cli {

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

} // namespace

const char* const NoStepGiven = "no step given";

bool ParsePortName(const std::string& s, int& port) {
    const bool named = s.size() > 3 && (s[0] == 'C' || s[0] == 'c') &&
                       (s[1] == 'O' || s[1] == 'o') && (s[2] == 'M' || s[2] == 'm');
    return platform::ParseDecimal(named ? s.substr(3) : s, 1, 255, port);
}

namespace {

// getopt_long's tables, made from the option table.
const std::vector<option>& LongOptions() {
    static const std::vector<option> options = [] {
        std::vector<option> made;
        for (const OptionSpec& o : Options())
            made.push_back({o.name,
                            o.argument == OptionSpec::Argument::None       ? no_argument
                            : o.argument == OptionSpec::Argument::Required ? required_argument
                                                                           : optional_argument,
                            nullptr, o.code});
        made.push_back({nullptr, 0, nullptr, 0});
        return made;
    }();
    return options;
}

// "-" first returns every other word in place, as code 1.
const std::string& ShortOptions() {
    static const std::string text = [] {
        std::string made = "-";
        for (const OptionSpec& o : Options())
            if (o.code < 256)
                made += std::string(1, static_cast<char>(o.code)) +
                        (o.argument == OptionSpec::Argument::Required ? ":" : "");
        return made;
    }();
    return text;
}

bool IsStepOrCommand(const std::string& word) {
    Step::Kind kind;
    CliOptions::Command command;
    return StepNamed(word, kind) || CommandNamed(word, command);
}

// The longest block number whose H reply still fits the 1024-byte receive buffer: the reply
// is 9 bytes around 8 digits a block, and the blocks are the first and `number` more.
constexpr unsigned long LargestBlockNumber = (1023 - 9) / 8 - 1;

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
    std::set<int> onLine;                  // every option the command line gave, not a profile
    std::map<int, int> inStep;             // option of the current step -> times given
    std::map<int, int> expectsOfKind;      // --expect... -> times given on the line
    std::vector<std::string> commandWords; // ports, map and unmap take words, not steps
    bool special = false, wantData = false, mayTakeWaitSeconds = false, mayTakeRecordFile = false;
    int code;
    while ((code = getopt_long(static_cast<int>(words.size()), argv.data(), ShortOptions().c_str(),
                               LongOptions().data(), nullptr)) != -1) {
        // A profile's word ("--timeout=10") stands before the command line's, which wins.
        const bool fromProfile = optind >= 1 && static_cast<size_t>(optind - 1) <= defaultWords;
        if (code != OptWord && !fromProfile) onLine.insert(code);
        const std::string value = optarg ? optarg : "";
        Step* step = o.steps.empty() || special ? nullptr : &o.steps.back();
        if (code != OptWord) mayTakeWaitSeconds = mayTakeRecordFile = false;
        switch (code) {
        case OptWord:
            // `--record FILE`: a word that names no step or command is the journal.
            if (mayTakeRecordFile) {
                mayTakeRecordFile = false;
                if (!IsStepOrCommand(value)) {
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
            } else if (o.steps.empty() && CommandNamed(value, o.command)) {
                special = true;
            } else if (Step::Kind kind; StepNamed(value, kind)) {
                Step next{};
                next.kind = kind;
                o.steps.push_back(next);
                inStep.clear();
                wantData = station::StepRowOf(next.kind).takesData;
            } else {
                return fail("unknown step \"" + value + "\"" +
                            DidYouMean(value, StepAndCommandWords()));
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
            o.force = true;
            break;
        case OptWatch:
            o.watch = true;
            break;
        case OptNew:
            if (!step || !station::StepRowOf(step->kind).waitsForCard)
                return fail("--new belongs to " + std::string(OptionOf(code).belongsTo));
            if (++inStep[code] > 1) return fail("--new given twice for one step");
            step->newCard = true;
            break;
        case OptExpect:
        case OptExpectVersion:
        case OptExpectId: {
            const Step::Kind kind = code == OptExpect          ? Step::Kind::Read
                                    : code == OptExpectVersion ? Step::Kind::Link
                                                               : Step::Kind::Card;
            if (!step || step->kind != kind)
                return fail(NameOf(code) + " belongs to " + OptionOf(code).belongsTo);
            if (++inStep[code] > 1) return fail(NameOf(code) + " given twice for one step");
            station::Limit limit;
            // Named after what they check, numbered from the second of a kind on.
            const char* base = code == OptExpect          ? "data"
                               : code == OptExpectVersion ? "version"
                                                          : "id";
            const int nth = ++expectsOfKind[code];
            limit.name = nth == 1 ? base : std::string(base) + "-" + std::to_string(nth);
            std::string why;
            if (code == OptExpect) {
                limit.of = station::Quantity::Data;
                limit.check = station::Limit::Check::Mask;
                limit.texts = {Upper(value)};
                if (!station::CheckMask(limit.texts.front(), why))
                    return fail("bad value for --expect: " + why);
            } else if (code == OptExpectVersion) {
                limit.of = station::Quantity::Version;
                limit.check = station::Limit::Check::Equals;
                limit.texts = {value};
            } else {
                limit.of = station::Quantity::CardId;
                limit.check = station::Limit::Check::Matches;
                limit.pattern = value;
                if (!station::CompilePattern(value, limit.regex, why))
                    return fail("bad value for --expect-id: " + why);
            }
            step->limits.push_back(std::move(limit));
            break;
        }
        case OptFirst:
        case OptBlocks:
        case OptWait: {
            const std::string name = NameOf(code);
            const bool takesBlocks = step && station::StepRowOf(step->kind).takesBlocks;
            const bool waits = step && station::StepRowOf(step->kind).waitsForCard;
            if (code == OptWait ? !waits : !takesBlocks)
                return fail(name + " belongs to " + OptionOf(code).belongsTo);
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
            for (const OptionSpec& opt : Options())
                if (optopt == opt.code)
                    return fail(std::string("--") + opt.name +
                                (opt.argument == OptionSpec::Argument::None ? " takes no value"
                                                                            : " needs a value"));
            if (optopt > 0 && optopt < 128) {
                // A letter no short option has, in a word of letters ("-zq"): getopt is still
                // inside that word unless the letter was its last.
                const auto holds = [](const std::string& w, int letter) {
                    return w.size() > 1 && w[0] == '-' && w[1] != '-' &&
                           w.find(static_cast<char>(letter), 1) != std::string::npos;
                };
                std::string cluster = word;
                if (optind < static_cast<int>(words.size()) &&
                    holds(words[static_cast<size_t>(optind)], optopt) && !holds(word, optopt))
                    cluster = words[static_cast<size_t>(optind)];
                const std::string letter = std::string("-") + static_cast<char>(optopt);
                // "-screen" for "--screen": a long option with one dash.
                const std::string meant =
                    cluster.size() > 2
                        ? DidYouMean("-" + cluster.substr(0, cluster.find('=')), OptionNames())
                        : std::string();
                return fail("unknown option \"" + letter + "\"" +
                            (cluster == letter || !holds(cluster, optopt)
                                 ? std::string()
                                 : " in \"" + cluster + "\"") +
                            meant);
            }
            return fail("unknown option \"" + word + "\"" +
                        DidYouMean(word.substr(0, word.find('=')), OptionNames()));
        }
        default: {
            // The global options, allowed anywhere on the line, each once.
            const std::string name = code == OptPort     ? "--port"
                                     : code == OptDevice ? "--device"
                                                         : NameOf(code);
            // --port and --device again: another reader beside the first.
            if ((code == OptPort || code == OptDevice) && given[code] > 0) {
                if (!TakeAnotherReader(code, value, o, error)) return false;
                break;
            }
            // --set and --entered once a name: a lot and a shift, each given.
            const bool onceAName = code == OptSet || code == OptEntered;
            if (!fromProfile && !onceAName && ++given[code] > 1) return fail(name + " given twice");
            if (!TakeGlobalOption(code, value, optarg != nullptr, o, error, mayTakeRecordFile))
                return false;
            if (code == OptPlan) o.planGiven = !fromProfile;
            if (code == OptStation) o.stationGiven = !fromProfile;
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
        } else if (Step::Kind kind; StepNamed(word, kind)) {
            Step next{};
            next.kind = kind;
            o.steps.push_back(next);
            wantData = station::StepRowOf(next.kind).takesData;
        } else {
            return fail("unknown step \"" + word + "\" after --" +
                        DidYouMean(word, StepAndCommandWords()));
        }
    }
    if (wantData) return fail("write needs DATA");
    // Each option with the commands it belongs to: those the command line gave. A profile's
    // (a station's timeout, its operator) are the runs' and pass over a command that reads
    // records.
    for (int code : onLine) {
        const OptionSpec& option = OptionOf(code);
        if (option.scope != OptionSpec::Scope::Commands) continue;
        if (std::find(option.commands.begin(), option.commands.end(), o.command) ==
            option.commands.end())
            return fail(NameOf(code) + " belongs to " + option.belongsTo);
    }
    if (o.SeveralReaders() && o.command != CliOptions::Command::Steps)
        return fail("several readers (--port or --device given more than once) are for a "
                    "station's steps");
    const bool reading =
        o.command == CliOptions::Command::Records || o.command == CliOptions::Command::Report;
    // records --plan NAME: the runs a plan of that name judged, --station NAME the runs of that
    // station and --operator NAME those that operator ran (a profile's plan file, station and
    // operator are the runs' alone).
    if (reading) {
        if (o.planGiven) o.filter.plan = o.planFile;
        if (o.stationGiven) o.filter.station = o.station;
        if (onLine.count(OptOperator)) o.filter.operatorName = o.operatorName;
        o.planFile.clear();
        if (o.measurements && !o.csv && o.xlsxFile.empty())
            return fail("--measurements belongs to records --csv and --xlsx");
        if (onLine.count(OptLog) && o.runId.empty())
            return fail("--log belongs to the steps and to report --run");
        if (onLine.count(OptRecordTo) && !o.send)
            return fail("--record-to belongs to the steps and to records --send");
    }
    if (o.command == CliOptions::Command::Report) {
        if (!commandWords.empty()) return fail("report takes no arguments");
        if (o.htmlFile.empty()) return fail("report needs --html FILE");
        if (o.csv || o.summary || o.json || o.send)
            return fail("report makes one HTML page: --csv, --summary, --json and --send "
                        "belong to records");
        return true;
    }
    if (reading) {
        if (!commandWords.empty()) return fail("records takes no arguments");
        if ((o.csv ? 1 : 0) + (o.summary ? 1 : 0) + (o.json ? 1 : 0) > 1)
            return fail("give one of --json, --csv and --summary");
        if (!o.xlsxFile.empty() && (o.csv || o.summary || o.json || o.send))
            return fail("records --xlsx writes a workbook: --json, --csv, --summary and --send "
                        "are other ways");
        if (o.send && o.recordTo.empty()) return fail("records --send needs --record-to DSN");
        if (o.send && !o.readFrom.empty()) return fail("give one of --send and --from");
        if (!o.purgeBefore.empty() &&
            (o.send || !o.readFrom.empty() || o.csv || o.summary || o.json))
            return fail("records --purge-before DATE takes --record FILE alone");
        return true;
    }
    if (o.command == CliOptions::Command::Plan) {
        if (commandWords.size() != 2 || commandWords[0] != "check")
            return fail("usage: plan check FILE");
        if (commandWords[1].empty()) return fail("plan check needs a file name");
        o.planFile = commandWords[1];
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
    if (o.planGiven && !o.steps.empty())
        return fail("give the steps in the plan (--plan) or on the command line, not both");
    // Steps typed on the command line win over the profile's plan.
    if (!o.steps.empty()) o.planFile.clear();
    if (o.steps.empty() && o.planFile.empty()) return fail(NoStepGiven);
    if (o.screen && o.repeat == 1)
        return fail("--screen shows a station loop: give --repeat N (or forever)");
    for (const Step& step : o.steps) {
        // Low blocks can hold a card's lock bits: the test writes only where it is told.
        if (station::StepRowOf(step.kind).needsFirst && !step.firstGiven)
            return fail(std::string(station::StepName(step.kind)) + " needs --first HH");
        // A new card is one the wait tells from the last: without the wait there is none.
        if (step.newCard && step.waitSeconds < 0)
            return fail("--new needs --wait: card --wait --new");
        if (station::StepRowOf(step.kind).takesData)
            if (const std::string why = CheckWriteData(step); !why.empty()) return fail(why);
        // --expect gives one block (each block read must fit it) or all of them.
        const size_t read = 8 * (std::strtoul(step.blocks.c_str(), nullptr, 16) + 1);
        for (const station::Limit& limit : step.limits)
            if (limit.of == station::Quantity::Data && limit.texts.front().size() != 8 &&
                limit.texts.front().size() != read)
                return fail("--expect " + limit.texts.front() + ": " +
                            std::to_string(limit.texts.front().size()) + " digits for a read of " +
                            std::to_string(read) + " (--blocks " + step.blocks +
                            "): give one block's 8 or all " + std::to_string(read));
    }
    return true;
}

} // namespace cli
