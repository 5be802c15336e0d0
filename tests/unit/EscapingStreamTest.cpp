// The standard streams' escape keeps why a write through it failed, as it failed: the message
// that says so is made later, after other calls to the system have set errno to their own.
#include "cli/EscapingStream.h"
#include "cli/RunOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sstream>
#include <streambuf>

namespace {

// A device that takes `room` bytes and then fails its writes, or its flushes, with `error`.
class FailingDevice final : public std::streambuf {
public:
    enum class Fails { Write, Flush };
    FailingDevice(Fails fails, int error, std::streamsize room = 0)
        : fails_(fails), error_(error), room_(room) {}

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        if (fails_ == Fails::Flush || n <= room_) {
            room_ -= n;
            return n;
        }
        errno = error_;
        const std::streamsize taken = room_;
        room_ = 0;
        return taken;
    }
    int_type overflow(int_type c) override {
        return xsputn(nullptr, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override {
        if (fails_ == Fails::Write) return 0;
        errno = error_;
        return -1;
    }

private:
    Fails fails_;
    int error_;
    std::streamsize room_;
};

TEST(OutputEscape, AFailedWriteIsSaidWithItsOwnErrorWhateverCameAfter) {
    using Fails = FailingDevice::Fails;
    const struct Case {
        const char* name;
        Fails fails;
        int error; // what the device fails with
        int kept;  // what the escape keeps
    } cases[] = {
        {"a full disk at a write", Fails::Write, ENOSPC, ENOSPC},
        {"a full disk at the flush", Fails::Flush, ENOSPC, ENOSPC},
        {"a device gone", Fails::Write, EIO, EIO},
        {"a short write that sets no error", Fails::Write, 0, EIO},
        {"a stop while nobody takes the output", Fails::Write, EINTR, EINTR},
    };
    for (const Case& c : cases) {
        FailingDevice device(c.fails, c.error, 4);
        cli::EscapingBuffer escaping(&device);
        std::ostream out(&escaping);
        EXPECT_EQ(cli::WriteError(out), errno) << c.name << ": nothing failed yet";
        out << "card E004015012345678\n" << std::flush;
        EXPECT_FALSE(out) << c.name;
        // What the tool asks after the write (is stderr a terminal?) sets errno its own way;
        // a later flush that fails again changes nothing of why the first one failed.
        errno = ENOTTY;
        out.clear();
        out << "more" << std::flush;
        errno = ENOTTY;
        EXPECT_EQ(cli::WriteError(out), c.kept) << c.name;
        EXPECT_EQ(cli::WriteErrorText(cli::WriteError(out)), cli::WriteErrorText(c.kept)) << c.name;
    }
}

} // namespace
