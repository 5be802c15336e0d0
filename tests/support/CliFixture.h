// The fixture of the tool's tests against the simulator: a private configuration home (the
// simulator links itself there as COM port 3), and the tool run to its end with what it printed.
#pragma once

#include "ChildProcess.h"
#include "SimProcess.h"
#include "TempConfigHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testing_support {

struct CliRun {
    int status;
    std::string out, err;
};

class CliFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(home_.empty()); }

    std::unique_ptr<SimProcess> StartSim(std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--as-port", "3"});
        auto sim = std::make_unique<SimProcess>(args);
        EXPECT_FALSE(sim->DevicePath().empty());
        return sim;
    }
    // `environment`: assignments the shell puts before the program ("NO_COLOR=1").
    CliRun Command(const std::string& args, const std::string& environment = "") {
        const std::string errFile = home_ + "/err.txt";
        const std::string line = (environment.empty() ? "" : "env " + environment + " ") +
                                 KAMPLO_CLI_PROGRAM + " " + args + " 2>" + errFile;
        FILE* p = popen(line.c_str(), "r");
        CliRun r{-1, {}, {}};
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            r.out.append(buf, n);
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (FILE* e = std::fopen(errFile.c_str(), "r")) {
            while ((n = fread(buf, 1, sizeof buf, e)) > 0)
                r.err.append(buf, n);
            std::fclose(e);
        }
        return r;
    }
    // Runs the tool and checks its exit status and parts of what it printed.
    void ExpectRun(const std::string& args, int status, const std::string& out,
                   const std::string& err) {
        CliRun r = Command(args);
        EXPECT_EQ(r.status, status) << args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(out), std::string::npos) << args << ": " << r.out;
        EXPECT_NE(r.err.find(err), std::string::npos) << args << ": " << r.err;
    }
    testing_support::TempConfigHome config_;
    const std::string home_ = config_.Path();
};

} // namespace testing_support
