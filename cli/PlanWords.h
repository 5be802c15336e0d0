// The tool's words for plans: a limit and a measurement as a line, and a plan step by step
// (`plan check`).
#pragma once

#include "records/RunRecord.h"
#include "station/Events.h"
#include "station/Plan.h"

#include <string>

namespace cli {

// "version: \"KAMPLO-IC R 1.49\", want \"KAMPLO-IC R 1.50\""; "answer-time: 62 ms, want at
// most 50 ms"; a failed limit's with what the operator is told: "..., want at most 50 ms; to
// do: put the card in the reject bin".
std::string MeasurementText(const records::Measurement& m);
// What the operator is told to do with a card: "to do: put the card in the reject bin".
std::string OperatorText(const std::string& message);
// "the reader's version is \"KAMPLO-IC R 1.50\"", "the step takes at most 50 ms".
std::string LimitText(const station::Limit& limit);
// A plan's set-up or clean-up, ended: "set-up: PASS (2 steps)", "set-up: FAIL link: no-reply;
// the station ends before any card".
std::string PartText(const station::PartResult& part);
// What a plan will do, a line a step and a line a limit, its writes said first.
std::string PlanText(const station::Plan& plan);

} // namespace cli
