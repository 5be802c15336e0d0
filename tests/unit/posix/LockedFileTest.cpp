// The running stations' shared hold on a journal is a lock alone: a station whose user may not
// write the lock file (root's purge made it beside the station user's journal) holds it all the
// same, and a purge is kept out while it does.
#include "platform/LockedFile.h"
#include "support/TempConfigHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(LockedFile, ASharedLockIsHeldOnALockFileThisUserMayNotWrite) {
    testing_support::TempConfigHome home;
    const std::string lock = home.Path() + "/records.jsonl.stations.lock";
    std::ofstream(lock).close();
    // Another user's file, as root makes it; for a user other than root, one of its own that
    // it may only read.
    ASSERT_EQ(chmod(home.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0444), 0);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t station = fork();
    ASSERT_GE(station, 0);
    if (station == 0) {
        close(ready[0]);
        close(done[1]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string error;
        const auto held = platform::LockedFile::OpenShared(lock, error);
        const char said = held ? 'y' : 'n';
        if (write(ready[1], &said, 1) != 1) _exit(3);
        char end;
        while (read(done[0], &end, 1) > 0) {
        }
        _exit(held ? 0 : 1);
    }
    close(ready[1]);
    close(done[0]);
    char said = 0;
    EXPECT_EQ(read(ready[0], &said, 1), 1);
    EXPECT_EQ(said, 'y') << "the station holds its share of the lock";
    // The purge asks for the lock whole, and is kept out (the stop raised: it asks once); it
    // may write the file, as root may.
    ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
    platform::StopSignalCell raised = SIGINT;
    std::string error;
    EXPECT_EQ(platform::LockedFile::Open(lock, error, platform::StopFlag(&raised)), nullptr);
    EXPECT_NE(error.find("stopped while waiting for"), std::string::npos) << error;
    close(done[1]);
    int status = 0;
    ASSERT_EQ(waitpid(station, &status, 0), station);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(ready[0]);
}

} // namespace
