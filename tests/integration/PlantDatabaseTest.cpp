// Records sent to the plant's database through ODBC, against a real PostgreSQL server the test
// starts itself: a server stopped during a station loop and started again gets every record
// once; a connection cut after COMMIT and before its answer stores no duplicate; eight
// stations sending 10,000 runs at once leave no gap and no duplicate.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"
#include "support/PlantFixture.h"
#include "support/PostgresServer.h"
#include "support/RecordLines.h"
#include "support/Stopwatch.h"

#include "platform/SqlConnection.h"
#include "records/RunId.h"
#include "records/RunRecord.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

using testing_support::ChildProcess;
using testing_support::CliRun;
using testing_support::WholeRun;
using json = nlohmann::json;

class PlantDatabase : public testing_support::PlantFixture {};

// A journal of `count` runs that no database has yet, a millisecond apart.
void WriteBacklog(const std::string& journal, int count) {
    std::ofstream out(journal);
    for (int i = 0; i < count; ++i) {
        records::RunRecord r =
            WholeRun(1797414067123 + static_cast<uint64_t>(i), records::Outcome::Ok, "backlog");
        r.steps.resize(2);
        r.steps[0].step = "link";
        r.steps[1].step = "card";
        out << records::RecordText(r) << "\n";
    }
}

TEST_F(PlantDatabase, AServerStoppedDuringAStationGetsEveryRecordOnceItIsBack) {
    auto sim = StartSim({"--think", "20"});
    ChildProcess station({KAMPLO_CLI_PROGRAM, "--port", "3", "--record", journal_, "--record-to",
                          server_.Connection(), "--repeat", "forever", "link", "card"},
                         home_ + "/station-err.txt");
    usleep(800 * 1000);
    ASSERT_TRUE(server_.Stop());
    usleep(1500 * 1000); // runs go on, their records wait in the journal
    ASSERT_TRUE(server_.Start());
    // A later run sends what waited (retries back off from 1 s): signalled once it says so, on a
    // busy machine as on a quiet one.
    const auto said = [&] {
        std::ifstream errors(home_ + "/station-err.txt");
        return std::string((std::istreambuf_iterator<char>(errors)), {});
    };
    for (int waited = 0; waited < testing_support::WallClockBound(20000) &&
                         said().find("the plant database is back") == std::string::npos;
         waited += 50)
        usleep(50 * 1000);
    station.Signal(SIGINT);
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 130);
    const std::string err = said();
    EXPECT_NE(err.find("took no record"), std::string::npos) << err;
    EXPECT_NE(err.find("the plant database is back"), std::string::npos) << err;
    EXPECT_EQ(err.find("PWD"), std::string::npos);
    // What the last runs left waiting goes now.
    const CliRun send = Command("records --send --record " + journal_ + " --record-to '" +
                                server_.Connection() + "'");
    EXPECT_EQ(send.status, 0) << send.out << send.err;
    const std::vector<json> kept = testing_support::JsonLinesInFile(journal_), stored = Stored();
    EXPECT_GT(kept.size(), 20u);
    EXPECT_EQ(stored.size(), kept.size()) << "every record, once";
    EXPECT_EQ(Ids(stored), Ids(kept));
    EXPECT_EQ(Ids(stored).size(), stored.size()) << "no duplicate";
    // Sent again, nothing changes.
    EXPECT_NE(Command("records --send --record " + journal_ + " --record-to '" +
                      server_.Connection() + "'")
                  .out.find("sent 0, already there 0, waiting 0"),
              std::string::npos);
}

