// Exchange benchmark: the reader link against the simulated reader on a pseudo-terminal, in one
// process (the simulator on its own thread), so reply-to-return times share one clock.
// Prints a table of medians and 99th percentiles; it asserts nothing and is not a test.
#include "link/ReaderLink.h"
#include "ops/ReaderOperations.h"
#include "platform/ComPortMap.h"
#include "platform/PseudoTerminal.h"
#include "platform/posix/Holders.h"
#include "sim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Times reader exchanges and whole program runs, and prints each result as a table row. Main first
// points the configuration folder at a scratch directory, then runs one mode or the full table.
// Each measurement builds a ServedReader, then either opens the port through ReaderLink in this
// process or hands the terminal's path to another program. Samples gather in vectors of
// milliseconds that are sorted and reduced to percentiles. All simulators share one COM port
// number, so a ServedReader has to be destroyed before the next one is built.
extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

constexpr int BenchPort = 42;
const char* const Settings = ops::LineSettingsText;
const std::string CardId = "E004015012345678";

// Milliseconds in most rows, but also percent where CPU use is summarised.
struct Stats {
    double median, p99;
};

struct Spread {
    double median, p95;
};

// Takes its samples by value because it sorts them, which leaves the caller's order alone. Needs
// at least one sample.
Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Picks the nearest real sample and does not interpolate. With 300 samples the median is index
    // lround(149.5) = 150 and p99 is index lround(296.01) = 296; with 30 samples p99 is index 29,
    // the largest.
    auto at = [&](double q) {
        return v[std::min(v.size() - 1,
                          static_cast<size_t>(std::lround(q * static_cast<double>(v.size() - 1))))];
    };
    return {at(0.5), at(0.99)};
}

// Clock ticks taken as nanoseconds, so callers divide a difference by 1e6 to get milliseconds. It
// reads the same steady clock that the reaction rows compare with the simulator's own time stamp.
double NowNs() {
    return static_cast<double>(Clock::now().time_since_epoch().count());
}

