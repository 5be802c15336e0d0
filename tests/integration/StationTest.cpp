// kamplo-ic as a production station runs it, against the simulator: cards swapped by the
// operator, a reader pulled out and put back, a device that is not there, Ctrl+C.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/Stopwatch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

using testing_support::ChildProcess;
using testing_support::CliRun;

class Station : public testing_support::CliFixture {
protected:
    // The station's next run line ("run N: ...", "COM3 run N: ..." beside other readers),
    // skipping the original-data lines of a test; empty when none came in time.
    static std::string NextRun(ChildProcess& station, int timeoutMs) {
        std::string line;
        const testing_support::Stopwatch stopwatch;
        while (stopwatch.Ms() < timeoutMs)
            if (station.ReadLine(line, timeoutMs - static_cast<int>(stopwatch.Ms())) &&
                (line.rfind("run ", 0) == 0 || line.rfind("COM", 0) == 0))
                return line;
        return {};
    }
    void PutCard(const std::string& id) { std::ofstream(cardFile_) << id << "\n"; }
    void TakeCardAway() { std::ofstream(cardFile_).flush(); }
    // Waits (bounded) until the station's standard error has said `words` `times` times.
    void AwaitErr(const std::string& words, size_t times = 1) const {
        for (int waited = 0;
             waited < testing_support::WallClockBound(10000) && Count(Err(), words) < times;
             waited += 10)
            usleep(10 * 1000);
    }
    std::string Err() const {
        std::ifstream in(errFile_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // The reader on its stable name, as a USB adapter's by-id link: there while plugged in.
    std::unique_ptr<testing_support::SimProcess> PlugIn(std::vector<std::string> args = {}) {
        auto sim = StartSim(std::move(args));
        EXPECT_EQ(symlink(sim->DevicePath().c_str(), reader_.c_str()), 0);
        return sim;
    }
    void PullOut(std::unique_ptr<testing_support::SimProcess>& sim) {
        unlink(reader_.c_str());
        sim.reset();
    }
    ChildProcess StartStation(std::vector<std::string> args) {
        args.insert(args.begin(), KAMPLO_CLI_PROGRAM);
        return ChildProcess(std::move(args), errFile_);
    }

    const std::string cardFile_ = home_ + "/card";
    const std::string errFile_ = home_ + "/station-err.txt";
    const std::string reader_ = home_ + "/reader";
};

constexpr const char* CardA = "E004015012345678";
constexpr const char* CardB = "E0040150ABCDEF01";

// Each card is tested once however long it stays; a card taken away and put back is new. A
// stop while the station waits for the next card is no run: no line, no record.
TEST_F(Station, CardWaitNewTestsEachSwappedCardOnce) {
    PutCard(CardA);
    auto sim = StartSim({"--card-file", cardFile_});
    const std::string journal = home_ + "/records.jsonl";
    ChildProcess station = StartStation({"--port", "3", "--repeat", "forever", "--record", journal,
                                         "card", "--wait", "--new", "test", "--first", "20"});
    EXPECT_NE(
        NextRun(station, testing_support::WallClockBound(10000)).find(std::string("run 1: PASS")),
        std::string::npos);
    EXPECT_EQ(NextRun(station, 800), "") << "card A is still there: nothing to test";

    PutCard(CardB);
    const std::string second = NextRun(station, testing_support::WallClockBound(10000));
    EXPECT_NE(second.find("run 2: PASS"), std::string::npos) << second;
    EXPECT_NE(second.find(std::string("card ") + CardB + "  "), std::string::npos) << second;
    EXPECT_NE(second.find("(card after "), std::string::npos) << second;
    EXPECT_EQ(NextRun(station, 600), "");

    TakeCardAway();
    usleep(600 * 1000); // the reader answers "no card" in between
    PutCard(CardB);
    EXPECT_NE(NextRun(station, testing_support::WallClockBound(10000)).find("run 3: PASS"),
              std::string::npos)
        << "a card put back after the reader saw none is new";

    // The next run's wait has begun once it asks for the next card; a stop then is no run.
    const std::string tested =
        std::string("place the next card on the reader (") + CardB + " was tested by the last run)";
    AwaitErr(tested, 2);
    station.Signal(SIGINT);
    const std::string rest = station.ReadRest(testing_support::WallClockBound(10000));
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 130);
    EXPECT_EQ(rest.find("run 4"), std::string::npos) << rest;
    EXPECT_NE(rest.find("runs 3, passed 3, failed 0, yield 100.0 %"), std::string::npos) << rest;
    EXPECT_NE(rest.find("; stopped by the operator while waiting for a card\n"), std::string::npos)
        << rest;
    EXPECT_EQ(rest.find("FAIL"), std::string::npos) << "waiting for a card is no failure";
    EXPECT_EQ(Count(Err(), tested), 2u) << "said once a wait: " << Err();
    EXPECT_EQ(Count(Err(), "Original data of"), 3u) << "stderr a file: each card's original data";
    std::ifstream in(journal);
    std::vector<std::string> outcomes;
    for (std::string line; std::getline(in, line);)
        outcomes.push_back(nlohmann::json::parse(line).value("outcome", ""));
    EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok", "ok"})) << "no INTERRUPTED record";
}

// A reader pulled out while the station waits is waited for, said once, and the loop goes on
// with the same card still counted as tested.
TEST_F(Station, AReaderPulledOutIsWaitedForAndTheLoopGoesOn) {
    PutCard(CardA);
    auto sim = PlugIn({"--card-file", cardFile_});
    ChildProcess station = StartStation({"--device", reader_, "--repeat", "forever", "--json",
                                         "card", "--wait", "--new", "test", "--first", "20"});
    std::string line;
    ASSERT_TRUE(station.ReadLine(line, testing_support::WallClockBound(10000)));
    EXPECT_EQ(nlohmann::json::parse(line).value("outcome", ""), "ok") << line;

    PullOut(sim);
    usleep(1500 * 1000);
    PutCard(CardB);
    sim = PlugIn({"--card-file", cardFile_});
    ASSERT_TRUE(station.ReadLine(line, testing_support::WallClockBound(10000))) << Err();
    const nlohmann::json second = nlohmann::json::parse(line);
    EXPECT_EQ(second.value("run", 0), 2);
    EXPECT_EQ(second.value("outcome", ""), "ok") << line;
    // The wait for the device and the wait for the card are apart, and add up to no more than
    // the run took: the reader's time is what is left.
    const long deviceWait = second.value("deviceWaitMs", 0),
               cardWait = second.value("cardWaitMs", 0);
    EXPECT_GE(deviceWait, 1000) << line;
    EXPECT_GE(deviceWait + cardWait, 1500) << line;
    EXPECT_LE(deviceWait + cardWait, second.value("elapsedMs", 0)) << line;

    station.Signal(SIGINT);
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 130);
    const std::string err = Err();
    EXPECT_EQ(Count(err, reader_ + ": no device there; waiting for it to come back"), 1u) << err;
    EXPECT_EQ(Count(err, reader_ + " is back after "), 1u) << err;
}

