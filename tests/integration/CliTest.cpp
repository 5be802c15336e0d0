// kamplo-ic against the simulator: every step, the exit statuses, the JSON, the port map.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"
#include "support/PortHolder.h"
#include "support/SimProcess.h"
#include "support/Stopwatch.h"
#include "support/TempConfigHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::SimProcess;

namespace {

using Cli = testing_support::CliFixture;
using testing_support::CliRun;

TEST_F(Cli, EveryStepPrintsTheWindowsLines) {
    auto sim = StartSim();
    CliRun r = Command("--port 3 link card read write 0badcafe read --first 02");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Link Device COM Port = [ 3 ]\n"
                     "Link Device COM Port = [ 3 ] ..... OK\n"
                     "Reader S/N = [ KS250001 ] ..... OK\n"
                     "Reader Version = [ KAMPLO-IC R 1.50 ] ..... OK\n"
                     "Read ID Data = [ E004015012345678 ] ..... OK\n"
                     "Read Block Data = [ 02020202 ] ..... OK\n"
                     "Write Block Data = [ 0BADCAFE ] ..... OK\n"
                     "Read Block Data = [ 0BADCAFE ] ..... OK\n");
}

TEST_F(Cli, ExitStatusesTellWhatWentWrong) {
    struct Case {
        std::vector<std::string> sim; // the simulator's options; {"-"}: no simulator at all
        std::string args;
        int status;
        std::string out, err; // parts expected in them
    } cases[] = {
        {{"--silent"}, "--port 3 link", 4, "Link Device COM Port = [ 3 ]\nError!\n", ""},
        {{}, "--port 3 --device /nonexistent/tty link", 2, "", "one of --port and --device"},
        {{"-"},
         "--device /nonexistent/ttyUSB7 card",
         3,
         "Open COM Port [ /nonexistent/ttyUSB7 ] Error!",
         "no such device"},
        {{"--no-card"}, "--port 3 card read", 5, "No Card ..... OK\n", ""},
        {{"--read-status", "05"}, "--port 3 card read", 6, "Error!\n", ""},
        {{"--write-status", "07"}, "--port 3 card write 11223344", 6, "Error\n", ""},
        // A write sends the card's ID, as a read does: without a card step before it none is
        // known, and that is what is said, not that the data is wrong.
        {{},
         "--port 3 write 11223344",
         6,
         "Error\n",
         "write: no card ID is known: run `card` first"},
        {{"--write-status", "00"}, "--port 3 test --first 10", 7, "FAIL: block 10", ""},
        {{}, "--port 3 test --first 10 --blocks 01", 0, "PASS: blocks 10 to 11", ""},
        {{}, "--port 3 test", 2, "", "test needs --first"},
        {{}, "--port 3 fly", 2, "", "unknown step"},
        // Write data is checked before anything is sent: hexadecimal, 8 digits a block.
        {{}, "--port 3 card write " + std::string(240, 'A'), 2, "", "must be 8 hexadecimal digits"},
        {{}, "--port 3 card write 1234567G", 2, "", "'G' at position 8"},
        {{}, "--port 3 card write \"$(printf '1111111\\r')\"", 2, "", "byte 0x0D at position 8"},
        {{}, "--port 3 card write 11223344 --blocks 01", 2, "", "must be 16 hexadecimal digits"},
        {{}, "--port 3 card write 1122334455667788 --blocks 01", 0, "..... OK", ""},
        {{}, "--device '' link", 2, "", "--device needs a path"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SimProcess> sim;
        if (!(c.sim.size() == 1 && c.sim[0] == "-")) sim = StartSim(c.sim);
        ExpectRun(c.args, c.status, c.out, c.err);
    }
}

TEST_F(Cli, JsonGivesOneObjectAStep) {
    auto sim = StartSim();
    CliRun r = Command("--port 3 --json link card");
    ASSERT_EQ(r.status, 0);
    // Each line parses as JSON, with the fields taken from the replies.
    std::vector<nlohmann::json> objs;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        objs.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objs.size(), 2u) << r.out;
    EXPECT_EQ(objs[0]["step"], "link");
    EXPECT_EQ(objs[1]["step"], "card");
    EXPECT_EQ(objs[0]["fields"],
              (nlohmann::json{{"serialNumber", "KS250001"}, {"version", "KAMPLO-IC R 1.50"}}));
    EXPECT_EQ(objs[1]["fields"]["cardId"], "E004015012345678");
    for (const nlohmann::json& o : objs) {
        EXPECT_EQ(o["outcome"], "ok");
        EXPECT_EQ(o["exitStatus"], 0);
    }
    EXPECT_GE(objs[0]["elapsedMs"].get<long>(), 50) << "one settle, after the open";
    EXPECT_LT(objs[1]["elapsedMs"].get<long>(), 50) << "one settle, after the open";
    EXPECT_EQ(objs[1]["lines"],
              nlohmann::json::array({"Read ID Data = [ E004015012345678 ] ..... OK"}));
}

TEST_F(Cli, TraceShowsEveryFrameWithItsVerdict) {
    auto sim = StartSim({"--bad-checksum"});
    CliRun r = Command("--port 3 --trace link");
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("-> 01 53 35 32 0D  |.S52.|"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("checksum WRONG"), std::string::npos) << r.err;
}

TEST_F(Cli, PortsMapAndUnmap) {
    EXPECT_EQ(Command("map 12 /dev/ttyUSB4 --force").status, 0);
    CliRun listed = Command("ports");
    EXPECT_NE(listed.out.find("/dev/ttyUSB4 (COM12): missing"), std::string::npos) << listed.out;
    EXPECT_EQ(Command("unmap 12").status, 0);
    EXPECT_EQ(Command("ports").out.find("COM12"), std::string::npos);
    EXPECT_EQ(Command("map 0 /dev/null").status, 2);
}

// The port map takes what a person means: absolute paths, devices that are there.
TEST_F(Cli, MapChecksItsTarget) {
    struct Case {
        std::string args;
        int status;
        std::string out, err;
    } cases[] = {
        {"map 3 /dev/null", 0, "COM3 -> /dev/null", ""},
        {"map 3 /dev/nonexistent", 1, "", "/dev/nonexistent does not exist"},
        {"map 3 /etc/hostname", 1, "", "is not a serial device"},
        {"map 3 /etc/hostname --force", 0, "COM3 -> /etc/hostname", ""},
        // Relative to the current folder, not to the port map's.
        {"map 3 ../../../../../../../../../../dev/null", 0, "COM3 -> /dev/null", ""},
        {"map 3 /dev/null --first 02", 2, "", "belongs to a read, write or test step"},
        {"ports --force", 2, "", "--force belongs to map and to the steps"},
        {"unmap 9", 1, "", "COM9 is not in the port map"},
        {"unmap 3", 0, "COM3 removed", ""},
    };
    for (const Case& c : cases) {
        ExpectRun(c.args, c.status, c.out, c.err);
    }
}

// Two ends of a virtual null-modem cable (socat), as two USB adapters cross-wired would be.
class NullModem {
public:
    explicit NullModem(const std::string& dir) : a_(dir + "/end-a"), b_(dir + "/end-b") {
        const std::string cmd = "socat pty,raw,echo=0,link=" + a_ + " pty,raw,echo=0,link=" + b_ +
                                " >/dev/null 2>&1 & echo $!";
        FILE* p = popen(cmd.c_str(), "r");
        if (p && fscanf(p, "%d", &pid_) != 1) pid_ = -1;
        if (p) pclose(p);
        for (int i = 0; i < 200 && (access(a_.c_str(), F_OK) != 0 || access(b_.c_str(), F_OK) != 0);
             ++i)
            usleep(10000);
    }
    ~NullModem() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    const std::string& A() const { return a_; }
    const std::string& B() const { return b_; }

private:
    std::string a_, b_;
    int pid_ = -1;
};

TEST_F(Cli, TheSimulatorServesASerialDeviceByPath) {
    if (std::system("command -v socat >/dev/null") != 0) GTEST_SKIP() << "socat is not installed";
    NullModem cable(home_);
    SimProcess sim({"--device", cable.A()});
    ASSERT_EQ(sim.DevicePath(), cable.A());
    CliRun r = Command("--device " + cable.B() + " link card");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Link Device COM Port = [ " + cable.B() + " ] ..... OK"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Read ID Data = [ E004015012345678 ] ..... OK"), std::string::npos)
        << r.out;
}

