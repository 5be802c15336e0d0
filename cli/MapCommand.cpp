#include "MapCommand.h"

#include "platform/ComPortMap.h"

#include <filesystem>
#include <system_error>

namespace cli {
namespace {

namespace fs = std::filesystem;

// The path as given, made absolute against the current folder: a relative one would later
// resolve against the port map's own folder. Links are kept as links (/dev/serial/by-id names
// stay stable across replugs; what they lead to does not).
std::string Absolute(const std::string& path) {
    std::error_code ignored;
    const fs::path absolute = fs::absolute(path, ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

} // namespace

int RunMapCommand(const CliOptions& options, std::ostream& out, std::ostream& err) {
    std::string error;
    const std::string com = "COM" + std::to_string(options.mapPort);
    if (options.command == CliOptions::Command::Unmap) {
        bool mapped = false;
        for (const platform::ComPortEntry& e : platform::ListComPortMap())
            mapped = mapped || e.number == options.mapPort;
        if (!mapped) {
            err << "kamplo-ic: " << com << " is not in the port map (nothing to remove)\n";
            return ExitOther;
        }
        if (!platform::UnmapComPort(options.mapPort, error)) {
            err << "kamplo-ic: " << error << "\n";
            return ExitOther;
        }
        out << com << " removed from the port map\n";
        return ExitOk;
    }
    const std::string target = Absolute(options.mapPath);
    if (!options.force) {
        const platform::MapTarget kind = platform::CheckMapTarget(target);
        if (kind == platform::MapTarget::Missing) {
            err << "kamplo-ic: " << target << " does not exist (is the reader plugged in? "
                << "--force maps it all the same)\n";
            return ExitOther;
        }
        if (kind == platform::MapTarget::NotSerialDevice) {
            err << "kamplo-ic: " << target << " is not a serial device (a character device); "
                << "--force maps it all the same\n";
            return ExitOther;
        }
    }
    if (!platform::MapComPort(options.mapPort, target, error)) {
        err << "kamplo-ic: " << error << "\n";
        return ExitOther;
    }
    out << com << " -> " << target << "\n";
    return ExitOk;
}

} // namespace cli
