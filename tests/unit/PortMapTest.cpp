/*
 * Turns COM names into numbers and numbers into device paths: a link in the user's port folder
 * comes first, then the built-in serial port.
 */
#include "platform/posix/PortMap.h"

#include <gtest/gtest.h>
#include <set>

using namespace platform;

TEST(PortMap, ComNamesAreRecognisedInEveryCase) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {{"\\\\.\\COM3", 3},   {"\\\\.\\com12", 12}, {"COM1", 1},  {"\\\\.\\COM0", 0},
                 {"/dev/ttyUSB0", -1}, {"COM", -1},          {"COMX", -1}, {"\\\\.\\COM3x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ComPortNumberOf(c.name), c.number) << c.name;
}

// Built-in ports count from 0, so COM20 is ttyS19; numbers below 1 give no path.
TEST(PortMap, ALinkInTheMapWinsOverTheBuiltInPort) {
    const std::string home = "/home/tech/.config";
    std::set<std::string> links = {home + "/kamplo-ic-test/ports/com3"};
    // Stands in for the file system, so no real links are needed.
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
}