// A test over a reader whose write answers go astray: the card's data is always put back when
// it can be, and the last line says what the card holds.
TEST_F(Cli, TheTestNeverLeavesTheCardChangedWithoutSayingSo) {
    struct Case {
        const char* writeFaults; // pattern write, restore write
        int status;
        std::string lastLine;
    } cases[] = {
        {"lost", 4, "original data restored and verified"},
        {"garbled", 4, "original data restored and verified"},
        {"lost,lost", 4, "original data restored and verified"},
        {"refused", 6, "original data restored and verified"},
        {"lost,refused", 8,
         "NOT restored: blocks 10 to 11 hold EFEFEFEFEEEEEEEE, they held "
         "1010101011111111"},
        {"ok,dropped", 8,
         "NOT restored: blocks 10 to 11 hold EFEFEFEFEEEEEEEE, they held "
         "1010101011111111"},
        // The restore stored but answered badly: the card is as it was, the run still fails.
        {"ok,garbled", 4, "original data restored and verified"},
        {"ok,lost", 4, "original data restored and verified"},
    };
    for (const Case& c : cases) {
        auto sim = StartSim({"--write-faults", c.writeFaults});
        CliRun r = Command("--port 3 test --first 10 --blocks 01");
        EXPECT_EQ(r.status, c.status) << c.writeFaults << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Original data of blocks 10 to 11: 1010101011111111"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("FAIL: blocks 10 to 11"), std::string::npos) << r.out;
        const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        EXPECT_EQ(last, c.lastLine + "\n") << c.writeFaults << "\n" << r.out;
        if (std::string(c.writeFaults).rfind("ok,", 0) == 0 && c.status == 4) {
            EXPECT_NE(r.out.find("FAIL: blocks 10 to 11: restored and verified, but the reader's "
                                 "answer to the restore was "),
                      std::string::npos)
                << r.out;
        }
    }
}

// A read reply that is not 8 hexadecimal digits a block asked for is no answer: the test stops
// before writing anything.
TEST_F(Cli, ATestWhoseReadReplyHoldsNoBlockDataWritesNothing) {
    auto sim = StartSim({"--read-status", "00"}); // "H00" + "00": no block data at all
    CliRun r = Command("--port 3 test --first 10");
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.err.find("a read reply of 0 data digits, where 8 are expected"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Write Block Data"), std::string::npos) << "nothing was written";
}

// A stop signal ends the exchange in progress, puts the port back as it was found (its line
// settings, its lock) and ends with status 130.
TEST_F(Cli, StopSignalsPutThePortBack) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A reply that never ends: the exchange goes on for its 2 s limit, so the signal lands
        // inside it however slowly the tool started.
        auto sim = StartSim({"--trickle", "20"});
        ASSERT_EQ(std::system(("stty -F " + sim->DevicePath() + " 9600 icanon echo").c_str()), 0);
        const std::string errFile = home_ + "/signal" + std::to_string(signal) + ".txt";
        const auto said = [&] {
            std::ifstream err(errFile);
            return std::string((std::istreambuf_iterator<char>(err)), {});
        };
        testing_support::ChildProcess cli({KAMPLO_CLI_PROGRAM, "--trace", "--port", "3", "card"},
                                          errFile);
        for (int waited = 0; waited < 10000 && said().find("] -> ") == std::string::npos;
             waited += 5)
            usleep(5 * 1000);
        const testing_support::Stopwatch stopwatch;
        cli.Signal(signal);
        // The tool's own reaction: from the signal to its line that the port was put back (the
        // exit after it, a sanitizer's leak check among it, is not the tool's reaction).
        long long reactedMs = -1;
        while (stopwatch.Ms() < 10000) {
            if (said().find("; the port was put back") != std::string::npos) {
                reactedMs = stopwatch.Ms();
                break;
            }
            usleep(2 * 1000);
        }
        EXPECT_EQ(cli.Wait(10000), 130) << "signal " << signal << ": " << said();
        EXPECT_GE(reactedMs, 0) << said();
        EXPECT_LT(reactedMs, testing_support::WallClockBound(500)) << "signal " << signal;
        std::printf("signal %d: the port put back after %lld ms\n", signal, reactedMs);
        FILE* p = popen(("stty -F " + sim->DevicePath() + " -g").c_str(), "r");
        char settings[512] = {};
        ASSERT_NE(fgets(settings, sizeof settings, p), nullptr);
        pclose(p);
        EXPECT_EQ(std::system(("stty -F " + sim->DevicePath() +
                               " -a | grep -q 'speed 9600 baud' && stty -F " + sim->DevicePath() +
                               " -a | grep -qw icanon && stty -F " + sim->DevicePath() +
                               " -a | grep -qw echo")
                                  .c_str()),
                  0)
            << "the line settings found at open are back: " << settings;
        sim = StartSim(); // a reader that answers, on the same COM port
        EXPECT_EQ(Command("--port 3 link").status, 0) << "the port is free again";
    }
}

TEST_F(Cli, AClosedOutputPipeEndsTheRunLikeAStopAsShellsExpect) {
    auto sim = StartSim();
    // head takes the first line and goes; the tool's next write meets a closed pipe. A station
    // that runs until then writes again however late head goes (a bounded list of steps could
    // be all written into the pipe first); a tool that never noticed would meet the time-out.
    const std::string cmd = "timeout 60 " + std::string(KAMPLO_CLI_PROGRAM) +
                            " --port 3 --repeat forever link card read "
                            "| head -n 1 >/dev/null; echo ${PIPESTATUS[0]}";
    FILE* p = popen(("bash -c '" + cmd + "'").c_str(), "r");
    char status[16] = {};
    ASSERT_NE(fgets(status, sizeof status, p), nullptr);
    pclose(p);
    EXPECT_STREQ(status, "141\n");
    EXPECT_EQ(Command("--port 3 link").status, 0) << "the port is free again";
}

// A stop in the middle of a test still puts the card's data back before the program ends, and
// the test ends as stopped (status 130), never as passed: its last lines say so and what the
// card holds.
TEST_F(Cli, AStopDuringATestFinishesTheRestoreAndEndsStopped) {
    // 200 ms a reply, well inside the silence limit: the stop, sent once the pattern's write is
    // said, lands at least two answers before the test's end on a busy machine too.
    auto sim = StartSim({"--think", "200"});
    testing_support::ChildProcess cli(
        {KAMPLO_CLI_PROGRAM, "--port", "3", "test", "--first", "10", "--blocks", "01"},
        home_ + "/err.txt");
    std::string line, seen;
    while (cli.ReadLine(line, testing_support::WallClockBound(5000)) &&
           line.find("Write Block Data") == std::string::npos)
        seen += line + "\n";
    ASSERT_NE(line.find("EFEFEFEFEEEEEEEE"), std::string::npos) << seen << line;
    cli.Signal(SIGINT); // the pattern is on the card now
    const std::string rest = cli.ReadRest(testing_support::WallClockBound(5000));
    EXPECT_EQ(cli.Wait(testing_support::WallClockBound(5000)), 130) << rest;
    EXPECT_EQ(rest.find("PASS"), std::string::npos) << rest;
    EXPECT_NE(rest.find("Write Block Data = [ 1010101011111111 ] ..... OK\n"
                        "Read Block Data = [ 1010101011111111 ] ..... OK\n"
                        "FAIL: blocks 10 to 11: stopped by the operator after the pattern was "
                        "written\n"
                        "original data restored and verified\n"),
              std::string::npos)
        << rest;
    std::ifstream in(home_ + "/err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(err.find("kamplo-ic: stopped by signal 2; the port was put back"), std::string::npos)
        << err;
    const CliRun again = Command("--port 3 card read --first 10 --blocks 01");
    EXPECT_NE(again.out.find("Read Block Data = [ 1010101011111111 ] ..... OK"), std::string::npos)
        << "read again, the card holds its data: " << again.out << again.err;
}

// A stop before the first write is the operator's, not a reader fault, and says the card is as
// it was.
TEST_F(Cli, AStopBeforeAnyWriteSaysTheCardWasNotChanged) {
    // 200 ms a reply, well inside the silence limit: every step before the write takes a while.
    auto sim = StartSim({"--think", "200"});
    testing_support::ChildProcess cli({KAMPLO_CLI_PROGRAM, "--port", "3", "test", "--first", "10"},
                                      home_ + "/err.txt");
    // Once the port is open the stop is the tool's to handle: inside the link or the card step.
    std::string first;
    ASSERT_TRUE(cli.ReadLine(first, 5000));
    EXPECT_EQ(first, "Link Device COM Port = [ 3 ]");
    cli.Signal(SIGINT);
    const std::string rest = cli.ReadRest(5000);
    EXPECT_EQ(cli.Wait(5000), 130);
    EXPECT_NE(rest.find("FAIL: block 10: stopped by the operator before anything was "
                        "written; the card was not changed"),
              std::string::npos)
        << rest;
    EXPECT_EQ(rest.find("Write Block Data"), std::string::npos) << rest;
}

TEST_F(Cli, ATimeoutBoundsAReplyThatNeverEnds) {
    auto sim = StartSim({"--trickle", "50"});
    const testing_support::Stopwatch stopwatch;
    CliRun r = Command("--timeout 1 --port 3 link");
    const long long took = stopwatch.Ms();
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("gave up after 1 s"), std::string::npos) << r.err;
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, testing_support::WallClockBound(2500));
    sim = StartSim();
    EXPECT_EQ(Command("--port 3 link").status, 0) << "the port was closed";
    EXPECT_EQ(Command("--timeout soon --port 3 link").status, 2);
}

