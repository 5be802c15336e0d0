// The tool's options and command words, declared once: each option's name, short form and
// argument, where on the command line it belongs, and how a profile holds it. The parser, the
// profile reader and the checks of where an option may stand all read this table.
#pragma once

#include "CliOptions.h"

#include <string>
#include <vector>

namespace cli {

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
    OptPlan,
    OptExpect,
    OptExpectVersion,
    OptExpectId,
    OptLimit,
    OptMeasurements,
    OptRun,
    OptLogFrames,
    OptScreen,
    OptStrictBlocks,
    OptBell,
    OptXlsx,
    OptSet,
    OptEntered,
    OptPurgeBefore,
};

struct OptionSpec {
    OptionCode code;
    const char* name; // the long name, without "--"
    enum class Argument { None, Required, Optional } argument;
    // Where it may stand: anywhere, with a step of some kinds (checked as it is met), or with
    // some commands (checked once the line is read); `belongsTo` says so in the message.
    enum class Scope { Anywhere, LinkStep, CardStep, ReadStep, BlockStep, Commands } scope;
    std::vector<CliOptions::Command> commands; // Scope::Commands
    const char* belongsTo;                     // "--watch belongs to ports"
    // How a profile holds it: not at all, as yes or no, as a value, or as yes, no or a path.
    enum class InProfile { No, Switch, Value, SwitchOrPath } inProfile;
};

const std::vector<OptionSpec>& Options();
const OptionSpec& OptionOf(int code);
// The option a profile's key names; null for one a profile can't hold.
const OptionSpec* ProfileOption(const std::string& key);

// The words that name the commands besides the steps, and the steps' names.
bool CommandNamed(const std::string& word, CliOptions::Command& command);
bool StepNamed(const std::string& word, Step::Kind& kind);
// What a misspelt word is held against: every long option ("--operator"), and every step and
// command word.
std::vector<std::string> OptionNames();
std::vector<std::string> StepAndCommandWords();

} // namespace cli
