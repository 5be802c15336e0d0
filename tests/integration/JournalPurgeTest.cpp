// Retention on the station, against the test's own PostgreSQL server: `records --purge-before
// DATE` takes out of the journal the records that started before DATE and that the database
// took, keeps what it has not and says so, and leaves the sent mark where the next send goes
// on; a stop while it waits for the journal's lock leaves the journal and its mark as they
// were; and a station appending while it purges loses no record.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"
#include "support/PlantFixture.h"
#include "support/RecordLines.h"
#include "support/Stopwatch.h"

#include "platform/LockedFile.h"
#include "platform/SqlConnection.h"
#include "records/RunRecord.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::CliRun;
using testing_support::WholeRun;

class JournalPurge : public testing_support::PlantFixture {
protected:
    std::string Send() {
        return "records --send --record " + journal_ + " --record-to '" + server_.Connection() +
               "'";
    }
    std::string Purge(const std::string& date) {
        return "records --purge-before " + date + " --record " + journal_;
    }
    static std::string Text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::vector<std::string> JournalStarts() {
        std::vector<std::string> starts;
        for (const json& r : testing_support::JsonLinesInFile(journal_))
            starts.push_back(r["start"].get<std::string>());
        return starts;
    }
};

const uint64_t Dec15 = 1797292800000; // 2026-12-15T00:00:00.000Z
const uint64_t Day = 86400000;

void Append(const std::string& journal, const std::vector<uint64_t>& starts) {
    std::ofstream out(journal, std::ios::app);
    for (uint64_t ms : starts)
        out << records::RecordText(WholeRun(ms)) << "\n";
}

TEST_F(JournalPurge, OnlySentRecordsBeforeTheDateGoAndTheMarkStaysRight) {
    // Four sent; then two not sent, one of them of a time before the date (a clock set right).
    Append(journal_, {Dec15, Dec15 + 1000, Dec15 + Day, Dec15 + Day + 1000});
    ASSERT_EQ(Command(Send()).status, 0);
    Append(journal_, {Dec15 + 2000, Dec15 + 2 * Day});
    const struct {
        std::string date, out, err;
        std::vector<std::string> left;
    } purges[] = {
        {"2026-12-16Z",
         "purged 2 records that started before 2026-12-16T00:00:00.000Z; kept 4 (1 not sent, 3 "
         "later)\n",
         "kept 1 records that started before 2026-12-16T00:00:00.000Z in " + journal_ +
             ": not yet taken by every database",
         {"2026-12-16T00:00:00.000Z", "2026-12-16T00:00:01.000Z", "2026-12-15T00:00:02.000Z",
          "2026-12-17T00:00:00.000Z"}},
        // Nothing more to go: the journal is left as it is.
        {"2026-12-16Z",
         "purged 0 records that started before 2026-12-16T00:00:00.000Z; kept 4 (1 not sent, 3 "
         "later)\n",
         "kept 1 records",
         {"2026-12-16T00:00:00.000Z", "2026-12-16T00:00:01.000Z", "2026-12-15T00:00:02.000Z",
          "2026-12-17T00:00:00.000Z"}},
    };
    for (const auto& p : purges) {
        const CliRun r = Command(Purge(p.date));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, p.out) << r.err;
        EXPECT_NE(r.err.find(p.err), std::string::npos) << r.err;
        EXPECT_EQ(JournalStarts(), p.left) << p.date;
    }
    // The mark names the place in the new file: the next send takes the two that waited, not
    // the whole journal again.
    const CliRun send = Command(Send());
    EXPECT_EQ(send.status, 0) << send.err;
    EXPECT_NE(send.out.find("sent 2, already there 0, waiting 0\n"), std::string::npos) << send.out;
    const CliRun all = Command(Purge("2026-12-18Z"));
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "purged 4 records that started before 2026-12-18T00:00:00.000Z; kept 0 "
                       "(0 not sent, 0 later)\n");
    EXPECT_TRUE(JournalStarts().empty());
    EXPECT_EQ(Stored().size(), 6u) << "the database keeps what the journal let go";
    EXPECT_NE(Command(Send()).out.find("sent 0, already there 0, waiting 0"), std::string::npos);
}

