// Readers side by side in one program: each works on a link of its own, made with its own
// scripted device and manual clock, on a thread of its own. Every exchange lands on its reader's
// device and comes back with that reader's answer, and what one reader's device does (go away,
// fall silent) leaves the other reader's exchanges, times and records as they were.
#include "station/SideBySide.h"
#include "ops/LogLines.h"
#include "ops/ReaderOperations.h"
#include "sim/ReaderModel.h"
#include "support/Frames.h"
#include "support/KeptEvents.h"
#include "support/LinkSeams.h"
#include "support/ScriptedSerial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <thread>

using namespace testing_support;

namespace {

// What a reader's device does once it has answered its first requests.
enum class Device { Answers, Vanishes, FallsSilent };

const char* DeviceWord(Device d) {
    switch (d) {
    case Device::Answers:
        return "answers";
    case Device::Vanishes:
        return "vanishes";
    case Device::FallsSilent:
        return "falls silent";
    }
    return "?";
}

// One reader: a scripted device at `path` that the simulator's reader model answers 5 ms after
// each request ends, the device's own manual clock, and the link made with both. After
// `answered` requests the device does what `then` says. Only the thread the reader is given
// touches any of it.
class ScriptedReader final : public platform::SerialOpener {
public:
    ScriptedReader(std::string path, sim::ReaderModel::Settings settings, const std::string& memory,
                   Device then, size_t answered)
        : path_(std::move(path)), model(std::move(settings)), then_(then), answered_(answered) {
        opener_.devices[path_] = {};
        std::string error;
        EXPECT_TRUE(model.LoadMemoryText(memory, error)) << error;
    }

    std::unique_ptr<platform::SerialPort> Open(const platform::PortAddress& address,
                                               platform::OpenError* error) override {
        auto port = opener_.Open(address, error);
        if (port)
            opener_.last->onWrite = [this](ScriptedPort& p, const std::vector<uint8_t>& bytes) {
                Heard(p, bytes);
            };
        return port;
    }

    platform::PortAddress Address() const { return platform::PortAddress::Device(path_); }

private:
    void Heard(ScriptedPort& port, const std::vector<uint8_t>& bytes) {
        frame_.append(bytes.begin(), bytes.end());
        if (frame_.empty() || frame_.back() != '\r') return;
        // 0x01, the text, two checksum digits, 0x0D.
        const std::string text =
            frame_.size() >= 4 ? frame_.substr(1, frame_.size() - 4) : std::string();
        frame_.clear();
        requests.push_back(text);
        if (requests.size() <= answered_ || then_ == Device::Answers) {
            port.Arrive(MakeReply(model.Answer(text)), port.Now() + 5);
        } else if (then_ == Device::Vanishes) {
            // Pulled out: the port fails from now on, and no open finds the device again.
            port.incoming.push_back({port.Now() + 2, DeviceGoes});
            opener_.devices.erase(path_);
        }
    }

