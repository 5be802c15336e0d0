// Another program that has a device open, as a terminal program left running would: `sleep`
// with the device as its file 3 and nothing else of the test's inherited.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

class PortHolder {
public:
    explicit PortHolder(const std::string& device) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 3, device.c_str(), O_RDWR | O_NOCTTY, 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns once the program runs; wait until /proc shows it holding the device.
        const std::string fd = "/proc/" + std::to_string(pid_) + "/fd/3";
        for (int i = 0; i < 300 && access(fd.c_str(), F_OK) != 0; ++i)
            usleep(10000);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    ~PortHolder() { Stop(); }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int Pid() const { return pid_; }
    // How a refusal names it.
    std::string Named() const { return "sleep (PID " + std::to_string(pid_) + ")"; }

private:
    pid_t pid_ = -1;
};

} // namespace testing_support
