// Fuzz target: the tool's command line (arguments separated by NUL bytes) and the data path to
// the wire. Whatever the arguments, a write step the tool accepts holds hexadecimal digits only,
// 8 for each block it names, and its request frame carries exactly the request it meant: one
// start byte, one end byte, nothing that could end or restart the frame early.
#include "Check.h"
#include "cli/CliOptions.h"
#include "link/ReaderLink.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool IsUpperHex(const std::string& s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    cli::CliOptions options;
    std::string error;
    if (!cli::ParseCliOptions(args, options, error)) {
        CHECK(!error.empty());
        return 0;
    }
    if (options.deviceGiven) CHECK(!options.device.empty());
    // Help, the version and the port map run no step: only a run of steps reaches the wire.
    if (options.command != cli::CliOptions::Command::Steps) return 0;
    for (const cli::Step& step : options.steps) {
        CHECK(step.first.size() == 2 && IsUpperHex(step.first));
        CHECK(step.blocks.size() == 2 && IsUpperHex(step.blocks));
        if (step.kind != cli::Step::Kind::Write) continue;
        CHECK(IsUpperHex(step.data));
        CHECK(step.data.size() == 8 * (std::strtoul(step.blocks.c_str(), nullptr, 16) + 1));
        const std::string request =
            ReaderLink::WriteBlocksRequest("E004015012345678", step.first, step.blocks, step.data);
        CHECK(ReaderLink::CheckCommand(request) == ReaderLink::CommandProblem::None);
        const std::string frame = ReaderLink::RequestFrame(request);
        CHECK(frame.find('\x01', 1) == std::string::npos);
        CHECK(frame.find('\r') == frame.size() - 1);
        std::string back;
        CHECK(ReaderLink::ParseRequestFrame(frame, back) && back == request);
    }
    return 0;
}