// The runs of a station never wait for the plant's database: not while it takes a backlog of
// 10,000 records, not while it is frozen (its processes stopped where they stand, connections
// open), not while it is down; a Ctrl+C with the server frozen ends the tool within a second;
// and once the server is back every record is there once.
TEST_F(PlantDatabase, NoRunWaitsForTheDatabaseWhateverItDoes) {
    WriteBacklog(journal_, 10000);
    auto sim = StartSim({"--think", "2"});
    ChildProcess station({KAMPLO_CLI_PROGRAM, "--port", "3", "--record", journal_, "--record-to",
                          server_.Connection(), "--repeat", "forever", "link", "card"},
                         home_ + "/station-err.txt");
    // The run lines that came within `ms`, read as they come (a full pipe would stop the tool).
    const auto runLinesWithin = [&station](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        long runs = 0;
        std::string line;
        while (std::chrono::steady_clock::now() < end)
            if (station.ReadLine(line, 100) && line.rfind("run ", 0) == 0) ++runs;
        return runs;
    };
    const struct {
        const char* phase;
        std::function<bool()> before;
    } phases[] = {
        {"taking the backlog", [] { return true; }},
        {"frozen", [this] { return server_.Freeze(); }},
        {"down", [this] { return server_.Thaw() && server_.Stop(); }},
        {"back", [this] { return server_.Start(); }},
    };
    // The first run, however long a busy machine takes to start the tool; from there on a
    // station that waited for the database would make next to no run in a phase (a frozen one
    // holds it for good), one that does not makes dozens.
    std::string first;
    while (first.rfind("run ", 0) != 0)
        ASSERT_TRUE(station.ReadLine(first, testing_support::WallClockBound(10000)))
            << "no first run";
    for (const auto& p : phases) {
        ASSERT_TRUE(p.before()) << p.phase;
        EXPECT_GE(runLinesWithin(testing_support::WallClockBound(3000)), 5)
            << "runs went on while the database was " << p.phase;
    }
    runLinesWithin(2000); // the sender catches up
    ASSERT_TRUE(server_.Freeze());
    station.Signal(SIGINT);
    // The tool's own reaction: from the signal to its last words, that the port was put back
    // (the exit after them, a sanitizer's leak check among it, is not counted).
    const auto stopped = std::chrono::steady_clock::now();
    const auto errText = [this] {
        std::ifstream errors(home_ + "/station-err.txt");
        return std::string((std::istreambuf_iterator<char>(errors)), {});
    };
    while (errText().find("; the port was put back") == std::string::npos &&
           std::chrono::steady_clock::now() - stopped < std::chrono::seconds(10))
        usleep(5 * 1000);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - stopped)
                            .count();
    station.ReadRest(testing_support::WallClockBound(10000));
    const int status = station.Wait(testing_support::WallClockBound(10000));
    ASSERT_TRUE(server_.Thaw());
    const std::string err = errText();
    EXPECT_EQ(status, 130) << "a Ctrl+C with the server frozen ends the tool at once\n" << err;
    EXPECT_LT(tookMs, testing_support::WallClockBound(1000));
    EXPECT_NE(err.find("took no record"), std::string::npos) << err;
    EXPECT_EQ(err.find("Uid=postgres"), std::string::npos) << "the connection text never shows";
    const CliRun send = Command("records --send --record " + journal_ + " --record-to '" +
                                server_.Connection() + "'");
    EXPECT_EQ(send.status, 0) << send.out << send.err;
    const std::vector<json> kept = testing_support::JsonLinesInFile(journal_), stored = Stored();
    EXPECT_GT(kept.size(), 10100u);
    EXPECT_EQ(stored.size(), kept.size()) << "every record, once";
    EXPECT_EQ(Ids(stored), Ids(kept));
}

// Ctrl+C during a long `records --send` ends it between batches with 130 and says so; what it
// had sent stays sent, and the next send takes the rest: every record once.
TEST_F(PlantDatabase, AStoppedSendIsTakenUpByTheNextOnce) {
    WriteBacklog(journal_, 30000);
    const std::string errFile = home_ + "/send-err.txt";
    ChildProcess send({KAMPLO_CLI_PROGRAM, "records", "--send", "--record", journal_, "--record-to",
                       server_.Connection()},
                      errFile);
    // The first batch is in once the sent mark is there.
    const std::string mark = journal_ + ".sent";
    for (int waited = 0;
         waited < testing_support::WallClockBound(20000) && access(mark.c_str(), F_OK) != 0;
         waited += 5)
        usleep(5 * 1000);
    ASSERT_EQ(access(mark.c_str(), F_OK), 0) << "no batch went";
    send.Signal(SIGINT);
    const std::string out = send.ReadRest(testing_support::WallClockBound(5000));
    EXPECT_EQ(send.Wait(testing_support::WallClockBound(5000)), 130) << out;
    std::ifstream errors(errFile);
    const std::string err((std::istreambuf_iterator<char>(errors)), {});
    EXPECT_NE(out.find(", stopped\n"), std::string::npos) << out;
    EXPECT_NE(err.find("the send was stopped; the records not sent wait in " + journal_),
              std::string::npos)
        << err;
    const size_t before = Stored().size();
    EXPECT_GT(before, 0u);
    EXPECT_LT(before, 30000u) << "stopped before its end: " << out;

    const CliRun rest = Command("records --send --record " + journal_ + " --record-to '" +
                                server_.Connection() + "'");
    EXPECT_EQ(rest.status, 0) << rest.out << rest.err;
    EXPECT_NE(rest.out.find("sent " + std::to_string(30000 - before) + ", "), std::string::npos)
        << rest.out << " after " << before;
    const std::vector<json> kept = testing_support::JsonLinesInFile(journal_), stored = Stored();
    EXPECT_EQ(stored.size(), kept.size()) << "every record, once";
    EXPECT_EQ(Ids(stored), Ids(kept));
}

