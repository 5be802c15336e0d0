/*
 * Chooses one remedy for a refused serial device from its owner, group and mode. The cases run in
 * order and the first that fits returns: a group that can use the device, another owner, then root
 * alone. Each later case relies on the earlier ones having been ruled out.
 */
#include "PermissionAdvice.h"

namespace cli {
namespace {
// The permission bits as POSIX numbers them, so that the advice reads the same on every build.
constexpr unsigned GroupRead = 040, GroupWrite = 020, OthersRead = 04, OthersWrite = 02;
} // namespace

std::string PermissionAdvice(const DeviceAccess& access, const SerialDevice& identity,
                             const std::string& node) {
    // Both bits are needed: mode 0660 passes, while 0640 lets the group read but not write and
    // falls through.
    const bool groupCanUse = (access.mode & GroupRead) && (access.mode & GroupWrite);
    // Group 0 is root's own, so joining it is not offered.
    if (groupCanUse && access.gid != 0 && !access.groupName.empty())
        return "it belongs to the group " + access.groupName + "; join it with `sudo usermod -aG " +
               access.groupName + " $USER` and log in again";
    const bool othersCanUse = (access.mode & OthersRead) && (access.mode & OthersWrite);
    if (access.uid != 0 || othersCanUse) {
        // Owned by a person (a login terminal, a device someone took), or blocked another way.
        const std::string owner =
            access.ownerName.empty() ? "user " + std::to_string(access.uid) : access.ownerName;
        return "it belongs to " + owner +
               " and its mode lets no one else in; ask them, or open it "
               "as that user";
    }
    // Without a USB vendor or a name directly under /dev, a udev rule has nothing to match on.
    if (identity.vendorId.empty() && node.empty())
        return "only root can open it; run the program as root, or give the device the group "
               "dialout and mode 0660";
    // The USB pair comes first because a kernel name such as ttyUSB0 can pass to another device
    // when the plugging order changes.
    const std::string match = identity.vendorId.empty()
                                  ? "KERNEL==\"" + node + "\""
                                  : "ATTRS{idVendor}==\"" + identity.vendorId +
                                        "\", ATTRS{idProduct}==\"" + identity.productId + "\"";
    return "only root can open it; a udev rule lets the group dialout in: `echo "
           "'SUBSYSTEM==\"tty\", " +
           match +
           ", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/"
           "50-kamplo-ic.rules`, then `sudo udevadm control --reload-rules && sudo udevadm "
           "trigger`, `sudo usermod -aG dialout $USER`, and log in again";
}

} // namespace cli
