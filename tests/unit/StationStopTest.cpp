// A stop during a run, on the scripted link with the simulator's reader model answering: the
// step under way ends as it must (a test puts the card's data back first), no further step
// starts, and the run is a stopped one (status 130, its record interrupted) whether it is a
// single run or one of a station loop. And a plan's flow on the same reader: a step tried again,
// a run that goes on past a failed step, a set-up that ends the station before any card, and a
// clean-up that still runs after a stop.
#include "sim/ReaderModel.h"
#include "station/Station.h"
#include "support/Frames.h"
#include "support/KeptEvents.h"
#include "support/ScriptedLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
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
            // A reader that does not answer the first requests of a command.
            if (!text.empty() && silentFirst[text[0]] > 0) {
                --silentFirst[text[0]];
                return;
            }
            port.Arrive(MakeReply(reader.Answer(text)), port.Now() + 5);
        };
    }

    std::vector<std::string> requests; // every request text, in order
    std::map<char, int> silentFirst;   // a command's letter: how many of its requests go unanswered

    size_t RequestsOf(char letter) const {
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(),
                          [letter](const std::string& r) { return !r.empty() && r[0] == letter; }));
    }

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

namespace {

using Kind = station::Step::Kind;
using records::Outcome;

// A step-time limit: the reader model answers 5 ms after each request.
station::Limit TimeAtMost(const char* name, long long ms) {
    station::Limit l;
    l.name = name;
    l.of = station::Quantity::StepTime;
    l.check = station::Limit::Check::Within;
    l.atMost = ms;
    return l;
}

station::Settings ReaderSettings() {
    station::Settings settings;
    settings.address = platform::PortAddress::Device(ReaderDevice);
    settings.station = "bench";
    return settings;
}

// A read tried again as its plan says: a reader's failure is, a limit only when the plan asks,
// and a stop ends the tries at once. Every try is in the step's record.
TEST_F(StationStops, AStepIsTriedAgainForTheReadersFailuresAsItsPlanSays) {
    const struct {
        const char* what;
        int silentReads, retries;
        bool retryLimits;
        long long atMostMs; // 0: no limit
        bool stopAtFirstRead;
        int status;
        std::vector<Outcome> tries; // empty: tried once
    } cases[] = {
        {"a read passing on its second try",
         1,
         2,
         false,
         0,
         false,
         station::ExitOk,
         {Outcome::NoReply, Outcome::Ok}},
        {"its retries exhausted",
         5,
         2,
         false,
         0,
         false,
         station::ExitNoReply,
         {Outcome::NoReply, Outcome::NoReply, Outcome::NoReply}},
        {"a limit that failed, not tried again",
         0,
         2,
         false,
         1,
         false,
         station::ExitOutOfLimits,
         {}},
        {"a limit tried again with retry-limits",
         0,
         2,
         true,
         1,
         false,
         station::ExitOutOfLimits,
         {Outcome::OutOfLimits, Outcome::OutOfLimits, Outcome::OutOfLimits}},
        {"a stop during the first try", 5, 3, false, 0, true, station::ExitInterrupted, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderLink::ClosePort();
        sim::ReaderModel reader({});
        Answering(reader);
        requests.clear();
        silentFirst = {{'H', c.silentReads}};
        platform::StopSignalCell stop = 0;
        station::Settings settings = ReaderSettings();
        settings.steps = {StepOf(Kind::Card), StepOf(Kind::Read)};
        station::Step& read = settings.steps[1];
        read.retries = c.retries;
        read.retryLimits = c.retryLimits;
        if (c.atMostMs) read.limits.push_back(TimeAtMost("fast", c.atMostMs));
        if (c.stopAtFirstRead)
            settings.observer = [&stop](const ReaderLink::TraceEvent& e, const std::string&) {
                if (e.kind == ReaderLink::TraceEvent::Kind::Sent && e.bytes.size() > 1 &&
                    e.bytes[1] == 'H')
                    stop = SIGINT;
            };
        KeptEvents events;
        std::vector<records::RunRecord> kept;
        station::Station station(settings, events, &stop, ReaderLink::ProgramLink());
        station.AddSink(std::make_unique<KeptRecords>(kept));

        EXPECT_EQ(station.Run(), c.status);
        ASSERT_EQ(kept.size(), 1u);
        ASSERT_EQ(kept[0].steps.size(), 2u);
        const records::StepRecord& step = kept[0].steps[1];
        EXPECT_EQ(step.tries, c.tries);
        EXPECT_EQ(RequestsOf('H'), std::max<size_t>(1, c.tries.size()));
        // Each try after the first says so in the step's lines, which hold every try's.
        std::vector<std::string> said, wanted;
        for (const std::string& line : step.lines)
            if (line.rfind("Try ", 0) == 0) said.push_back(line);
        for (size_t i = 1; i < c.tries.size(); ++i)
            wanted.push_back("Try " + std::to_string(i + 1) + " of " +
                             std::to_string(c.retries + 1) + ": read again after " +
                             records::OutcomeWord(c.tries[i - 1]));
        EXPECT_EQ(said, wanted);
        // The record says it only for a step tried more than once: older readers see no change.
        const std::string json = records::RecordText(kept[0]);
        EXPECT_EQ(json.find("\"tries\"") != std::string::npos, c.tries.size() > 1);
        records::RunRecord back;
        std::string why;
        ASSERT_TRUE(records::ReadRunRecord(json, back, why)) << why;
        EXPECT_EQ(back.steps[1].tries, c.tries);
    }
}

// on-fail = "continue": the steps after a failed one still run and are measured; the run ends
// failed by its first failure, as its record and status say.
TEST_F(StationStops, ARunGoesOnPastAStepThatMayContinue) {
    sim::ReaderModel reader({});
    Answering(reader);
    station::Settings settings = ReaderSettings();
    settings.steps = {StepOf(Kind::Card), StepOf(Kind::Read), StepOf(Kind::Read),
                      StepOf(Kind::Read)};
    settings.steps[1].continueOnFail = true;
    settings.steps[1].limits.push_back(TimeAtMost("quick", 1)); // fails: 5 ms
    settings.steps[2].continueOnFail = true;
    settings.steps[2].limits.push_back(TimeAtMost("slow-enough", 1000));
    settings.steps[3].limits.push_back(TimeAtMost("also", 1000));
    silentFirst = {{'H', 0}};
    KeptEvents events;
    std::vector<records::RunRecord> kept;
    platform::StopSignalCell stop = 0;
    station::Station station(settings, events, &stop, ReaderLink::ProgramLink());
    station.AddSink(std::make_unique<KeptRecords>(kept));

    EXPECT_EQ(station.Run(), station::ExitOutOfLimits);
    ASSERT_EQ(kept.size(), 1u);
    const records::RunRecord& r = kept[0];
    ASSERT_EQ(r.steps.size(), 4u) << "the later steps ran";
    EXPECT_EQ(RequestsOf('H'), 3u);
    ASSERT_EQ(r.measurements.size(), 3u) << "the later measurements were taken";
    EXPECT_FALSE(r.measurements[0].pass);
    EXPECT_TRUE(r.measurements[1].pass);
    EXPECT_TRUE(r.measurements[2].pass);
    EXPECT_EQ(r.outcome, Outcome::OutOfLimits);
    EXPECT_EQ(r.exitStatus, station::ExitOutOfLimits);
    EXPECT_EQ(r.Reason(), "read: out-of-limits");
    EXPECT_EQ(r.FirstFailed()->name, "quick");

    // A later failure of another kind leaves the first one's status.
    ReaderLink::ClosePort();
    Answering(reader);
    requests.clear();
    silentFirst = {{'H', 1}};                            // the first read: no reply, then goes on
    settings.steps[1].limits.clear();                    // no-reply, exit status 4
    settings.steps[2].limits = {TimeAtMost("quick", 1)}; // out of limits
    KeptEvents again;
    kept.clear();
    station::Station second(settings, again, &stop, ReaderLink::ProgramLink());
    second.AddSink(std::make_unique<KeptRecords>(kept));
    EXPECT_EQ(second.Run(), station::ExitNoReply);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].steps.size(), 4u);
    EXPECT_EQ(kept[0].outcome, Outcome::NoReply);
    EXPECT_EQ(kept[0].FailedStep(), "read");
    EXPECT_EQ(kept[0].steps[1].outcome, Outcome::NoReply);
    EXPECT_EQ(kept[0].steps[2].outcome, Outcome::OutOfLimits);
}

