// A program run as a child process for a test: its standard output read line by line as it
// comes (with a time limit), its standard error into a file, signals sent to it, and its end
// waited for with a time limit. The child is killed if the object goes first, and when the test
// program itself dies (a crash, a time-out's kill): it never serves on after its test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const std::string& stderrFile = "/dev/null") {
        // setpriv sets the parent-death signal and then runs the program itself (same pid).
        if (access(DeathSignalSetter, X_OK) == 0)
            argv.insert(argv.begin(), {DeathSignalSetter, "--pdeathsig", "KILL", "--"});
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        out_ = out[0];
        // Its output is taken as it comes, whether or not the test reads it: a station that
        // prints a line a run would otherwise fill the pipe and stop in its next write.
        drain_ = std::thread([this] { DrainOutput(); });
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stopDraining_ = true;
        if (drain_.joinable()) drain_.join();
        if (out_ >= 0) close(out_);
    }

    bool Running() const { return pid_ > 0; }
    // Its process ID while it runs (setpriv runs the program in its own process).
    pid_t Pid() const { return pid_; }

    // The next line of standard output, or nullopt-like false at its end or after the limit.
    bool ReadLine(std::string& line, int timeoutMs) {
        line.clear();
        std::unique_lock<std::mutex> lock(outMutex_);
        const bool whole = outChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return outBuffer_.find('\n') != std::string::npos || outEnded_;
        });
        const size_t end = outBuffer_.find('\n');
        if (whole && end != std::string::npos) {
            line = outBuffer_.substr(0, end);
            outBuffer_.erase(0, end + 1);
            return true;
        }
        // At its end, or at the limit: the part of a line there is, as before.
        line = outBuffer_;
        outBuffer_.clear();
        return false;
    }

    // Everything it still writes until it closes its output (or the limit passes).
    std::string ReadRest(int timeoutMs) {
        std::string rest, line;
        while (ReadLine(line, timeoutMs))
            rest += line + "\n";
        return rest + line;
    }

    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }

    // Its exit status once it has ended within the limit; -1 when killed by a signal, -2 when
    // still running at the limit.
    int Wait(int timeoutMs) {
        if (pid_ <= 0) return exitStatus_;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return -2;
            usleep(5000);
        }
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }

private:
    void DrainOutput() {
        char block[4096];
        while (!stopDraining_) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t got = read(out_, block, sizeof block);
            std::lock_guard<std::mutex> lock(outMutex_);
            if (got <= 0) {
                outEnded_ = true;
                outChanged_.notify_all();
                return;
            }
            outBuffer_.append(block, static_cast<size_t>(got));
            outChanged_.notify_all();
        }
    }

    static constexpr const char* DeathSignalSetter = "/usr/bin/setpriv";
    pid_t pid_ = -1;
    int out_ = -1;
    int exitStatus_ = -1;
    std::mutex outMutex_;
    std::condition_variable outChanged_;
    std::string outBuffer_;
    bool outEnded_ = false;
    std::atomic<bool> stopDraining_{false};
    std::thread drain_;
};

} // namespace testing_support
