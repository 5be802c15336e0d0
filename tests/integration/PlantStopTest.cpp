// What a stop does to a send or a reading that the plant's database does not answer (its server
// frozen where it stands, or a relay before it that holds every byte): the tool ends within
// its bound with 130 and says what the database took; a connection cut off says how far the
// send had come; and a journal the station's sender cannot read is said as the journal's.
#include "support/ChildProcess.h"
#include "support/HoldingRelay.h"
#include "support/PlantFixture.h"
#include "support/RecordLines.h"
#include "support/Stopwatch.h"

#include "records/RunRecord.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <unistd.h>

namespace {

using testing_support::ChildProcess;
using testing_support::CliRun;
using testing_support::WallClockBound;

class PlantDatabaseStop : public testing_support::PlantFixture {
protected:
    // A journal of `count` runs no database has yet, a millisecond apart from `firstMs` on.
    static void WriteBacklog(const std::string& journal, int count, uint64_t firstMs) {
        std::ofstream out(journal);
        for (int i = 0; i < count; ++i) {
            records::RunRecord r = testing_support::WholeRun(firstMs + static_cast<uint64_t>(i),
                                                             records::Outcome::Ok, "backlog");
            r.steps.resize(1);
            r.steps[0].step = "card";
            out << records::RecordText(r) << "\n";
        }
    }
    std::string Text(const std::string& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Waits (bounded) until the first batch is in: the sent mark is there.
    static bool FirstBatchIn(const std::string& journal) {
        const std::string mark = journal + ".sent";
        for (int waited = 0; waited < WallClockBound(20000); waited += 5) {
            if (access(mark.c_str(), F_OK) == 0) return true;
            usleep(5 * 1000);
        }
        return false;
    }
    // The number after `word` in a send's line ("sent 3500, ..."); -1 when there is none.
    static long Figure(const std::string& out, const std::string& word) {
        std::smatch m;
        if (!std::regex_search(out, m, std::regex(word + " ([0-9]+)"))) return -1;
        return std::stol(m[1]);
    }
};

// The bound the tool states for ending after a stop, and what a test allows beyond it for the
// exit itself on a busy machine.
constexpr long long StopBoundMs = 2000, ExitMs = 1500;

// A server frozen (SIGSTOP on its processes) while connecting, or with a batch in flight, or
// while the records are read from it: the tool ends within its bound of a Ctrl+C, with 130,
// says what the database took, and moves the sent mark past no more: the next send takes the
// rest, and every record is stored once.
TEST_F(PlantDatabaseStop, AStopEndsWhatAFrozenDatabaseDoesNotAnswer) {
    const struct {
        const char* what;
        int records;
        bool freezeAfterFirstBatch;
        bool read; // records --from instead of a send
        const char* err;
    } cases[] = {
        {"connecting", 1, false, false,
         "did not answer the batch in flight within 2 s of the stop"},
        {"a batch in flight", 60000, true, false,
         "did not answer the batch in flight within 2 s of the stop"},
        {"reading the records", 0, false, true,
         "; stopped (the plant database did not answer within 2 s of the stop)"},
    };
    uint64_t firstMs = 1797414067123;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string journal = home_ + "/" + std::to_string(firstMs) + ".jsonl";
        WriteBacklog(journal, c.records, firstMs);
        firstMs += 100000;
        const std::string errFile = journal + ".err";
        std::vector<std::string> args = {KAMPLO_CLI_PROGRAM, "records"};
        if (c.read)
            args.insert(args.end(), {"--from", server_.Connection()});
        else
            args.insert(args.end(),
                        {"--send", "--record", journal, "--record-to", server_.Connection()});
        if (!c.freezeAfterFirstBatch) {
            ASSERT_TRUE(server_.Freeze());
        }
        struct Thaw {
            testing_support::PostgresServer& server;
            ~Thaw() { server.Thaw(); }
        } thaw{server_};
        ChildProcess tool(args, errFile);
        if (c.freezeAfterFirstBatch) {
            ASSERT_TRUE(FirstBatchIn(journal)) << "no batch went";
            ASSERT_TRUE(server_.Freeze());
        }
        usleep(1000 * 1000); // the tool waits for an answer that does not come
        tool.Signal(SIGINT);
        const testing_support::Stopwatch sinceStop;
        const int status = tool.Wait(WallClockBound(StopBoundMs + ExitMs));
        const long long tookMs = sinceStop.Ms();
        const std::string out = tool.ReadRest(1000), err = Text(errFile);
        EXPECT_EQ(status, 130) << out << err;
        EXPECT_LT(tookMs, WallClockBound(StopBoundMs + ExitMs));
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("Uid=postgres"), std::string::npos) << "the connection text never shows";
        ASSERT_TRUE(server_.Thaw());
        if (c.read) continue;
        EXPECT_NE(out.find(", stopped\n"), std::string::npos) << out;
        EXPECT_NE(err.find("the database keeps each run once, by its run ID"), std::string::npos)
            << err;
        const long sent = Figure(out, "sent");
        ASSERT_GE(sent, 0) << out;
        const long stored = static_cast<long>(Stored().size());
        // The batch in flight may have been committed, its answer never sent.
        EXPECT_GE(stored - before, sent) << out;
        EXPECT_LE(stored - before, sent + 500) << out;
        const CliRun rest = Command("records --send --record " + journal + " --record-to '" +
                                    server_.Connection() + "'");
        EXPECT_EQ(rest.status, 0) << rest.out << rest.err;
        EXPECT_EQ(Figure(rest.out, "sent") + Figure(rest.out, "already there"), c.records - sent)
            << "the sent mark stood where the database had confirmed: " << out << rest.out;
        EXPECT_EQ(static_cast<long>(Stored().size()), stored + Figure(rest.out, "sent"));
    }
    EXPECT_EQ(Stored().size(), 60001u) << "every record, once";
}