TEST_F(JournalPurge, AStopWhileTheJournalIsLockedLeavesItAsItWas) {
    Append(journal_, {Dec15, Dec15 + Day});
    ASSERT_EQ(Command(Send()).status, 0);
    const std::string journal = Text(journal_), mark = Text(journal_ + ".sent");
    std::string error;
    // A station's append holds the lock: the purge waits for it, and is stopped there.
    const auto held = platform::LockedFile::Open(journal_, error);
    ASSERT_TRUE(held) << error;
    ChildProcess purge(
        {KAMPLO_CLI_PROGRAM, "records", "--purge-before", "2026-12-18Z", "--record", journal_},
        home_ + "/purge.err");
    usleep(testing_support::WallClockBound(500) * 1000); // it has started and waits
    purge.Signal(SIGINT);
    const std::string out = purge.ReadRest(testing_support::WallClockBound(5000));
    EXPECT_EQ(purge.Wait(testing_support::WallClockBound(5000)), 130) << out;
    EXPECT_NE(
        Text(home_ + "/purge.err").find("the purge was stopped; " + journal_ + " is as it was"),
        std::string::npos)
        << Text(home_ + "/purge.err");
    EXPECT_EQ(Text(journal_), journal);
    EXPECT_EQ(Text(journal_ + ".sent"), mark);
}

// A running station knows the journal's file (what its output guard checks each append by, the
// place its sender has come to): the purge waits for it to stop, and is refused while it runs,
// the journal and every run the station keeps in it as they are.
TEST_F(JournalPurge, ARunningStationKeepsThePurgeOut) {
    Append(journal_, {Dec15, Dec15 + Day});
    ASSERT_EQ(Command(Send()).status, 0);
    auto sim = StartSim({"--think", "20"});
    ChildProcess station({KAMPLO_CLI_PROGRAM, "--port", "3", "--record", journal_, "--record-to",
                          server_.Connection(), "--repeat", "forever", "link"},
                         home_ + "/station.err");
    long runs = 0;
    std::string line;
    while (runs < 2 && station.ReadLine(line, testing_support::WallClockBound(10000)))
        if (line.rfind("run ", 0) == 0) ++runs;
    ASSERT_EQ(runs, 2) << "the station runs";
    const CliRun purge = Command(Purge("2026-12-18Z"));
    EXPECT_EQ(purge.status, 1) << purge.out << purge.err;
    EXPECT_NE(purge.err.find(journal_ + " was not purged: a station is running on it ("),
              std::string::npos)
        << purge.err;
    EXPECT_NE(purge.err.find("stop it, purge, and start it again"), std::string::npos);
    station.Signal(SIGINT);
    const std::string rest = station.ReadRest(testing_support::WallClockBound(10000));
    for (size_t at = 0; (at = rest.find("run ", at)) != std::string::npos; at += 4)
        if (at == 0 || rest[at - 1] == '\n') ++runs;
    EXPECT_EQ(station.Wait(testing_support::WallClockBound(10000)), 130);
    const std::vector<json> kept = testing_support::JsonLinesInFile(journal_);
    EXPECT_EQ(static_cast<long>(kept.size()), 2 + runs) << "the old two and every run";
    // Once it stopped, the purge goes.
    const CliRun after = Command(Purge("2026-12-18Z"));
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.out.rfind("purged 2 records", 0), 0u) << after.out;
}