// A relay in front of the server that, once, forwards the COMMIT of a record and then cuts both
// sides off before the server's answer can reach the client.
class CutAfterCommit {
public:
    // The listener is ready before the constructor returns: a client may connect at once and waits
    // in the listen queue until Serve accepts it. The thread starts last, when the port and the
    // listener it uses are set.
    explicit CutAfterCommit(int serverPort) : serverPort_(serverPort) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        // Lets the port be bound although old connections on it are still in TIME_WAIT.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        port_ = testing_support::PostgresServer::FreePort();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Only programs on this machine can reach the relay.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CutAfterCommit() {
        // Set first, since both loops look at it between polls of at most 50 ms and end once it is
        // true.
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        // The thread uses this object's members, so it must have ended before they go; destroying
        // a std::thread that was not joined would also terminate the program.
        thread_.join();
    }
    int Port() const { return port_; }
    bool Cut() const { return cut_; }

private:
    // Serves one connection at a time, as Relay runs on the same thread; a second client waits in
    // the listen queue until the first is done. After the cut it goes on accepting, and later
    // connections are passed through whole.
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The timeout brings the loop back to look at stop_ when no client comes.
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(serverPort_));
            if (connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                Relay(client, server);
            // Relay closes nothing itself: whichever way it returns, both sides are closed here,
            // and after a COMMIT this is the cut the client sees.
            close(server);
            close(client);
        }
    }
    // Copies bytes both ways until one side ends, the relay is stopped or the cut is made. Index 0
    // is the client and 1 the server, and what is read from one is written to the other.
    void Relay(int client, int server) {
        char buffer[65536];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // A hang-up is let through as well, so that the read below returns 0 and ends the
                // pair.
                if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
                const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
                if (n <= 0) return;
                // Passed on before it is searched, so the COMMIT is already on its way to the
                // server when the cut is decided.
                write(i == 0 ? server : client, buffer, static_cast<size_t>(n));
                // Only what the client sends is searched. PostgreSQL's answer to a commit carries
                // the word COMMIT too, and must not set off the cut.
                const std::string sent = i == 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
                if (sent.find("INSERT INTO kamplo_runs") != std::string::npos) inserted_ = true;
                // The COMMIT of a record, not of the schema's look before it.
                if (inserted_ && !cut_ && sent.find("COMMIT") != std::string::npos) {
                    usleep(300 * 1000); // the server commits; its answer is never passed on
                    // Makes the cut happen once: with cut_ true the test above fails for each
                    // later COMMIT, on this connection or another.
                    cut_ = true;
                    return;
                }
            }
        }
    }
    int serverPort_, port_ = 0, listener_ = -1;
    // Atomic because two threads share them: the test sets stop_ and reads cut_ while the relay's
    // thread runs.
    std::atomic<bool> stop_{false}, cut_{false};
    // Needs no lock, as only the relay's thread touches it. It is not reset between connections.
    bool inserted_ = false;
    std::thread thread_;
};

// One record is sent twice. The first time the server commits it but the tool never hears so; the
// second time, on a direct connection, the tool must find it there.
TEST_F(PlantDatabase, ACommitWhoseAnswerIsLostStoresNoDuplicate) {
    auto sim = StartSim();
    // Run without --record-to, so the record is in the journal and nowhere else.
    ASSERT_EQ(Command("-p3 --record " + journal_ + " link card").status, 0);
    {
        CutAfterCommit relay(server_.Port());
        const CliRun cut = Command("records --send --record " + journal_ + " --record-to '" +
                                   server_.Connection(relay.Port()) + "'");
        // If the relay had cut nothing, the checks below would say nothing about a lost answer.
        EXPECT_TRUE(relay.Cut()) << "the relay saw no COMMIT: " << cut.out << cut.err;
        EXPECT_EQ(cut.status, 1) << cut.out << cut.err;
        // The tool can't tell a lost answer from a lost commit, so it counts the record as waiting
        // and leaves it to be sent again.
        EXPECT_NE(cut.out.find("sent 0, already there 0, waiting 1"), std::string::npos) << cut.out;
    }
    EXPECT_EQ(Stored().size(), 1u) << "the commit happened, only its answer was lost";
    const CliRun again = Command("records --send --record " + journal_ + " --record-to '" +
                                 server_.Connection() + "'");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("sent 0, already there 1, waiting 0"), std::string::npos) << again.out;
    EXPECT_EQ(Stored().size(), 1u) << "sent twice, stored once";
}

