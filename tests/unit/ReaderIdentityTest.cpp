// Every record names the reader it was made on: asked once each time the reader's port opens
// (unless a link step on it told), kept until the port closes, asked anew when the device was
// swapped, and never the cause of a failure. On the scripted link with the simulator's reader
// model answering, on a manual clock.
#include "sim/ReaderModel.h"
#include "station/Station.h"
#include "support/Frames.h"
#include "support/KeptEvents.h"
#include "support/LinkSeams.h"
#include "support/ScriptedSerial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>

using namespace testing_support;

namespace {

const char* const ReaderPath = "/dev/scripted-reader";

sim::ReaderModel::Settings ReaderOf(const std::string& serial) {
    sim::ReaderModel::Settings s;
    s.serialNumber = serial;
    s.version = std::string("KAMPLO-IC R 1.0") + serial.back(); // 16 characters, as a reader's
    return s;
}

// A reader at ReaderPath that the reader model answers 5 ms after each request ends, but for
// the commands it is silent to. Swap() pulls it out and puts another reader there at once: the
// port open now is gone, and the next open finds the other one.
class SwappableReader final : public platform::SerialOpener {
public:
    explicit SwappableReader(const std::string& serial) : model_(ReaderOf(serial)) {
        opener_.devices[ReaderPath] = {};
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
    void Swap(const std::string& serial) {
        if (opener_.last) opener_.last->lost = true;
        silentTo.clear();
        model_ = sim::ReaderModel(ReaderOf(serial));
    }
    size_t RequestsOf(char letter) const {
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(),
                          [letter](const std::string& r) { return !r.empty() && r[0] == letter; }));
    }

    ManualClock clock;
    std::set<char> silentTo;           // commands it never answers
    std::vector<std::string> requests; // every request text, in order

private:
    void Heard(ScriptedPort& port, const std::vector<uint8_t>& bytes) {
        frame_.append(bytes.begin(), bytes.end());
        if (frame_.empty() || frame_.back() != '\r') return;
        // 0x01, the text, two checksum digits, 0x0D.
        const std::string text =
            frame_.size() >= 4 ? frame_.substr(1, frame_.size() - 4) : std::string();
        frame_.clear();
        requests.push_back(text);
        if (!text.empty() && silentTo.count(text[0])) return;
        port.Arrive(MakeReply(model_.Answer(text)), port.Now() + 5);
    }

    sim::ReaderModel model_;
    ScriptedOpener opener_{clock};
    std::string frame_;

public:
    ReaderLink::Link link{*this, clock}; // declared last: its port is closed first
};

// Each record into a list; the first one's end swaps the reader when asked to.
class SwappingSink final : public records::RunSink {
public:
    SwappingSink(std::vector<records::RunRecord>& kept, std::function<void()> afterFirst)
        : kept_(kept), afterFirst_(std::move(afterFirst)) {}
    void RunDone(const records::RunRecord& record) override {
        kept_.push_back(record);
        if (kept_.size() == 1 && afterFirst_) afterFirst_();
    }

private:
    std::vector<records::RunRecord>& kept_;
    std::function<void()> afterFirst_;
};

station::Step StepOf(station::Step::Kind kind) {
    station::Step s{};
    s.kind = kind;
    s.first = "20";
    s.blocks = "00";
    return s;
}

using Kind = station::Step::Kind;

