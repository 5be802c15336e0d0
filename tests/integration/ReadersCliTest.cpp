// Every file the tool reads goes through one opener, and every long read looks at the stop
// flag: a plan, a profile or a journal that is a FIFO or a device is refused at once (status
// 2, the file and its kind named) instead of waited on or read for ever; Ctrl+C during a long
// reading of a journal ends it with 130 and how far it had come; and a stop that comes while a
// torn tail is moved aside starts no further run.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/Stopwatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::Stopwatch;
using testing_support::WallClockBound;

struct Ended {
    int status = -2; // -2: still running at the bound (a hang), -1: killed by a signal
    std::string out, err;
};

class Readers : public testing_support::CliFixture {
protected:
    std::vector<std::string> Args(const std::string& line) const {
        std::vector<std::string> args{KAMPLO_CLI_PROGRAM};
        std::istringstream words(line);
        for (std::string word; words >> word;)
            args.push_back(word);
        return args;
    }
    std::string ErrText() const {
        std::ifstream in(errFile_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Runs the tool with `line`, its end waited for within `boundMs`: a tool that hangs fails
    // the test rather than holding the suite.
    Ended RunBounded(const std::string& line, long long boundMs) {
        unlink(errFile_.c_str());
        ChildProcess tool(Args(line), errFile_);
        Ended ended;
        ended.out = tool.ReadRest(static_cast<int>(boundMs));
        ended.status = tool.Wait(static_cast<int>(boundMs));
        ended.err = ErrText();
        return ended;
    }
    // Whether the process has `path` open, as the system lists its descriptors.
    static bool HasOpen(pid_t pid, const std::string& path) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
        for (int fd = 0; fd < 64; ++fd) {
            char target[4096] = {};
            const ssize_t n = readlink((fds + std::to_string(fd)).c_str(), target, sizeof target);
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) return true;
        }
        return false;
    }
    // Waits until the tool has `path` open (it is at work on it), within `boundMs`.
    static bool OnceOpen(ChildProcess& tool, const std::string& path, long long boundMs) {
        const Stopwatch clock;
        while (clock.Ms() < boundMs) {
            if (HasOpen(tool.Pid(), path)) return true;
            usleep(200);
        }
        return false;
    }
    // A journal of `lines` records of one run each, written in blocks of many lines.
    void WriteJournal(const std::string& path, long lines) const {
        const std::string head = R"({"runId":"01a287a8-4c89-72f9-a14f-)";
        const std::string tail =
            R"(","run":1,"station":"line-2","version":"0.1.0","start":"2026-12-18T05:38:03.529Z",)"
            R"("end":"2026-12-18T05:38:03.678Z","comPort":3,"device":"/dev/pts/2","reader":)"
            R"({"serialNumber":"KS250001","version":"KAMPLO-IC R 1.50"},"outcome":"ok",)"
            R"("exitStatus":0,"elapsedMs":149,"elapsedUs":149879,"steps":[{"step":"link",)"
            R"("outcome":"ok","exitStatus":0,"elapsedMs":149,"elapsedUs":149872,"fields":)"
            R"({"serialNumber":"KS250001","version":"KAMPLO-IC R 1.50"},"lines":[)"
            R"("Link Device COM Port = [ 3 ] ..... OK"]}]})"
            "\n";
        std::ofstream out(path, std::ios::binary);
        std::string block;
        char id[16];
        for (long i = 0; i < lines; ++i) {
            std::snprintf(id, sizeof id, "%012lx", static_cast<unsigned long>(i));
            block += head + id + tail;
            if (block.size() > (size_t{4} << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }

    const std::string journal_ = home_ + "/records.jsonl";
    const std::string errFile_ = home_ + "/err.txt";
    const std::string fifo_ = home_ + "/fifo";
};

// What stands where a file is read: a FIFO with no writer, or a device that never ends.
struct NotAFile {
    const char* name;
    std::function<std::string(const std::string& fifo)> path;
    const char* kind;
};

// Where a file that is no file is named: each reader of the tool, through each command that
// reads it. PATH stands for the FIFO or device.
struct Reader {
    const char* name;
    const char* args; // PATH replaced
    bool profile;     // PATH is the profile (linked from the configuration home)
};

TEST_F(Readers, AFileThatIsNoFileIsRefusedAtOnceAndNamed) {
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    const std::vector<NotAFile> notFiles = {
        {"a FIFO", [](const std::string& fifo) { return fifo; }, "a FIFO"},
        {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }, "a device"},
    };
    const std::vector<Reader> readers = {
        {"plan check", "plan check PATH", false},
        {"a run's plan", "--port 3 --plan PATH", false},
        {"the profile, for a run", "--port 3 link", true},
        {"the profile, for records", "records", true},
        {"records", "records --record PATH", false},
        {"records --summary", "records --summary --record PATH", false},
        {"records --csv", "records --csv --record PATH", false},
        {"records --json", "records --json --record PATH", false},
        {"report", "report --record PATH --html REPORT", false},
    };
    const std::string profile = home_ + "/kamplo-ic/config";
    ASSERT_EQ(mkdir((home_ + "/kamplo-ic").c_str(), 0700), 0);
    for (const NotAFile& notFile : notFiles) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + " of " + notFile.name);
            const std::string path = notFile.path(fifo_);
            std::string args = reader.args;
            if (reader.profile) {
                ASSERT_EQ(symlink(path.c_str(), profile.c_str()), 0);
            } else if (const size_t at = args.find("PATH"); at != std::string::npos) {
                args.replace(at, 4, path);
            }
            if (const size_t at = args.find("REPORT"); at != std::string::npos)
                args.replace(at, 6, home_ + "/report.html");
            const Ended ended = RunBounded(args, WallClockBound(5000));
            unlink(profile.c_str());
            EXPECT_EQ(ended.status, 2) << ended.out << ended.err;
            const std::string named = reader.profile ? profile : path;
            EXPECT_NE(
                ended.err.find(named + " is " + notFile.kind + ", not a file this program reads"),
                std::string::npos)
                << ended.err;
        }
    }
}