// The conventions people script with: short and long options, --opt=value, global options
// anywhere and once, step options with their step, help for a step.
TEST_F(Cli, OptionsAsUsersExpectThem) {
    auto sim = StartSim();
    struct Case {
        std::string args;
        int status;
        std::string out, err; // parts expected in them
    } cases[] = {
        {"-V", 0, "kamplo-ic ", ""},
        {"--version", 0, "kamplo-ic ", ""},
        {"-h", 0, "Usage: kamplo-ic", ""},
        {"read --help", 0, "Usage: kamplo-ic [OPTION]... read", ""},
        {"--port 3 card --help", 0, "card [--wait [SECONDS]]", ""},
        {"--port=3 link", 0, "Link Device COM Port = [ 3 ] ..... OK", ""},
        {"link --port 3", 0, "Link Device COM Port = [ 3 ] ..... OK", ""},
        {"link -p3 -j", 0, "{\"step\":\"link\"", ""},
        {"--port 3 card read --blocks 7D", 0, "Read Block Data = [ 02020202", ""},
        {"--port 3 --port COM3 link", 2, "", "COM3 given twice"},
        {"--device /dev/a -d /dev/b --device /dev/a link", 2, "", "/dev/a given twice"},
        {"--port 3 --port 4 ports", 2, "", "several readers (--port or --device given more"},
        {"--json --json --port 3 link", 2, "", "--json given twice"},
        {"--port 3 --device /dev/null link", 2, "", "give one of --port and --device"},
        {"--device= link", 2, "", "--device needs a path"},
        {"--json=yes --port 3 link", 2, "", "--json takes no value"},
        {"read --first 02 --first 03", 2, "", "--first given twice for one step"},
        {"--first 02 read", 2, "", "--first belongs to a read, write or test step"},
        {"link --blocks 01", 2, "", "belongs to a read, write or test step"},
        {"link --wait", 2, "", "--wait belongs to a card step"},
        {"read --blocks 7E", 2, "", "receive buffer"},
        {"read --blocks 1", 2, "", "two hexadecimal digits"},
        {"--frobnicate link", 2, "", "unknown option \"--frobnicate\" (see --help)"},
        {"--opertor=dan link", 2, "",
         "unknown option \"--opertor=dan\" (did you mean --operator?)"},
        {"--port 3 raed", 2, "", "unknown step \"raed\" (did you mean read?)"},
        {"-zzzz link", 2, "", "unknown option \"-z\" in \"-zzzz\" (see --help)"},
        {"-screen link", 2, "", "unknown option \"-s\" in \"-screen\" (did you mean --screen?)"},
        {"recrods --summary", 2, "", "unknown step \"recrods\" (did you mean records?)"},
        {"link --port", 2, "", "--port needs a value"},
        {"write", 2, "", "write needs DATA"},
        {"--repeat 0 link", 2, "", "bad --repeat"},
        {"--timeout=-1 link", 2, "", "bad --timeout"},
        {"", 2, "", "no step given"},
        {"ports extra", 2, "", "ports takes no arguments"},
        {"ports --help", 0, "Usage: kamplo-ic ports [--json] [--watch]", ""},
        {"map --help", 0, "Usage: kamplo-ic map N PATH [--force]", ""},
        {"unmap --help", 0, "Usage: kamplo-ic unmap N", ""},
        {"-q -v link", 2, "", "give one of --quiet and --verbose"},
        {"--color=sometimes link", 2, "", "bad --color \"sometimes\""},
        {"--profile= link", 2, "", "--profile needs a name"},
    };
    for (const Case& c : cases) {
        ExpectRun(c.args, c.status, c.out, c.err);
    }
    // The simulator answers the short forms too.
    for (const char* flag : {" -h", " -V"}) {
        FILE* p = popen((std::string(KAMPLO_SIM_PROGRAM) + flag + " 2>&1").c_str(), "r");
        char first[128] = {};
        ASSERT_NE(fgets(first, sizeof first, p), nullptr) << flag;
        EXPECT_EQ(pclose(p), 0) << flag << ": " << first;
        const char* expected = flag[2] == 'h' ? "Usage: kamplo-ic-sim" : "kamplo-ic-sim ";
        EXPECT_EQ(std::string(first).rfind(expected, 0), 0u) << first;
    }
}

// What a run prints is what was asked for: the verdict alone, what was chosen and why, the
// verdict in colour; and the port comes from the profile or the environment when the command
// line names none.
TEST_F(Cli, OutputAndDefaultsAsAsked) {
    auto sim = StartSim();
    const std::string dir = home_ + "/kamplo-ic";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/config")
        << "# the bench\nport = COM3\n[line-3]\ndevice = " << sim->DevicePath()
        << "\ntimeout = 9\n";
    const std::string green = "\033[32mPASS\033[0m";
    struct Case {
        std::string environment, args;
        int status;
        std::string out, err; // parts expected in them
        std::string notInOut;
    } cases[] = {
        {"", "-p3 -q test --first 10", 0, "PASS\n", "Original data of block 10: 10101010",
         "Link Device"},
        {"", "-p3 -q --json link card", 0, "", "", "{"},
        // -q in a loop: one short line a card, the verdict first.
        {"", "-p3 -q --repeat 2 card", 0, "run 1: PASS E004015012345678\nrun 2: PASS", "",
         "  card "},
        // A loop's run lines tell local times; the records keep UTC: the summary names the
        // zone, once, where the two differ (TZ as POSIX writes it: west of Greenwich is +).
        {"TZ=XYZ-1", "-p3 --repeat 2 card", 0, "yield 100.0 %\ntimes are local (UTC+01:00)\n", "",
         ""},
        {"TZ=XYZ+05:30", "-p3 --repeat 2 card", 0, "yield 100.0 %\ntimes are local (UTC-05:30)\n",
         "", ""},
        {"TZ=UTC0", "-p3 --repeat 2 card", 0, "yield 100.0 %\n", "", "times are local"},
        {"TZ=XYZ-1", "-p3 -q --repeat 2 card", 0, "run 2: PASS", "", "times are local"},
        {"", "-p3 -v link", 0, "Reader S/N", "port COM3 (leads to /dev/pts/", "kamplo-ic:"},
        {"", "-p3 -v link", 0, "", "from --port", ""},
        {"", "-p3 -v link", 0, "", "115200,n,8,1", ""},
        {"", "--color=always -p3 test --first 10", 0, green, "", ""},
        {"", "--color=always -p3 --repeat 1 card", 0, "", "", "\033["},
        {"", "--color=always -p3 --repeat 2 card", 0, "run 1: " + green, "", ""},
        {"NO_COLOR=1", "-p3 test --first 10", 0, "PASS", "", "\033["},
        {"", "--color=auto -p3 test --first 10", 0, "PASS", "", "\033["}, // a pipe
        {"", "--profile line-3 -v link", 0, "..... OK", "from profile [line-3] (", ""},
        {"", "--profile line-3 -v link", 0, "", "port " + sim->DevicePath() + ", from", ""},
        {"", "--profile line-3 -v link", 0, "", "at most 9 s (--timeout)", ""},
        {"KAMPLO_PORT=COM3", "-v link", 0, "..... OK", "from KAMPLO_PORT", ""},
        {"KAMPLO_PORT=COM3", "--help", 0, "A run now would use COM3 (leads to", "", ""},
        {"", "--help", 0, "A run now would use COM3 (leads to", "", ""},
        {"", "-v link", 0, "", "from profile (" + dir + "/config:2)", ""},
        {"", "-p4 -v --help", 0, "A run now would use COM4", "", ""},
        {"KAMPLO_PORT=x", "link", 2, "", "KAMPLO_PORT: bad port number \"x\"", ""},
        {"", "--profile line-9 link", 2, "", dir + "/config: no profile [line-9]", ""},
    };
    for (const Case& c : cases) {
        CliRun r = Command(c.args, c.environment);
        const std::string what = c.environment + " " + c.args;
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
        if (!c.notInOut.empty()) {
            EXPECT_EQ(r.out.find(c.notInOut), std::string::npos) << what << ": " << r.out;
        }
    }
}

// JSON is UTF-8: a device named in another alphabet comes back as it was given.
TEST_F(Cli, JsonKeepsNonAsciiTextAsItIs) {
    auto sim = StartSim();
    const std::string link = home_ + "/lecteur-\xC3\xA9t\xC3\xA9-\xE8\xAA\xAD";
    ASSERT_EQ(symlink(sim->DevicePath().c_str(), link.c_str()), 0);
    CliRun r = Command("--json --device '" + link + "' link");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json o = nlohmann::json::parse(r.out);
    EXPECT_EQ(o["lines"][0].get<std::string>(), "Link Device COM Port = [ " + link + " ]") << r.out;
    EXPECT_NE(r.out.find("lecteur-\xC3\xA9t\xC3\xA9"), std::string::npos) << "not escaped";
}

