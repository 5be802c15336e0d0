// The rule by which COM numbers become devices on POSIX, without touching the file system.
#include "platform/posix/ComPortNames.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform::posix;

// Digits must run from "com" to the end of the name, so "com3.new" gives -1, as does a number too
// large for an int. "com0" gives 0, which is still a recognised entry, so callers must tell 0 from
// -1.
TEST(PortMap, EntryNamesAreRecognisedInEveryCase) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {{"com3", 3},  {"COM12", 12},    {"Com1", 1},
                 {"com0", 0},  {"ttyUSB0", -1},  {"com", -1},
                 {"comX", -1}, {"com3.new", -1}, {"com99999999999", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ComPortNumberOf(c.name), c.number) << c.name;
}

// With no link in the map, COMn falls back to /dev/ttyS(n-1): 20 gives /dev/ttyS19. Numbers below
// 1 have no such fallback and give an empty path.
TEST(PortMap, ALinkInTheMapWinsOverTheBuiltInPort) {
    const std::string home = "/home/tech/.config";
    std::set<std::string> links = {home + "/kamplo-ic-test/ports/com3"};
    const std::set<std::string> withCom0 = {home + "/kamplo-ic-test/ports/com0"};
    // Captures links by reference, so assigning withCom0 to it later changes what this same lambda
    // reports.
    auto exists = [&](const std::string& p) { return links.count(p) > 0; };
    struct Case {
        int number;
        std::string path;
    } cases[] = {{3, home + "/kamplo-ic-test/ports/com3"},
                 {1, "/dev/ttyS0"},
                 {20, "/dev/ttyS19"},
                 {0, ""},
                 {-2, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ResolveComPort(c.number, home, exists), c.path) << c.number;
    // COM0 leads where the map says, and nowhere without it.
    links = withCom0;
    EXPECT_EQ(ResolveComPort(0, home, exists), home + "/kamplo-ic-test/ports/com0");
}