// Every record names the reader it was made on, though no step links: asked once the port
// opened, for every run after; a command whose first step links asks nothing besides.
TEST_F(Station, EveryRecordNamesItsReader) {
    auto sim = StartSim({"--serial", "KS250009"});
    const struct {
        const char* args;
        size_t runs;
        size_t serialAsked; // S requests in the trace
    } cases[] = {
        {"--repeat 3 card read", 3, 1},
        {"link card", 1, 1},
        {"--repeat 2 link card", 2, 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string journal = home_ + "/records" + std::to_string(++n) + ".jsonl";
        const CliRun run = Command("--port 3 --trace --record " + journal + " " + c.args);
        EXPECT_EQ(run.status, 0) << c.args << "\n" << run.out << run.err;
        EXPECT_EQ(Count(run.err, "-> 01 53 "), c.serialAsked) << c.args << "\n" << run.err;
        EXPECT_EQ(Count(run.err, "-> 01 56 "), c.serialAsked) << c.args << "\n" << run.err;
        std::ifstream in(journal);
        size_t records = 0;
        for (std::string line; std::getline(in, line); ++records) {
            const nlohmann::json reader =
                nlohmann::json::parse(line).value("reader", nlohmann::json());
            EXPECT_EQ(reader.value("serialNumber", ""), "KS250009") << c.args << ": " << line;
            EXPECT_EQ(reader.value("version", ""), "KAMPLO-IC R 1.50") << c.args << ": " << line;
        }
        EXPECT_EQ(records, c.runs) << c.args;
    }
}

// A reader swapped while its device was away is another reader: the records after it name the
// new one, and the station says so once, the new reader's serial number shown inert (its line
// breaks begin no line of their own).
TEST_F(Station, AReaderSwappedWhileAwayIsNamedInTheRecordsAfter) {
    const struct {
        std::string serial, shown;
    } cases[] = {{"KS250777", "KS250777"}, {"KS\nPASS\n", "KS\\x0aPASS\\x0a"}};
    size_t swaps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ++swaps;
        PutCard(CardA);
        auto sim = PlugIn({"--card-file", cardFile_, "--serial", "KS250001"});
        ChildProcess station = StartStation(
            {"--device", reader_, "--repeat", "forever", "--json", "card", "--wait", "--new"});
        std::string line;
        ASSERT_TRUE(station.ReadLine(line, testing_support::WallClockBound(10000))) << Err();
        EXPECT_EQ(nlohmann::json::parse(line)["reader"].value("serialNumber", ""), "KS250001")
            << line;

        PullOut(sim);
        AwaitErr("no device there; waiting", swaps); // the file keeps each station's words
        PutCard(CardB);
        sim = PlugIn({"--card-file", cardFile_, "--serial", c.serial});
        ASSERT_TRUE(station.ReadLine(line, testing_support::WallClockBound(10000))) << Err();
        const nlohmann::json second = nlohmann::json::parse(line);
        EXPECT_EQ(second.value("run", 0), 2) << line;
        EXPECT_EQ(second.value("outcome", ""), "ok") << line;
        EXPECT_EQ(second["reader"].value("serialNumber", ""), c.serial) << line;

        station.Signal(SIGINT);
        EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 130);
        PullOut(sim);
        const std::string err = Err();
        EXPECT_EQ(Count(err, "kamplo-ic: the reader on " + reader_ + " is now " + c.shown +
                                 " (was KS250001)\n"),
                  1u)
            << err;
        EXPECT_EQ(Count(err, "\nPASS\n"), 0u) << err;
    }
}