// A simulator on a fresh pseudo-terminal, linked as the benchmark's COM port.
class ServedReader {
public:
    // Leaves the port closed: a caller that talks through ReaderLink opens BenchPort itself, while
    // one that starts another program leaves the terminal free for it. A terminal or mapping that
    // can't be made ends the whole program, as no row could be measured without it.
    explicit ServedReader(const sim::Faults& faults) : model_(sim::ReaderModel::Settings{}) {
        std::string error;
        if (!platform::CreatePseudoTerminal(terminal_, error) ||
            !platform::MapComPort(BenchPort, terminal_.slavePath, error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(1);
        }
        simulator_ = std::make_unique<sim::Simulator>(*terminal_.master, model_, faults);
        // The thread holds a pointer to this object, so the object must stay in place until the
        // destructor has joined the thread. Serve asks the lambda whether to stop.
        thread_ = std::thread([this] { simulator_->Serve([this] { return stop_.load(); }); });
    }
    // The order matters: the link lets go of the terminal first, then the thread is told to stop
    // and joined, and only after that do the simulator, model and terminal it uses go away.
    // Closing here also covers callers that return without closing the port themselves.
    ~ServedReader() {
        ReaderLink::ClosePort();
        stop_ = true;
        thread_.join();
        std::string error;
        platform::UnmapComPort(BenchPort, error);
    }
    sim::Simulator& Simulator() { return *simulator_; }
    const std::string& Path() const { return terminal_.slavePath; }

private:
    platform::PseudoTerminal terminal_;
    sim::ReaderModel model_;
    std::unique_ptr<sim::Simulator> simulator_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One exchange to time: the request text as SendCommand takes it, and the length of the reply
// expected, which only the wire time calculation uses.
struct Command {
    const char* name;
    std::string request;
    size_t replyBytes;
};

// AdapterRows picks from this list by position (2, 3 and 4 for G, H and I), so a new command
// belongs at the end. The names are also matched against those the pyserial script prints.
std::vector<Command> Commands() {
    return {
        {"S", ReaderLink::SerialNumberRequest(), 13},
        {"V", ReaderLink::VersionRequest(), 21},
        {"G", ReaderLink::CardIdRequest(), 27},
        {"H", ReaderLink::ReadBlocksRequest(CardId, "02", "00"), 17},
        {"I", ReaderLink::WriteBlocksRequest(CardId, "02", "00", "12345678"), 7},
    };
}

// The least time the bytes of an exchange need on the line, at 10 bits a byte. A one-character
// request with a 13-byte reply counts 1 + 4 + 13 = 18 bytes, or 180 bits, which is 1.5625 ms at
// 115200 baud. The baud rate must not be 0, so only the paced rows call this.
double WireMs(const Command& c, uint32_t baud) {
    const double bytes = static_cast<double>(c.request.size() + 4 + c.replyBytes);
    return bytes * 10.0 * 1000.0 / baud;
}

// The second number in statm is the resident size in pages; with 4096-byte pages each counts as 4
// kB. Gives 0 when the file can't be opened or read.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Write + read-back cycles with changing data: every read must return what was written.
int Soak(int cycles) {
    ServedReader reader(sim::Faults{});
    if (!ReaderLink::OpenPort(BenchPort, Settings)) return 1;
    const long startKb = ResidentKb();
    int mismatches = 0, failures = 0;
    // A fixed nonzero start makes each soak write the same sequence of data. The three shift and
    // xor steps below would stay at zero for ever if the seed were zero.
    uint32_t seed = 2463534242u;
    const auto start = Clock::now();
    long peakKb = startKb;
    for (int i = 0; i < cycles; ++i) {
        char data[9];
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        std::snprintf(data, sizeof data, "%08X", seed);
        char first[3];
        // Walks the blocks from 10 to 3F in hexadecimal and starts over: cycle 0 uses 10, cycle 47
        // uses 3F, cycle 48 uses 10 again.
        std::snprintf(first, sizeof first, "%02X", 0x10 + i % 0x30);
        std::string back;
        // A failed write skips the read, so a cycle adds at most one failure and old data is not
        // mistaken for a mismatch.
        if (!ReaderLink::WriteBlocks(CardId, first, "00", data) ||
            !ReaderLink::ReadBlocks(CardId, first, "00", back))
            ++failures;
        else if (back != data)
            ++mismatches;
        // Sampled once in 1000 cycles to keep the reads of /proc out of most of the timing; a peak
        // between two samples goes unseen.
        if (i % 1000 == 0) peakKb = std::max(peakKb, ResidentKb());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("soak: %d write + read-back cycles in %.1f s: %d mismatches, %d failed exchanges\n",
                cycles, seconds, mismatches, failures);
    std::printf("soak: resident memory %ld kB at start, %ld kB at most, %ld kB at the end\n",
                startKb, std::max(peakKb, ResidentKb()), ResidentKb());
    // Becomes the program's exit status, so a script can tell a soak with any mismatch or failed
    // exchange from one without.
    return mismatches || failures ? 1 : 0;
}

// User plus system time of the calling thread alone. The simulator runs on another thread of the
// same process, and counting the whole process would charge its work to the link.
double ThreadCpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs the pyserial script against a simulator; its output is "name median p99" lines, in ms.
std::vector<std::pair<std::string, Stats>> RunPyserial(const std::string& script, int rounds) {
    // The port is not opened in this process, so the script has the terminal to itself.
    ServedReader reader(sim::Faults{});
    std::vector<std::pair<std::string, Stats>> rows;
    std::string command =
        std::string(access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3") + " '" +
        script + "' '" + reader.Path() + "' " + std::to_string(rounds);
    FILE* out = popen(command.c_str(), "r");
    if (!out) return rows;
    char name[8];
    double median, p99;
    // Reading stops at the end of the output or at the first line that doesn't fit the pattern.
    // The width of 7 leaves room for the closing null in name. No rows at all is how the caller
    // learns that the script did not run.
    while (std::fscanf(out, "%7s %lf %lf", name, &median, &p99) == 3)
        rows.push_back({name, {median, p99}});
    pclose(out);
    return rows;
}

// Milliseconds a command line takes from start to end, the median of `runs`.
double MedianCommandMs(const std::string& command, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = NowNs();
        // The time includes the shell that std::system starts, equally for each command compared.
        // One failed run gives up the whole measurement, and -1 can't be confused with a real
        // time.
        if (std::system(command.c_str()) != 0) return -1;
        ms.push_back((NowNs() - start) / 1e6);
    }
    return Summarise(ms).median;
}

// `kamplo-ic link card read` as a whole program against the pyserial script doing the same
// exchanges (with the same settle after the open), each started afresh as a user would.
void CompareSessions(const std::string& script, const std::string& self) {
    ServedReader reader(sim::Faults{});
    // The tool is looked for beside this program: "build/bench" gives "build/". Started without a
    // slash, rfind gives npos, adding 1 wraps it to 0, and the empty folder leaves the tool to be
    // found through PATH.
    const std::string dir = self.substr(0, self.rfind('/') + 1);
    const std::string ours =
        "'" + dir + "kamplo-ic' --device '" + reader.Path() + "' link card read >/dev/null";
    const std::string python =
        access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string theirs = python + " '" + script + "' --session '" + reader.Path() + "'";
    const int runs = 15;
    const double oursMs = MedianCommandMs(ours, runs), theirsMs = MedianCommandMs(theirs, runs);
    if (oursMs < 0 || theirsMs < 0) {
        std::printf("link card read: not compared (a run failed)\n");
        return;
    }
    std::printf("%-26s %8.1fms %21s\n", "kamplo-ic link card read", oursMs, "");
    std::printf("%-26s %8.1fms   ours/theirs %.2f %s\n", "pyserial script, same", theirsMs,
                oursMs / theirsMs, "(goal <= 0.8)");
}

// Idle programs that each hold a few files open (the device list of the machine's every process
// is what a look for a port's holders reads): `sleep` with /dev/null on its first files and a
// regular file beside them. Ended, and waited for, when the object goes.
class IdleProcesses {
public:
    // Starts up to count processes. It stops at the first that can't be started, so Count() may be
    // lower than asked, and the row's label uses Count() for that reason.
    IdleProcesses(int count, const std::string& file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {0, 1, 2, 4, 5})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        posix_spawn_file_actions_addopen(&actions, 3, file.c_str(), O_RDONLY, 0);
        // Closes everything from descriptor 6 up in the child, so it holds just the six files set
        // here and nothing inherited from the benchmark, such as the simulated reader's terminal.
        posix_spawn_file_actions_addclosefrom_np(&actions, 6);
        // Sleep ends by itself after 600 seconds, so the rows measured beside these processes have
        // to finish within that time.
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = -1;
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) break;
            pids_.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
        // Counted once each shows its files in /proc, as the scan would see it.
        for (pid_t pid : pids_) {
            const std::string last = "/proc/" + std::to_string(pid) + "/fd/5";
            // Waits at most 500 x 2 ms = 1 second for a process, then goes on without it.
            for (int i = 0; i < 500 && access(last.c_str(), F_OK) != 0; ++i)
                usleep(2000);
        }
    }
    // A copy would kill and wait for the same processes a second time.
    IdleProcesses(const IdleProcesses&) = delete;
    IdleProcesses& operator=(const IdleProcesses&) = delete;
    ~IdleProcesses() {
        // All are signalled before any is waited for, so they end side by side. The wait removes
        // them from /proc, where an ended but unreaped process would still be listed.
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    size_t Count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Counts the entries of /proc that begin with a digit from 1 to 9, which are the process folders;
// 0 when /proc can't be read.
int ProcessCount() {
    int processes = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc))
            processes += e->d_name[0] >= '1' && e->d_name[0] <= '9';
        closedir(proc);
    }
    return processes;
}

