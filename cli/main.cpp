// kamplo-ic: the window's reader operations as a command, for scripted checks.
#include "CliOptions.h"
#include "Steps.h"
#include "link/ReaderLink.h"
#include "platform/ComPortMap.h"
#include "platform/SerialDevices.h"
#include "platform/StopSignals.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#ifndef KAMPLO_VERSION
#define KAMPLO_VERSION "0.0.0"
#endif

namespace {

volatile std::sig_atomic_t stopSignal = 0;

const char* ProblemText(ReaderLink::CommandProblem p) {
    return p == ReaderLink::CommandProblem::ControlByte ? "it holds a control character"
                                                        : "it does not fit a frame";
}

void TraceFrames() {
    static const auto start = std::chrono::steady_clock::now();
    ReaderLink::SetTraceObserver([](const ReaderLink::TraceEvent& e) {
        const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        char stamp[24];
        std::snprintf(stamp, sizeof stamp, "[%7ld ms] ", ms);
        switch (e.kind) {
        case ReaderLink::TraceEvent::Kind::Sent:
            if (e.bytes.empty())
                std::cerr << stamp << "-> nothing written: the write failed\n";
            else
                std::cerr << stamp << "-> " << ReaderLink::DescribeBytes(e.bytes)
                          << (e.ok ? "" : "  (a write failed: the frame is incomplete)") << "\n";
            break;
        case ReaderLink::TraceEvent::Kind::Received:
            std::cerr << stamp << "<- " << ReaderLink::DescribeBytes(e.bytes)
                      << (e.ok ? "  checksum ok" : "  checksum WRONG") << "\n";
            break;
        case ReaderLink::TraceEvent::Kind::Cancelled:
            std::cerr << stamp << "<- stopped after " << e.bytes.size() << " bytes\n";
            break;
        case ReaderLink::TraceEvent::Kind::Silence:
            std::cerr << stamp << "<- silence after " << e.bytes.size() << " bytes"
                      << (e.bytes.empty() ? "" : ": " + ReaderLink::DescribeBytes(e.bytes)) << "\n";
            break;
        case ReaderLink::TraceEvent::Kind::Refused:
            std::cerr << stamp << "-- not sent: a command of " << e.bytes.size() << " bytes, "
                      << ProblemText(e.problem) << "\n";
            break;
        }
    });
}

int ListPorts() {
    std::cout << "Port map:\n";
    const auto map = platform::ListComPortMap();
    if (map.empty()) std::cout << "  (empty)\n";
    for (const auto& e : map)
        std::cout << "  COM" << e.number << " -> " << e.device << "\n";
    const auto devices = platform::ListSerialDevices();
    if (!devices.empty()) std::cout << "Serial devices:\n";
    for (const auto& d : devices)
        std::cout << "  " << d.name << " -> " << d.target << "\n";
    return cli::ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    cli::CliOptions options;
    std::string error;
    if (!cli::ParseCliOptions({argv + 1, argv + argc}, options, error)) {
        std::cerr << "kamplo-ic: " << error << " (see --help)\n";
        return cli::ExitUsage;
    }
    switch (options.command) {
    case cli::CliOptions::Command::Help:
        std::cout << cli::CliUsage;
        return cli::ExitOk;
    case cli::CliOptions::Command::StepHelp:
        std::cout << cli::StepUsage(options.helpStep);
        return cli::ExitOk;
    case cli::CliOptions::Command::Version:
        std::cout << "kamplo-ic " << KAMPLO_VERSION << "\n";
        return cli::ExitOk;
    case cli::CliOptions::Command::Ports:
        return ListPorts();
    case cli::CliOptions::Command::Map:
    case cli::CliOptions::Command::Unmap: {
        const bool ok = options.command == cli::CliOptions::Command::Map
                            ? platform::MapComPort(options.mapPort, options.mapPath, error)
                            : platform::UnmapComPort(options.mapPort, error);
        if (!ok) std::cerr << "kamplo-ic: " << error << "\n";
        return ok ? cli::ExitOk : cli::ExitOther;
    }
    case cli::CliOptions::Command::Steps:
        break;
    }
    if (options.trace) TraceFrames();
    // A stop ends the exchange in progress; the port is put back (its line settings and time-
    // outs, its lock released) before the program ends, and a test puts the card's data back.
    platform::CatchStopSignals(&stopSignal);
    ReaderLink::UseCancelFlag(&stopSignal);
    ReaderLink::SetRunLimit(static_cast<uint32_t>(options.timeoutSeconds) * 1000u);
    cli::StepRunner runner(options, std::cout, std::cerr);
    int status = runner.Run();
    ReaderLink::ClosePort();
    if (stopSignal != 0 && status != cli::ExitCardChanged) {
        std::cerr << "kamplo-ic: stopped by signal " << static_cast<int>(stopSignal)
                  << "; the port was put back\n";
        status = cli::ExitInterrupted;
    }
    return status;
}
