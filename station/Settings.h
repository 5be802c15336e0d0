// What a station is given to run: the steps, the reader's port, the limits, the names its
// records carry, and the watch on the frames.
#pragma once

#include "Prompt.h"
#include "Step.h"

#include "link/ReaderLink.h"
#include "platform/PortAddress.h"
#include "records/RunRecord.h"

#include <functional>
#include <string>
#include <vector>

namespace station {

struct Settings {
    std::vector<Step> steps;
    // A plan's set-up, run once before the first run, and its clean-up, once after the last.
    std::vector<Step> setup, cleanup;
    platform::PortAddress address;
    int timeoutSeconds = 30;           // each run, from when its card is there; 0: no limit
    long repeat = 1;                   // 0: until stopped; other than 1: a station loop
    bool loop = false;                 // a station loop even of one run (a reader beside others)
    std::string station, operatorName; // for the records (empty station: the host's name)
    records::PlanStamp plan;           // the plan the steps came from, for the records
    // A read's reply must hold the block number plus one blocks (--strict-blocks); else any
    // whole blocks are the data, and a count other than that is said.
    bool strictBlocks = false;
    // Frames on the wire, each with what the station noted of it for the step's record (a
    // reply to another command than the one just sent); empty when nothing.
    std::function<void(const ReaderLink::TraceEvent&, const std::string& note)> observer;
    // Where a prompt step's answers come from (null: the steps ask nothing), and the answers
    // of the prompts asked once, given before the station started: kept for every run.
    Answers* answers = nullptr;
    Entered entered;
};

} // namespace station