// Milliseconds a command line takes from start to end, median and 95th percentile of `runs`;
// a negative median when a run failed.
Spread CommandSpread(const std::string& command, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = NowNs();
        if (std::system(command.c_str()) != 0) return {-1, -1};
        ms.push_back((NowNs() - start) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // Nearest sample again: with 40 runs the 95th percentile is index lround(37.05) = 37, the
    // third slowest.
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(std::lround(
                                              q * static_cast<double>(ms.size() - 1))))];
    };
    return {at(0.5), at(0.95)};
}

// `kamplo-ic link card read` as a user starts it, on a machine as it is and with `idle` more
// programs holding files open: what the open pays for the machine's other processes. The tool's
// start-up (`--version`) and the settle are printed beside it, so what is left is the exchanges
// and whatever else the open does.
void SessionsBesideIdleProcesses(const std::string& self, int idle, int runs) {
    ServedReader reader(sim::Faults{});
    const std::string dir = self.substr(0, self.rfind('/') + 1);
    const std::string tool = "'" + dir + "kamplo-ic'";
    const std::string session =
        tool + " --device '" + reader.Path() + "' link card read >/dev/null";
    const std::string startUp = tool + " --version >/dev/null";
    char held[] = "/tmp/kamplo-bench-held-XXXXXX";
    // Creates the file for the idle processes to hold on descriptor 3. Only its name is needed
    // here, so this program closes its own descriptor at once.
    const int heldFd = mkstemp(held);
    if (heldFd < 0) return;
    close(heldFd);

    // Measures and prints one block of rows for the machine as it stands when called. The process
    // count is taken before any command is started.
    auto row = [&](const char* what) {
        const int processes = ProcessCount();
        const Spread start = CommandSpread(startUp, runs), s = CommandSpread(session, runs);
        std::vector<double> scan;
        for (int i = 0; i < 20; ++i) {
            const double begin = NowNs();
            // Only the time counts, so the result is dropped. Calling it in this process shows the
            // scan's own cost without a program start around it.
            platform::posix::OtherHolders(reader.Path());
            scan.push_back((NowNs() - begin) / 1e6);
        }
        if (s.median < 0 || start.median < 0) {
            std::printf("link card read, %s: not measured (a run failed)\n", what);
            return;
        }
        std::printf("%-26s %8.1fms %8.1fms   %d processes\n",
                    (std::string("link card read, ") + what).c_str(), s.median, s.p95, processes);
        std::printf("%-26s %8.1fms %8.1fms\n", "  start-up (--version)", start.median, start.p95);
        // Both columns take off the median start-up, so the second is the session's p95 less a
        // typical start, not a p95 of the difference. A 160 ms session with a 10 ms start-up shows
        // 150 ms less the settle.
        std::printf("%-26s %8.1fms %8.1fms   goal <= exchanges + 2 ms\n", "  - start-up - settle",
                    s.median - start.median - ops::SettleMs, s.p95 - start.median - ops::SettleMs);
        std::printf("%-26s %8.3fms %8.3fms\n", "  holder scan, one", Summarise(scan).median,
                    Summarise(scan).p99);
    };
    std::printf("\n%-26s %10s %10s   (%d runs each)\n", "whole program", "median", "p95", runs);
    // Has to come before the idle processes start, as it is the figure they are compared with.
    row("as is");
    {
        // Lives in its own block so that the processes are ended and reaped before the file they
        // hold is unlinked.
        const IdleProcesses others(idle, held);
        row(("+" + std::to_string(others.Count()) + " idle").c_str());
    }
    unlink(held);
}

