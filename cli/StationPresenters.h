// The displays of a station, one presenter each, and the one the run's options choose.
#pragma once

#include "StationPresenter.h"

#include <memory>
#include <string>

namespace cli {

enum class Display {
    Lines,  // the steps' lines of a single run, a loop's line a run; prompts on stderr
    Json,   // --json: standard output holds the records, so nothing else goes there
    Quiet,  // --quiet: a verdict a run, no prompt
    Tally,  // a loop on a terminal: the tally stands under the run lines, prompts in it
    Screen, // --screen: the terminal is the operator's display
};

struct DisplayChoice {
    Display display = Display::Lines;
    bool prompts = true; // --json --quiet: no prompt either
};

// The display a run's options and its terminal ask for: `statusFits`, a loop's lines on a
// terminal that takes a status line (and no --trace streaming on it).
DisplayChoice ChooseDisplay(const CliOptions& options, bool statusFits);

// `title`: the screen's top line.
std::unique_ptr<StationPresenter>
MakePresenter(const DisplayChoice& choice, const CliOptions& options, RunOutput& output,
              std::ostream& err, const StationPresenter::Facts& facts, const std::string& title);

// Each display's own (LinePresenters.cpp, TallyPresenter.cpp, ScreenPresenter.cpp).
std::unique_ptr<StationPresenter> MakeLinesPresenter(const CliOptions& options, RunOutput& output,
                                                     std::ostream& err,
                                                     const StationPresenter::Facts& facts);
std::unique_ptr<StationPresenter> MakeJsonPresenter(const CliOptions& options, RunOutput& output,
                                                    std::ostream& err,
                                                    const StationPresenter::Facts& facts,
                                                    bool prompts);
std::unique_ptr<StationPresenter> MakeQuietPresenter(const CliOptions& options, RunOutput& output,
                                                     std::ostream& err,
                                                     const StationPresenter::Facts& facts);
std::unique_ptr<StationPresenter> MakeTallyPresenter(const CliOptions& options, RunOutput& output,
                                                     std::ostream& err,
                                                     const StationPresenter::Facts& facts);
std::unique_ptr<StationPresenter> MakeScreenPresenter(const CliOptions& options, RunOutput& output,
                                                      std::ostream& err,
                                                      const StationPresenter::Facts& facts,
                                                      const std::string& title);

} // namespace cli
