#include "RunLog.h"
#include "TerminalText.h"

#include "platform/Calendar.h"
#include "platform/ReadableFile.h"
#include "station/ExitStatus.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace cli {

std::string IsoTimeNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long ms =
        static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    char text[40] = "1970-01-01T00:00:00";
    if (platform::UtcCalendar(seconds, utc))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[48];
    std::snprintf(full, sizeof full, "%s.%03ldZ", text, ms);
    return full;
}

RunLog::RunLog(const std::string& path) {
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket) {
        error_ = "not a file one can append to (a FIFO or a socket)";
        return;
    }
    out_.open(path, std::ios::app | std::ios::binary);
    if (!out_) error_ = std::strerror(errno);
}

bool RunLog::Write(const std::string& kind, const std::string& text) {
    if (!error_.empty()) return false;
    // A log is read on a terminal (tail -f) and by RunFramesInLog: its lines' texts are shown
    // escaped, as every text the tool writes for people is.
    out_ << IsoTimeNow() << ' ' << kind << ' ' << OneLine(text) << '\n';
    out_.flush();
    if (!out_) error_ = std::strerror(errno); // the failed write's own reason
    return error_.empty();
}

int RunFramesInLog(const std::string& path, const std::string& runId, const std::string& start,
                   const std::string& end, const std::string& reader,
                   std::vector<std::string>& frames, std::string& error, platform::StopFlag stop) {
    frames.clear();
    std::unique_ptr<platform::ReadableFile> log;
    const platform::ReadableFile::Opening opened = platform::ReadableFile::Open(path, log, stop);
    if (opened.status == platform::ReadableFile::Status::NotAFile) {
        error = platform::NotAFileText(path, opened.kind);
        return station::ExitUsage;
    }
    if (!log) {
        error = path + ": " + opened.why;
        return station::ExitOther;
    }
    // "2026-12-16T09:41:07.123Z frame -> 01 47 ...": the time, the kind, the text. Readers side
    // by side name theirs: "frame COM3: -> ...", and their runs' lines "run COM3: 1: PASS ...".
    constexpr size_t TimeLength = 24, Seconds = 19;
    const std::string ownRecord = "record " + runId;
    const std::string ownFrame = "frame " + reader + ": ", ownRun = "run " + reader + ": ";
    std::vector<std::string> since; // a lone reader's frames since the last run's record line
    std::vector<std::string> mine;  // this reader's, since its last run's line
    const auto inTime = [&](std::string_view line) {
        return line.compare(0, Seconds, start, 0, Seconds) >= 0 &&
               line.compare(0, Seconds, end, 0, Seconds) <= 0;
    };
    // Whether the line ends the reading: the run's own record line.
    const auto take = [&](std::string_view line) {
        if (line.size() <= TimeLength + 1) return false;
        const std::string_view text = line.substr(TimeLength + 1);
        if (text.rfind("record ", 0) == 0) {
            if (text == ownRecord) {
                frames = std::move(mine.empty() ? since : mine);
                return true;
            }
            since.clear();
        } else if (!reader.empty() && text.rfind(ownRun, 0) == 0) {
            mine.clear();
        } else if (text.rfind("frame ", 0) == 0 && inTime(line)) {
            const std::string_view frame = text.substr(6);
            const bool lone = frame.rfind("-> ", 0) == 0 || frame.rfind("<- ", 0) == 0 ||
                              frame.rfind("-- ", 0) == 0;
            if (lone && since.size() < 100000) since.emplace_back(line);
            if (!reader.empty() && text.rfind(ownFrame, 0) == 0 && mine.size() < 100000)
                mine.emplace_back(line);
        }
        return false;
    };
    std::vector<char> block(size_t{1} << 20);
    size_t held = 0; // the start of a line whose end is still to be read
    for (;;) {
        if (stop.Raised()) return station::ExitInterrupted;
        if (held == block.size()) block.resize(block.size() * 2); // a line longer than a block
        size_t got = 0;
        if (!log->Read(block.data() + held, block.size() - held, got, error)) {
            // The flag is the signal handler's: the read a signal ended is the stop's.
            // cppcheck-suppress identicalConditionAfterEarlyExit
            if (stop.Raised()) return station::ExitInterrupted;
            error = path + ": " + error;
            return station::ExitOther;
        }
        const char* from = block.data();
        const char* const filled = block.data() + held + got;
        while (const void* nl = std::memchr(from, '\n', static_cast<size_t>(filled - from))) {
            const char* const lineEnd = static_cast<const char*>(nl);
            if (take(std::string_view(from, static_cast<size_t>(lineEnd - from))))
                return station::ExitOk;
            from = lineEnd + 1;
        }
        held = static_cast<size_t>(filled - from);
        if (got == 0) {
            if (held > 0) take(std::string_view(from, held)); // a last line without its end
            return station::ExitOk;
        }
        std::memmove(block.data(), from, held);
    }
}

} // namespace cli
