// A stop during a run, on the scripted link with the simulator's reader model answering: the
// step under way ends as it must (a test puts the card's data back first), no further step
// starts, and the run is a stopped one (status 130, its record interrupted) whether it is a
// single run or one of a station loop.
#include "sim/ReaderModel.h"
#include "station/Station.h"
#include "support/Frames.h"
#include "support/KeptEvents.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace testing_support;

namespace {

station::Step StepOf(station::Step::Kind kind) {
    station::Step s{};
    s.kind = kind;
    s.first = "20";
    s.blocks = "00";
    return s;
}

// Where the stop comes: with the nth frame of a kind that carries a command letter.
struct StopAt {
    ReaderLink::TraceEvent::Kind kind;
    char letter;
};

struct Case {
    const char* what;
    std::vector<station::Step::Kind> steps;
    StopAt stop;
    // A test's last lines once a stop came after its pattern was written: the restore said.
    bool restoreSaid;
    // A request that must not go out once the stop came ('\0': none to look for).
    char neverAfter;
};

// A reader at a device path: its records name the device as it is, with no port map to read.
const char* const ReaderDevice = "/dev/scripted-reader";

class StationStops : public ScriptedLinkTest {
protected:
    void SetUp() override {
        opener.devices[ReaderDevice] = {};
        seams.UseSettlePause([](uint32_t) {});
    }

    // The reader model answers each request frame, 5 ms after its end was written.
    void Answering(sim::ReaderModel& reader) {
        ASSERT_TRUE(ReaderLink::OpenPort(platform::PortAddress::Device(ReaderDevice),
                                         ops::LineSettingsText));
        ASSERT_NE(opener.last, nullptr);
        opener.last->onWrite = [this, &reader](ScriptedPort& port,
                                               const std::vector<uint8_t>& bytes) {
            request_.append(bytes.begin(), bytes.end());
            if (request_.empty() || request_.back() != '\r') return;
            // 0x01, the text, two checksum digits, 0x0D.
            const std::string text =
                request_.size() >= 4 ? request_.substr(1, request_.size() - 4) : std::string();
            request_.clear();
            requests.push_back(text);
            port.Arrive(MakeReply(reader.Answer(text)), port.Now() + 5);
        };
    }

    std::vector<std::string> requests; // every request text, in order

private:
    std::string request_;
};

TEST_F(StationStops, AStopDuringAStepEndsTheRunAsStopped) {
    using Kind = station::Step::Kind;
    using Frame = ReaderLink::TraceEvent::Kind;
    const Case cases[] = {
        {"a test, stopped as its pattern is written", {Kind::Test}, {Frame::Sent, 'I'}, true, 0},
        {"card then read, the read's reply coming with the stop",
         {Kind::Card, Kind::Read},
         {Frame::Received, 'H'},
         false,
         0},
        {"link then read, stopped as link's version comes",
         {Kind::Link, Kind::Read},
         {Frame::Received, 'V'},
         false,
         'H'},
    };
    for (const Case& c : cases) {
        for (const long repeat : {1L, 2L}) {
            SCOPED_TRACE(std::string(c.what) + (repeat == 1 ? ", a single run" : ", a loop"));
            ReaderLink::ClosePort();
            sim::ReaderModel reader({});
            const std::vector<uint8_t> memoryBefore = reader.Memory();
            Answering(reader);
            requests.clear();
            platform::StopSignalCell stop = 0;
            size_t stoppedAfter = 0; // the requests sent when the stop came
            station::Settings settings;
            settings.address = platform::PortAddress::Device(ReaderDevice);
            settings.station = "bench";
            settings.repeat = repeat;
            for (Kind kind : c.steps)
                settings.steps.push_back(StepOf(kind));
            settings.observer = [&](const ReaderLink::TraceEvent& e, const std::string&) {
                if (stop == 0 && e.kind == c.stop.kind && e.bytes.size() > 1 &&
                    e.bytes[1] == c.stop.letter) {
                    stop = SIGINT;
                    stoppedAfter = requests.size();
                }
            };
            KeptEvents events;
            std::vector<records::RunRecord> kept;
            station::Station station(settings, events, &stop, ReaderLink::ProgramLink());
            station.AddSink(std::make_unique<KeptRecords>(kept));

            EXPECT_EQ(station.Run(), station::ExitInterrupted);
            ASSERT_NE(stop, 0) << "the stop came";
            ASSERT_EQ(events.runs.size(), 1u) << "no run after the stopped one";
            EXPECT_TRUE(events.runs[0].cutShort);
            EXPECT_EQ(events.runs[0].status, station::ExitInterrupted);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].outcome, records::Outcome::Interrupted);
            EXPECT_EQ(kept[0].exitStatus, station::ExitInterrupted);
            EXPECT_FALSE(kept[0].cardChanged);
            EXPECT_EQ(reader.Memory(), memoryBefore) << "the card holds what it held";
            if (repeat != 1) {
                EXPECT_EQ(events.tally.interrupted, 1);
            }
            if (c.restoreSaid) {
                ASSERT_GE(events.lines.size(), 2u) << "the test's lines";
                EXPECT_EQ(events.lines[events.lines.size() - 2],
                          "FAIL: block 20: stopped by the operator after the pattern was written");
                EXPECT_EQ(events.lines.back(), "original data restored and verified");
                EXPECT_EQ(kept[0].restore, "original data restored and verified");
                // After the pattern's write, the original's write and read, and nothing else.
                const std::vector<std::string> after(requests.begin() + stoppedAfter,
                                                     requests.end());
                EXPECT_EQ(after, (std::vector<std::string>{"IE004015012345678200020202020",
                                                           "HE0040150123456782000"}));
            }
            if (c.neverAfter) {
                EXPECT_TRUE(std::none_of(
                    requests.begin() + stoppedAfter, requests.end(),
                    [&c](const std::string& r) { return !r.empty() && r[0] == c.neverAfter; }))
                    << "a stop before a step never starts it";
            }
        }
    }
}

} // namespace
