// Advice for a device this user may not open: a group only when that group can read and write
// it, a udev rule built from the device's own identity when only root can.
#include "cli/PermissionAdvice.h"

#include <gtest/gtest.h>

using platform::DeviceAccess;
using platform::SerialDevice;

namespace {

// The group's digit of the mode decides first: 6 in 0660 lets the group read and write, so joining
// it helps; 4 in 0640 lacks writing, so a rule is needed. Joining the root group is not advised
// even at 0660. A device that belongs to another user gets neither piece of advice.
TEST(PermissionAdvice, NamesWhatActuallyLetsThisUserIn) {
    SerialDevice ftdi;
    ftdi.vendorId = "0403";
    ftdi.productId = "6001";
    // With no vendor and product IDs, the rule has to match the kernel's name for the node, such
    // as ttyS0. With no node name either, nothing is left to match, and running as root is the
    // advice.
    const SerialDevice none;
    struct Case {
        const char* what;
        DeviceAccess access;
        const SerialDevice& identity;
        std::string node, says, neverSays;
    } cases[] = {
        {"a group that can read and write",
         {true, 0660, 0, 20, "root", "dialout"},
         ftdi,
         "ttyUSB0",
         "belongs to the group dialout; join it with `sudo usermod -aG dialout $USER`",
         "udev"},
        {"a group that may only read",
         {true, 0640, 0, 20, "root", "dialout"},
         ftdi,
         "ttyUSB0",
         "`echo 'SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
         "GROUP=\"dialout\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/50-kamplo-ic.rules`",
         "join it"},
        {"root only, USB",
         {true, 0600, 0, 0, "root", "root"},
         ftdi,
         "ttyUSB0",
         "only root can open it; a udev rule",
         "usermod -aG root"},
        {"root only, built in",
         {true, 0600, 0, 0, "root", "root"},
         none,
         "ttyS0",
         "SUBSYSTEM==\"tty\", KERNEL==\"ttyS0\", GROUP=\"dialout\"",
         "idVendor"},
        {"root only, not a device node of its own",
         {true, 0600, 0, 0, "root", "root"},
         none,
         "",
         "only root can open it; run the program as root",
         "udev"},
        {"the root group, even with rw",
         {true, 0660, 0, 0, "root", "root"},
         none,
         "ttyS0",
         "a udev rule",
         "usermod -aG root"},
        {"another person's terminal",
         {true, 0620, 1000, 5, "ada", "tty"},
         none,
         "ttyS0",
         "belongs to ada and its mode lets no one else in",
         "udev"},
    };
    for (const Case& c : cases) {
        const std::string advice = cli::PermissionAdvice(c.access, c.identity, c.node);
        EXPECT_NE(advice.find(c.says), std::string::npos) << c.what << ": " << advice;
        // Right advice with wrong advice beside it would still mislead, so the text that must be
        // absent is checked too. It can't be empty in a new case: an empty text is found at
        // position 0 and the check would fail.
        EXPECT_EQ(advice.find(c.neverSays), std::string::npos) << c.what << ": " << advice;
    }
}

} // namespace