// A device that is not there never spins the loop: one wait, said once, for as long as it
// takes; the runs of --repeat N are the runs made once it is there.
TEST_F(Station, AMissingDeviceIsWaitedForNotFailedRunAfterRun) {
    {
        ChildProcess station = StartStation({"--device", reader_, "--repeat", "forever", "link"});
        // A second of waiting once it says it waits: the wait it reports is at least that.
        AwaitErr("no device there; waiting");
        usleep(1000 * 1000);
        station.Signal(SIGINT);
        const std::string out = station.ReadRest(testing_support::WallClockBound(10000));
        EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 130);
        EXPECT_TRUE(std::regex_match(
            out,
            std::regex(
                "run 1: INTERRUPTED  [0-9:]{8}  [0-9]+ ms \\([1-9][0-9]*\\.[0-9] s waiting for the "
                "device\\)\n"
                "runs 1, passed 0, failed 0, interrupted 1 \\(stopped by the "
                "operator\\)\n")))
            << out;
        EXPECT_EQ(Count(Err(), "no device there; waiting"), 1u) << Err();
    }
    ChildProcess station = StartStation({"--device", reader_, "--repeat", "3", "link"});
    // Plugged in once it waits (the first station's words are in the same file).
    AwaitErr("no device there; waiting", 2);
    usleep(300 * 1000);
    auto sim = PlugIn();
    const std::string out = station.ReadRest(testing_support::WallClockBound(10000));
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 0) << out;
    EXPECT_NE(out.find("run 1: PASS"), std::string::npos) << out;
    EXPECT_NE(out.find("s waiting for the device)"), std::string::npos) << out;
    EXPECT_NE(out.find("runs 3, passed 3, failed 0"), std::string::npos) << out;
}

