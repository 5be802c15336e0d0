// A scripted serial device and a manual clock: the reply stream is a list of bytes with the
// millisecond at which each arrives, and a read that finds nothing due moves the clock on by
// the read time-out, as a real one-byte read with a 1 ms time-out would.
#pragma once

#include "platform/Clock.h"
#include "platform/Serial.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(uint32_t start = 0) : now(start) {}
    uint32_t Milliseconds() override { return now; }
    uint32_t now;
};

// Everything the scripted device was asked to do, in order, for tests of the call sequence.
struct DeviceLog {
    std::vector<std::string> calls;           // "open \\.\COM1", "timeouts 0,0,1,0,0", "purge", ...
    std::vector<uint8_t> written;             // every byte written, across all writes
    std::vector<std::vector<uint8_t>> writes; // each write on its own
    int reads = 0;
};

struct Arrival {
    uint32_t at; // clock value from which the byte can be read
    int value;   // 0..255, or ReadFails for a read that reports an error
};
constexpr int ReadFails = -1;
constexpr int DeviceGoes = -2; // a failed read that shows the device is gone

class ScriptedPort final : public platform::SerialPort {
public:
    ScriptedPort(std::string name, ManualClock& clock, DeviceLog& log,
                 platform::CommTimeouts initial)
        : name_(std::move(name)), clock_(clock), log_(log), timeouts_(initial) {}
    ~ScriptedPort() override { log_.calls.push_back("close " + name_); }

    // Whether an arrival is due, on the wrapping 32-bit counter: a byte due just after the
    // wrap is not due just before it.
    bool Due(const Arrival& a) const { return static_cast<int32_t>(clock_.now - a.at) >= 0; }

    bool GetTimeouts(platform::CommTimeouts& t) override {
        log_.calls.push_back("get-timeouts " + name_);
        t = timeouts_;
        return true;
    }
    bool SetTimeouts(const platform::CommTimeouts& t) override {
        log_.calls.push_back("set-timeouts " + name_ + " " + Describe(t));
        timeouts_ = t;
        return true;
    }
    bool ApplyLineSettings(const std::string& settings) override {
        log_.calls.push_back("line " + name_ + " " + settings);
        return true;
    }
    bool PurgeReceive() override {
        log_.calls.push_back("purge " + name_);
        // Bytes already due are stale input: the purge drops them.
        while (!incoming.empty() && Due(incoming.front()))
            incoming.pop_front();
        return true;
    }
    platform::ReadOutcome ReadByte(uint8_t& value) override {
        ++log_.reads;
        if (!incoming.empty() && Due(incoming.front())) {
            Arrival a = incoming.front();
            if (a.value == DeviceGoes) {
                // Stays at the front: a device that is gone stays gone.
                lost = true;
                clock_.now += 1;
                return platform::ReadOutcome::Failed;
            }
            incoming.pop_front();
            if (a.value == ReadFails) {
                clock_.now += 1;
                return platform::ReadOutcome::Failed;
            }
            value = static_cast<uint8_t>(a.value);
            return platform::ReadOutcome::Byte;
        }
        clock_.now += timeouts_.ReadTotalTimeoutConstant;
        return platform::ReadOutcome::Nothing;
    }
    bool Lost() const override { return lost; }
    // The scripted device tells at once when it has gone; asking logs nothing, as asking
    // costs nothing on a real port either.
    bool StillThere() override {
        if (!incoming.empty() && incoming.front().value == DeviceGoes && Due(incoming.front()))
            lost = true;
        return !lost;
    }
    bool Write(const uint8_t* data, size_t count) override {
        log_.writes.emplace_back(data, data + count);
        log_.written.insert(log_.written.end(), data, data + count);
        if (onWrite) onWrite(*this, log_.writes.back());
        return true;
    }

    static std::string Describe(const platform::CommTimeouts& t) {
        return std::to_string(t.ReadIntervalTimeout) + "," +
               std::to_string(t.ReadTotalTimeoutMultiplier) + "," +
               std::to_string(t.ReadTotalTimeoutConstant) + "," +
               std::to_string(t.WriteTotalTimeoutMultiplier) + "," +
               std::to_string(t.WriteTotalTimeoutConstant);
    }

    // Queues bytes arriving from `at` on, `gap` ms apart.
    void Arrive(const std::string& bytes, uint32_t at, uint32_t gap = 0) {
        for (unsigned char c : bytes) {
            incoming.push_back({at, c});
            at += gap;
        }
    }
    uint32_t Now() const { return clock_.now; }

    std::deque<Arrival> incoming;
    bool lost = false;
    std::function<void(ScriptedPort&, const std::vector<uint8_t>&)> onWrite;

private:
    std::string name_;
    ManualClock& clock_;
    DeviceLog& log_;
    platform::CommTimeouts timeouts_;
};

// The device name of COM port n as Windows opens it.
inline std::string ComName(int n) {
    return "\\\\.\\COM" + std::to_string(n);
}

// Opens ScriptedPorts for the device names it knows (a COM port by its Windows name, a device
// by its path); others fail as "no such device".
class ScriptedOpener final : public platform::SerialOpener {
public:
    explicit ScriptedOpener(ManualClock& clock) : clock_(clock) {}

    std::unique_ptr<platform::SerialPort> Open(const platform::PortAddress& address,
                                               platform::OpenError* error) override {
        const std::string name = address.IsCom() ? ComName(address.number) : address.path;
        log.calls.push_back("open " + name);
        if (error) *error = platform::OpenError{};
        if (error) error->device = name;
        if (!devices.count(name)) {
            if (error) error->kind = platform::OpenFailure::NoSuchDevice;
            return nullptr;
        }
        auto port = std::make_unique<ScriptedPort>(name, clock_, log, devices[name]);
        last = port.get();
        return port;
    }

    std::map<std::string, platform::CommTimeouts> devices; // name -> time-outs found at open
    DeviceLog log;
    ScriptedPort* last = nullptr;

private:
    ManualClock& clock_;
};

// Bytes of a text, for scripts and expectations.
inline std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace testing_support