// What went wrong, in words a person can act on; the exit statuses stay as they were.
TEST_F(Cli, OutcomesSayWhatCameInsteadOfAValidReply) {
    struct Case {
        std::vector<std::string> sim;
        std::string args;
        int status;
        std::string outcome, err;
    } cases[] = {
        {{"--silent"}, "--json --port 3 link", 4, "\"outcome\":\"no-reply\"", "no reply"},
        {{"--bad-checksum"},
         "--json --port 3 link",
         4,
         "\"outcome\":\"bad-checksum\"",
         "checksum digits are wrong"},
        {{"--serial-reply-length", "14"},
         "--json --port 3 link",
         4,
         "\"outcome\":\"wrong-length\"",
         "a serial-number reply of 14 bytes, where 13 are expected"},
        {{"--read-status", "02"},
         "--json --port 3 read",
         6,
         "\"statusMeaning\":\"the card ID",
         "status 02: the card ID does not match the card (or none was sent): run `card` first"},
        {{"--read-data-digits", "0"},
         "--json --port 3 card read --first 10",
         4,
         "\"outcome\":\"wrong-length\"",
         "read: a read reply of 0 data digits, where 8 are expected (8 a block)"},
        {{"--read-data-digits", "1"},
         "--port 3 card read --first 10 --blocks 01",
         4,
         "Error!",
         "read: a read reply of 1 data digits, where 16 are expected"},
        {{"--read-data-digits", "21"},
         "--port 3 card read --first 10 --blocks 01",
         4,
         "Error!",
         "read: a read reply of 21 data digits, where 16 are expected"},
        {{"--reply-letter", "X"},
         "--json --port 3 link",
         4,
         "\"outcome\":\"other-command\"",
         "link: only a reply for command X came, not for S: a late answer to an earlier request"},
        {{"--reply-letter", "X"},
         "--json --port 3 link",
         4,
         "\"notes\":[\"the reply is for command X, not S",
         ""},
        // The window reads such a text up to the 0x00; the tool has not heard the reader out.
        {{"--nul-in-body"},
         "--json --port 3 link",
         4,
         "\"outcome\":\"nul-in-reply\"",
         "link: the reply to S carried a 0x00 byte, where its text ends"},
    };
    for (const Case& c : cases) {
        auto sim = StartSim(c.sim);
        ExpectRun(c.args, c.status, c.outcome, c.err);
    }
    auto sim = StartSim({"--reply-letter", "X"});
    CliRun traced = Command("--trace --port 3 link");
    EXPECT_NE(traced.err.find("(the reply is for command X, not S"), std::string::npos)
        << traced.err;
}

