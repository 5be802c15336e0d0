// The opener's read at its seam: a read that waits for data, as one of /proc/kmsg does though
// the file passes the opener's check, and a signal from the test while it waits. A stop signal
// ends the read as stopped; any other signal that interrupts it is no stop, and the read goes
// on to the data that comes.
#include "platform/posix/StoppableRead.h"
#include "support/Stopwatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::posix::ReadEnd;
using testing_support::Stopwatch;
using testing_support::WallClockBound;

// The signal handlers this test puts in (the program's stop signals, and a handler that only
// interrupts) are taken out again when it ends.
class SignalsPutBack {
public:
    SignalsPutBack() {
        for (size_t i = 0; i < sizeof Signals / sizeof Signals[0]; ++i)
            sigaction(Signals[i], nullptr, &before_[i]);
    }
    ~SignalsPutBack() {
        for (size_t i = 0; i < sizeof Signals / sizeof Signals[0]; ++i)
            sigaction(Signals[i], &before_[i], nullptr);
    }
    SignalsPutBack(const SignalsPutBack&) = delete;
    SignalsPutBack& operator=(const SignalsPutBack&) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGUSR1};
    struct sigaction before_[sizeof Signals / sizeof Signals[0]]{};
};

extern "C" void OnlyInterrupts(int) {}

TEST(StoppableRead, ASignalWhileAReadWaitsEndsItOnlyWhenItIsAStop) {
    const SignalsPutBack putBack;
    platform::StopSignalCell stopSignal = 0;
    platform::CatchStopSignals(&stopSignal);
    // Without SA_RESTART, as the stop signals are caught: the read is interrupted, not resumed.
    struct sigaction interrupt {};
    interrupt.sa_handler = OnlyInterrupts;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGUSR1, &interrupt, nullptr);

    const struct {
        const char* what;
        int signal;
        ReadEnd end;
    } cases[] = {
        {"Ctrl+C", SIGINT, ReadEnd::Stopped},
        {"a kill", SIGTERM, ReadEnd::Stopped},
        {"a terminal gone", SIGHUP, ReadEnd::Stopped},
        {"a signal that is no stop", SIGUSR1, ReadEnd::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stopSignal = 0;
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // Nothing is written yet and the writing end stays open: the read waits.
        std::atomic<bool> done{false};
        ReadEnd end = ReadEnd::Failed;
        char byte = 0;
        size_t got = 0;
        std::thread reader([&] {
            end = platform::posix::ReadUnlessStopped(ends[0], &byte, 1, got,
                                                     platform::StopFlag(&stopSignal));
            done = true;
        });
        // Signalled again until the read ends: one signal may land before the read waits.
        const Stopwatch clock;
        const long long boundMs = WallClockBound(1000);
        while (!done && clock.Ms() < boundMs) {
            pthread_kill(reader.native_handle(), c.signal);
            usleep(20 * 1000);
        }
        const bool endedBySignal = done;
        // Then the data comes, so that a read that waits on (no stop, or a stop lost) ends.
        ASSERT_EQ(write(ends[1], "x", 1), 1);
        reader.join();
        close(ends[0]);
        close(ends[1]);
        EXPECT_EQ(end, c.end);
        if (c.end == ReadEnd::Stopped) {
            EXPECT_TRUE(endedBySignal) << "still reading " << boundMs << " ms after the stop";
            EXPECT_EQ(got, 0u);
        } else {
            EXPECT_FALSE(endedBySignal) << "ended by a signal that is no stop";
            EXPECT_EQ(got, 1u);
            EXPECT_EQ(byte, 'x');
        }
    }
}

} // namespace