// --timeout bounds the reader's work: the time a card takes to come is the operator's.
TEST_F(Station, WaitingForACardIsNotTheReadersTime) {
    TakeCardAway();
    auto sim = StartSim({"--card-file", cardFile_});
    {
        // The card comes 1.3 s after the tool asks for it: longer than the run's --timeout.
        ChildProcess late =
            StartStation({"--port", "3", "--timeout", "1", "card", "--wait", "5", "read"});
        AwaitErr("place a card on the reader");
        usleep(1300 * 1000);
        PutCard(CardA);
        const std::string out = late.ReadRest(testing_support::WallClockBound(10000));
        EXPECT_EQ(late.Wait(testing_support::WallClockBound(10000)), 0) << out << Err();
        std::smatch after;
        ASSERT_TRUE(std::regex_search(out, after,
                                      std::regex("Card at the reader after ([0-9]+\\.[0-9]) s")))
            << out;
        EXPECT_GE(std::stod(after[1]), 1.3) << out;
        EXPECT_NE(out.find("Read Block Data = ["), std::string::npos) << out;
        EXPECT_EQ(Count(Err(), "kamplo-ic: place a card on the reader\n"), 1u)
            << "the first card asked for once: " << Err();
    }

    // The card that stays is not a new one, however long the wait allows.
    const CliRun same = Command("--port 3 --repeat 2 card --wait=1 --new");
    EXPECT_EQ(same.status, 5) << same.out << same.err;
    EXPECT_NE(same.out.find("run 2: FAIL card: no-card"), std::string::npos) << same.out;
    EXPECT_NE(same.err.find("no new card within 1 s"), std::string::npos) << same.err;
    EXPECT_NE(Command("card --new").err.find("--new needs --wait"), std::string::npos);
}