// A reader that counts the blocks of its block number otherwise (`--blocks-as count`: "01" is
// one block) is taken at its word: the tool says the count that came, a test works on those
// blocks alone and puts them back, a data limit sees them; --strict-blocks fails such a reply
// as wrong-length, before anything is written.
TEST_F(Cli, TheBlocksTheReaderSendsAreTheData) {
    const std::string memory = home_ + "/card.txt";
    const std::vector<std::string> counting = {"--blocks-as", "count", "--memory", memory};
    const std::string told = "read: the reader sent 1 block where 2 were asked (block number 01)";
    struct Case {
        std::vector<std::string> sim;
        std::string args;
        int status;
        std::vector<std::string> out, err;
        std::string notInErr;
    } cases[] = {
        {{},
         "--port 3 card read --first 10 --blocks 01",
         0,
         {"Read Block Data = [ 1010101011111111 ] ..... OK"},
         {},
         "the reader sent"},
        {{},
         "--strict-blocks --port 3 card read --first 10 --blocks 01",
         0,
         {"Read Block Data = [ 1010101011111111 ] ..... OK"},
         {},
         "the reader sent"},
        {counting,
         "--port 3 card read --first 10 --blocks 01",
         0,
         {"Read Block Data = [ 10101010 ] ..... OK"},
         {told + "; --strict-blocks makes that a failure"},
         ""},
        {counting,
         "--port 3 card read --first 10 --blocks 03",
         0,
         {"Read Block Data = [ 101010101111111112121212 ] ..... OK"},
         {"read: the reader sent 3 blocks where 4 were asked (block number 03)"},
         ""},
        {counting,
         "--port 3 card read --first 10",
         0,
         {"Read Block Data = [ 10101010 ] ..... OK"},
         {},
         "the reader sent"},
        {counting,
         "--port 3 test --first 10 --blocks 01",
         0,
         {"Original data of block 10: 10101010 (put back at the end)",
          "Write Block Data = [ EFEFEFEF ] ..... OK",
          "PASS: block 10: written, read back and restored"},
         {"test: the reader sent 1 block where 2 were asked (block number 01): the test used "
          "those blocks alone"},
         ""},
        // More than were asked for (a reader that pads its reply): the test writes over the
        // blocks the user named alone, and checks those.
        {{"--read-data-digits", "24", "--memory", memory},
         "--port 3 test --first 12 --blocks 01",
         0,
         {"Original data of blocks 12 to 13: 1212121213131313 (put back at the end)",
          "Write Block Data = [ EDEDEDEDECECECEC ] ..... OK",
          "PASS: blocks 12 to 13: written, read back and restored"},
         {"test: the reader sent 3 blocks where 2 were asked (block number 01): the test used "
          "the blocks asked for alone"},
         ""},
        // Each block read must fit one block's mask; the whole of two blocks is not what came.
        {counting,
         "--port 3 card read --first 10 --blocks 01 --expect 1010????",
         0,
         {"PASS data"},
         {told},
         ""},
        {counting,
         "--port 3 card read --first 10 --blocks 01 --expect 1010101011111111",
         11,
         {"FAIL data: \"10101010\""},
         {told},
         ""},
        {counting,
         "--strict-blocks --port 3 card read --first 10 --blocks 01",
         4,
         {"Error!"},
         {"read: a read reply of 8 data digits, where 16 are expected (8 a block)"},
         "the reader sent"},
        {counting,
         "--strict-blocks --json --port 3 test --first 10 --blocks 01",
         4,
         {"\"outcome\":\"wrong-length\""},
         {"test: a read reply of 8 data digits, where 16 are expected"},
         "the reader sent"},
    };
    for (const Case& c : cases) {
        auto sim = StartSim(c.sim);
        const CliRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        for (const std::string& line : c.out)
            EXPECT_NE(r.out.find(line), std::string::npos) << c.args << ": " << r.out;
        for (const std::string& line : c.err)
            EXPECT_NE(r.err.find(line), std::string::npos) << c.args << ": " << r.err;
        if (!c.notInErr.empty()) {
            EXPECT_EQ(r.err.find(c.notInErr), std::string::npos) << c.args << ": " << r.err;
        }
        EXPECT_EQ(r.out.find("Write Block Data = [ EFEFEFEFEEEEEEEE ]"), std::string::npos)
            << "no pattern for blocks that did not come: " << r.out;
    }
    std::ifstream in(memory);
    const std::string card(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(card.find("10: 10 10 10 10\n11: 11 11 11 11\n"), std::string::npos)
        << "blocks 10 and 11 are as they were:\n"
        << card;
}

// Station features: wait for a card, run the steps again and again, keep a log of it all.
TEST_F(Cli, CardWaitsForACardThatComesLater) {
    auto sim = StartSim({"--card-arrives", "800"});
    const testing_support::Stopwatch stopwatch;
    CliRun r = Command("--port 3 card --wait 5");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Read ID Data = [ E004015012345678 ] ..... OK\n"
                         "Card at the reader after "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("No Card"), std::string::npos)
        << "the polls that found none are not lines";
    EXPECT_GE(stopwatch.Ms(), 500);
    auto empty = StartSim({"--no-card"});
    CliRun none = Command("--port 3 card --wait=1");
    EXPECT_EQ(none.status, 5);
    EXPECT_NE(none.err.find("no card within 1 s"), std::string::npos) << none.err;
    // A stop ends the wait as the operator's, not as a card that did not come in time.
    for (const char* wait : {"--wait", "--wait=10"}) {
        const std::string errFile = home_ + "/stopped" + wait + ".txt";
        testing_support::ChildProcess cli({KAMPLO_CLI_PROGRAM, "--port", "3", "card", wait},
                                          errFile);
        // The wait has begun once it asks for the card.
        for (int waited = 0; waited < testing_support::WallClockBound(10000); waited += 20) {
            std::ifstream in(errFile);
            const std::string said((std::istreambuf_iterator<char>(in)), {});
            if (said.find("place a card on the reader") != std::string::npos) break;
            usleep(20 * 1000);
        }
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(testing_support::WallClockBound(10000)), 130) << wait;
        std::ifstream in(errFile);
        const std::string err((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(err.find("stopped by the operator while waiting for a card ("), std::string::npos)
            << wait << ": " << err;
        EXPECT_EQ(err.find("within"), std::string::npos) << wait << ": " << err;
    }
}

// A run's log holds the run's line once, as the station's log does for each of its runs: the
// verdict, the card and the time, whether one run or many ran, however its output is shown.
TEST_F(Cli, EveryRunsLogHoldsItsRunLine) {
    const std::string log = home_ + "/run.log";
    const std::regex runLine("Z run 1: (PASS|FAIL [^\n]+)  card E004015012345678  "
                             "[0-9]{2}:[0-9]{2}:[0-9]{2}  [0-9]+ ms\n");
    struct Case {
        std::vector<std::string> sim;
        std::string args;
        int status;
        std::string verdict;
    } cases[] = {
        {{}, "test --first 10", 0, "PASS"},
        {{}, "link card", 0, "PASS"},
        {{}, "--quiet link card", 0, "PASS"},
        {{}, "--json link card", 0, "PASS"},
        {{}, "--record " + home_ + "/kept.jsonl card", 0, "PASS"},
        {{"--read-status", "03"}, "card read", 6, "FAIL read: status, status 03"},
        {{}, "--repeat 1 link card", 0, "PASS"},
        {{}, "--repeat 2 link card", 0, "PASS"},
    };
    for (const Case& c : cases) {
        auto sim = StartSim(c.sim);
        std::remove(log.c_str());
        const CliRun r = Command("--port 3 --log " + log + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        std::ifstream in(log);
        const std::string logged(std::istreambuf_iterator<char>(in), {});
        std::smatch found;
        const bool there = std::regex_search(logged, found, runLine);
        EXPECT_TRUE(there) << c.args << "\n" << logged;
        if (there) {
            EXPECT_EQ(found[1], c.verdict) << c.args;
        }
        EXPECT_EQ(logged.find("Z run 1: "), logged.rfind("Z run 1: ")) << "once:\n" << logged;
    }
}

TEST_F(Cli, TheStationLoopSummarisesItsRuns) {
    // No card for the first two runs, then the card: put on the reader after two tries,
    // however fast the station asks.
    auto sim = StartSim({"--card-after", "2"});
    const std::string log = home_ + "/shift.log";
    testing_support::ChildProcess station(
        {KAMPLO_CLI_PROGRAM, "--port", "3", "--repeat", "8", "--log", log, "link", "card"},
        home_ + "/station-err.txt");
    CliRun r{-1, station.ReadRest(10000), {}};
    r.status = station.Wait(10000);
    EXPECT_EQ(r.status, 5) << "the status of the last run that failed";
    EXPECT_NE(r.out.find("run 2: FAIL card: no-card"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run 1: FAIL card: no-card"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("run 8: PASS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("runs 8, passed "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(card: no-card "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Reader S/N"), std::string::npos) << "one line a run, not the steps'";
    std::ifstream in(log);
    std::string first;
    std::getline(in, first);
    // 2026-12-16T01:23:04.844Z line Link Device COM Port = [ 3 ]
    EXPECT_EQ(first.size() > 24 ? first.substr(23) : first, "Z line Link Device COM Port = [ 3 ]");
    EXPECT_EQ(first[10], 'T');
    EXPECT_EQ(first[19], '.');
    // Each run's verdict once, "run 8", and each run's record named after its lines; the frames
    // only when asked for (--trace, --log-frames).
    const std::string logged = first + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(logged.find("Z run 8: PASS"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("run run"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(" frame "), std::string::npos) << logged;
    size_t records = 0;
    for (size_t at = logged.find("Z record "); at != std::string::npos;
         at = logged.find("Z record ", at + 1))
        ++records;
    EXPECT_EQ(records, 8u) << logged;

    CliRun json = Command("--port 3 --repeat 2 --json link");
    EXPECT_EQ(json.status, 0);
    // One record a run, with its steps.
    std::istringstream lines(json.out);
    std::string line;
    int run = 0;
    while (std::getline(lines, line)) {
        const nlohmann::json record = nlohmann::json::parse(line);
        EXPECT_EQ(record["run"], ++run) << line;
        EXPECT_EQ(record["outcome"], "ok") << line;
        EXPECT_EQ(record["steps"][0]["step"], "link") << line;
    }
    EXPECT_EQ(run, 2) << json.out;
}

// A station never loses a card's data: the original is shown in every mode before anything is
// written, a card left changed stops the loop with what it holds and held, and the exit status
// is the most severe any run had.
TEST_F(Cli, AStationStopsAtACardLeftChanged) {
    for (const char* mode : {"", "--json "}) {
        auto sim = StartSim({"--write-faults", "ok,dropped"});
        CliRun r =
            Command(std::string("--port 3 --repeat 3 ") + mode + "test --first 10 --blocks 01");
        EXPECT_EQ(r.status, 8) << mode << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("Original data of blocks 10 to 11: 1010101011111111"),
                  std::string::npos)
            << mode << r.out << r.err;
        const std::string& said = *mode ? r.err : r.out;
        EXPECT_NE(said.find("runs 1, passed 0, failed 1"), std::string::npos) << said;
        EXPECT_NE(said.find("stopped after run 1: card E004015012345678 was left changed: NOT "
                            "restored: blocks 10 to 11 hold EFEFEFEFEEEEEEEE, they held "
                            "1010101011111111"),
                  std::string::npos)
            << said;
    }
    // Run 1: the pattern refused (status 6); run 2: the restore's answer lost (status 4).
    auto sim = StartSim({"--write-faults", "refused,ok,ok,lost"});
    CliRun r = Command("--port 3 --repeat 2 test --first 10");
    EXPECT_EQ(r.status, 6) << "the most severe, not the last\n" << r.out;
    EXPECT_NE(r.out.find("run 2: FAIL test: no-reply"), std::string::npos) << r.out;
}

// Each message names what happened: what a device is comes before who holds it, a link loop is
// no missing device, and the command line's own mistakes are usage errors.
TEST_F(Cli, MessagesSayWhatHappened) {
    ASSERT_EQ(symlink((home_ + "/loop-b").c_str(), (home_ + "/loop-a").c_str()), 0);
    ASSERT_EQ(symlink((home_ + "/loop-a").c_str(), (home_ + "/loop-b").c_str()), 0);
    ExpectRun("--device /dev/null link", 3, "",
              "not a serial port: /dev/null (Inappropriate ioctl for device, errno 25)");
    ExpectRun("--device " + home_ + "/loop-a link", 3, "",
              "(Too many levels of symbolic links, errno 40)");
    ExpectRun("map 3 ''", 2, "", "map needs a path, not an empty text");
    ExpectRun("card --wait 99999999999999999999", 2, "", "number out of range");
    {
        auto sim = StartSim();
        ExpectRun("--port 3 link -- card", 0, "Read ID Data = [ E004015012345678 ] ..... OK", "");
        ExpectRun("--port 3 link -- --port", 2, "", "unknown step \"--port\" after --");
    }
    // A port map folder that is a plain file is a broken map: COM3 does not quietly open ttyS2.
    const std::string ports = home_ + "/kamplo-ic-test/ports";
    ASSERT_EQ(std::system(("rm -rf '" + ports + "' && touch '" + ports + "'").c_str()), 0);
    ExpectRun("--port 3 link", 3, "", "ports/com3) (Not a directory, errno 20)");
    std::remove(ports.c_str());
}

// A terminal no reader hangs on is refused before a byte is written: the system console (here a
// pseudo-terminal named as the console in a copy of sysfs), a virtual terminal, the tool's own
// terminal. --force opens the console all the same.
TEST_F(Cli, TerminalsThatAreNoReadersPortsAreRefusedUnwritten) {
    const std::string simLog = home_ + "/sim.log";
    auto sim =
        std::make_unique<SimProcess>(std::vector<std::string>{"--as-port", "3", "--log"}, simLog);
    const std::string pty = sim->DevicePath();
    const std::string root = home_ + "/root";
    ASSERT_EQ(std::system(("mkdir -p " + root + "/sys/class/tty/console").c_str()), 0);
    std::ofstream(root + "/sys/class/tty/console/active") << "tty0 " << pty.substr(5) << "\n";
    setenv("KAMPLO_DEVICE_ROOT", root.c_str(), 1);
    ExpectRun("--port 3 link", 3, "Error!", "is the system console");
    ExpectRun("--port 3 card < " + pty, 3, "", "is the system console");
    unsetenv("KAMPLO_DEVICE_ROOT");
    std::ifstream log(simLog);
    const std::string received(std::istreambuf_iterator<char>(log), {});
    EXPECT_EQ(received.find("rx "), std::string::npos) << "nothing was written: " << received;
    ExpectRun("--port 3 link < " + pty, 3, "", "is the terminal this program runs in");
    setenv("KAMPLO_DEVICE_ROOT", root.c_str(), 1);
    ExpectRun("--force --port 3 link", 0, "Reader S/N = [ KS250001 ]", "");
    unsetenv("KAMPLO_DEVICE_ROOT");
    if (access("/dev/tty1", F_OK) == 0)
        ExpectRun("--device /dev/tty1 link", 3, "", "is a virtual terminal (a screen)");
}

// A reader of the output that goes away (`| head -1`) ends the tool quietly with the status
// shells expect of it; a port is named as Windows names it, too.
TEST_F(Cli, AClosedPipeEndsTheToolQuietly) {
    auto sim = StartSim();
    ExpectRun("--port COM3 link", 0, "Reader S/N = [ KS250001 ]", "");
    const std::string err = home_ + "/pipe-err.txt", fifo = home_ + "/gone-reader";
    const struct {
        const char* what;
        std::string shell; // prints the tool's status
    } cases[] = {
        // head takes the first line and goes; the station's next write meets the closed pipe.
        {"a write after the reader went", KAMPLO_CLI_PROGRAM " --port 3 --repeat forever link 2>" +
                                              err + " | head -1 >/dev/null; echo ${PIPESTATUS[0]}"},
        // The tool's one and only write, the flush of its version, meets the closed pipe: a FIFO
        // opened at both ends, then closed at its reading end, so the reader is gone before the
        // tool starts, however busy the machine.
        {"the last flush", "mkfifo " + fifo + " && exec 3<>" + fifo + " 4>" + fifo +
                               " 3<&- && " KAMPLO_CLI_PROGRAM " --version >&4 2>" + err +
                               "; echo $?"},
    };
    for (const auto& c : cases) {
        FILE* p = popen(("bash -c '" + c.shell + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char status[16] = {};
        ASSERT_NE(fgets(status, sizeof status, p), nullptr) << c.what;
        pclose(p);
        EXPECT_STREQ(status, "141\n") << c.what;
        std::ifstream in(err);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "")
            << c.what << ": nothing said";
    }
}

// Started with its standard output closed (`>&-`), the tool's port does not take the output's
// number, to be refused as the terminal the tool runs in: the runs go on, unseen.
TEST_F(Cli, AClosedStandardOutputTakesNoPortsPlace) {
    auto sim = StartSim();
    const CliRun r = Command("--port 3 --repeat 2 link >&-");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
}

// Output the tool could not write is an error of its own (9), said once with the failed write's
// own cause, whatever the tool asked the system after it; a test under way still puts the card
// back. A log that could keep the tool waiting to open it is refused.
TEST_F(Cli, OutputThatCouldNotBeWrittenIsAnError) {
    const std::string memory = home_ + "/card.txt";
    auto sim = StartSim({"--memory", memory});
    const std::string journalKept = home_ + "/kept.jsonl", plan = home_ + "/plan.toml";
    ASSERT_EQ(Command("--port 3 --record " + journalKept + " link").status, 0);
    std::ofstream(plan) << "name = \"bench\"\nrevision = \"1\"\n[[step]]\ndo = \"link\"\n";
    const std::string full = "write error: standard output: No space left on device";
    struct Case {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"--port 3 link >/dev/full", 9, full},
        {"--port 3 test --first 10 >/dev/full", 9, full},
        {"--port 3 --repeat 2 test --first 10 >/dev/full", 9, full},
        {"--port 3 --json link >/dev/full", 9, full},
        {"--port 3 --log /dev/full link card", 9, "write error: /dev/full: No space left"},
        {"ports >/dev/full", 9, full},
        {"--help >/dev/full", 9, full},
        {"--version >/dev/full", 9, full},
        {"card --help >/dev/full", 9, full},
        {"records --help >/dev/full", 9, full},
        {"records --record " + journalKept + " >/dev/full", 9, full},
        {"records --csv --record " + journalKept + " >/dev/full", 9, full},
        {"report --html " + home_ + "/page.html --record " + journalKept + " >/dev/full", 9, full},
        {"plan check " + plan + " >/dev/full", 9, full},
        {"--port 3 --log " + home_ + "/fifo link", 2,
         "fifo is a FIFO, not a file this program may write"},
    };
    ASSERT_EQ(mkfifo((home_ + "/fifo").c_str(), 0600), 0);
    for (const Case& c : cases) {
        CliRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.find("write error"), r.err.rfind("write error")) << "said once: " << r.err;
    }
    // A journal at the file size limit: the run is shown, its record is lost and said, the
    // journal is left whole and the port put back.
    const std::string journal = home_ + "/full.jsonl";
    std::ofstream(journal) << std::string(9998, 'x').replace(9997, 1, "\n");
    const std::string err = home_ + "/limit-err.txt";
    const std::string limited = "bash -c 'ulimit -f 10; exec " KAMPLO_CLI_PROGRAM
                                " --port 3 --record " +
                                journal + " link' >/dev/null 2>" + err;
    const int status = std::system(limited.c_str());
    std::ifstream said(err);
    const std::string words(std::istreambuf_iterator<char>(said), {});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10) << status << "\n" << words;
    EXPECT_NE(words.find("File too large"), std::string::npos) << words;
    std::ifstream kept(journal);
    const std::string text(std::istreambuf_iterator<char>(kept), {});
    EXPECT_EQ(text.size(), 9998u) << "the journal as it was";

    std::ifstream in(memory);
    const std::string card(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(card.find("10: 10 10 10 10\n"), std::string::npos) << "block 10 is as it was:\n"
                                                                 << card;
}

// An output that can't be written is said once, with its own cause, and leaves the others as
// they were: a full log silences no standard output that works. When standard output itself
// fails (a full disk, a reader gone), what the user must know about a card left changed, its
// original data and what it holds now, is said on stderr; a reader gone is silent about all
// else (141), and a card left changed still ends the tool with 8.
TEST_F(Cli, AnOutputThatFailsHidesNothingOfTheCardAndSilencesNoOther) {
    // Where the tool's standard output goes.
    enum class To { File, FullDisk, GoneReader };
    const std::string original = "Original data of blocks 02 to 03: 0202020203030303";
    const std::string changed = "card E004015012345678 was left changed: NOT restored: "
                                "blocks 02 to 03 hold FDFDFDFDFCFCFCFC, they held "
                                "0202020203030303";
    const std::string stdoutFull = "write error: standard output: No space left on device";
    const std::string logFull = "write error: /dev/full: No space left on device";
    const std::string test = "test --first 02 --blocks 01", log = "--log /dev/full ";
    const std::string json = "--json ", quiet = "--quiet ", loop = "--repeat 2 ";
    const std::string record = "--record " + home_ + "/journal.jsonl ";
    const std::string jsonStep = "\"step\":\"test\"", stdoutSaid = "standard output";
    const std::string passed = "PASS: blocks 02 to 03: written, read back and restored";
    const std::string failed = "FAIL: blocks 02 to 03: original data not restored";
    const std::string notRestored = "NOT restored: blocks 02 to 03 hold FDFDFDFDFCFCFCFC";
    const std::string tally = "runs 2, passed 2";
    struct Case {
        bool restoreLost; // the simulator drops the restore's write: the card is left changed
        std::string args;
        To to;
        int status;                        // 8: the card holds the pattern after the run
        std::vector<std::string> out, err; // parts expected in them
        std::vector<std::string> notInErr;
    } cases[] = {
        // Standard output on a full disk: the card's facts on stderr beside the error.
        {true, test, To::FullDisk, 8, {}, {stdoutFull, original, changed}, {}},
        {true, json + test, To::FullDisk, 8, {}, {stdoutFull, original, changed}, {}},
        {true, quiet + test, To::FullDisk, 8, {}, {stdoutFull, original, changed}, {}},
        {true, loop + test, To::FullDisk, 8, {}, {stdoutFull, original, changed}, {}},
        {false, test, To::FullDisk, 9, {}, {stdoutFull}, {"NOT restored", "left changed"}},
        // The reader of the output gone: the first write the tool tries meets it. A single run
        // writes a line a step, so a test is stopped before anything is written; the others
        // write only once the test is over.
        {true, test, To::GoneReader, 141, {}, {}, {"kamplo-ic"}},
        {false, test, To::GoneReader, 141, {}, {}, {"kamplo-ic"}},
        // --quiet says the original on stderr whatever the output, and no more of a card put
        // back.
        {false, quiet + test, To::GoneReader, 141, {}, {original}, {"write error", "NOT"}},
        {true, quiet + test, To::GoneReader, 8, {}, {original, changed}, {"write error"}},
        {true, loop + test, To::GoneReader, 8, {}, {original, changed}, {"write error"}},
        {true, json + test, To::GoneReader, 8, {}, {original, changed}, {"write error"}},
        // A full log: standard output shows all it shows without one.
        {false, log + test, To::File, 9, {original, passed}, {logFull}, {stdoutSaid}},
        {true, log + test, To::File, 8, {original, failed, notRestored}, {logFull}, {stdoutSaid}},
        {false, log + json + test, To::File, 9, {jsonStep}, {logFull}, {stdoutSaid}},
        {false, log + quiet + test, To::File, 9, {"PASS\n"}, {logFull}, {stdoutSaid}},
        {false, log + record + test, To::File, 9, {passed, "\nPASS\n"}, {logFull}, {stdoutSaid}},
        {false, log + loop + test, To::File, 9, {"run 2: PASS", tally}, {logFull}, {stdoutSaid}},
        // Both fail: each said once, and the card's facts all the same.
        {true, log + test, To::FullDisk, 8, {}, {stdoutFull, logFull, original, changed}, {}},
    };
    const std::string outFile = home_ + "/out.txt", errFile = home_ + "/err.txt";
    const std::string gone = home_ + "/gone-reader";
    const auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string memory = home_ + "/card" + std::to_string(++row) + ".txt";
        std::vector<std::string> simArgs{"--memory", memory};
        if (c.restoreLost) simArgs.insert(simArgs.end(), {"--write-faults", "ok,dropped"});
        auto sim = StartSim(simArgs);
        std::remove(outFile.c_str());
        std::remove(gone.c_str());
        const std::string tool = KAMPLO_CLI_PROGRAM " --port 3 " + c.args + " 2>" + errFile;
        // A FIFO opened at both ends, then closed at its reading end: the reader is gone
        // before the tool starts, however busy the machine.
        const std::string shell = c.to == To::File ? tool + " >" + outFile
                                  : c.to == To::FullDisk
                                      ? tool + " >/dev/full"
                                      : "mkfifo " + gone + " && exec 3<>" + gone + " 4>" + gone +
                                            " 3<&- && " + tool + " >&4";
        const int status = std::system(("bash -c '" + shell + "'").c_str());
        const std::string what = c.args + (c.to == To::FullDisk     ? " >/dev/full"
                                           : c.to == To::GoneReader ? " | gone"
                                                                    : "");
        const std::string out = text(outFile), err = text(errFile);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << what << ": status " << status << "\n"
            << out << err;
        for (const std::string& part : c.out)
            EXPECT_NE(out.find(part), std::string::npos) << what << ": " << part << "\n" << out;
        for (const std::string& part : c.err) {
            EXPECT_NE(err.find(part), std::string::npos) << what << ": " << part << "\n" << err;
            EXPECT_EQ(err.find(part), err.rfind(part)) << what << ": said once: " << err;
        }
        for (const std::string& part : c.notInErr)
            EXPECT_EQ(err.find(part), std::string::npos) << what << ": " << part << "\n" << err;
        sim.reset(); // the simulator has saved the card's memory
        // The simulator saves the memory once a write changed it: none, a card as it was made.
        const std::string asItWas = "02: 02 02 02 02\n";
        std::string card = text(memory);
        if (card.empty()) card = asItWas;
        EXPECT_NE(card.find(c.status == 8 ? "02: FD FD FD FD\n" : asItWas), std::string::npos)
            << what << ":\n"
            << card;
    }
}

// A stop while the reader of the output takes nothing (a full pipe) ends the tool as a stop,
// and says the output is short because of it, not "Interrupted system call": with one reader,
// and with readers side by side, whose threads write while the signal comes to another.
TEST_F(Cli, AStopWhileTheOutputIsNotTakenSaysSo) {
    auto sim = StartSim();
    SimProcess sim4({"--as-port", "4"});
    ASSERT_FALSE(sim4.DevicePath().empty());
    for (const std::vector<const char*>& readers :
         {std::vector<const char*>{"--port", "3"},
          std::vector<const char*>{"--port", "3", "--port", "4"}}) {
        const std::string what = readers.size() > 2 ? "two readers" : "one reader";
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        fcntl(out[1], F_SETPIPE_SZ, 4096); // full after a few runs
        const std::string errFile = home_ + "/stop-err.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv{const_cast<char*>(KAMPLO_CLI_PROGRAM)};
        for (const char* word : readers)
            argv.push_back(const_cast<char*>(word));
        for (const char* word : {"--repeat", "forever", "--json", "link"})
            argv.push_back(const_cast<char*>(word));
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // Full: the tool waits to write (what the pipe holds stays as it is a while).
        int queued = 0, before = -1, still = 0;
        for (int waited = 0; waited < testing_support::WallClockBound(10000) && still < 15;
             waited += 20) {
            usleep(20 * 1000);
            ioctl(out[0], FIONREAD, &queued);
            still = queued > 0 && queued == before ? still + 1 : 0;
            before = queued;
        }
        EXPECT_EQ(still, 15) << what << ": the output never stalled (" << queued << " bytes)";
        kill(pid, SIGINT);
        int status = 0;
        for (int waited = 0;
             waited < testing_support::WallClockBound(10000) && waitpid(pid, &status, WNOHANG) == 0;
             waited += 10)
            usleep(10 * 1000);
        if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
        close(out[0]);
        std::ifstream in(errFile);
        const std::string err(std::istreambuf_iterator<char>(in), {});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130)
            << what << ": " << status << "\n"
            << err;
        EXPECT_NE(err.find("write error: standard output: stopped while it waited for its reader"),
                  std::string::npos)
            << what << ": " << err;
        EXPECT_EQ(err.find("Interrupted system call"), std::string::npos) << what << ": " << err;
    }
}

// The tool's listing over a copy of a machine's device tree (the fixture), and over this one.
class CliPorts : public Cli {
protected:
    void SetUp() override {
        Cli::SetUp();
        tree_ = home_ + "/devices";
        ASSERT_EQ(std::system(("cp -a '" KAMPLO_FIXTURES "/devices' '" + tree_ + "'").c_str()), 0);
        setenv("KAMPLO_DEVICE_ROOT", tree_.c_str(), 1);
    }
    void TearDown() override { unsetenv("KAMPLO_DEVICE_ROOT"); }
    std::string tree_;
};

TEST_F(CliPorts, EveryDeviceIsListedWithItsIdentityAndComNumbers) {
    ASSERT_EQ(Command("map 3 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
                      "--force")
                  .status,
              0);
    ASSERT_EQ(Command("map 9 /dev/serial/by-id/usb-gone-if00 --force").status, 0);
    ASSERT_EQ(Command("map 23 /dev/ttyACM0 --force").status, 0);
    const CliRun text = Command("ports");
    EXPECT_EQ(text.status, 0);
    for (const char* expected : {
             "/dev/ttyS0 (COM1)\n    driver serial\n",
             "/dev/ttyUSB0 (COM3)\n    FTDI FT232R USB UART; USB 0403:6001; serial number "
             "A50285BI; driver ftdi_sio\n    /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-"
             "if00-port0\n",
             "/dev/ttyACM0 (COM23)\n    Arduino (www.arduino.cc); USB 2341:0043; serial number "
             "85736323838351F0A1B2; driver cdc_acm\n",
             "    note: the window lists COM1 to COM20; `kamplo-ic map N PATH` gives this device a "
             "number there (COM23 as it is now)\n",
             "/dev/serial/by-id/usb-gone-if00 (COM9): missing, nothing is there\n",
         })
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    EXPECT_EQ(text.out.find("ttyS1"), std::string::npos) << "a ttyS with no UART";
    EXPECT_NE(text.out.find("/dev/ttyACM0 (COM23)\n"), std::string::npos) << text.out;

    const CliRun json = Command("ports --json");
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("{\"device\":\"/dev/ttyUSB0\",\"present\":true,\"comPorts\":[3],"
                            "\"links\":[\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-"
                            "if00-port0\"],\"driver\":\"ftdi_sio\",\"vendorId\":\"0403\","
                            "\"productId\":\"6001\",\"manufacturer\":\"FTDI\",\"product\":"
                            "\"FT232R USB UART\",\"serialNumber\":\"A50285BI\"}\n"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"device\":\"/dev/serial/by-id/usb-gone-if00\",\"present\":false,"
                            "\"comPorts\":[9]"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 4) << "one object a device";

    ASSERT_EQ(Command("unmap 23").status, 0);
    const CliRun unmapped = Command("ports");
    EXPECT_NE(unmapped.out.find("/dev/ttyACM0\n"), std::string::npos) << unmapped.out;
    EXPECT_NE(unmapped.out.find("    no COM number leads here: `kamplo-ic map N /dev/serial/by-id/"
                                "usb-Arduino__www.arduino.cc__0043_85736323838351F0A1B2-if00` "
                                "gives it one\n"),
              std::string::npos)
        << unmapped.out;
}

// A path the machine holds (a port map's link may lead anywhere) stays on its line in the
// listing: a line break in it begins no entry of its own.
TEST_F(CliPorts, AMachinesPathsStayOnTheirLines) {
    const std::string ports = home_ + "/kamplo-ic-test/ports";
    ASSERT_EQ(std::system(("mkdir -p '" + ports + "'").c_str()), 0);
    ASSERT_EQ(symlink((home_ + "/evil\nname (COM8): missing").c_str(), (ports + "/com9").c_str()),
              0);
    const CliRun text = Command("ports");
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("/evil\\x0aname (COM8): missing (COM9): missing"), std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("\nname (COM8)"), std::string::npos) << text.out;
    // And in the reason a run that opens it gives.
    const CliRun run = Command("--port 9 link");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("evil\\x0aname (COM8): missing, through "), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("\nname (COM8)"), std::string::npos) << run.err;
}

