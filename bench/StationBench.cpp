// Readers side by side, measured: 8 simulated readers on 8 pseudo-terminals, tested by one
// station process with 8 ports against 8 station processes of one port each, all at once, and
// against one reader alone: runs a second, the stations' CPU time (the simulators' apart), and
// what a run takes with 8 readers beside it against one alone. Every station keeps its records
// in one journal, as a line's station does; one reader and 8 in one process are measured again
// without records, for what the journal costs each.
// The simulators answer at once (the runs bound by the processor), then after THINK_MS a
// request, as a reader does on its wire.
//   station_bench KAMPLO_IC KAMPLO_IC_SIM [RUNS [THINK_MS]]   (RUNS a reader, default 300; the
//   slower simulators a third of them; THINK_MS default 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Readers = 8;
constexpr int FirstPort = 3;

struct Figures {
    double wallS = 0, cpuS = 0;
    bool ok = true;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

pid_t Start(const std::vector<std::string>& args, int out) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs the commands at once, to their end: the time from the first start to the last end, and
// their CPU time (user and system) summed.
Figures RunAll(const std::vector<std::vector<std::string>>& commands) {
    Figures f;
    const int null = open("/dev/null", O_WRONLY);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    pids.reserve(commands.size());
    for (const auto& command : commands)
        pids.push_back(Start(command, null));
    for (const pid_t pid : pids) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            f.ok = false;
        f.cpuS += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    }
    f.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(null);
    return f;
}

// Starts the simulators (answering after `thinkMs`), measures the three ways and prints them;
// false when a simulator or a station failed.
bool Measure(const std::string& tool, const std::string& simulator, long runs, long thinkMs,
             const std::string& work) {
    std::vector<pid_t> sims;
    const auto stopSims = [&sims] {
        for (const pid_t sim : sims)
            kill(sim, SIGTERM);
        for (const pid_t sim : sims)
            waitpid(sim, nullptr, 0);
    };
    for (int i = 0; i < Readers; ++i) {
        int ready[2];
        if (pipe(ready) != 0) return false;
        std::vector<std::string> sim{simulator, "--as-port", std::to_string(FirstPort + i)};
        if (thinkMs > 0) {
            sim.emplace_back("--think");
            sim.push_back(std::to_string(thinkMs));
        }
        sims.push_back(Start(sim, ready[1]));
        close(ready[1]);
        char path[128] = {};
        const bool started = read(ready[0], path, sizeof path - 1) > 0;
        close(ready[0]);
        if (!started) {
            std::fprintf(stderr, "station_bench: simulator %d did not start\n", i);
            stopSims();
            return false;
        }
    }
    const std::string journal = work + "/records.jsonl";
    const auto station = [&](const std::vector<int>& ports, bool record = true) {
        std::vector<std::string> args{tool};
        for (const int port : ports) {
            args.emplace_back("--port");
            args.push_back(std::to_string(port));
        }
        args.emplace_back("--quiet");
        if (record) {
            args.emplace_back("--record");
            args.push_back(journal);
        }
        args.emplace_back("--repeat");
        args.push_back(std::to_string(runs));
        for (const char* a : {"card", "test", "--first", "10"})
            args.emplace_back(a);
        return args;
    };
    std::vector<int> all;
    std::vector<std::vector<std::string>> apart;
    for (int i = 0; i < Readers; ++i) {
        all.push_back(FirstPort + i);
        apart.push_back(station({FirstPort + i}));
    }
    RunAll({station({FirstPort})}); // warm: the programs and the ports' first opening
    const Figures alone = RunAll({station({FirstPort})});
    const Figures together = RunAll({station(all)});
    const Figures separate = RunAll(apart);
    // The same without records: what the journal costs a reader alone and readers side by side.
    const Figures aloneBare = RunAll({station({FirstPort}, false)});
    const Figures togetherBare = RunAll({station(all, false)});
    stopSims();
    if (!alone.ok || !together.ok || !separate.ok || !aloneBare.ok || !togetherBare.ok) {
        std::fprintf(stderr, "station_bench: a station failed\n");
        return false;
    }
    const double each = static_cast<double>(runs);
    const double total = each * Readers;
    if (thinkMs > 0)
        std::printf("simulators that answer each request after %ld ms, as a reader on its wire "
                    "takes time:\n",
                    thinkMs);
    else
        std::printf("simulators that answer at once (the runs bound by the processor and the "
                    "journal's flush):\n");
    std::printf("  %-24s %8s %10s %8s %11s\n", "", "runs/s", "ms a run", "CPU s", "CPU ms/run");
    const auto row = [](const char* what, double runsDone, double perReader, const Figures& f) {
        std::printf("  %-24s %8.0f %10.2f %8.2f %11.3f\n", what, runsDone / f.wallS,
                    1000.0 * f.wallS / perReader, f.cpuS, 1000.0 * f.cpuS / runsDone);
    };
    row("1 reader, 1 process", each, each, alone);
    row("8 readers, 1 process", total, each, together);
    row("8 readers, 8 processes", total, each, separate);
    row("1 reader, no records", each, each, aloneBare);
    row("8 readers, no records", total, each, togetherBare);
    std::printf("  one process against 8: %.2fx the runs a second, %.2fx the CPU; a run with 8 "
                "readers side by side takes %.2fx its time alone\n",
                separate.wallS / together.wallS, together.cpuS / separate.cpuS,
                together.wallS / alone.wallS);
    std::printf("  with the journal against without: %.2fx the runs a second for a reader alone, "
                "%.2fx for 8 side by side\n",
                aloneBare.wallS / alone.wallS, togetherBare.wallS / together.wallS);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: station_bench KAMPLO_IC KAMPLO_IC_SIM [RUNS [THINK_MS]]\n");
        return 2;
    }
    const std::string tool = argv[1], simulator = argv[2];
    const long runs = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 300;
    const long thinkMs = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 5;
    char dir[] = "/tmp/station-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string work = dir;
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    std::printf("readers side by side: %d simulated readers on pseudo-terminals, %ld runs a "
                "reader of card + test (a write, read back, restore), records to one journal; "
                "CPU: the stations', the simulators' apart\n",
                Readers, runs);
    const bool ok = Measure(tool, simulator, runs, 0, work) &&
                    Measure(tool, simulator, runs / 3 > 0 ? runs / 3 : 1, thinkMs, work);
    std::system(("rm -rf " + work).c_str());
    return ok ? 0 : 1;
}
