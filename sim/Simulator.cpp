#include "Simulator.h"

#include "link/ReaderLink.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <thread>

namespace sim {
namespace {

constexpr size_t LongestRequestFrame = 600;
constexpr int BitsPerByte = 10; // start, 8 data, stop
// What the common adapters carry in one USB packet towards the host (64 less 2 status bytes).
constexpr size_t AdapterPacketBytes = 62;

} // namespace

// The port and the model are held by reference and must outlive the simulator.
Simulator::Simulator(platform::SerialPort& port, ReaderModel& model, Faults faults)
    : port_(port), model_(model), faults_(std::move(faults)) {}

void Simulator::Serve(const std::function<bool()>& stopRequested) {
    stopRequested_ = &stopRequested;
    servingSince_ = Clock::now();
    port_.SetTimeouts(
        {0, 0, static_cast<uint32_t>(faults_.trickleMs > 0 ? std::min(20, faults_.trickleMs) : 20),
         0, 0});
    auto nextTrickle = Clock::now();
    const auto cardArrives = Clock::now() + std::chrono::milliseconds(faults_.cardArrivesMs);
    bool cardWaiting = faults_.cardArrivesMs > 0;
    if (cardWaiting) model_.SetCardPresent(false);
    while (!stopRequested()) {
        if (cardWaiting && Clock::now() >= cardArrives) {
            model_.SetCardPresent(true);
            cardWaiting = false;
            Log("   a card is put in front of the reader");
        }
        uint8_t b = 0;
        platform::ReadOutcome outcome = port_.ReadByte(b);
        if (outcome == platform::ReadOutcome::Byte) Receive(b);
        // A reply that never ends: each byte restarts the host's silence clock.
        if (trickling_ && Clock::now() >= nextTrickle) {
            const uint8_t noise = 'x';
            port_.Write(&noise, 1);
            nextTrickle = Clock::now() + std::chrono::milliseconds(faults_.trickleMs);
        }
    }
}

void Simulator::Receive(uint8_t b) {
    // Tested before inFrame_, so a start byte inside an unfinished frame abandons that frame and
    // begins a new one.
    if (b == ReaderLink::RequestStart) {
        inFrame_ = true;
        pending_.assign(1, static_cast<char>(b));
        // Paced replies are timed from this moment.
        requestStart_ = Clock::now();
        return;
    }
    if (!inFrame_) return; // bytes between frames are line noise
    pending_ += static_cast<char>(b);
    if (b == ReaderLink::FrameEnd) {
        inFrame_ = false;
        // The length is tested after the append and only for bytes that don't end the frame: byte
        // 601 drops the frame unless it is the end byte, in which case the frame is handled. After
        // a drop, bytes are ignored until the next start byte.
        Handle(pending_);
    } else if (pending_.size() > LongestRequestFrame) {
        inFrame_ = false;
        Log("dropped: a request frame longer than " + std::to_string(LongestRequestFrame) +
            " bytes");
    }
}

void Simulator::Handle(const std::string& frame) {
    Log("rx " + ReaderLink::DescribeBytes(frame));
    std::string request;
    if (!ReaderLink::ParseRequestFrame(frame, request)) {
        Log("   wrong checksum: no answer");
        return;
    }
    LookAtCardFile();
    if (faults_.silent) {
        Log("   silent: no answer");
        return;
    }
    if (!request.empty() && request[0] == faults_.silentCommand &&
        silentSeen_ < faults_.silentFirst) {
        ++silentSeen_;
        Log("   silent to the first " + std::to_string(faults_.silentFirst) + " " +
            faults_.silentCommand + " requests: no answer");
        return;
    }
    if (faults_.trickleMs > 0) {
        Log("   trickling: a byte every " + std::to_string(faults_.trickleMs) + " ms, no end");
        trickling_ = true;
        return;
    }
    if (!request.empty() && request[0] == 'G' && faults_.cardAfterRequests > 0) {
        const bool arrives = cardRequestsSeen_++ == faults_.cardAfterRequests;
        if (cardRequestsSeen_ == 1 || arrives) model_.SetCardPresent(arrives);
        if (arrives) Log("   a card is put in front of the reader");
    }
    using WriteFault = Faults::WriteFault;
    WriteFault writeFault = WriteFault::Ok;
    if (!request.empty() && request[0] == 'I' && writesSeen_ < faults_.writeFaults.size())
        writeFault = faults_.writeFaults[writesSeen_++];
    std::string body = writeFault == WriteFault::Refused || writeFault == WriteFault::Dropped
                           ? "I05" // not stored
                           : ReplyBodyFor(request);
    if (writeFault == WriteFault::Lost || writeFault == WriteFault::Dropped) {
        if (model_.TakeMemoryChanged() && onMemoryChanged_) onMemoryChanged_();
        Log(writeFault == WriteFault::Lost ? "   write stored, its answer lost"
                                           : "   write dropped: not stored, no answer");
        return;
    }
    std::string reply = BendFrame(ReaderLink::ReplyFrame(body));
    if (writeFault == WriteFault::Garbled) reply[reply.size() - 2] ^= 0x01;
    if (faults_.thinkMs > 0 && !ThinkUnlessStopped(faults_.thinkMs)) {
        // Stopped before answering: what the request stored is kept all the same.
        if (model_.TakeMemoryChanged() && onMemoryChanged_) onMemoryChanged_();
        return;
    }
    if (faults_.pacedBaud) {
        // The request took its wire time to arrive; answer no earlier than its last byte would.
        const auto byteTime =
            std::chrono::nanoseconds(1000000000LL * BitsPerByte / faults_.pacedBaud);
        std::this_thread::sleep_until(requestStart_ +
                                      byteTime * static_cast<int>(frame.size() - 1));
    }
    Send(reply);
    ++requestsAnswered;
    Log("tx " + ReaderLink::DescribeBytes(reply));
    // Saved once the answer is out: flushing the file to the disk can take longer than a
    // host waits for a reply.
    if (model_.TakeMemoryChanged() && onMemoryChanged_) onMemoryChanged_();
}

bool Simulator::ThinkUnlessStopped(int milliseconds) {
    // In slices, so that a stop ends a long think at once instead of after it.
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < until) {
        if (stopRequested_ && (*stopRequested_)()) return false;
        // The last slice is cut to the time left: 25 ms is slept as roughly 10, 10 and 5. A
        // remainder that has just gone negative returns at once.
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(10), until - Clock::now()));
    }
    return true;
}