// A station run's four exchanges (card ID, read, write, read back) behind a USB-serial adapter
// at 115200 baud, with the adapter's timer at its default and at what the low-latency flag
// gives: what the setting saves a run.
void AdapterRows(int rounds) {
    const std::vector<Command> all = Commands();
    // H stands twice because a station run reads the block again after writing it.
    const std::vector<Command> run = {all[2], all[3], all[4], all[3]}; // G H I H
    std::printf("\n%-30s %10s %10s %14s   (%d runs, 115200 baud)\n", "behind a USB adapter",
                "median", "p99", "", rounds);
    double runMedian[2] = {0, 0};
    const int timers[] = {16, 1};
    for (int t = 0; t < 2; ++t) {
        sim::Faults faults;
        faults.pacedBaud = 115200;
        faults.latencyTimerMs = timers[t];
        // Built anew for each timer setting, since the faults are given to the simulator when it
        // is made.
        ServedReader reader(faults);
        if (!ReaderLink::OpenPort(BenchPort, Settings)) return;
        std::vector<std::vector<double>> ms(run.size());
        std::vector<double> total;
        int failures = 0;
        for (int i = 0; i < rounds; ++i) {
            double sum = 0;
            for (size_t k = 0; k < run.size(); ++k) {
                const double start = NowNs();
                // A failed exchange is still timed and added to the sum; the count only marks the
                // run's row, so the reader of the table knows to distrust it.
                failures += !ReaderLink::SendCommand(run[k].request);
                ms[k].push_back((NowNs() - start) / 1e6);
                sum += ms[k].back();
            }
            total.push_back(sum);
        }
        ReaderLink::ClosePort();
        const std::string packets = ", " + std::to_string(timers[t]) + " ms timer";
        for (size_t k = 0; k < run.size(); ++k) {
            const Stats s = Summarise(ms[k]);
            std::printf(
                "%-30s %8.3fms %8.3fms\n",
                (std::string("exchange ") + run[k].name + (k == 3 ? " again" : "") + packets)
                    .c_str(),
                s.median, s.p99);
        }
        // Summarises the sums of whole runs, which need not equal the four medians above added
        // together.
        const Stats r = Summarise(total);
        runMedian[t] = r.median;
        std::printf("%-30s %8.3fms %8.3fms%s\n", ("run G H I H" + packets).c_str(), r.median, r.p99,
                    failures ? "  (failures!)" : "");
    }
    // Going from a 16 ms timer to 1 ms can save up to 15 ms an exchange, so up to 60 ms over the
    // run's four.
    std::printf("%-30s %8.3fms %10s %14s\n", "  saved a run by 1 ms", runMedian[0] - runMedian[1],
                "", "up to 4 x 15 ms");
}

} // namespace