// A set-up that fails ends the station before any card: no run, no record, its status the
// failed step's; one that passes comes once before the runs, which alone are counted.
TEST_F(StationStops, ASetUpRunsOnceBeforeAnyCardAndItsFailureEndsTheStation) {
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a set-up that fails" : "a set-up that passes");
        ReaderLink::ClosePort();
        sim::ReaderModel reader({});
        Answering(reader);
        requests.clear();
        silentFirst = {{'S', fails ? 3 : 0}};
        station::Settings settings = ReaderSettings();
        settings.repeat = 2;
        settings.setup = {StepOf(Kind::Link)};
        settings.setup[0].retries = 1;
        settings.steps = {StepOf(Kind::Card)};
        settings.cleanup = {StepOf(Kind::Link)};
        KeptEvents events;
        std::vector<records::RunRecord> kept;
        platform::StopSignalCell stop = 0;
        station::Station station(settings, events, &stop, ReaderLink::ProgramLink());
        station.AddSink(std::make_unique<KeptRecords>(kept));

        EXPECT_EQ(station.Run(), fails ? station::ExitNoReply : station::ExitOk);
        ASSERT_FALSE(events.parts.empty());
        const station::PartResult& setUp = events.parts[0];
        EXPECT_EQ(setUp.part, station::StepPart::SetUp);
        EXPECT_EQ(setUp.status, fails ? station::ExitNoReply : station::ExitOk);
        ASSERT_EQ(setUp.steps.size(), 1u);
        if (fails) {
            EXPECT_EQ(setUp.steps[0].record.tries,
                      (std::vector<Outcome>{Outcome::NoReply, Outcome::NoReply}));
            EXPECT_EQ(RequestsOf('G'), 0u) << "no card was asked for";
            EXPECT_TRUE(events.runs.empty());
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(events.parts.size(), 1u) << "nothing was set up to clean up";
        } else {
            EXPECT_EQ(RequestsOf('G'), 2u);
            EXPECT_EQ(events.tally.runs, 2) << "neither set-up nor clean-up is a run";
            ASSERT_EQ(kept.size(), 2u);
            EXPECT_EQ(kept[0].steps.size(), 1u) << "a run's record holds its own steps";
            ASSERT_EQ(events.parts.size(), 2u);
            EXPECT_EQ(events.parts[1].part, station::StepPart::CleanUp);
            EXPECT_EQ(events.parts[1].status, station::ExitOk);
            EXPECT_EQ(RequestsOf('S'), 2u) << "a link for the set-up, one for the clean-up";
            EXPECT_EQ(requests.back()[0], 'V') << "the clean-up came last";
        }
    }
}