// An adapter's latency timer is shown where its driver keeps one; above 1 ms the listing says
// what it costs and how to keep it at 1 ms, and a run's --verbose says so of the port it uses.
TEST_F(CliPorts, AnAdaptersLatencyTimerAboveOneMillisecondIsCalledOut) {
    const std::string attribute =
        tree_ + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/latency_timer";
    const std::string shown =
        "    latency timer %d ms (/sys/class/tty/ttyUSB0/device/latency_timer)\n";
    const std::string above = "    above 1 ms: the last bytes of each reply can wait that long; "
                              "kamplo-ic asks for 1 ms while it has the port open\n    to keep 1 "
                              "ms: the package's udev rule 60-kamplo-ic-latency.rules";
    struct Case {
        int ms;
        bool calledOut;
    } cases[] = {{16, true}, {2, true}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        std::ofstream(attribute) << c.ms << "\n";
        const CliRun text = Command("ports");
        EXPECT_EQ(text.status, 0);
        char line[200];
        std::snprintf(line, sizeof line, shown.c_str(), c.ms);
        EXPECT_NE(text.out.find(std::string("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-"
                                            "port0\n") +
                                line),
                  std::string::npos)
            << text.out;
        EXPECT_EQ(text.out.find(above) != std::string::npos, c.calledOut) << c.ms << "\n"
                                                                          << text.out;
        const CliRun json = Command("ports --json");
        EXPECT_NE(json.out.find(
                      "\"serialNumber\":\"A50285BI\",\"latencyTimerMs\":" + std::to_string(c.ms) +
                      ",\"latencyTimerSetting\":\"/sys/class/tty/ttyUSB0/device/"
                      "latency_timer\"}"),
                  std::string::npos)
            << json.out;
        const CliRun verbose = Command("--device /dev/ttyUSB0 --verbose link");
        EXPECT_EQ(verbose.err.find("kamplo-ic: port /dev/ttyUSB0 (latency timer " +
                                   std::to_string(c.ms) +
                                   " ms, above 1 ms: see `kamplo-ic ports`), from --device\n") !=
                      std::string::npos,
                  c.calledOut)
            << verbose.err;
    }
    // A device whose driver shows no timer says nothing of one.
    EXPECT_NE(Command("ports").out.find("/dev/ttyACM0\n    Arduino (www.arduino.cc); USB "
                                        "2341:0043; serial number 85736323838351F0A1B2; driver "
                                        "cdc_acm\n    /dev/serial/by-id/usb-Arduino__www.arduino.cc"
                                        "__0043_85736323838351F0A1B2-if00\n    no COM number"),
              std::string::npos);
}