// A file that can't be opened leaves the ID empty, which counts as no card, like any first line
// that isn't 16 hexadecimal digits. Trailing white space is removed, including the CR of a Windows
// line end.
void Simulator::LookAtCardFile() {
    if (faults_.cardFile.empty()) return;
    std::ifstream file(faults_.cardFile);
    std::string id;
    std::getline(file, id);
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
        id.pop_back();
    const bool card = id.size() == 16 && ReaderLink::IsHexDigits(id);
    // Unchanged state returns here, so the log gets a line only when a card comes, goes or is
    // swapped.
    if (card == model_.CardPresent() && (!card || id == model_.CardId())) return;
    if (card) {
        model_.PutCard(id);
        Log("   card " + id + " is put in front of the reader");
    } else {
        model_.SetCardPresent(false);
        Log("   the card is taken away");
    }
}

// Changes the body before it is framed, so the checksum digits are made for the bent body and the
// host has to notice the fault by content.
std::string Simulator::ReplyBodyFor(const std::string& request) {
    const char command = request.empty() ? '\0' : request[0];
    std::string body;
    // A forced status answers without asking the model, for writes as well as reads. The "00"
    // fills the block number and makes the body five characters, long enough for the data digits
    // added below.
    if (command == 'H' && !faults_.readStatus.empty())
        body = "H" + faults_.readStatus + "00";
    else if (command == 'I' && !faults_.writeStatus.empty())
        body = "I" + faults_.writeStatus;
    else
        body = model_.Answer(request);
    if (command == 'S' && faults_.serialReplyLength > 0) {
        // The frame adds four bytes to the body.
        const int bodyLength = faults_.serialReplyLength > 4 ? faults_.serialReplyLength - 4 : 0;
        // Cuts the body or pads it with zeros: a length of 20 gives a 16-character body, and 4
        // gives an empty one, which the two changes of the first character below then skip.
        body.resize(static_cast<size_t>(bodyLength), '0');
    }
    // "H", status, block number, then the data.
    constexpr size_t ReadHeader = 5;
    // Bodies shorter than the header are left alone. With 8 digits asked for, a body becomes 13
    // characters: longer data is cut, shorter data filled up with 'A'.
    if (command == 'H' && faults_.readDataDigits >= 0 && body.size() >= ReadHeader)
        body.resize(ReadHeader + static_cast<size_t>(faults_.readDataDigits), 'A');
    if (faults_.replyLetter && !body.empty()) body[0] = faults_.replyLetter;
    // Comes after the reply letter and overwrites it when both are set.
    if (faults_.nulInBody && !body.empty()) body[0] = '\0';
    return body;
}