// A record the database will never take as it is (a card ID longer than its column) is kept
// in the journal and said; it does not hold up the records after it, and nor does a line that
// is no run record, which is said once and never stops a station.
TEST_F(PlantDatabase, ARecordTheDatabaseRefusesHoldsUpNoOther) {
    {
        std::ofstream out(journal_);
        out << R"({"runId":["x"],"outcome":"ok"})"
            << "\n";
        for (const std::string& card : {std::string(100, 'A'), std::string("E004015012345678")}) {
            records::RunRecord f = WholeRun(1797414067123);
            f.cardId = card;
            out << records::RecordText(f) << "\n";
        }
    }
    const CliRun send = Command("records --send --record " + journal_ + " --record-to '" +
                                server_.Connection() + "'");
    EXPECT_EQ(send.status, 12) << "a record left out is no send that did all" << send.err;
    EXPECT_NE(send.out.find("sent 1, already there 0, waiting 0, refused 1"), std::string::npos)
        << send.out;
    EXPECT_NE(send.err.find("refused 1 record (kept in the journal)"), std::string::npos)
        << send.err;
    EXPECT_NE(send.err.find("1 line is not a run record (" + journal_ + ": the line at byte 0"),
              std::string::npos)
        << send.err;
    const std::vector<json> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["cardId"], "E004015012345678");
    // A station on that journal runs and sends as ever.
    std::ofstream(journal_ + ".sent", std::ios::trunc) << "0\n";
    auto sim = StartSim();
    const CliRun run =
        Command("-p3 --record " + journal_ + " --record-to '" + server_.Connection() + "' link");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("PASS"), std::string::npos) << run.out;
    EXPECT_EQ(Stored().size(), 2u) << run.err;
}