TEST_F(CliPorts, ThisMachinesBuiltInPortIsListed) {
    unsetenv("KAMPLO_DEVICE_ROOT");
    std::ifstream type("/sys/class/tty/ttyS0/type");
    int uart = 0;
    if (!(type >> uart) || uart == 0) GTEST_SKIP() << "this machine has no UART at ttyS0";
    const CliRun r = Command("ports");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("/dev/ttyS0 (COM1)"), std::string::npos) << r.out;
    // Where this machine's console is that port, the listing says so.
    std::ifstream active("/sys/class/tty/console/active");
    std::string name;
    bool console = false;
    while (active >> name)
        console = console || name == "ttyS0";
    if (console) {
        EXPECT_NE(r.out.find("/dev/ttyS0 (COM1)\n    driver serial\n    the system console: "
                             "refused unless --force\n"),
                  std::string::npos)
            << r.out;
    }
}

// A device plugged in and pulled out again while the watch runs: one line each, then Ctrl+C,
// which ends it as a stop (130) with what it saw.
TEST_F(CliPorts, WatchReportsAPlugAndAnUnplug) {
    const std::string classLink = tree_ + "/sys/class/tty/ttyUSB0";
    const std::string target =
        "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0";
    ASSERT_EQ(unlink(classLink.c_str()), 0);
    const std::string errFile = home_ + "/watch-err.txt";
    testing_support::ChildProcess watch({KAMPLO_CLI_PROGRAM, "ports", "--watch"}, errFile);
    for (int i = 0; i < 300 && std::ifstream(errFile).peek() == EOF; ++i)
        usleep(10000);

    ASSERT_EQ(symlink(target.c_str(), classLink.c_str()), 0);
    std::string line;
    ASSERT_TRUE(watch.ReadLine(line, 5000));
    EXPECT_NE(line.find(" added /dev/ttyUSB0: FTDI FT232R USB UART; USB 0403:6001;"),
              std::string::npos)
        << line;
    EXPECT_EQ(line[10], 'T') << line;

    ASSERT_EQ(unlink(classLink.c_str()), 0);
    ASSERT_TRUE(watch.ReadLine(line, 5000));
    EXPECT_NE(line.find(" removed /dev/ttyUSB0: FTDI FT232R USB UART"), std::string::npos) << line;

    watch.Signal(SIGINT);
    EXPECT_EQ(watch.Wait(testing_support::WallClockBound(10000)), 130);
    std::ifstream err(errFile);
    std::getline(err, line);
    EXPECT_NE(line.find("watching 2 serial device(s)"), std::string::npos) << line;
    std::getline(err, line);
    EXPECT_TRUE(std::regex_match(
        line, std::regex("kamplo-ic: stopped by signal 2; watched for [0-9]+\\.[0-9] s: 1 added, "
                         "1 removed")))
        << line;
}

