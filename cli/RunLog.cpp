#include "RunLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace cli {

std::string IsoTimeNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long ms =
        static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // The tool runs on one thread: std::gmtime's shared result is safe here.
    const std::tm* utc = std::gmtime(&seconds);
    char text[40] = "1970-01-01T00:00:00";
    if (utc) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", utc);
    char full[48];
    std::snprintf(full, sizeof full, "%s.%03ldZ", text, ms);
    return full;
}

RunLog::RunLog(const std::string& path) : out_(path, std::ios::app | std::ios::binary) {}

void RunLog::Write(const std::string& kind, const std::string& text) {
    out_ << IsoTimeNow() << ' ' << kind << ' ' << text << '\n';
    out_.flush();
}

} // namespace cli
