// A test plan: the steps of a check with the limits each must meet, read from a TOML file the
// plant keeps. A plan is data: it names steps, their options and limits, and nothing it holds
// runs a command, opens a file or reaches the network.
#pragma once

#include "Step.h"

#include "platform/StopSignals.h"
#include "records/RunRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace station {

struct Plan {
    std::string file;         // the path it was read from
    records::PlanStamp stamp; // name, revision, SHA-256 of the file's bytes
    std::string station;      // defaults the command line may override
    std::optional<int> timeoutSeconds;
    std::optional<int> cardWaitSeconds; // for card steps that give no wait of their own
    std::optional<bool> strictBlocks;   // a read's reply must hold the block number plus one
    std::vector<Step> steps;
    // Once when the station starts, before any card; once when it ends.
    std::vector<Step> setup, cleanup;
    bool Writes() const; // a write or test step changes what a card holds
    // The run's prompt steps, in their order: all of them, or only those asked once.
    std::vector<const Prompt*> Prompts(bool onceOnly = false) const;
};

// Reads a plan file and checks it whole; false with "FILE:LINE:COLUMN: what is wrong" for each
// fault found, a line each, or "FILE: why" for a file that can't be read, or "the plan
// FILE was being read; stopped" when `stop` ended its reading.
bool LoadPlan(const std::string& path, Plan& plan, std::string& error, platform::StopFlag stop);
// A plan file's bytes (at most 1 MB), unchecked; false with why.
bool ReadPlanText(const std::string& path, std::string& text, std::string& error,
                  platform::StopFlag stop);
// The same for a plan's text, `path` naming it in errors.
bool ParsePlan(std::string_view text, const std::string& path, Plan& plan, std::string& error);

// The last block a card has; a step's blocks must end there or before.
constexpr int LastBlock = 0x40;

} // namespace station