// Expects a complete frame, which ends with two checksum digits and the end byte. Both positions
// are taken before noise is put in front, so noise has to come last.
std::string Simulator::BendFrame(std::string frame) const {
    const size_t high = frame.size() - 3, low = frame.size() - 2;
    if (faults_.badChecksum) {
        // Another valid digit in the low place: still upper case, just wrong.
        frame[low] = frame[low] == '0' ? '1' : '0';
    }
    if (faults_.lowerCaseDigits) {
        frame[high] = static_cast<char>(std::tolower(static_cast<unsigned char>(frame[high])));
        frame[low] = static_cast<char>(std::tolower(static_cast<unsigned char>(frame[low])));
    }
    if (faults_.noiseBytes > 0) {
        std::string noise;
        uint32_t seed = 12345; // the same noise every time, so a failing run can be repeated
        for (int i = 0; i < faults_.noiseBytes; ++i) {
            // Unsigned arithmetic wraps on overflow, which the generator relies on. The byte is
            // taken from bits 16 to 23 because the lowest bits of such a generator repeat after a
            // few steps.
            seed = seed * 1103515245u + 12345u;
            char c = static_cast<char>((seed >> 16) & 0xFF);
            // Anything but a start byte, which would begin a frame of its own; CRs included.
            if (c == static_cast<char>(ReaderLink::ReplyStart)) c = '\r';
            noise += c;
        }
        frame = noise + frame;
    }
    return frame;
}

void Simulator::Send(const std::string& reply) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    auto markWritten = [this] {
        lastReplyWrittenNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count();
    };
    if (faults_.latencyTimerMs > 0) {
        SendAsAdapter(reply);
        markWritten();
        return;
    }
    const size_t split = faults_.splitGapMs >= 0 ? reply.size() / 2 : reply.size();
    if (faults_.pacedBaud) {
        const auto byteTime =
            std::chrono::nanoseconds(1000000000LL * BitsPerByte / faults_.pacedBaud);
        auto due = Clock::now();
        for (size_t i = 0; i < reply.size(); ++i) {
            if (i == split && i > 0) due += std::chrono::milliseconds(faults_.splitGapMs);
            due += byteTime;
            std::this_thread::sleep_until(due);
            port_.Write(bytes + i, 1);
        }
        markWritten();
        return;
    }
    port_.Write(bytes, split);
    if (split < reply.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(faults_.splitGapMs));
        port_.Write(bytes + split, reply.size() - split);
    }
    markWritten();
}

// The adapter's timer runs all the time while the host asks it for data (it answers an empty
// packet at each tick), so a partial packet leaves at the next tick after its last byte came
// in: back-to-back exchanges then wait out a whole tick each.
void Simulator::SendAsAdapter(const std::string& reply) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.data());
    const auto byteTime =
        faults_.pacedBaud ? std::chrono::nanoseconds(1000000000LL * BitsPerByte / faults_.pacedBaud)
                          : std::chrono::nanoseconds(0);
    const auto tick = std::chrono::milliseconds(faults_.latencyTimerMs);
    auto arrived = Clock::now(); // when the packet's last byte is in the adapter
    for (size_t sent = 0; sent < reply.size();) {
        const size_t packet = std::min(AdapterPacketBytes, reply.size() - sent);
        arrived += byteTime * static_cast<int>(packet);
        if (packet == AdapterPacketBytes) {
            std::this_thread::sleep_until(arrived);
        } else {
            const auto ticks = (arrived - servingSince_) / tick + 1;
            std::this_thread::sleep_until(servingSince_ + tick * ticks);
        }
        port_.Write(bytes + sent, packet);
        sent += packet;
    }
}

void Simulator::Log(const std::string& line) {
    if (log_) *log_ << line << std::endl;
}

} // namespace sim