// A record a rule the plant's DBA added keeps out (a CHECK constraint, SQLSTATE 23514) is held:
// each run of the tool says so, not only the first, `records --send` ends with status 12 while
// it waits, and once the rule is dropped the next send stores it.
TEST_F(PlantDatabase, ARecordARuleOfTheDatabaseKeepsOutIsSaidUntilItGoesIn) {
    const auto record = [](const std::string& station) {
        return records::RecordText(WholeRun(1797414067123, records::Outcome::Ok, station)) + "\n";
    };
    std::ofstream(journal_) << record("line-2");
    const std::string to = " --record " + journal_ + " --record-to '" + server_.Connection() + "'";
    ASSERT_EQ(Command("records --send" + to).status, 0) << "the tables are made";
    platform::SqlConnection sql;
    std::string why;
    ASSERT_TRUE(sql.Connect(server_.Connection(), 10, why)) << why;
    const auto dba = [&](const std::string& statement) {
        return sql.Run(statement, {}, 10, why) && sql.Commit(why);
    };
    ASSERT_TRUE(dba("ALTER TABLE kamplo_runs ADD CONSTRAINT no_line_9 CHECK (station <> 'line-9')"))
        << why;
    std::ofstream(journal_, std::ios::app) << record("line-9") << record("line-2");
    auto sim = StartSim();
    const char* const said = "the plant database refuses 1 record by a rule of its own (an "
                             "integrity constraint); the last: ";
    const struct {
        std::string command;
        int status;
        std::string out, err;
    } cases[] = {
        {"records --send" + to, 12, "sent 1, already there 0, waiting 0, held back 1\n", said},
        {"records --send" + to, 12, "sent 0, already there 0, waiting 0, held back 1\n",
         "violates check constraint \"no_line_9\""},
        {"-p3 --station line-2 link" + to, 0, "", said},
        {"records --send" + to, 12, "held back 1\n", "tried again at each send"},
    };
    for (const auto& c : cases) {
        const CliRun r = Command(c.command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.command << "\n" << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.command << "\n" << r.err;
    }
    EXPECT_EQ(Stored().size(), 3u);
    ASSERT_TRUE(dba("ALTER TABLE kamplo_runs DROP CONSTRAINT no_line_9")) << why;
    const CliRun in = Command("records --send" + to);
    EXPECT_EQ(in.status, 0) << in.out << in.err;
    EXPECT_NE(in.out.find("sent 1, already there 0, waiting 0\n"), std::string::npos) << in.out;
    EXPECT_EQ(in.err.find("refuses"), std::string::npos) << in.err;
    EXPECT_EQ(Stored().size(), 4u) << "the held record, once the rule let it in";
    EXPECT_EQ(Command("records --send" + to).out.find("held back"), std::string::npos);
}

// Records the database took, whose sent mark could not be kept beside a journal in a read-only
// folder, are said as that: sent, to be sent again, and kept once by their run IDs. (Root
// writes anywhere: as root the tool runs as nobody.)
TEST_F(PlantDatabase, ASentMarkThatCannotBeKeptIsSaidAsWhatHappened) {
    const std::string folder = home_ + "/read-only", journal = folder + "/records.jsonl";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        std::ofstream out(journal);
        for (int i = 0; i < 5; ++i) {
            out << records::RecordText(WholeRun(1797414067123)) << "\n";
        }
    }
    ASSERT_EQ(chmod(home_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(journal.c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const std::string asNobody =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const std::string send =
        "records --send --record " + journal + " --record-to '" + server_.Connection() + "'";
    const struct {
        const char* out;
        const char* err;
    } cases[] = {
        {"sent 5, already there 0, waiting 5\n",
         "took 5 records (sent 5, already there 0), but cannot keep how far "},
        {"sent 0, already there 5, waiting 5\n",
         "took 5 records (sent 0, already there 5), but cannot keep how far "},
    };
    for (const auto& c : cases) {
        const CliRun r = Command(send, asNobody);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is sent again, and the database keeps each run once, by its run ID"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("took no record"), std::string::npos) << r.err;
    }
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(Stored().size(), 5u) << "sent twice, stored once";
}

// A database an earlier version of the tool made (schema version 1) is brought forward on the
// next connection, its records kept; and the records read back from it are, for every filter,
// the ones the journal gives.
TEST_F(PlantDatabase, AnOlderSchemaIsBroughtForwardAndReadsAsTheJournal) {
    {
        platform::SqlConnection sql;
        std::string error;
        ASSERT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
        for (const std::string& statement :
             {std::string("CREATE TABLE kamplo_schema (version INTEGER NOT NULL)"),
              std::string("CREATE TABLE kamplo_runs (run_id CHAR(36) NOT NULL PRIMARY KEY, "
                          "run_number BIGINT, station VARCHAR(255) NOT NULL, operator_name "
                          "VARCHAR(255), program_version VARCHAR(64), started_at VARCHAR(24) "
                          "NOT NULL, ended_at VARCHAR(24), com_port INTEGER, device "
                          "VARCHAR(1024), reader_serial VARCHAR(64), reader_version "
                          "VARCHAR(255), card_id VARCHAR(64), outcome VARCHAR(64) NOT NULL, "
                          "exit_status INTEGER NOT NULL, elapsed_us BIGINT, restore_verdict "
                          "VARCHAR(1024), record TEXT NOT NULL)"),
              std::string("CREATE TABLE kamplo_steps (run_id CHAR(36) NOT NULL, step_index "
                          "INTEGER NOT NULL, step VARCHAR(16) NOT NULL, outcome VARCHAR(64) NOT "
                          "NULL, exit_status INTEGER NOT NULL, elapsed_us BIGINT, reader_status "
                          "VARCHAR(8), PRIMARY KEY (run_id, step_index), FOREIGN KEY (run_id) "
                          "REFERENCES kamplo_runs (run_id))"),
              std::string("CREATE INDEX kamplo_runs_started ON kamplo_runs (started_at)"),
              std::string("INSERT INTO kamplo_schema (version) VALUES (1)")})
            ASSERT_TRUE(sql.Run(statement, {}, 5, error)) << error;
        ASSERT_TRUE(sql.Commit(error)) << error;
    }
    {
        // Runs on two days, two stations, two cards and readers, passed and failed.
        std::ofstream out(journal_);
        const char* const starts[] = {"2026-12-15T23:59:59.999Z", "2026-12-16T00:00:00.000Z",
                                      "2026-12-16T09:59:30.000Z", "2026-12-16T10:00:00.000Z",
                                      "2026-12-17T08:00:00.000Z"};
        uint64_t ms = 1797414067123;
        for (int i = 0; i < 5; ++i) {
            records::RunRecord f;
            f.runId = records::NewRunId(ms += 1000);
            f.station = i % 2 ? "line-3" : "line-2";
            f.cardId = i < 3 ? "E004015012345678" : "E0040150AAAA0001";
            f.readerSerial = i == 4 ? "KS250002" : "KS250001";
            f.outcome = i == 1   ? records::Outcome::NoCard
                        : i == 3 ? records::Outcome::Interrupted
                                 : records::Outcome::Ok;
            f.exitStatus = records::ExitStatusOf(f.outcome);
            f.start = starts[i];
            f.end = records::IsoUtc(ms);
            f.steps.emplace_back();
            f.steps.back().step = "card";
            f.steps.back().outcome = f.outcome;
            f.steps.back().exitStatus = f.exitStatus;
            out << records::RecordText(f) << "\n";
        }
    }
    const CliRun send = Command("records --send --record " + journal_ + " --record-to '" +
                                server_.Connection() + "'");
    ASSERT_EQ(send.status, 0) << send.err;
    EXPECT_NE(send.out.find("sent 5, already there 0"), std::string::npos) << send.out << send.err;
    {
        platform::SqlConnection sql;
        std::string error;
        ASSERT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
        std::vector<std::string> version, indexes;
        const auto into = [](std::vector<std::string>& rows) {
            return [&rows](const std::string& value) { rows.push_back(value); };
        };
        ASSERT_TRUE(
            sql.Run("SELECT version FROM kamplo_schema", {}, 5, error, nullptr, into(version)));
        EXPECT_EQ(version, std::vector<std::string>{"4"});
        ASSERT_TRUE(sql.Run("SELECT indexname FROM pg_indexes WHERE tablename = 'kamplo_runs' "
                            "ORDER BY indexname",
                            {}, 5, error, nullptr, into(indexes)));
        EXPECT_EQ(indexes, (std::vector<std::string>{"kamplo_runs_card", "kamplo_runs_outcome",
                                                     "kamplo_runs_pkey", "kamplo_runs_plan",
                                                     "kamplo_runs_reader", "kamplo_runs_started"}));
    }
    const std::string fromDatabase = " --from '" + server_.Connection() + "'";
    const std::string fromJournal = " --record " + journal_;
    for (const std::string filter :
         {"", " --station line-3", " --card E0040150AAAA0001", " --reader KS250002",
          " --outcome failed", " --outcome interrupted", " --since 2026-12-16",
          " --until 2026-12-16T09:59", " --since 2026-12-16T00 --until 2026-12-16T10:00:00.000Z",
          " --until 2026-12-15", " --station line-2 --outcome ok --since 2026-12-16"}) {
        const CliRun database = Command("records --json" + filter + fromDatabase);
        const CliRun journal = Command("records --json" + filter + fromJournal);
        EXPECT_EQ(database.status, 0) << filter << database.err;
        EXPECT_FALSE(journal.out.empty()) << filter;
        EXPECT_EQ(database.out, journal.out) << filter;
    }
}

// The senders also meet a database without tables, as SetUp has just made it, so all eight may set
// up the schema at the same time.
TEST_F(PlantDatabase, EightStationsSendingAtOnceLeaveNoGapAndNoDuplicate) {
    constexpr int Stations = 8, Runs = 1250; // 10,000 runs
    uint64_t ms = 1797414067123;
    for (int s = 0; s < Stations; ++s) {
        std::ofstream out(home_ + "/station" + std::to_string(s) + ".jsonl");
        for (int run = 1; run <= Runs; ++run) {
            records::RunRecord f;
            // The time runs on from one station to the next, so no two of the 10,000 IDs are made
            // from the same millisecond.
            f.runId = records::NewRunId(ms++);
            f.run = run;
            f.station = "line-" + std::to_string(s);
            f.start = f.end = records::IsoUtc(ms);
            // Each tenth run fails: 125 of a station's 1,250 and 1,000 of all, the figures the
            // summary at the end must give.
            f.outcome = run % 10 == 0 ? records::Outcome::NoCard : records::Outcome::Ok;
            f.exitStatus = run % 10 == 0 ? 5 : 0;
            f.steps.emplace_back();
            f.steps.back().step = "card";
            f.steps.back().outcome = f.outcome;
            f.steps.back().exitStatus = f.exitStatus;
            f.steps.back().elapsedUs = 480;
            out << records::RecordText(f) << "\n";
        }
    }
    // All eight are started before the first is waited for, so that they send at the same time.
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (int s = 0; s < Stations; ++s)
        senders.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{KAMPLO_CLI_PROGRAM, "records", "--send", "--record",
                                     home_ + "/station" + std::to_string(s) + ".jsonl",
                                     "--record-to", server_.Connection()},
            home_ + "/sender" + std::to_string(s) + ".err"));
    for (size_t s = 0; s < senders.size(); ++s) {
        auto& sender = senders[s];
        const std::string out = sender->ReadRest(120000);
        std::ifstream errors(home_ + "/sender" + std::to_string(s) + ".err");
        const std::string err((std::istreambuf_iterator<char>(errors)), {});
        EXPECT_EQ(sender->Wait(120000), 0) << out << err;
        // Each sender must have stored its own 1,250 records, with none found there already and
        // none left over.
        EXPECT_NE(out.find("sent 1250, already there 0, waiting 0"), std::string::npos) << out;
    }
    const std::vector<json> stored = Stored();
    EXPECT_EQ(stored.size(), static_cast<size_t>(Stations * Runs));
    EXPECT_EQ(Ids(stored).size(), stored.size()) << "no duplicate";
    // Run numbers by station; a number stored twice would count once here.
    std::map<std::string, std::set<long>> runsOf;
    for (const json& r : stored)
        runsOf[r["station"].get<std::string>()].insert(r["run"].get<long>());
    ASSERT_EQ(runsOf.size(), static_cast<size_t>(Stations));
    for (const auto& [station, runs] : runsOf) {
        // 1,250 different whole numbers of which the smallest is 1 and the largest 1,250 must be
        // all of them, so the three checks together rule out a gap.
        EXPECT_EQ(runs.size(), static_cast<size_t>(Runs)) << station;
        EXPECT_EQ(*runs.begin(), 1) << station;
        EXPECT_EQ(*runs.rbegin(), Runs) << station << ": no gap";
    }
    const CliRun summary = Command("records --summary --from '" + server_.Connection() + "'");
    EXPECT_NE(summary.out.find("runs 10000, passed 9000, failed 1000"), std::string::npos)
        << summary.out;
}

} // namespace

