// Runs kamplo-ic-sim as a child process for a test: starts it with the given options, waits for
// the device path it prints first, and stops it with SIGTERM when the object goes.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args, std::string stderrFile = "/dev/null") {
        args.insert(args.begin(), KAMPLO_SIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        if (pid_ > 0) devicePath_ = ReadLine(5000);
    }

    ~SimProcess() { Stop(); }

    // The device path the simulator serves on; empty when it did not start.
    const std::string& DevicePath() const { return devicePath_; }

    // Stops it with SIGTERM (or another signal); returns its exit status (or -1).
    int Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return exitStatus_;
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (out_ >= 0) close(out_);
        out_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }

    // Runs the simulator with `args` to its end (for option errors); returns its exit status.
    static int RunToEnd(std::vector<std::string> args) {
        SimProcess p(std::move(args));
        if (p.pid_ <= 0) return p.exitStatus_;
        int status = 0;
        // A simulator that starts serving is stopped by the destructor instead.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(p.pid_, &status, WNOHANG) == p.pid_) {
                p.pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -2;
    }

private:
    std::string ReadLine(int timeoutMs) {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int exitStatus_ = -1;
    std::string devicePath_;
};

} // namespace testing_support