// The run log, read for one run's page, is refused alike.
TEST_F(Readers, ARunLogThatIsNoFileIsRefusedAtOnceAndNamed) {
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    WriteJournal(journal_, 3);
    const std::string runId = "01a287a8-4c89-72f9-a14f-000000000001";
    for (const std::string& log : {fifo_, std::string("/dev/zero")}) {
        SCOPED_TRACE(log);
        const Ended ended = RunBounded("report --record " + journal_ + " --run " + runId +
                                           " --log " + log + " --html " + home_ + "/run.html",
                                       WallClockBound(5000));
        EXPECT_EQ(ended.status, 2) << ended.out << ended.err;
        EXPECT_NE(ended.err.find(log + " is a"), std::string::npos) << ended.err;
        EXPECT_NE(ended.err.find(", not a file this program reads"), std::string::npos)
            << ended.err;
    }
}

// Ctrl+C once the tool is at work on a large journal (it has the journal open) ends the
// reading with 130 and how far it had come, each reader alike, well before its end.
TEST_F(Readers, CtrlCEndsALongReadingOfTheJournal) {
    WriteJournal(journal_, 300000);
    struct Reading {
        const char* name;
        std::string args;
    };
    const std::vector<Reading> readings = {
        {"records --summary", "records --summary --record " + journal_},
        {"records --csv", "records --csv --record " + journal_},
        {"records", "records --record " + journal_},
        {"report", "report --record " + journal_ + " --html " + home_ + "/report.html"},
    };
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.name);
        unlink(errFile_.c_str());
        ChildProcess tool(Args(reading.args), errFile_);
        ASSERT_TRUE(OnceOpen(tool, journal_, WallClockBound(5000)));
        tool.Signal(SIGINT);
        const Stopwatch sinceSignal;
        tool.ReadRest(static_cast<int>(WallClockBound(3000)));
        const int status = tool.Wait(static_cast<int>(WallClockBound(3000)));
        EXPECT_EQ(status, 130) << ErrText();
        EXPECT_LT(sinceSignal.Ms(), WallClockBound(3000));
        EXPECT_NE(ErrText().find("records; stopped"), std::string::npos) << ErrText();
        EXPECT_NE(ErrText().find("kamplo-ic: read "), std::string::npos) << ErrText();
        EXPECT_EQ(access((home_ + "/report.html").c_str(), F_OK), -1) << "no page half read";
    }
}

// A stop that comes while a large torn tail is moved aside (after the first run) lets that run
// be kept and shown, and starts no other: one record, status 130.
TEST_F(Readers, CtrlCWhileATornTailIsMovedAsideStartsNoFurtherRun) {
    auto sim = StartSim();
    {
        std::ofstream out(journal_, std::ios::binary);
        const std::string block(size_t{1} << 20, 'x');
        out << R"({"runId":"cut-off","outc)";
        for (int i = 0; i < 300; ++i)
            out << block;
    }
    unlink(errFile_.c_str());
    ChildProcess tool(Args("--port 3 --record " + journal_ + " --repeat 3 link"), errFile_);
    ASSERT_TRUE(OnceOpen(tool, journal_ + ".torn", WallClockBound(10000))) << ErrText();
    tool.Signal(SIGINT);
    const std::string out = tool.ReadRest(static_cast<int>(WallClockBound(20000)));
    EXPECT_EQ(tool.Wait(static_cast<int>(WallClockBound(20000))), 130) << out << ErrText();
    EXPECT_NE(out.find("run 1: PASS"), std::string::npos) << out;
    EXPECT_EQ(out.find("run 2"), std::string::npos) << out;
    std::ifstream kept(journal_);
    long records = 0;
    for (std::string line; std::getline(kept, line);)
        records += line.empty() ? 0 : 1;
    EXPECT_EQ(records, 1) << "the run before the stop, and no other";
}

} // namespace
