// The simulated reader on a line: collects request frames, asks the reader model for the
// answer, and sends the reply frame, bent by whatever faults were asked for.
#pragma once

#include "ReaderModel.h"
#include "platform/Serial.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

struct Faults {
    bool silent = false;          // never answer
    bool badChecksum = false;     // checksum digits that do not match
    bool lowerCaseDigits = false; // checksum digits A-F sent as a-f
    bool nulInBody = false;       // a 0x00 as the reply's second byte
    int noiseBytes = 0;           // bytes of noise before each reply
    int splitGapMs = -1;          // reply sent in two halves this far apart (-1: in one piece)
    int thinkMs = 0;              // wait before answering
    int serialReplyLength = 0;    // total length of the S reply (0: the normal 13)
    int readDataDigits = -1;      // digits of block data in every H reply (-1: as asked)
    std::string readStatus;       // forced status for H ("" lets the card decide)
    std::string writeStatus;      // forced status for I; the card is then left unchanged
    uint32_t pacedBaud = 0;       // pace both directions as on a line of this rate (0: no pacing)
    // What happens to the 1st, 2nd, ... write request (later ones are answered normally):
    enum class WriteFault { Ok, Lost, Garbled, Refused, Dropped };
    std::vector<WriteFault> writeFaults;
    // Instead of answering, send a noise byte every this many ms, for ever (0: answer).
    int trickleMs = 0;
    // No card until this many ms after serving starts, then the card (0: as the model says).
    int cardArrivesMs = 0;
    // No card for this many card ID requests, then the card (0: as the model says): a card put
    // on the reader after a known number of tries, however fast the host asks.
    int cardAfterRequests = 0;
    // No answer to the first this many requests of command `silentCommand` (0: none), then
    // answers as usual: a reader that misses a request now and then, for a host's retries.
    char silentCommand = 0;
    int silentFirst = 0;
    // The card in the field is the ID on the first line of this file, looked at before every
    // request: an operator swapping cards (empty, missing or no ID: no card). "": not used.
    std::string cardFile;
    // Replies carry this command letter instead of the request's (0: the request's), as a
    // late answer to an earlier request would.
    char replyLetter = 0;
    // Pass each reply on as a USB-serial adapter with this latency timer does (0: at once): a
    // full packet as soon as it is full, the partial packet at the timer's next tick.
    int latencyTimerMs = 0;
};

class Simulator {
public:
    using Clock = std::chrono::steady_clock;

    Simulator(platform::SerialPort& port, ReaderModel& model, Faults faults);

    // Serves until `stopRequested` answers true; asks it at least every 20 ms.
    void Serve(const std::function<bool()>& stopRequested);

    // Log of frames and decisions, one line each; null for none.
    void SetLog(std::ostream* log) { log_ = log; }
    // Called after every write that changed the card's memory.
    void OnMemoryChanged(std::function<void()> callback) { onMemoryChanged_ = std::move(callback); }

    // When the last byte of the latest reply was handed to the line, for the benchmark.
    std::atomic<int64_t> lastReplyWrittenNs{0};
    std::atomic<int> requestsAnswered{0};

private:
    void Receive(uint8_t b);
    void Handle(const std::string& frame);
    std::string ReplyBodyFor(const std::string& request);
    std::string BendFrame(std::string frame) const;
    void Send(const std::string& reply);
    void SendAsAdapter(const std::string& reply);
    void Log(const std::string& line);
    // --card-file: the card the file names now.
    void LookAtCardFile();

    platform::SerialPort& port_;
    ReaderModel& model_;
    Faults faults_;
    size_t writesSeen_ = 0;
    int cardRequestsSeen_ = 0;
    int silentSeen_ = 0; // requests of the silent command not answered so far
    bool trickling_ = false;
    std::ostream* log_ = nullptr;
    std::function<void()> onMemoryChanged_;
    const std::function<bool()>* stopRequested_ = nullptr; // while Serve runs
    // Waits before an answer; false when a stop came meanwhile (no answer is sent then).
    bool ThinkUnlessStopped(int milliseconds);

    std::string pending_;
    bool inFrame_ = false;
    Clock::time_point servingSince_ = Clock::now(); // the adapter's timer ticks from here
    Clock::time_point requestStart_{};
};

} // namespace sim
