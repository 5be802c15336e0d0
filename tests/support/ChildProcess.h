// A program run as a child process for a test: its standard output read line by line as it
// comes (with a time limit), its standard error into a file, signals sent to it, and its end
// waited for with a time limit. The child is killed if the object goes first, and when the test
// program itself dies (a crash, a time-out's kill): it never serves on after its test.
#pragma once

#include <chrono>
#include <csignal>
#include <string>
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
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    bool Running() const { return pid_ > 0; }

    // The next line of standard output, or nullopt-like false at its end or after the limit.
    bool ReadLine(std::string& line, int timeoutMs) {
        line.clear();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) return false;
            if (c == '\n') return true;
            line += c;
        }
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
    static constexpr const char* DeathSignalSetter = "/usr/bin/setpriv";
    pid_t pid_ = -1;
    int out_ = -1;
    int exitStatus_ = -1;
};

} // namespace testing_support
