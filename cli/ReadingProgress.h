// How far a long reading of records has come, said on a terminal's stderr: the records read, of
// how many, and the time left, redrawn in place a few times a second and gone when the work is
// done. Nothing of it reaches a pipe or a file.
#pragma once

#include "records/Journal.h"

#include <chrono>
#include <ostream>
#include <string>

namespace cli {

// "read 412000 of 1000000 records, 6 s left" ("of about" while the count is an estimate);
// empty until there is enough to tell the time left by.
std::string ProgressText(const records::ReadProgress& progress, double secondsSoFar);

class ReadingProgress {
public:
    // Shows on `err` only when standard error is a terminal.
    explicit ReadingProgress(std::ostream& err);
    ~ReadingProgress();
    ReadingProgress(const ReadingProgress&) = delete;
    ReadingProgress& operator=(const ReadingProgress&) = delete;

    // The hook for the readers: it keeps how far they came, and shows it on a terminal.
    records::ProgressHook Hook();
    // "read 412000 of 1000000 records; stopped": how far the reading had come when a stop
    // ended it.
    std::string StoppedText() const;
    // Takes the line away.
    void Done();

private:
    void Show(const records::ReadProgress& progress);

    std::ostream& err_;
    records::ReadProgress last_;
    bool shown_ = false, onTerminal_;
    std::chrono::steady_clock::time_point start_, lastDrawn_;
};

} // namespace cli
