// Local times in a zone with summer time, by the rules TZ gives them: the C library here reads a
// POSIX zone's rules from TZ (Windows' takes US rules for any summer time TZ names, and its own
// zone from the system), so this runs where TZ says the whole of a zone.
#include "records/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The hour the clocks are put back is shown twice: a --since in it takes its first showing and a
// --until its second, so that neither leaves out runs whose local time the CSV shows in it.
TEST(RecordQuery, ALocalTimeShownTwiceIsTakenWholeBySinceAndUntil) {
    putenv(const_cast<char*>("TZ=CET-1CEST,M3.5.0,M10.5.0/3")); // 2026-10-25 03:00 CEST: 02:00
    tzset();
    const struct {
        const char* given;
        bool until;
        const char* first;
    } bounds[] = {
        {"2026-10-25T02:30", false, "2026-10-25T00:30:00.000Z"}, // 02:30 in summer time
        {"2026-10-25T02:30", true, "2026-10-25T01:31:00.000Z"},  // 02:30 in winter time, whole
        {"2026-10-25T02", false, "2026-10-25T00:00:00.000Z"},
        {"2026-10-25T02", true, "2026-10-25T02:00:00.000Z"}, // 03:00, shown once
        {"2026-10-25T01:30", false, "2026-10-24T23:30:00.000Z"},
        {"2026-10-25T03:30", true, "2026-10-25T02:31:00.000Z"},
        {"2026-07-01T12:00", false, "2026-07-01T10:00:00.000Z"},
        {"2026-12-16T09:41", true, "2026-12-16T08:42:00.000Z"},
    };
    for (const auto& b : bounds) {
        std::string iso, error;
        EXPECT_TRUE(records::TimeBound(b.given, b.until, 1797451200, iso, error)) << error;
        EXPECT_EQ(iso, b.first) << b.given << (b.until ? " (until)" : " (since)");
    }
    putenv(const_cast<char*>("TZ=UTC0"));
    tzset();
}

} // namespace
