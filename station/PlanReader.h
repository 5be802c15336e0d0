// Reads a plan's TOML table and checks all of it before a port is opened: the keys each table
// may hold (as the step table gives them), their kinds, the steps' blocks and data, each limit
// against the step it belongs to (as the quantity table gives them). Each fault is said with
// its place in the file, a line each. The plan file's units only include it.
#pragma once

#include "Plan.h"
#include "PlanToml.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace station {

// A wait for a card, a run's timeout: at most a day.
constexpr long long LongestWaitSeconds = 86400;

class PlanReader {
public:
    PlanReader(std::string path, Plan& plan) : path_(std::move(path)), plan_(plan) {}

    bool Read(const toml::table& root);
    const std::string& Error() const { return error_; }

private:
    bool Fail(const toml::source_region& where, const std::string& what);
    // `suggest`: an unknown key is said with the known one it may have meant.
    bool OnlyKeys(const toml::table& table, const std::vector<const char*>& known,
                  const std::string& what, bool suggest = false);
    bool Text(const toml::table& t, const char* key, std::string& out, bool required,
              const std::string& what);
    // `unit` names what the integer counts in messages; empty: a plain number.
    bool Integer(const toml::table& t, const char* key, long long low, long long high,
                 std::optional<long long>& out, const std::string& unit);
    bool HexPair(const toml::table& t, const char* key, std::string& out);
    bool Texts(const toml::node& node, const char* key, std::vector<std::string>& out);
    // The names the records keep in the plant database's columns (a plan's, a limit's, a
    // prompt's: 255 characters; a revision: 64), a longer one refused here rather than by the
    // database, which would hold every record of the plan out.
    static constexpr size_t LongestName = 255, LongestRevision = 64;
    bool FitsColumn(const toml::node& node, const std::string& text, const char* what,
                    size_t longest);
    bool ReadDefaults(const toml::table& t);
    bool ReadStamp(const toml::table& root); // name and revision
    // PlanSteps.cpp
    bool ReadStep(const toml::table& t, Step& step);
    bool ReadBlocks(const toml::table& t, Step& step);
    // The keys every step takes (the step table's flow keys): retry, retry-limits, on-fail.
    bool ReadFlow(const toml::table& t, Step& step);
    // One part's array of tables ([[step]], [[setup]], [[cleanup]]) into `steps`.
    bool ReadPart(const toml::node& node, StepPart part, std::vector<Step>& steps);
    std::vector<Step>& PartSteps(StepPart part);
    // PlanPrompts.cpp: a prompt's name, question and the rule its answers must meet.
    bool ReadPrompt(const toml::table& t, Step& step);
    // PlanLimits.cpp
    bool ReadLimit(const toml::table& t, const Step& step, Limit& limit);
    bool ReadBounds(const toml::table& t, const QuantityRow& row, Limit& limit,
                    const std::vector<std::string>& given);
    // The unit the limit's bounds are given in: its `unit`, or its quantity's own (null: a
    // plain number).
    bool ReadBoundUnit(const toml::table& t, const QuantityRow& row, const BoundUnit*& unit);
    // One bound, in `unit`, kept in the quantity's unit; `said` is it as the plan wrote it.
    bool ReadBound(const toml::table& t, const char* key, const QuantityRow& row,
                   const BoundUnit* unit, std::optional<double>& out, std::string& said);
    bool ReadOperatorMessage(const toml::table& t, Limit& limit);
    bool ReadTextCheck(const toml::table& t, const QuantityRow& row, const Step& step, Limit& limit,
                       const std::vector<std::string>& given);
    // A test step writes a pattern over its blocks: none of them may be blocks a data limit
    // expects to hold given data.
    bool CheckTestsSpareCheckedBlocks();

    std::string path_, error_;
    Plan& plan_;
    std::set<std::string> limitNames_;
    std::set<std::string> promptNames_;
    std::vector<const toml::table*> stepTables_; // the run's steps'
    StepPart part_ = StepPart::Run;              // the part whose step is being read
};

// The words of a plan's messages, and its digits.
namespace planfile {
std::string Quoted(const std::string& text);
const char* KindName(const toml::node& node);
bool IsHex(const std::string& text);
std::string Upper(std::string text);
int HexValue(const std::string& pair);
// A fault's words on one line, each fault being a line: a line break in them (a plan's text
// quoted, "a\nb") shown as \x0a, a carriage return as \x0d.
std::string OneLineText(std::string_view text);
} // namespace planfile

} // namespace station
