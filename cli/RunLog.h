// The run log of --log: every line and frame appended to a file, each with its time in
// ISO 8601 to the millisecond (UTC), so that a shift's work can be audited later.
#pragma once

#include <fstream>
#include <string>

namespace cli {

class RunLog {
public:
    // Opens FILE for appending; Ok() tells whether it could be.
    explicit RunLog(const std::string& path);
    bool Ok() const { return static_cast<bool>(out_); }
    void Write(const std::string& kind, const std::string& text);

private:
    std::ofstream out_;
};

// The time now, as 2026-12-16T09:41:07.123Z.
std::string IsoTimeNow();

} // namespace cli
