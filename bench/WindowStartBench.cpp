// The window's start, measured as a user sees it: from exec to the X server mapping the main
// window, RUNS times, on the display in DISPLAY (scripts/bench-window.sh starts a virtual one).
// Each run is one fresh process, ended with SIGTERM (as a session that ends would) once its
// window is up. The program runs with KAMPLO_START_TIMES=1, and the steps of its start
// timeline (stderr lines "kamplo-ic-test: start: MS STEP") are shown with the same median and
// 90th percentile, so each part's cost stands beside the whole.
//   window_start_bench PROGRAM [RUNS]   (default 9)
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The main window's title begins with this; other windows a run maps (none, today) are not it.
constexpr const char* Title = "KAMPLO-IC Test";
constexpr int RunLimitMs = 10000;

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string WindowName(xcb_connection_t* x, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(x, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x, cookie, nullptr);
    if (!reply) return "";
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

pid_t Start(const char* program, int errWrite) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errWrite, 2);
        setenv("KAMPLO_START_TIMES", "1", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for a top-level window titled Title to be mapped; its time, or a negative number when
// none came within the limit.
double WaitForMap(xcb_connection_t* x, double startMs) {
    const int fd = xcb_get_file_descriptor(x);
    while (NowMs() - startMs < RunLimitMs) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const double at = NowMs();
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window =
                mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
            std::free(event);
            if (mapped && WindowName(x, window).rfind(Title, 0) == 0) return at;
        }
        if (xcb_connection_has_error(x)) return -1;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
    return -1;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Ends a run: SIGTERM closes the window as its close box does; a program that outlives the
// limit is killed.
void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    const double since = NowMs();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (NowMs() - since > RunLimitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        usleep(1000);
    }
}

// "kamplo-ic-test: start: 12.3 step words" lines, as step -> ms; the line that gives main's
// first line on the monotonic clock, as the time from exec to it.
void CollectSteps(const std::string& err, double execMs, std::vector<double>& beforeMain,
                  std::map<std::string, std::vector<double>>& steps,
                  std::vector<std::string>& order) {
    const std::string marker = "kamplo-ic-test: start: ";
    const std::string zero = "main's first line at ";
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(marker, 0) != 0) continue;
        const std::string text = line.substr(marker.size());
        if (text.rfind(zero, 0) == 0) {
            beforeMain.push_back(std::atof(text.c_str() + zero.size()) - execMs);
            continue;
        }
        std::istringstream rest(text);
        double ms = 0;
        std::string step;
        if (!(rest >> ms)) continue;
        std::getline(rest >> std::ws, step);
        if (!steps.count(step)) order.push_back(step);
        steps[step].push_back(ms);
    }
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[std::min(i, v.size() - 1)];
}

void Row(const std::string& what, const std::vector<double>& v) {
    std::printf("%-44s %8.1f %8.1f %8.1f %8.1f\n", what.c_str(), Percentile(v, 0.5),
                Percentile(v, 0.9), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_start_bench PROGRAM [RUNS]\n");
        return 2;
    }
    const char* program = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    // A display just started may take a moment to accept clients.
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    for (int attempt = 0; xcb_connection_has_error(x) && attempt < 40; ++attempt) {
        xcb_disconnect(x);
        usleep(50000);
        x = xcb_connect(nullptr, nullptr);
    }
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "window_start_bench: no X display (DISPLAY=%s)\n",
                     std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    std::vector<double> total, beforeMain;
    std::map<std::string, std::vector<double>> steps;
    std::vector<std::string> order;
    for (int run = 0; run < runs; ++run) {
        int err[2];
        if (pipe(err) != 0) return 1;
        const double start = NowMs();
        const pid_t pid = Start(program, err[1]);
        close(err[1]);
        const double mapped = WaitForMap(x, start);
        Stop(pid);
        CollectSteps(ReadAll(err[0]), start, beforeMain, steps, order);
        close(err[0]);
        if (mapped < 0) {
            std::fprintf(stderr, "window_start_bench: run %d mapped no window titled \"%s\"\n",
                         run + 1, Title);
            return 1;
        }
        total.push_back(mapped - start);
    }
    xcb_disconnect(x);

    std::printf("%d runs of %s\n", runs, program);
    std::printf("%-44s %8s %8s %8s %8s\n", "ms", "median", "p90", "min", "max");
    Row("exec -> window mapped (X server)", total);
    if (!beforeMain.empty()) Row("exec -> main's first line (loading, linking)", beforeMain);
    if (!order.empty()) std::printf("the program's own timeline (ms since main's first line):\n");
    for (const std::string& step : order)
        Row("  " + step, steps[step]);
    return 0;
}
