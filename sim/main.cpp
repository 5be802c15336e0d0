// kamplo-ic-sim: a simulated card reader on a pseudo-terminal, a serial device or a COM port.
#include "SimOptions.h"
#include "Simulator.h"
#include "ops/FailureText.h"
#include "ops/ReaderOperations.h"
#include "platform/ComPortMap.h"
#include "platform/Files.h"
#include "platform/PseudoTerminal.h"
#include "platform/StopSignals.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Shared between the signal handling set up by CatchStopSignals and the stop test given to Serve.
// It starts at 0, and any other value ends serving, so main still reaches its own clean-up after a
// signal.
platform::StopSignalCell stopSignal = 0;

// False only when the file cannot be opened, and `text` is then untouched. An empty file inserts
// nothing into `all`, which sets that stream's failbit, but str() still gives "" and the result is
// true.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Hands `status` back so that main can report and leave in one return: 2 for a bad command line, 1
// for a failed start.
int Fail(const std::string& message, int status) {
    std::cerr << "kamplo-ic-sim: " << message << "\n";
    return status;
}

} // namespace

int main(int argc, char** argv) {
    sim::SimOptions options;
    std::string error;
    if (!sim::ParseSimOptions({argv + 1, argv + argc}, options, error))
        return Fail(error + " (see --help)", 2);
    if (options.help) {
        std::cout << sim::SimUsage;
        return 0;
    }
    if (options.version) {
        std::cout << "kamplo-ic-sim " << KAMPLO_VERSION << "\n";
        return 0;
    }

    sim::ReaderModel model(options.reader);
    if (!options.memoryFile.empty()) {
        std::string text;
        // A file that cannot be opened is passed over and the model keeps the state its options
        // gave it; only text that does not load ends the program.
        if (ReadFile(options.memoryFile, text) && !model.LoadMemoryText(text, error))
            return Fail(options.memoryFile + ": " + error, 1);
    }

    std::unique_ptr<platform::SerialPort> port;
    std::string servedOn;
    bool linked = false;
    // With both a COM number and a device path given, the COM number wins.
    if (!options.devicePath.empty() || options.comPort > 0) {
        const platform::PortAddress address =
            options.comPort > 0 ? platform::PortAddress::Com(options.comPort)
                                : platform::PortAddress::Device(options.devicePath);
        servedOn = address.DisplayName();
        platform::OpenError openError;
        port = platform::SystemSerialOpener().Open(address, &openError);
        if (!port) return Fail(ops::OpenFailureText(address, openError), 1);
        if (!port->ApplyLineSettings(ops::LineSettingsText))
            std::cerr << "kamplo-ic-sim: warning: " << servedOn << " did not take "
                      << ops::LineSettingsText << "\n";
    } else {
        platform::PseudoTerminal terminal;
        if (!platform::CreatePseudoTerminal(terminal, error)) return Fail(error, 1);
        // The master end moves to the outer `port` because `terminal` ends with this block.
        port = std::move(terminal.master);
        servedOn = terminal.slavePath;
        if (options.asPort > 0) {
            if (!platform::MapComPort(options.asPort, servedOn, error)) return Fail(error, 1);
            linked = true;
        }
    }

    platform::CatchStopSignals(&stopSignal);

    sim::Simulator simulator(*port, model, options.faults);
    if (options.log) simulator.SetLog(&std::cerr);
    if (!options.memoryFile.empty()) {
        // The callback holds references to `options` and `model`, which are declared before the
        // simulator and so outlive it. A failed save is reported and serving goes on.
        simulator.OnMemoryChanged([&] {
            if (!platform::ReplaceFileAtomically(options.memoryFile, model.MemoryText()))
                std::cerr << "kamplo-ic-sim: cannot save " << options.memoryFile << "\n";
        });
    }
    // The first line of output is the device to open, for people and for scripts.
    std::cout << servedOn << std::endl;
    if (linked) std::cerr << "kamplo-ic-sim: linked as COM" << options.asPort << "\n";
    std::cerr << "kamplo-ic-sim: serving; stop with Ctrl+C\n";

    simulator.Serve([] { return stopSignal != 0; });

    if (linked) {
        // Only remove the link if it still leads to this simulator.
        for (const platform::ComPortEntry& e : platform::ListComPortMap())
            if (e.number == options.asPort && e.device == servedOn)
                platform::UnmapComPort(options.asPort, error);
    }
    // The simulator keeps a reference to this port, so Serve must not run again after the reset;
    // its reply counter is its own member and can still be read.
    port.reset();
    std::cerr << "kamplo-ic-sim: stopped after " << simulator.requestsAnswered << " replies\n";
    return 0;
}