    const std::string path_;

public:
    ManualClock clock;
    sim::ReaderModel model;
    std::vector<std::string> requests; // every request text the device heard, in order

private:
    ScriptedOpener opener_{clock};
    std::string frame_;
    const Device then_;
    const size_t answered_;

public:
    ReaderLink::Link link{*this, clock}; // declared last: its port is closed first
};

sim::ReaderModel::Settings ReaderA() {
    sim::ReaderModel::Settings s;
    s.serialNumber = "KSA00001";
    s.cardId = "E0040150AAAAAAAA";
    return s;
}
sim::ReaderModel::Settings ReaderB() {
    sim::ReaderModel::Settings s;
    s.serialNumber = "KSB00002";
    s.cardId = "E0040150BBBBBBBB";
    return s;
}
const char* const MemoryA = "20: A1 A2 A3 A4";
const char* const MemoryB = "20: B1 B2 B3 B4";

// What a reader's own exchanges brought, round by round (a round: S, then G).
struct RoundsBrought {
    std::vector<std::string> serials, cards; // of the rounds that were answered
    int failed = 0;
    uint32_t longestMs = 0; // the longest round, on the reader's own clock
};

RoundsBrought ExchangeRounds(ScriptedReader& reader, int rounds) {
    RoundsBrought r;
    if (!ReaderLink::OpenPort(reader.link, reader.Address(), ops::LineSettingsText)) return r;
    for (int i = 0; i < rounds; ++i) {
        const uint32_t start = reader.clock.now;
        std::string serial, card;
        const bool ok = ReaderLink::ReadSerialNumber(reader.link, serial) &&
                        ReaderLink::ReadCardId(reader.link, card) == ReaderLink::CardAnswer::Card;
        r.longestMs = std::max(r.longestMs, reader.clock.now - start);
        if (!ok) {
            ++r.failed;
            continue;
        }
        r.serials.push_back(serial);
        r.cards.push_back(card);
    }
    return r;
}

std::vector<std::string> RoundRequests(size_t rounds) {
    std::vector<std::string> requests;
    for (size_t i = 0; i < rounds; ++i) {
        requests.push_back("S");
        requests.push_back("G");
    }
    return requests;
}

// The steady reader A beside a reader B whose device does each thing, after its first three
// requests (a round and a half).
struct OtherDevice {
    Device then;
    size_t roundsAnswered; // B's rounds that came back whole
    bool portOpen;         // B's port once its rounds are over
    size_t requestsHeard;  // by B's device
};

TEST(SideBySide, EachReadersExchangesLandOnItsOwnDevice) {
    constexpr int Rounds = 1000;
    const OtherDevice cases[] = {
        {Device::Answers, Rounds, true, 2 * Rounds},
        // The fourth request finds the device gone; the port closes and nothing more is sent.
        {Device::Vanishes, 1, false, 4},
        // The fourth request waits out the silence limit, and so does each round's S after it.
        {Device::FallsSilent, 1, true, 4 + (Rounds - 2)},
    };
    for (const OtherDevice& c : cases) {
        SCOPED_TRACE(std::string("reader B's device ") + DeviceWord(c.then));
        ScriptedReader a("/dev/scripted-a", ReaderA(), MemoryA, Device::Answers, 0);
        ScriptedReader b("/dev/scripted-b", ReaderB(), MemoryB, c.then, 3);
        RoundsBrought ofA, ofB;
        // Both start together, so that their exchanges overlap.
        std::promise<void> go;
        const std::shared_future<void> started = go.get_future().share();
        std::thread threadA([&] {
            started.wait();
            ofA = ExchangeRounds(a, Rounds);
        });
        std::thread threadB([&] {
            started.wait();
            ofB = ExchangeRounds(b, Rounds);
        });
        go.set_value();
        threadA.join();
        threadB.join();

        EXPECT_EQ(ofA.failed, 0);
        EXPECT_EQ(ofA.serials, std::vector<std::string>(Rounds, "KSA00001"));
        EXPECT_EQ(ofA.cards, std::vector<std::string>(Rounds, "E0040150AAAAAAAA"));
        EXPECT_EQ(a.requests, RoundRequests(Rounds)) << "A's device heard A's requests alone";
        EXPECT_LT(ofA.longestMs, ReaderLink::SilenceLimitMs) << "no round of A waited on B";
        EXPECT_EQ(ReaderLink::CurrentPortState(a.link), ReaderLink::PortState::Open);

        EXPECT_EQ(ofB.serials, std::vector<std::string>(c.roundsAnswered, "KSB00002"));
        EXPECT_EQ(ofB.cards, std::vector<std::string>(c.roundsAnswered, "E0040150BBBBBBBB"));
        EXPECT_EQ(ofB.failed, static_cast<int>(Rounds - c.roundsAnswered));
        EXPECT_EQ(b.requests.size(), c.requestsHeard);
        EXPECT_TRUE(std::all_of(b.requests.begin(), b.requests.end(),
                                [](const std::string& r) { return r == "S" || r == "G"; }));
        EXPECT_EQ(ReaderLink::CurrentPortState(b.link) == ReaderLink::PortState::Open, c.portOpen);
        if (c.then == Device::FallsSilent) {
            EXPECT_GE(ofB.longestMs, ReaderLink::SilenceLimitMs) << "B's own clock waited";
        }
        // The program's link was never touched.
        EXPECT_EQ(ReaderLink::CurrentPortState(), ReaderLink::PortState::None);
    }
}

station::Settings StepsOn(const ScriptedReader& reader) {
    using Kind = station::Step::Kind;
    station::Settings s;
    s.address = reader.Address();
    s.station = "bench";
    for (const Kind kind : {Kind::Link, Kind::Card, Kind::Read, Kind::Test}) {
        station::Step step{};
        step.kind = kind;
        step.first = "20";
        step.blocks = "00";
        s.steps.push_back(step);
    }
    return s;
}

bool Holds(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

// B's device does each thing after link's two requests and card's: its read is the first
// exchange that finds it changed.
struct OtherStation {
    Device then;
    int status;               // B's run
    const char* failedStep;   // B's, or null
    records::Outcome outcome; // B's record
};

TEST(SideBySide, StationsRunOnTheirOwnLinksAndKeepTheirOwnRecords) {
    const OtherStation cases[] = {
        {Device::Answers, station::ExitOk, nullptr, records::Outcome::Ok},
        {Device::Vanishes, station::ExitNoReply, "read", records::Outcome::NoReply},
        {Device::FallsSilent, station::ExitNoReply, "read", records::Outcome::NoReply},
    };
    LinkSeams seams;
    seams.UseSettlePause([](uint32_t) {});
    for (const OtherStation& c : cases) {
        SCOPED_TRACE(std::string("reader B's device ") + DeviceWord(c.then));
        ScriptedReader a("/dev/scripted-a", ReaderA(), MemoryA, Device::Answers, 0);
        ScriptedReader b("/dev/scripted-b", ReaderB(), MemoryB, c.then, 3);
        const std::vector<uint8_t> memoryA = a.model.Memory(), memoryB = b.model.Memory();
        platform::StopSignalCell stop = 0;
        KeptEvents eventsA, eventsB;
        std::vector<records::RunRecord> keptA, keptB;
        station::Station stationA(StepsOn(a), eventsA, &stop, a.link);
        station::Station stationB(StepsOn(b), eventsB, &stop, b.link);
        stationA.AddSink(std::make_unique<KeptRecords>(keptA));
        stationB.AddSink(std::make_unique<KeptRecords>(keptB));

        EXPECT_EQ(station::RunSideBySide({&stationA, &stationB}),
                  station::MostSevere(station::ExitOk, c.status));

        // A: every step passed, with A's reader's facts and A's card's data, and no word of B's.
        EXPECT_EQ(eventsA.statuses, std::vector<int>{station::ExitOk});
        EXPECT_TRUE(eventsA.failedSteps.empty());
        ASSERT_EQ(keptA.size(), 1u);
        EXPECT_EQ(keptA[0].outcome, records::Outcome::Ok);
        EXPECT_EQ(keptA[0].readerSerial, "KSA00001");
        EXPECT_EQ(keptA[0].cardId, "E0040150AAAAAAAA");
        ASSERT_EQ(keptA[0].steps.size(), 4u);
        EXPECT_EQ(keptA[0].steps[2].blockData, "A1A2A3A4");
        EXPECT_TRUE(Holds(eventsA.lines, LogLines::ReaderSerialNumber("KSA00001")));
        EXPECT_FALSE(Holds(eventsA.lines, "KSB") || Holds(eventsA.lines, "BBBBBBBB") ||
                     Holds(eventsA.lines, "B1B2B3B4"));
        EXPECT_EQ(a.model.Memory(), memoryA) << "A's test put A's card back";
        EXPECT_FALSE(Holds(a.requests, "BBBBBBBB")) << "A's requests carry A's card";

        // B: as its own device went, with B's facts only.
        EXPECT_EQ(eventsB.statuses, std::vector<int>{c.status});
        ASSERT_EQ(keptB.size(), 1u);
        EXPECT_EQ(keptB[0].outcome, c.outcome);
        EXPECT_EQ(keptB[0].readerSerial, "KSB00002");
        EXPECT_EQ(keptB[0].cardId, "E0040150BBBBBBBB");
        EXPECT_EQ(eventsB.failedSteps, c.failedStep ? std::vector<std::string>{c.failedStep}
                                                    : std::vector<std::string>{});
        if (c.then == Device::Answers) {
            ASSERT_EQ(keptB[0].steps.size(), 4u);
            EXPECT_EQ(keptB[0].steps[2].blockData, "B1B2B3B4");
        }
        EXPECT_FALSE(Holds(eventsB.lines, "KSA") || Holds(eventsB.lines, "AAAAAAAA") ||
                     Holds(eventsB.lines, "A1A2A3A4"));
        EXPECT_EQ(b.model.Memory(), memoryB);

        // Each station put its port back on its own thread, and left the program's link alone.
        EXPECT_EQ(ReaderLink::CurrentPortState(a.link), ReaderLink::PortState::None);
        EXPECT_EQ(ReaderLink::CurrentPortState(b.link), ReaderLink::PortState::None);
        EXPECT_EQ(ReaderLink::CurrentPortState(), ReaderLink::PortState::None);
    }
}

// Each reader's set-up runs on its own link, beside the others': a reader whose device is silent
// from the start ends its own station before any card, and the other sets up, runs and cleans
// up as if it were alone.
TEST(SideBySide, EachReaderSetsUpOnItsOwnLink) {
    LinkSeams seams;
    seams.UseSettlePause([](uint32_t) {});
    ScriptedReader a("/dev/scripted-a", ReaderA(), MemoryA, Device::Answers, 0);
    ScriptedReader b("/dev/scripted-b", ReaderB(), MemoryB, Device::FallsSilent, 0);
    const auto withParts = [](station::Settings s) {
        station::Step link{};
        link.kind = station::Step::Kind::Link;
        s.setup = {link};
        s.cleanup = {link};
        s.loop = true;
        return s;
    };
    platform::StopSignalCell stop = 0;
    KeptEvents eventsA, eventsB;
    std::vector<records::RunRecord> keptA, keptB;
    station::Station stationA(withParts(StepsOn(a)), eventsA, &stop, a.link);
    station::Station stationB(withParts(StepsOn(b)), eventsB, &stop, b.link);
    stationA.AddSink(std::make_unique<KeptRecords>(keptA));
    stationB.AddSink(std::make_unique<KeptRecords>(keptB));

    EXPECT_EQ(station::RunSideBySide({&stationA, &stationB}), station::ExitNoReply);

    ASSERT_EQ(eventsA.parts.size(), 2u) << "A's set-up and clean-up";
    EXPECT_EQ(eventsA.parts[0].status, station::ExitOk);
    EXPECT_EQ(eventsA.parts[1].status, station::ExitOk);
    EXPECT_EQ(eventsA.parts[0].steps[0].record.serialNumber, "KSA00001");
    ASSERT_EQ(keptA.size(), 1u);
    EXPECT_EQ(keptA[0].outcome, records::Outcome::Ok);
    EXPECT_EQ(a.requests.front(), "S") << "A's set-up came first on A's device";

    ASSERT_EQ(eventsB.parts.size(), 1u) << "B's set-up alone";
    EXPECT_EQ(eventsB.parts[0].status, station::ExitNoReply);
    EXPECT_TRUE(keptB.empty()) << "no run on B";
    EXPECT_TRUE(eventsB.runs.empty());
    EXPECT_EQ(b.requests, std::vector<std::string>{"S"}) << "B's set-up's request, and no card's";
}

} // namespace
