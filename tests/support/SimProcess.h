// Runs kamplo-ic-sim as a child process for a test: starts it with the given options, waits for
// the device path it prints first, and stops it with SIGTERM when the object goes.
#pragma once

#include "ChildProcess.h"

#include <memory>

namespace testing_support {

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args,
                        const std::string& stderrFile = "/dev/null") {
        args.insert(args.begin(), KAMPLO_SIM_PROGRAM);
        child_ = std::make_unique<ChildProcess>(std::move(args), stderrFile);
        if (child_->Running() && !child_->ReadLine(devicePath_, 5000)) devicePath_.clear();
    }

    ~SimProcess() { Stop(); }

    // The device path the simulator serves on; empty when it did not start.
    const std::string& DevicePath() const { return devicePath_; }

    // Stops it with SIGTERM (or another signal); returns its exit status (or -1).
    int Stop(int signal = SIGTERM) {
        if (!child_->Running()) return child_->Wait(0);
        child_->Signal(signal);
        return child_->Wait(10000);
    }

    // Runs the simulator with `args` to its end (for option errors); returns its exit status,
    // -2 for one that started serving instead (the destructor stops it).
    static int RunToEnd(std::vector<std::string> args) {
        SimProcess p(std::move(args));
        return p.child_->Wait(5000);
    }

private:
    std::unique_ptr<ChildProcess> child_;
    std::string devicePath_;
};

} // namespace testing_support
