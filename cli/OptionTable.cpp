/*
 * Keeps the tool's options and command words in two constant tables and answers lookups in them by
 * code, by name or as word lists. A lookup is a linear scan from the top that stops at the first
 * match, so the order of rows matters where a code has more than one. Nothing is written after
 * start-up, so the references and pointers handed out stay valid as long as the program runs. The
 * words of steps are not kept here: they come from the station's step rows, and those marked
 * planOnly are held back from the command line.
 */
#include "OptionTable.h"

namespace cli {
namespace {

using Command = CliOptions::Command;
using A = OptionSpec::Argument;
using S = OptionSpec::Scope;
using P = OptionSpec::InProfile;
// The rows of Table copy these lists, so the lists have to be defined above it: objects at
// namespace scope in one source file are initialised in the order they are written. Moved below
// Table, a list would still be empty when its rows are built, and their options would belong to no
// command.
const std::vector<Command> Reading = {Command::Records, Command::Report};
// A station's runs' options, which the commands that read records refuse: ports, map, unmap
// and plan check pass over them as they always have.
const std::vector<Command> NotReading = {Command::Steps, Command::Ports, Command::Map,
                                         Command::Unmap, Command::Plan};
// The run log is read back by report --run, a journal's sending needs the database.
const std::vector<Command> RunsAndReport = {Command::Steps, Command::Ports, Command::Map,
                                            Command::Unmap, Command::Plan,  Command::Report};
// The counterpart of the list above, with records in the place of report. This list only says
// beside which commands --record-to may stand; that records wants --send with it appears here in
// the message text alone, not as a rule the table can express.
const std::vector<Command> RunsAndRecords = {Command::Steps, Command::Ports, Command::Map,
                                             Command::Unmap, Command::Plan,  Command::Records};

// clang-format off
const std::vector<OptionSpec> Table = {
    {OptHelp,     "help",      A::None,     S::Anywhere,  {}, nullptr, P::No},
    {OptVersion,  "version",   A::None,     S::Anywhere,  {}, nullptr, P::No},
    {OptPort,     "port",      A::Required, S::Commands, NotReading, "the steps", P::No},
    {OptDevice,   "device",    A::Required, S::Commands, NotReading, "the steps", P::No},
    {OptJson,     "json",      A::None,     S::Anywhere,  {}, nullptr, P::Switch},
    {OptTrace,    "trace",     A::None,     S::Commands, NotReading, "the steps", P::Switch},
    {OptTimeout,  "timeout",   A::Required, S::Commands, NotReading, "the steps", P::Value},
    {OptRepeat,   "repeat",    A::Required, S::Commands, NotReading, "the steps", P::Value},
    {OptLog,      "log",       A::Required, S::Commands,  RunsAndReport,
     "the steps and to report --run", P::Value},
    {OptLogFrames, "log-frames", A::None,   S::Commands, NotReading, "the steps", P::Switch},
    {OptScreen,   "screen",    A::None,     S::Commands, NotReading, "the steps", P::Switch},
    {OptBell,     "bell",      A::None,     S::Commands, NotReading, "the steps", P::Switch},
    {OptStrictBlocks, "strict-blocks", A::None, S::Commands, NotReading, "the steps", P::Switch},
    {OptFirst,    "first",     A::Required, S::BlockStep, {}, "a read, write or test step", P::No},
    {OptBlocks,   "blocks",    A::Required, S::BlockStep, {}, "a read, write or test step", P::No},
    {OptWait,     "wait",      A::Optional, S::CardStep,  {}, "a card step", P::No},
    {OptNew,      "new",       A::None,     S::CardStep,  {}, "a card step", P::No},
    {OptForce,    "force",     A::None,     S::Commands,  {Command::Map, Command::Steps},
     "map and to the steps", P::Switch},
    {OptWatch,    "watch",     A::None,     S::Commands,  {Command::Ports}, "ports", P::No},
    {OptQuiet,    "quiet",     A::None,     S::Commands, NotReading, "the steps", P::Switch},
    {OptVerbose,  "verbose",   A::None,     S::Commands, NotReading, "the steps", P::Switch},
    {OptProfile,  "profile",   A::Required, S::Anywhere,  {}, nullptr, P::No},
    {OptColour,   "color",     A::Required, S::Commands, NotReading, "the steps", P::Value},
    {OptColour,   "colour",    A::Required, S::Commands, NotReading, "the steps", P::Value},
    {OptRecord,   "record",    A::Optional, S::Anywhere,  {}, nullptr, P::SwitchOrPath},
    {OptStation,  "station",   A::Required, S::Anywhere,  {}, nullptr, P::Value},
    {OptOperator, "operator",  A::Required, S::Anywhere,  {}, nullptr, P::Value},
    {OptCsv,      "csv",       A::None,     S::Commands,  Reading, "records and report", P::No},
    {OptSummary,  "summary",   A::None,     S::Commands,  Reading, "records and report", P::No},
    {OptSince,    "since",     A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptUntil,    "until",     A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptCard,     "card",      A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptReader,   "reader",    A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptOutcome,  "outcome",   A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptRecordTo, "record-to", A::Required, S::Commands,  RunsAndRecords,
     "the steps and to records --send", P::No},
    {OptSend,     "send",      A::None,     S::Commands,  Reading, "records and report", P::No},
    {OptFrom,     "from",      A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptPurgeBefore, "purge-before", A::Required, S::Commands, {Command::Records}, "records",
     P::No},
    {OptHtml,     "html",      A::Required, S::Commands,  {Command::Report}, "report", P::No},
    {OptPlan,     "plan",      A::Required, S::Anywhere,  {}, nullptr, P::Value},
    {OptExpect,   "expect",    A::Required, S::ReadStep,  {}, "a read step", P::No},
    {OptExpectVersion, "expect-version", A::Required, S::LinkStep, {}, "a link step", P::No},
    {OptExpectId, "expect-id", A::Required, S::CardStep,  {}, "a card step", P::No},
    {OptLimit,    "limit",     A::Required, S::Commands,  Reading, "records and report", P::No},
    {OptMeasurements, "measurements", A::None, S::Commands, {Command::Records},
     "records --csv and --xlsx", P::No},
    {OptXlsx,     "xlsx",      A::Required, S::Commands,  {Command::Records}, "records", P::No},
    {OptRun,      "run",       A::Required, S::Commands,  {Command::Report}, "report", P::No},
    {OptSet,      "set",       A::Required, S::Commands, NotReading, "the steps", P::No},
    {OptEntered,  "entered",   A::Required, S::Commands,  Reading, "records and report", P::No},
};
// clang-format on

const struct {
    // Compared whole and with case, so neither "Ports" nor "port" names a command. Command::Steps
    // has no row, as a run is named by its steps' own words.
    const char* word;
    Command command;
} CommandWords[] = {{"ports", Command::Ports},   {"map", Command::Map},
                    {"unmap", Command::Unmap},   {"records", Command::Records},
                    {"report", Command::Report}, {"plan", Command::Plan}};

} // namespace

// The table is built during start-up, so an initialiser of a global in another source file must
// not call this or the lookups below: the order between files is not fixed.
const std::vector<OptionSpec>& Options() {
    return Table;
}

// The first row with the code wins. OptColour has two rows, "color" and then "colour", so its name
// comes back as "color" whichever spelling was typed; swapping the rows would change the messages
// built from it.
const OptionSpec& OptionOf(int code) {
    for (const OptionSpec& o : Table)
        if (o.code == code) return o;
    // A reference can't be null, so a code without a row, such as OptWord, gets the first row,
    // that of --help. The result therefore doesn't tell whether a code is known, and the table
    // must keep at least one row.
    return Table.front();
}

// The key is the long name without dashes, and both spellings of colour are found. Port and device
// are marked No and give null here, although a profile may hold them: their values can be lists of
// readers, which TakeProfileReaders reads.
const OptionSpec* ProfileOption(const std::string& key) {
    for (const OptionSpec& o : Table)
        if (key == o.name && o.inProfile != OptionSpec::InProfile::No) return &o;
    return nullptr;
}

// `command` is written only on a match; after false it still holds what the caller put there.
bool CommandNamed(const std::string& word, CliOptions::Command& command) {
    for (const auto& c : CommandWords)
        if (word == c.word) {
            command = c.command;
            return true;
        }
    return false;
}

// The namespace in station::StepNamed is needed: without it the function would call itself. The &&
// keeps the order, since StepRowOf may only be asked once `kind` has been filled in. For a step
// that only a plan may hold the result is false although `kind` has been changed, so callers
// should read it only after true.
bool StepNamed(const std::string& word, Step::Kind& kind) {
    return station::StepNamed(word, kind) && !station::StepRowOf(kind).planOnly;
}

// One name for each row, so both "--color" and "--colour" are in the list, and a new row is
// offered without a change here.
std::vector<std::string> OptionNames() {
    std::vector<std::string> names;
    names.reserve(Table.size());
    for (const OptionSpec& o : Table)
        names.push_back(std::string("--") + o.name);
    return names;
}

// Leaves out planOnly steps by the same test as StepNamed above, so a suggestion is not a word
// that StepNamed would then refuse. Change the two together.
std::vector<std::string> StepAndCommandWords() {
    std::vector<std::string> words;
    for (const station::StepRow& s : station::StepRows())
        if (!s.planOnly) words.emplace_back(s.word);
    for (const auto& c : CommandWords)
        words.emplace_back(c.word);
    return words;
}

} // namespace cli