// Four readers side by side in one station: each waits for its own cards; one pulled out and
// put back waits alone while the others go on; one whose card is left changed stops alone, and
// the station ends with status 8 however the others did. One journal holds every reader's
// records, each with its port.
TEST_F(Station, ReadersSideBySideRunOnTheirOwn) {
    const auto card = [this](int port, const std::string& id) {
        std::ofstream(cardFile_ + std::to_string(port)) << id << "\n";
    };
    const auto sim = [this](int port, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--as-port", std::to_string(port), "--card-file",
                                   cardFile_ + std::to_string(port)});
        return std::make_unique<testing_support::SimProcess>(std::move(args));
    };
    for (const int port : {3, 4, 5, 6})
        card(port, "E00401500000000" + std::to_string(port));
    auto com3 = sim(3), com4 = sim(4), com6 = sim(6);
    auto com5 = sim(5, {"--write-faults", "ok,dropped"}); // the pattern stays on the card
    const std::string journal = home_ + "/records.jsonl";
    ChildProcess station = StartStation({"--port", "3", "--port", "4", "--port", "5", "--port", "6",
                                         "--repeat", "forever", "--record", journal, "card",
                                         "--wait", "--new", "test", "--first", "10"});
    // Each reader's line for its card, named by its port, in the order they ended.
    std::map<std::string, std::string> first;
    for (int n = 0; n < 4; ++n) {
        const std::string line = NextRun(station, testing_support::WallClockBound(10000));
        first[line.substr(0, line.find(' '))] = line;
    }
    ASSERT_EQ(first.size(), 4u) << testing::PrintToString(first) << Err();
    for (const char* port : {"COM3", "COM4", "COM6"})
        EXPECT_EQ(first[port].rfind(std::string(port) + " run 1: PASS  card E00401500000000", 0),
                  0u)
            << first[port];
    EXPECT_EQ(first["COM5"].rfind("COM5 run 1: FAIL test: card-changed", 0), 0u) << first["COM5"];

    // COM4 pulled out: it waits alone, and COM3's next card is tested meanwhile; COM5's loop
    // has stopped, so its next card is not.
    com4.reset();
    AwaitErr(": no device there; waiting");
    card(3, "E004015000000033");
    card(5, "E004015000000055");
    const std::string next = NextRun(station, testing_support::WallClockBound(10000));
    EXPECT_EQ(next.rfind("COM3 run 2: PASS  card E004015000000033", 0), 0u) << next << Err();
    card(4, "E004015000000044");
    com4 = sim(4);
    const std::string back = NextRun(station, testing_support::WallClockBound(10000));
    EXPECT_EQ(back.rfind("COM4 run 2: PASS  card E004015000000044", 0), 0u) << back << Err();
    EXPECT_NE(back.find("s waiting for the device)"), std::string::npos) << back;

    station.Signal(SIGINT);
    const std::string rest = station.ReadRest(testing_support::WallClockBound(10000));
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 8)
        << "a card left changed outweighs the stop\n"
        << rest;
    EXPECT_EQ(rest.find("COM5 run 2"), std::string::npos) << rest;
    EXPECT_NE(rest.find("COM5: runs 1, passed 0, failed 1 (test: card-changed 1)"),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("COM5: stopped after run 1: card E004015000000005 was left changed: "),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("COM4: runs 2, passed 2, failed 0"), std::string::npos) << rest;
    EXPECT_NE(rest.find("all 4 readers: runs 6, passed 5, failed 1 (test: card-changed 1)"),
              std::string::npos)
        << rest;
    const std::string err = Err();
    // Said once, and by COM4 (with the device it leads to when the port map still named one).
    EXPECT_EQ(Count(err, ": no device there; waiting"), 1u) << "only COM4 was gone: " << err;
    EXPECT_TRUE(std::regex_search(
        err, std::regex("kamplo-ic: COM4( \\([^)]*\\))?: no device there; waiting")))
        << err;
    EXPECT_EQ(Count(err, "COM4 is back after "), 1u) << err;

    std::ifstream in(journal);
    std::map<int, std::vector<std::string>> byPort;
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        byPort[record.value("comPort", 0)].push_back(record.value("outcome", "") + " " +
                                                     record.value("cardId", ""));
    }
    EXPECT_EQ(byPort[3], (std::vector<std::string>{"ok E004015000000003", "ok E004015000000033"}));
    EXPECT_EQ(byPort[4], (std::vector<std::string>{"ok E004015000000004", "ok E004015000000044"}));
    EXPECT_EQ(byPort[5], (std::vector<std::string>{"card-changed E004015000000005"}));
    EXPECT_EQ(byPort[6], (std::vector<std::string>{"ok E004015000000006"}));
}

// Two names of one device would have two readers take each other's replies: refused before
// any port is opened.
TEST_F(Station, OneDeviceIsOneReader) {
    auto sim = StartSim();
    ASSERT_EQ(Command("map 13 " + sim->DevicePath()).status, 0);
    const CliRun twice = Command("--port 3 --port 13 --repeat forever link");
    EXPECT_EQ(twice.status, 1) << twice.out << twice.err;
    EXPECT_NE(twice.err.find("COM3 and COM13 lead to the same device, "), std::string::npos)
        << twice.err;
    EXPECT_EQ(twice.out, "");
}

} // namespace
