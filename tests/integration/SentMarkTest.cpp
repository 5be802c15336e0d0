// The sent mark belongs to one journal file and one database, against the real PostgreSQL the
// plant tests start: a journal renamed away (or emptied in place) and a new one grown past the
// old mark is sent whole, every record once and no half line read; a new database is filled from
// the whole journal while the old one keeps its mark; a mark of the format before is no one's.
#include "support/PlantFixture.h"
#include "support/RecordLines.h"

#include "records/RunId.h"
#include "records/RunRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

using testing_support::CliRun;

class SentMark : public testing_support::PlantFixture {
protected:
    // Appends `count` records of `station` to `journal`; their run IDs.
    static std::set<std::string> Append(const std::string& journal, int count,
                                        const std::string& station) {
        std::set<std::string> ids;
        std::ofstream out(journal, std::ios::app);
        for (int i = 0; i < count; ++i) {
            const records::RunRecord r =
                testing_support::WholeRun(1797414067123 + i, records::Outcome::Ok, station);
            out << records::RecordText(r) << "\n";
            ids.insert(r.runId);
        }
        return ids;
    }
    CliRun Send(const std::string& journal, const std::string& connection) {
        return Command("records --send --record " + journal + " --record-to '" + connection + "'");
    }
    static std::set<std::string> Both(std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    }
};

// The rotation a plant uses, and a journal emptied in place (its inode kept, its first line
// another's): the new journal grows past the old mark's offset, with lines of another length,
// so that an old offset would fall inside a line.
TEST_F(SentMark, ARotatedJournalSendsEveryNewRecordOnce) {
    const std::string old = home_ + "/old.jsonl";
    const struct {
        const char* how;
        std::function<void(const std::string&)> rotate;
    } rotations[] = {
        {"emptied in place", [](const std::string& j) { std::ofstream(j, std::ios::trunc); }},
        {"renamed away",
         [&](const std::string& j) { ASSERT_EQ(std::rename(j.c_str(), old.c_str()), 0); }},
    };
    for (const auto& r : rotations) {
        SCOPED_TRACE(r.how);
        ASSERT_TRUE(server_.UseNewDatabase());
        std::remove(journal_.c_str());
        std::remove(old.c_str());
        const std::string to = server_.Connection();
        const std::set<std::string> before = Append(journal_, 37, "line-2");
        ASSERT_NE(Send(journal_, to).out.find("sent 37, already there 0, waiting 0\n"),
                  std::string::npos);
        r.rotate(journal_);
        const std::set<std::string> after = Append(journal_, 80, "line-12");
        const CliRun send = Send(journal_, to);
        EXPECT_EQ(send.status, 0) << send.err;
        EXPECT_NE(send.out.find("sent 80, already there 0, waiting 0\n"), std::string::npos)
            << send.out;
        EXPECT_EQ(send.err.find("not"), std::string::npos) << "no half line: " << send.err;
        const std::vector<json> stored = Stored();
        EXPECT_EQ(stored.size(), 117u) << "every record once";
        EXPECT_EQ(Ids(stored), Both(before, after));
        EXPECT_NE(Send(journal_, to).out.find("sent 0, already there 0, waiting 0\n"),
                  std::string::npos)
            << "the new journal's own mark";
    }
    // The old file (the last case's), sent as the rotation says, goes once more without a record
    // stored twice.
    const CliRun rest = Send(old, server_.Connection());
    EXPECT_NE(rest.out.find("sent 0, already there 37, waiting 0\n"), std::string::npos)
        << rest.out << rest.err;
    EXPECT_EQ(Stored().size(), 117u);
}

// A database the station never sent to gets the whole journal; each database keeps its own
// mark, so that neither a fill nor the station's sends make the other send again.
TEST_F(SentMark, ANewDestinationIsFilledFromTheWholeJournalWhileTheOldKeepsItsMark) {
    const std::string station = server_.Connection();
    ASSERT_TRUE(server_.UseNewDatabase());
    const std::string fresh = server_.Connection();
    const std::set<std::string> first = Append(journal_, 30, "line-2");
    ASSERT_NE(Send(journal_, station).out.find("sent 30, already there 0, waiting 0\n"),
              std::string::npos);
    const std::set<std::string> later = Append(journal_, 5, "line-2");
    const struct {
        const std::string& to;
        const char* out;
    } sends[] = {
        {fresh, "sent 35, already there 0, waiting 0\n"},
        {station, "sent 5, already there 0, waiting 0\n"},
        {fresh, "sent 0, already there 0, waiting 0\n"},
        {station, "sent 0, already there 0, waiting 0\n"},
    };
    for (const auto& s : sends) {
        const CliRun r = Send(journal_, s.to);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(s.out), std::string::npos) << s.to << ": " << r.out;
    }
    for (const std::string& to : {station, fresh})
        EXPECT_EQ(Ids(Stored(to)), Both(first, later)) << to;
    // The mark names each database by its connection's name, as messages do.
    std::ifstream in(journal_ + ".sent");
    const std::string mark((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(
        mark.find("\"to\":\"PostgreSQL Unicode on 127.0.0.1:" + std::to_string(server_.Port())),
        std::string::npos)
        << mark;
    EXPECT_EQ(mark.find("Uid="), std::string::npos) << mark;
}

// A mark of the format before (an offset alone) can't tell which file or database it was
// taken of: the journal is sent from its start, and the database keeps each record once.
TEST_F(SentMark, AnOldFormatMarkSendsTheJournalAgainFromItsStart) {
    const struct {
        const char* what;
        int inDatabase; // of the journal's 10 records, the first
        const char* out;
    } cases[] = {
        {"at the journal's end", 10, "sent 0, already there 10, waiting 0\n"},
        {"inside the journal", 6, "sent 4, already there 6, waiting 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(server_.UseNewDatabase());
        const std::string to = server_.Connection(), part = home_ + "/part.jsonl";
        std::remove(journal_.c_str());
        std::remove(part.c_str());
        Append(journal_, 10, "line-2");
        std::ifstream in(journal_);
        std::string line, lines;
        for (int i = 0; i < c.inDatabase && std::getline(in, line); ++i)
            lines += line + "\n";
        std::ofstream(part) << lines;
        ASSERT_EQ(Send(part, to).status, 0);
        std::ofstream(journal_ + ".sent", std::ios::trunc) << lines.size() << "\n";
        const CliRun send = Send(journal_, to);
        EXPECT_EQ(send.status, 0) << send.err;
        EXPECT_NE(send.out.find(c.out), std::string::npos) << send.out;
        EXPECT_EQ(Stored().size(), 10u);
        EXPECT_NE(Send(journal_, to).out.find("sent 0, already there 0, waiting 0\n"),
                  std::string::npos)
            << "the mark is of the new format now";
    }
}

} // namespace