int main(int argc, char** argv) {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X characters.
    char dir[] = "/tmp/kamplo-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    // Set before the first ServedReader maps its port, and inherited by the programs started
    // later, so they look in the same scratch folder as this process.
    setenv("XDG_CONFIG_HOME", dir, 1);
    if (argc > 2 && std::string(argv[1]) == "--soak") {
        const int status = Soak(std::atoi(argv[2]));
        std::system((std::string("rm -rf ") + dir).c_str());
        return status;
    }
    if (argc > 1 && std::string(argv[1]) == "--sessions") {
        // Only the whole-program rows: `--sessions [IDLE [RUNS]]`.
        SessionsBesideIdleProcesses(argv[0], argc > 2 ? std::atoi(argv[2]) : 1000,
                                    argc > 3 ? std::atoi(argv[3]) : 40);
        std::system((std::string("rm -rf ") + dir).c_str());
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--adapter") {
        // Only the rows behind a USB adapter: `--adapter [RUNS]`.
        AdapterRows(argc > 2 ? std::atoi(argv[2]) : 100);
        std::system((std::string("rm -rf ") + dir).c_str());
        return 0;
    }
    // Without a mode word the arguments are `[ROUNDS [SCRIPT]]`; with no script the pyserial
    // comparisons are left out.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string script = argc > 2 ? argv[2] : "";

    std::printf("Exchange benchmark: %d rounds a command, simulator on a pseudo-terminal\n\n",
                rounds);
    std::printf("%-26s %10s %10s %14s\n", "measure", "median", "p99", "goal");

    // Medians of the unpaced pass only, kept for the comparison with pyserial, whose script also
    // runs against an unpaced simulator.
    std::vector<std::pair<std::string, double>> oursMedians;
    // 0 leaves the simulator unpaced, which shows the cost of the software alone; 115200 adds the
    // time the bytes would take on a real line.
    for (uint32_t baud : {0u, 115200u}) {
        sim::Faults faults;
        faults.pacedBaud = baud;
        ServedReader reader(faults);
        if (!ReaderLink::OpenPort(BenchPort, Settings)) return 1;
        for (const Command& c : Commands()) {
            std::vector<double> ms, reaction;
            int failures = 0;
            for (int i = 0; i < rounds; ++i) {
                const double start = NowNs();
                const bool ok = ReaderLink::SendCommand(c.request);
                const double end = NowNs();
                failures += !ok;
                ms.push_back((end - start) / 1e6);
                // From the moment the simulator wrote its reply to the return of SendCommand: the
                // link's own share of the exchange, without the simulator's work.
                reaction.push_back(
                    (end - static_cast<double>(reader.Simulator().lastReplyWrittenNs)) / 1e6);
            }
            Stats s = Summarise(ms);
            if (baud == 0) {
                oursMedians.push_back({c.name, s.median});
                std::printf("%-26s %8.3fms %8.3fms %14s%s\n",
                            (std::string("exchange ") + c.name + " unpaced").c_str(), s.median,
                            s.p99, "", failures ? "  (failures!)" : "");
                Stats r = Summarise(reaction);
                std::printf("%-26s %8.3fms %8.3fms %14s\n",
                            (std::string("  reaction ") + c.name).c_str(), r.median, r.p99,
                            "p99 <= 1 ms");
            } else {
                // The goal is 1.05 times the wire time plus 1 ms, shown as a ratio and as a
                // remainder. For a wire time of 1.5625 ms and a median of 1.9 ms the ratio is
                // 1.216, yet the remainder is 1.9 - 1.641 = 0.259 ms, which meets the goal.
                const double wire = WireMs(c, baud);
                std::printf("%-26s %8.3fms %8.3fms %14s%s\n",
                            (std::string("exchange ") + c.name + " paced").c_str(), s.median, s.p99,
                            "", failures ? "  (failures!)" : "");
                std::printf("%-26s %10.3f %10.3f %14s\n",
                            (std::string("  paced / wire ") + c.name).c_str(), s.median / wire,
                            s.p99 / wire, "<= 1.05 +1ms");
                std::printf("%-26s %8.3fms %8.3fms %14s\n", "  paced - 1.05 x wire",
                            s.median - 1.05 * wire, s.p99 - 1.05 * wire, "<= 1 ms");
            }
        }
        ReaderLink::ClosePort();
    }

    {
        sim::Faults silent;
        silent.silent = true;
        ServedReader reader(silent);
        if (!ReaderLink::OpenPort(BenchPort, Settings)) return 1;
        std::vector<double> ms, cpu;
        for (int i = 0; i < 30; ++i) {
            const double cpuStart = ThreadCpuMs();
            const double start = NowNs();
            // The result is ignored because the simulator stays silent; what is measured is how
            // long the link waits before it gives up.
            ReaderLink::SendCommand("S");
            const double wall = (NowNs() - start) / 1e6;
            ms.push_back(wall);
            // CPU time as a share of the time waited: 3 ms of work in a 300 ms wait is 1 %. A link
            // that polled without sleeping would come near 100 %.
            cpu.push_back(100.0 * (ThreadCpuMs() - cpuStart) / wall);
        }
        Stats s = Summarise(ms), c = Summarise(cpu);
        std::printf("%-26s %8.3fms %8.3fms %14s\n", "no reply: returns after", s.median, s.p99,
                    "300 < t <= 302");
        std::printf("%-26s %9.2f%% %9.2f%% %14s\n", "no reply: CPU of one core", c.median, c.p99,
                    "<= 3 %");
        ReaderLink::ClosePort();
    }

    {
        // What an open pays to look for programs that hold the port already.
        sim::Faults plain;
        ServedReader reader(plain);
        const std::string& device = reader.Path();
        std::vector<double> ms;
        // The port is not opened in this block, so only the search for holders is timed.
        for (int i = 0; i < 50; ++i) {
            const double start = NowNs();
            platform::posix::OtherHolders(device);
            ms.push_back((NowNs() - start) / 1e6);
        }
        int processes = 0;
        if (DIR* proc = opendir("/proc")) {
            while (dirent* e = readdir(proc))
                processes += e->d_name[0] >= '1' && e->d_name[0] <= '9';
            closedir(proc);
        }
        Stats s = Summarise(ms);
        std::printf("%-26s %8.3fms %8.3fms %14s\n", "holder scan at open", s.median, s.p99,
                    ("(" + std::to_string(processes) + " processes)").c_str());
    }

    if (!script.empty()) {
        auto theirs = RunPyserial(script, rounds);
        // Rows are joined by command name, and a name the script prints that has no counterpart
        // here is passed over. A ratio of 0.5 means this link took half the script's time.
        for (const auto& [name, stats] : theirs) {
            for (const auto& [ourName, ourMedian] : oursMedians)
                if (ourName == name)
                    std::printf("%-26s %8.3fms %8.3fms   ours/theirs %.2f\n",
                                ("pyserial " + name + " unpaced").c_str(), stats.median, stats.p99,
                                ourMedian / stats.median);
        }
        if (theirs.empty()) std::printf("pyserial: not run (python3-serial missing?)\n");
        CompareSessions(script, argv[0]);
    }
    // Capped at 100 because each round is four paced exchanges, measured once for each timer
    // setting.
    AdapterRows(std::min(rounds, 100));
    SessionsBesideIdleProcesses(argv[0], 1000, 40);
    std::string cleanup = std::string("rm -rf ") + dir;
    // The status tells only whether the scratch folder was removed; goals missed in the table
    // don't change it.
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