// A connection cut off (a relay before the server closes both sides, as a server killed does)
// with or without a stop before it: the line counts what still waits, the status is 130 for a
// stop, and the words say how far the send had come.
TEST_F(PlantDatabaseStop, ASendCutOffSaysWhatWentAndWhatWaits) {
    const struct {
        const char* what;
        int records;
        bool holdAfterFirstBatch, stop;
        int status;
        const char* err;
    } cases[] = {
        {"cut while connecting", 1, false, false, 1, "took no record: "},
        {"stopped, then cut while connecting", 1, false, true, 130, "took no record: "},
        {"cut after some batches", 60000, true, false, 1, "stopped answering after "},
        {"stopped, then cut after some batches", 60000, true, true, 130,
         "stopped answering after "},
    };
    uint64_t firstMs = 1797414067123;
    long storedBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string journal = home_ + "/" + std::to_string(firstMs) + ".jsonl";
        WriteBacklog(journal, c.records, firstMs);
        // What the cases before this one stored.
        const long before = static_cast<long>(Stored().size());
        firstMs += 100000;
        const std::string errFile = journal + ".err";
        testing_support::HoldingRelay relay(server_.Port());
        if (!c.holdAfterFirstBatch) relay.Hold();
        ChildProcess tool({KAMPLO_CLI_PROGRAM, "records", "--send", "--record", journal,
                           "--record-to", server_.Connection(relay.Port())},
                          errFile);
        if (c.holdAfterFirstBatch) {
            ASSERT_TRUE(FirstBatchIn(journal)) << "no batch went";
            relay.Hold();
        }
        usleep(500 * 1000);
        if (c.stop) {
            tool.Signal(SIGINT);
            usleep(300 * 1000);
        }
        relay.Cut();
        const int status = tool.Wait(WallClockBound(StopBoundMs + ExitMs));
        const std::string out = tool.ReadRest(1000), err = Text(errFile);
        EXPECT_EQ(status, c.status) << out << err;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        const long sent = Figure(out, "sent"), stored = static_cast<long>(Stored().size());
        EXPECT_GE(stored - storedBefore, sent) << out;
        EXPECT_LE(stored - storedBefore, sent + 500) << out;
        EXPECT_EQ(Figure(out, "waiting"), c.records - sent) << out;
        if (c.holdAfterFirstBatch) {
            EXPECT_GT(sent, 0) << out;
            EXPECT_EQ(err.find("took no record"), std::string::npos) << err;
            EXPECT_NE(err.find("stopped answering after " + std::to_string(sent) + " records: "),
                      std::string::npos)
                << err;
        }
        storedBefore = stored;
    }
}

// A station whose journal can't be written (a kernel file that only reads, and never ends)
// ends with 10; its sender, which could not read that journal, says so, and does not blame the
// database, which was there.
TEST_F(PlantDatabaseStop, AJournalTheSenderCannotReadIsSaidAsTheJournals) {
    if (access("/proc/kmsg", R_OK) != 0) GTEST_SKIP() << "/proc/kmsg is not readable here";
    auto sim = StartSim();
    const CliRun r =
        Command("-p3 --record /proc/kmsg --record-to '" + server_.Connection() + "' link");
    EXPECT_EQ(r.status, 10) << r.out << r.err;
    EXPECT_EQ(r.err.find("did not answer"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the plant's sender could not read the journal /proc/kmsg"),
              std::string::npos)
        << r.err;
}

} // namespace