// The operator's stop ends the runs; the clean-up still runs, past the stop, and the stop
// stands as the station's status.
TEST_F(StationStops, ACleanUpRunsAfterAStopAndTheStopStands) {
    sim::ReaderModel reader({});
    Answering(reader);
    platform::StopSignalCell stop = 0;
    station::Settings settings = ReaderSettings();
    settings.repeat = 0; // until stopped
    settings.steps = {StepOf(Kind::Card), StepOf(Kind::Read)};
    settings.cleanup = {StepOf(Kind::Link), StepOf(Kind::Card)};
    int reads = 0;
    settings.observer = [&](const ReaderLink::TraceEvent& e, const std::string&) {
        if (e.kind == ReaderLink::TraceEvent::Kind::Sent && e.bytes.size() > 1 &&
            e.bytes[1] == 'H' && ++reads == 2)
            stop = SIGINT;
    };
    KeptEvents events;
    std::vector<records::RunRecord> kept;
    station::Station station(settings, events, &stop, ReaderLink::ProgramLink());
    station.AddSink(std::make_unique<KeptRecords>(kept));

    EXPECT_EQ(station.Run(), station::ExitInterrupted);
    EXPECT_EQ(events.tally.runs, 2);
    EXPECT_EQ(events.tally.interrupted, 1);
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_EQ(events.parts.size(), 1u);
    const station::PartResult& cleanUp = events.parts[0];
    EXPECT_EQ(cleanUp.part, station::StepPart::CleanUp);
    EXPECT_TRUE(cleanUp.afterStop);
    EXPECT_EQ(cleanUp.status, station::ExitOk);
    ASSERT_EQ(cleanUp.steps.size(), 2u) << "each of its steps ran";
    EXPECT_EQ(cleanUp.steps[1].record.outcome, Outcome::Ok);
    EXPECT_EQ(RequestsOf('S'), 2u) << "the reader asked who it is once, and the clean-up's link";
    EXPECT_EQ(kept[1].readerSerial, "KS250001") << "the port stayed open: the same reader";
    EXPECT_EQ(RequestsOf('H'), 2u) << "two runs' reads";
    EXPECT_EQ(RequestsOf('G'), 3u) << "two runs' cards and the clean-up's";
    EXPECT_NE(stop, 0) << "the stop stands";
}

} // namespace