namespace {

// A plan's runs reach the database with what their limits measured, a row a measurement, and
// the plan that judged them; records --plan and --limit ask the database for those runs.
TEST_F(PlantDatabase, APlansMeasurementsAreRowsOfTheirOwn) {
    // The simulated reader says version 1.49 where the plan asks for 1.50, so the firmware limit
    // fails in each run while the answer time stays within its bounds.
    auto sim = StartSim({"--reader-version", "KAMPLO-IC R 1.49"});
    const std::string plan = home_ + "/plan.toml";
    // The stream is a temporary, closed at the end of the statement, so the plan is complete
    // before the tool reads it.
    std::ofstream(plan) << "name = \"reader check\"\nrevision = 4\n[[step]]\ndo = \"link\"\n"
                        << "[[step.limit]]\nname = \"firmware\"\nof = \"version\"\n"
                        << "equals = \"KAMPLO-IC R 1.50\"\n"
                        << "[[step.limit]]\nname = \"answer-time\"\nof = \"reply-time\"\n"
                        << "at-least = 0\nat-most = 250\n";
    const CliRun run = Command("--port 3 --repeat 2 --plan " + plan + " --record " + journal_ +
                               " --record-to '" + server_.Connection() + "'");
    ASSERT_EQ(run.status, 11) << run.out << run.err;
    const std::vector<json> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    platform::SqlConnection sql;
    std::string error;
    ASSERT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
    std::vector<std::string> rows;
    // Each row is joined into one text, as the callback takes a single value. In SQL, joining NULL
    // to a text gives NULL, so without COALESCE one missing unit or bound would blank the whole
    // row.
    ASSERT_TRUE(sql.Run("SELECT m.run_id || ' ' || m.step || ' ' || m.name || ' ' || "
                        "COALESCE(m.value, '') || ' ' || COALESCE(m.unit, '-') || ' ' || "
                        "COALESCE(m.expected, '-') || ' ' || COALESCE(CAST(m.low AS TEXT), '-') "
                        "|| ' ' || COALESCE(CAST(m.high AS TEXT), '-') || ' ' || m.verdict || "
                        "' ' || r.plan_name || ' ' || r.plan_revision FROM kamplo_measurements m "
                        "JOIN kamplo_runs r ON r.run_id = m.run_id "
                        "ORDER BY m.run_id, m.measurement_index",
                        {}, 5, error, nullptr,
                        [&rows](const std::string& value) { rows.push_back(value); }))
        << error;
    // Two runs with two limits each, the older run's rows first.
    ASSERT_EQ(rows.size(), 4u);
    const std::string first = stored.back()["runId"]; // the newest first in what records gives
    // The dashes are columns without a value: the unit before the expected text, and the low and
    // high bounds after it.
    EXPECT_EQ(rows[0], first + " link firmware KAMPLO-IC R 1.49 - \"KAMPLO-IC R 1.50\" - - fail "
                               "reader check 4");
    // The measured time differs from run to run, so only what stands before and after it is
    // checked: the unit ms, no expected text, the bounds 0 and 250, and the verdict.
    EXPECT_EQ(rows[1].rfind(first + " link answer-time ", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find(" ms - 0 250 pass reader check 4"), std::string::npos) << rows[1];
    for (const std::string filter :
         {" --plan 'reader check'", " --limit firmware", " --plan other", " --limit other"}) {
        const CliRun database =
            Command("records --json" + filter + " --from '" + server_.Connection() + "'");
        const CliRun journal = Command("records --json" + filter + " --record " + journal_);
        EXPECT_EQ(database.status, 0) << filter << database.err;
        EXPECT_EQ(database.out, journal.out) << filter;
        // The first two filters match both runs and the two with "other" match none, so the count
        // also shows that a filter is not simply ignored.
        EXPECT_EQ(testing_support::JsonLines(database.out).size(),
                  filter.find("other") == std::string::npos ? 2u : 0u)
            << filter;
    }
}

} // namespace

namespace {

// The low and high columns hold a bound with a fraction as it is, never cut to a whole number;
// the record read back from the database keeps them as the journal does.
TEST_F(PlantDatabase, ABoundWithAFractionIsNeverCutToAWholeNumber) {
    auto sim = StartSim();
    const std::string plan = home_ + "/plan.toml";
    std::ofstream(plan) << "name = \"reader check\"\nrevision = 5\n[[step]]\ndo = \"link\"\n"
                        << "[[step.limit]]\nname = \"answer-time\"\nof = \"reply-time\"\n"
                        << "at-least = 0.001\nat-most = 250\n";
    const CliRun run = Command("--port 3 --plan " + plan + " --record " + journal_ +
                               " --record-to '" + server_.Connection() + "'");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(Stored().size(), 1u);
    platform::SqlConnection sql;
    std::string error;
    ASSERT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
    std::vector<std::string> rows;
    ASSERT_TRUE(sql.Run("SELECT COALESCE(expected, '-') || ' ' || COALESCE(CAST(low AS TEXT), "
                        "'-') || ' ' || COALESCE(CAST(high AS TEXT), '-') || ' ' || verdict "
                        "FROM kamplo_measurements",
                        {}, 5, error, nullptr,
                        [&rows](const std::string& value) { rows.push_back(value); }))
        << error;
    ASSERT_EQ(rows, std::vector<std::string>{"- 0.001 250 pass"});
    const CliRun database = Command("records --json --from '" + server_.Connection() + "'");
    const CliRun journal = Command("records --json --record " + journal_);
    EXPECT_EQ(database.status, 0) << database.err;
    EXPECT_EQ(database.out, journal.out);
    EXPECT_NE(database.out.find(R"("low":0.001,"high":250)"), std::string::npos) << database.out;
}

} // namespace

namespace {

// A record cut short never reaches the database and a line copied goes once; and a row that an
// earlier send stored without a field every record has (a bare run ID, stored as a pass) is no
// run for any reader of the database, said as the journal's lines are.
TEST_F(PlantDatabase, OnlyWholeRecordsAreSentOnceAndReadBack) {
    const auto whole = [](uint64_t ms, records::Outcome outcome) {
        records::RunRecord r;
        r.runId = records::NewRunId(ms);
        r.station = "line-2";
        r.version = "1.0";
        r.start = r.end = records::IsoUtc(ms);
        r.outcome = outcome;
        r.exitStatus = outcome == records::Outcome::Ok ? 0 : 5;
        r.steps.resize(1);
        r.steps[0].step = "card";
        r.steps[0].outcome = outcome;
        return records::RecordText(r);
    };
    const std::string failed = whole(1797414067123, records::Outcome::NoCard),
                      passed = whole(1797414068123, records::Outcome::Ok);
    const std::string bare = R"({"runId":"01a28299-0000-7000-8000-0000000000ee"})",
                      passOnly =
                          R"({"runId":"01a28299-0000-7000-8000-0000000000ef","outcome":"ok"})";
    std::vector<size_t> at; // where each line starts
    {
        std::ofstream out(journal_);
        size_t offset = 0;
        for (const std::string& line : {failed, bare, passOnly, passed, failed}) {
            at.push_back(offset);
            out << line << "\n";
            offset += line.size() + 1;
        }
    }
    const std::string to = " --record " + journal_ + " --record-to '" + server_.Connection() + "'";
    const CliRun send = Command("records --send" + to);
    EXPECT_EQ(send.status, 0) << send.err;
    EXPECT_NE(send.out.find("sent 2, already there 0, waiting 0\n"), std::string::npos) << send.out;
    const std::string lacks =
        R"(no "station", "version", "start", "end", "outcome", "exitStatus" or "steps")";
    for (const std::string& said :
         {"kamplo-ic: 2 lines are not run records (the first: " + journal_ + ": the line at byte " +
              std::to_string(at[1]) + " (" + lacks + ")), left out\n",
          "kamplo-ic: 1 line repeats the run ID of a record before it (" + journal_ +
              ": the line at byte " + std::to_string(at[4]) + " (" +
              json::parse(failed)["runId"].get<std::string>() + ")), counted once\n"})
        EXPECT_NE(send.err.find(said), std::string::npos) << said << "\nin:\n" << send.err;
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_NE(Command("records --send" + to).out.find("sent 0, already there 0, waiting 0"),
              std::string::npos)
        << "sent again, nothing goes";

    // As an earlier send stored a bare run ID: its columns filled, its record a run ID alone.
    {
        platform::SqlConnection sql;
        std::string error;
        ASSERT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
        using Value = platform::SqlConnection::Value;
        ASSERT_TRUE(sql.Run(
            "INSERT INTO kamplo_runs (run_id, station, started_at, outcome, "
            "exit_status, record) VALUES (?, '', NULL, 'ok', 0, ?)",
            {Value{std::string("01a28299-0000-7000-8000-0000000000ee")}, Value{bare}}, 5, error))
            << error;
        ASSERT_TRUE(sql.Commit(error)) << error;
    }
    const std::string from = " --from '" + server_.Connection() + "'";
    const struct {
        std::string args, part;
        long lines; // of output; -1: not counted
    } readers[] = {
        {"records" + from, "FAIL card: no-card", 2},
        {"records --json" + from, "\"outcome\":\"no-card\"", 2},
        {"records --csv" + from, "runId,start,end", 3},
        {"records --summary" + from, "runs 2, passed 1, failed 1, yield 50.0 %", -1},
        {"report --html " + home_ + "/report.html" + from, "(2 runs)", 1},
    };
    for (const auto& reader : readers) {
        const CliRun r = Command(reader.args);
        EXPECT_EQ(r.status, 0) << reader.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(reader.part), std::string::npos) << reader.args << ": " << r.out;
        if (reader.lines >= 0) {
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), reader.lines)
                << reader.args << ": " << r.out;
        }
        EXPECT_NE(r.err.find("kamplo-ic: 1 line is not a run record (a row of kamplo_runs: " +
                             lacks + "), left out\n"),
                  std::string::npos)
            << reader.args << ": " << r.err;
    }
}

} // namespace