TEST(ReaderIdentity, EveryRecordNamesTheReaderOfItsPortOpenedOnceAsked) {
    const struct {
        const char* what;
        std::vector<Kind> steps;
        bool swappedAfterFirstRun; // another reader on the port from the second run
        bool silentToSerial;       // the first reader never answers S
        std::vector<std::string> serials, versions; // the three records'
        size_t serialAsked, versionAsked;
        std::vector<std::string> news; // what the station told of the reader
    } cases[] = {
        {"no link step: asked once the port opened, for every run",
         {Kind::Card, Kind::Read},
         false,
         false,
         {"KSA00001", "KSA00001", "KSA00001"},
         {"KAMPLO-IC R 1.01", "KAMPLO-IC R 1.01", "KAMPLO-IC R 1.01"},
         1,
         1,
         {}},
        {"a link step first: its answer serves, nothing asked besides",
         {Kind::Link, Kind::Card},
         false,
         false,
         {"KSA00001", "KSA00001", "KSA00001"},
         {"KAMPLO-IC R 1.01", "KAMPLO-IC R 1.01", "KAMPLO-IC R 1.01"},
         3,
         3,
         {}},
        {"no link step, another reader put there after the first run",
         {Kind::Card, Kind::Read},
         true,
         false,
         {"KSA00001", "KSB00002", "KSB00002"},
         {"KAMPLO-IC R 1.01", "KAMPLO-IC R 1.02", "KAMPLO-IC R 1.02"},
         2,
         2,
         {"KSB00002 was KSA00001"}},
        {"a link step first, another reader put there after the first run",
         {Kind::Link, Kind::Card},
         true,
         false,
         {"KSA00001", "KSB00002", "KSB00002"},
         {"KAMPLO-IC R 1.01", "KAMPLO-IC R 1.02", "KAMPLO-IC R 1.02"},
         3,
         3,
         {"KSB00002 was KSA00001"}},
        {"a reader that does not tell its serial number: asked once, the runs pass",
         {Kind::Card, Kind::Read},
         false,
         true,
         {"", "", ""},
         {"", "", ""},
         1,
         0,
         {"unknown"}},
        {"a reader that does not tell it, swapped for one that does: asked at the next open",
         {Kind::Card, Kind::Read},
         true,
         true,
         {"", "KSB00002", "KSB00002"},
         {"", "KAMPLO-IC R 1.02", "KAMPLO-IC R 1.02"},
         2,
         1,
         {"unknown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SwappableReader reader("KSA00001");
        if (c.silentToSerial) reader.silentTo.insert('S');
        LinkSeams seams;
        seams.UseSettlePause([](uint32_t) {});
        station::Settings settings;
        settings.address = platform::PortAddress::Device(ReaderPath);
        settings.station = "bench";
        settings.repeat = 3;
        for (const Kind k : c.steps)
            settings.steps.push_back(StepOf(k));
        KeptEvents events;
        std::vector<records::RunRecord> kept;
        platform::StopSignalCell stop = 0;
        station::Station station(settings, events, &stop, reader.link);
        station.AddSink(std::make_unique<SwappingSink>(kept, [&] {
            if (c.swappedAfterFirstRun) reader.Swap("KSB00002");
        }));

        EXPECT_EQ(station.Run(), station::ExitOk);
        ASSERT_EQ(kept.size(), 3u);
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].outcome, records::Outcome::Ok) << "run " << i + 1;
            EXPECT_EQ(kept[i].readerSerial, c.serials[i]) << "run " << i + 1;
            EXPECT_EQ(kept[i].readerVersion, c.versions[i]) << "run " << i + 1;
        }
        EXPECT_EQ(reader.RequestsOf('S'), c.serialAsked);
        EXPECT_EQ(reader.RequestsOf('V'), c.versionAsked);
        EXPECT_EQ(events.readerNews, c.news);
        // The note is the first step's of the run the questions were asked in, and only its.
        const std::vector<std::string>& notes = kept[0].steps[0].notes;
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                [](const std::string& n) {
                                    return n.find("did not tell its serial number") !=
                                           std::string::npos;
                                }),
                  c.silentToSerial ? 1 : 0);
        if (c.silentToSerial) {
            // Bounded by the exchange's silence limit, as any request the reader does not answer:
            // the card (5 ms), the unanswered question, the read (5 ms).
            EXPECT_GE(kept[0].elapsedUs, ReaderLink::SilenceLimitMs * 1000LL);
            EXPECT_LT(kept[0].elapsedUs, (ReaderLink::SilenceLimitMs + 50) * 1000LL);
            if (!c.swappedAfterFirstRun)
                EXPECT_LT(kept[1].elapsedUs, 50 * 1000LL) << "not asked again on the same open";
        }
    }
}

// A reader that let a step's request go unanswered is not asked who it is after it: the run
// has failed already, and each question would wait out a silence limit more.
TEST(ReaderIdentity, AReaderSilentToAStepIsNotAskedAfterIt) {
    SwappableReader reader("KSA00001");
    reader.silentTo.insert('G');
    LinkSeams seams;
    seams.UseSettlePause([](uint32_t) {});
    platform::StopSignalCell stop = 0;
    station::Settings settings;
    settings.address = platform::PortAddress::Device(ReaderPath);
    settings.station = "bench";
    settings.repeat = 1;
    settings.steps = {StepOf(Kind::Card)};
    KeptEvents events;
    std::vector<records::RunRecord> kept;
    station::Station station(settings, events, &stop, reader.link);
    station.AddSink(std::make_unique<KeptRecords>(kept));
    const uint32_t start = reader.clock.now;

    EXPECT_NE(station.Run(), station::ExitOk);
    EXPECT_EQ(reader.RequestsOf('S'), 0u);
    EXPECT_LT(reader.clock.now - start, 2 * ReaderLink::SilenceLimitMs) << "one silence, not two";
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].outcome, records::Outcome::NoReply);
}

// A stop that comes while the reader is asked who it is ends the questions at once: no version
// asked, no note, and the station ends as stopped.
TEST(ReaderIdentity, AStopDuringTheQuestionsEndsThem) {
    SwappableReader reader("KSA00001");
    reader.silentTo.insert('S');
    LinkSeams seams;
    seams.UseSettlePause([](uint32_t) {});
    platform::StopSignalCell stop = 0;
    station::Settings settings;
    settings.address = platform::PortAddress::Device(ReaderPath);
    settings.station = "bench";
    settings.repeat = 0; // until stopped
    settings.steps = {StepOf(Kind::Card)};
    settings.observer = [&](const ReaderLink::TraceEvent& e, const std::string&) {
        if (e.kind == ReaderLink::TraceEvent::Kind::Sent && e.bytes.size() > 1 && e.bytes[1] == 'S')
            stop = SIGINT;
    };
    KeptEvents events;
    std::vector<records::RunRecord> kept;
    station::Station station(settings, events, &stop, reader.link);
    station.AddSink(std::make_unique<KeptRecords>(kept));
    const uint32_t start = reader.clock.now;

    EXPECT_EQ(station.Run(), station::ExitInterrupted);
    EXPECT_LT(reader.clock.now - start, ReaderLink::SilenceLimitMs) << "no silence waited out";
    EXPECT_EQ(reader.RequestsOf('S'), 1u);
    EXPECT_EQ(reader.RequestsOf('V'), 0u);
    EXPECT_TRUE(events.readerNews.empty());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].readerSerial, "");
    EXPECT_TRUE(kept[0].steps[0].notes.empty());
}

} // namespace