// The purged journal is the station's file still: who may read it and who may append to it
// (a station running as a user of its own, purged by root) are as they were.
TEST_F(JournalPurge, TheNewJournalKeepsItsModeAndOwner) {
    Append(journal_, {Dec15, Dec15 + Day});
    ASSERT_EQ(Command(Send()).status, 0);
    // As root the journal is given to another user, whose station must go on appending.
    const bool root = geteuid() == 0;
    const uid_t owner = root ? 65534 : geteuid();
    const gid_t group = root ? 65534 : getegid();
    ASSERT_EQ(chmod(journal_.c_str(), 0640), 0);
    ASSERT_EQ(chown(journal_.c_str(), owner, group), 0);
    const CliRun purge = Command(Purge("2026-12-16Z"));
    EXPECT_EQ(purge.status, 0) << purge.err;
    EXPECT_EQ(purge.out.rfind("purged 1 records", 0), 0u) << purge.out;
    struct stat after {};
    ASSERT_EQ(stat(journal_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
}

// A new journal that can't be written (a full disk; here a file size limit) purges nothing: the
// purge says so, and neither says it purged nor leaves the journal or its mark changed.
TEST_F(JournalPurge, ANewJournalThatCantBeWrittenPurgesNothing) {
    std::vector<uint64_t> starts;
    for (uint64_t i = 0; i < 40; ++i)
        starts.push_back(Dec15 + i * Day / 20);
    Append(journal_, starts);
    ASSERT_EQ(Command(Send()).status, 0);
    const std::string journal = Text(journal_), mark = Text(journal_ + ".sent");
    // Files of 2 KiB at most, the signal of a larger one ignored: a write past it fails.
    const CliRun r =
        Command(Purge("2026-12-16Z"), "sh -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"'");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(journal_ + " was not purged: cannot write the purged journal: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Text(journal_), journal);
    EXPECT_EQ(Text(journal_ + ".sent"), mark);
}

// A record a rule of the database holds out was not taken: it stays, and the place kept for it
// is its place in the new file, where the send after the rule changed finds it.
TEST_F(JournalPurge, AHeldRecordStaysAndIsFoundWhereItNowIs) {
    {
        std::ofstream out(journal_);
        const char* const stations[] = {"line-2", "line-9", "line-2"};
        for (uint64_t i = 0; i < 3; ++i)
            out << records::RecordText(
                       WholeRun(Dec15 + 1000 * i, records::Outcome::Ok, stations[i]))
                << "\n";
    }
    ASSERT_EQ(Command(Send()).status, 0) << "the tables are made";
    platform::SqlConnection sql;
    std::string why;
    ASSERT_TRUE(sql.Connect(server_.Connection(), 10, why)) << why;
    const auto dba = [&](const std::string& statement) {
        return sql.Run(statement, {}, 10, why) && sql.Commit(why);
    };
    // Stored once before the rule came: sent again from the start, it is held.
    ASSERT_TRUE(dba("DELETE FROM kamplo_steps")) << why;
    ASSERT_TRUE(dba("DELETE FROM kamplo_runs")) << why;
    ASSERT_TRUE(dba("ALTER TABLE kamplo_runs ADD CONSTRAINT no_line_9 CHECK (station <> 'line-9')"))
        << why;
    std::remove((journal_ + ".sent").c_str());
    EXPECT_EQ(Command(Send()).status, 12);
    Append(journal_, {Dec15 + 5 * Day});
    const CliRun purge = Command(Purge("2026-12-16Z"));
    EXPECT_EQ(purge.status, 0) << purge.err;
    EXPECT_EQ(purge.out, "purged 2 records that started before 2026-12-16T00:00:00.000Z; kept 2 "
                         "(1 not sent, 1 later)\n");
    const std::vector<json> left = testing_support::JsonLinesInFile(journal_);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["station"], "line-9");
    ASSERT_TRUE(dba("ALTER TABLE kamplo_runs DROP CONSTRAINT no_line_9")) << why;
    const CliRun send = Command(Send());
    EXPECT_EQ(send.status, 0) << send.out << send.err;
    EXPECT_NE(send.out.find("sent 2, already there 0, waiting 0\n"), std::string::npos)
        << "the held one and the one after the mark: " << send.out;
    EXPECT_EQ(Stored().size(), 4u);
}

} // namespace