// Every stop signal ends a watch as it ends any other command, text or JSON: status 130 and a
// last line that says so and what the watch saw.
TEST_F(CliPorts, AStopEndsTheWatchWith130) {
    const struct {
        std::vector<std::string> args;
        int signal;
    } cases[] = {
        {{"ports", "--watch"}, SIGINT},
        {{"ports", "--watch", "--json"}, SIGINT},
        {{"ports", "--watch"}, SIGTERM},
        {{"ports", "--watch"}, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back() + ", signal " + std::to_string(c.signal));
        const std::string errFile = home_ + "/watch-" + std::to_string(c.signal) + ".txt";
        std::remove(errFile.c_str());
        std::vector<std::string> argv{KAMPLO_CLI_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testing_support::ChildProcess watch(argv, errFile);
        const auto said = [&errFile] {
            std::ifstream in(errFile);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };
        // Signalled once it watches (its first line).
        const testing_support::Stopwatch started;
        while (said().find("Ctrl+C stops") == std::string::npos &&
               started.Ms() < testing_support::WallClockBound(5000))
            usleep(10 * 1000);
        watch.Signal(c.signal);
        EXPECT_EQ(watch.Wait(testing_support::WallClockBound(5000)), 130) << said();
        EXPECT_NE(said().find("kamplo-ic: stopped by signal " + std::to_string(c.signal) +
                              "; watched for "),
                  std::string::npos)
            << said();
        EXPECT_NE(said().find(": 0 added, 0 removed\n"), std::string::npos) << said();
    }
}

TEST_F(Cli, APortAnotherProgramHoldsIsRefusedWithThatProgramNamed) {
    auto sim = StartSim();
    const testing_support::PortHolder holder(sim->DevicePath());
    ExpectRun("--port 3 link", 3, "Error!", "is in use by " + holder.Named());
}

// A station loop on a port another program holds waits for the port to be free, said once with
// the program named, and makes no run meanwhile (a run a second, each failed, would fill the
// journal with no card tested); once the port is free it runs as asked.
TEST_F(Cli, AStationLoopWaitsForAPortAnotherProgramHolds) {
    auto sim = StartSim();
    testing_support::PortHolder holder(sim->DevicePath());
    const std::string errFile = home_ + "/held-err.txt", journal = home_ + "/held.jsonl";
    testing_support::ChildProcess station(
        {KAMPLO_CLI_PROGRAM, "--port", "3", "--record", journal, "--repeat", "2", "link"}, errFile);
    const auto said = [&errFile] {
        std::ifstream in(errFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string waiting =
        "COM3: in use by " + holder.Named() + "; waiting for it to be free (Ctrl+C stops)";
    for (int waited = 0; waited < testing_support::WallClockBound(10000) &&
                         said().find(waiting) == std::string::npos;
         waited += 20)
        usleep(20 * 1000);
    ASSERT_NE(said().find(waiting), std::string::npos) << said();
    std::ifstream kept(journal);
    EXPECT_FALSE(kept.is_open() && kept.peek() != EOF) << "a run made while the port was held";
    holder.Stop();
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 0) << said();
    EXPECT_NE(said().find("COM3 is back after "), std::string::npos) << said();
    EXPECT_EQ(testing_support::JsonLinesInFile(journal).size(), 2u);
    // A single run is no station: it is refused at once, the program named.
    const testing_support::PortHolder again(sim->DevicePath());
    ExpectRun("--port 3 link", 3, "Error!", "is in use by " + again.Named());
}

} // namespace
