// The journal's group commit: records that end while a flush is under way share the next flush,
// each writer back only once its own line is flushed (a result shown is a run kept), every line
// whole and once; a flush that fails keeps none of its lines and says so to each of their
// writers; a stop while a flush is held keeps what the journal could still take.
#include "records/GroupCommit.h"
#include "records/Journal.h"
#include "records/JournalSink.h"
#include "records/RunRecord.h"

#include "platform/LockedFile.h"

#include "support/RecordLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using testing_support::RunIdNumber;
using testing_support::TempFolder;
using testing_support::Whole;

std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The journal's lines that are whole, in their order.
std::vector<std::string> WholeLines(const std::string& journal) {
    std::vector<std::string> lines;
    std::istringstream in(Contents(journal));
    for (std::string line; std::getline(in, line) && !in.eof();)
        lines.push_back(line);
    return lines;
}

bool HasLine(const std::string& journal, const std::string& line) {
    for (const std::string& l : WholeLines(journal))
        if (l == line) return true;
    return false;
}

// Waits for what another thread does (never for time to pass): a bound only so that a broken
// group commit fails the test rather than hanging it.
template <class Condition> bool Eventually(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::yield();
    }
    return true;
}

// A flush seam over the real journal: the first flush is held until the test lets it go, and
// each flush's lines are kept in the order the flushes came.
class HeldFlush {
public:
    HeldFlush(std::string journal, platform::StopFlag stop)
        : journal_(std::move(journal)), stop_(stop) {}
    bool operator()(const std::vector<std::string>& lines, std::string& error, std::string& note) {
        {
            std::unique_lock<std::mutex> held(lock_);
            const bool first = flushes_.empty();
            flushes_.push_back(lines);
            if (first) released_.wait(held, [this] { return released; });
        }
        return records::AppendRecordLines(journal_, lines, error, note, {}, stop_);
    }
    void Release() {
        const std::lock_guard<std::mutex> guard(lock_);
        released = true;
        released_.notify_all();
    }
    std::vector<std::vector<std::string>> Flushes() {
        const std::lock_guard<std::mutex> guard(lock_);
        return flushes_;
    }

private:
    std::string journal_;
    platform::StopFlag stop_;
    std::mutex lock_;
    std::condition_variable released_;
    bool released = false;
    std::vector<std::vector<std::string>> flushes_;
};

// What one writer's commit came back with, and whether its line was in the journal then.
struct Committed {
    std::string line;
    bool kept = false, inJournalOnReturn = false;
    std::string error, note;
};

TEST(GroupCommit, LinesThatEndWhileAFlushIsHeldShareTheNextFlush) {
    const struct {
        const char* what;
        int queued;             // writers whose lines end while the first flush is held
        bool stopWhileHeld;     // the operator's Ctrl+C comes while it is held
        bool otherProgramHolds; // and another program holds the journal's lock meanwhile
        bool tornBefore;        // the journal ends in a torn line beforehand
    } cases[] = {
        {"one line behind the flush", 1, false, false, false},
        {"seven lines behind the flush, a torn tail before", 7, false, false, true},
        {"a stop while the flush is held, the journal free", 3, true, false, false},
        {"a stop while another program holds the journal", 3, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string journal = folder.File("records.jsonl");
        const std::string before = Whole(RunIdNumber(0xf0)).dump() + "\n";
        const std::string torn = R"({"runId":"cut off)";
        std::ofstream(journal, std::ios::binary) << before << (c.tornBefore ? torn : "");
        platform::StopSignalCell signal{0};
        HeldFlush flush(journal, platform::StopFlag(&signal));
        records::GroupCommit commit(std::ref(flush));
        std::vector<Committed> writers(static_cast<size_t>(c.queued) + 1);
        std::atomic<int> returned{0};
        std::vector<std::thread> threads;
        threads.reserve(writers.size());
        const auto start = [&](size_t i) {
            writers[i].line = Whole(RunIdNumber(i)).dump();
            threads.emplace_back([&, i] {
                Committed& w = writers[i];
                w.kept = commit.Commit(w.line, w.error, w.note);
                w.inJournalOnReturn = HasLine(journal, w.line);
                ++returned;
            });
        };
        start(0);
        ASSERT_TRUE(Eventually([&] { return !flush.Flushes().empty(); }));
        for (size_t i = 1; i < writers.size(); ++i)
            start(i);
        ASSERT_TRUE(Eventually([&] { return commit.Queued() == static_cast<size_t>(c.queued); }));
        std::unique_ptr<platform::LockedFile> holder;
        if (c.stopWhileHeld) signal = 2;
        if (c.otherProgramHolds) {
            std::string error;
            holder = platform::LockedFile::Open(journal, error);
            ASSERT_NE(holder, nullptr) << error;
        }
        EXPECT_EQ(returned, 0) << "no writer is back before its line is flushed";
        flush.Release();
        for (std::thread& t : threads)
            t.join();
        holder.reset();

        const auto flushes = flush.Flushes();
        ASSERT_EQ(flushes.size(), 2u) << "the held flush, then one for every line queued behind";
        EXPECT_EQ(flushes[0], std::vector<std::string>{writers[0].line});
        std::multiset<std::string> queued(flushes[1].begin(), flushes[1].end()), expected;
        for (size_t i = 1; i < writers.size(); ++i)
            expected.insert(writers[i].line);
        EXPECT_EQ(queued, expected);
        const bool kept = !c.otherProgramHolds;
        int notes = 0;
        for (const Committed& w : writers) {
            EXPECT_EQ(w.kept, kept) << w.line << ": " << w.error;
            EXPECT_EQ(w.inJournalOnReturn, kept) << w.line;
            if (!kept) {
                EXPECT_NE(w.error.find("stopped while waiting for " + journal), std::string::npos)
                    << w.error;
            }
            notes += w.note.empty() ? 0 : 1;
        }
        EXPECT_EQ(notes, c.tornBefore ? 1 : 0) << "a torn tail moved aside is said once";
        if (c.tornBefore) {
            EXPECT_EQ(Contents(journal + ".torn"), torn + "\n");
        }
        // Every line whole and once, the held flush's first; none at all when none was kept.
        std::string expectedJournal = before;
        if (kept) {
            expectedJournal += writers[0].line + "\n";
            for (const std::string& line : flushes[1])
                expectedJournal += line + "\n";
        } else if (c.tornBefore) {
            expectedJournal += torn;
        }
        EXPECT_EQ(Contents(journal), expectedJournal);
    }
}

// A reader alone never waits for a batch: each of its lines is a flush of its own, as it ends.
TEST(GroupCommit, AWriterAloneFlushesEachLineAsItEnds) {
    std::vector<std::vector<std::string>> flushes;
    records::GroupCommit commit(
        [&](const std::vector<std::string>& lines, std::string&, std::string&) {
            flushes.push_back(lines);
            return true;
        });
    std::string error, note;
    for (const char* line : {"a", "b", "c"})
        EXPECT_TRUE(commit.Commit(line, error, note));
    EXPECT_EQ(flushes, (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"c"}}));
    EXPECT_EQ(commit.Queued(), 0u);
}

// Readers side by side, each its own sink on one writer: every record in the journal whole and
// once, and each already there when the sink after the journal's (what is shown) hears of it.
TEST(GroupCommit, ReadersSideBySideKeepEveryRunBeforeItIsShown) {
    TempFolder folder;
    const std::string journal = folder.File("records.jsonl");
    auto writer = std::make_shared<records::JournalWriter>(journal);
    constexpr int Readers = 6, Runs = 40;
    std::mutex said;
    std::vector<std::string> sayings;
    std::atomic<int> shownBeforeKept{0};
    std::vector<std::thread> readers;
    readers.reserve(Readers);
    for (int r = 0; r < Readers; ++r)
        readers.emplace_back([&, r] {
            records::RunSinks sinks;
            sinks.Add(std::make_unique<records::JournalSink>(writer, [&](const std::string& s) {
                const std::lock_guard<std::mutex> guard(said);
                sayings.push_back(s);
            }));
            struct Shown final : records::RunSink {
                const std::string& journal;
                std::atomic<int>& early;
                Shown(const std::string& j, std::atomic<int>& e) : journal(j), early(e) {}
                void RunDone(const records::RunRecord& record) override {
                    if (!HasLine(journal, records::RecordText(record))) ++early;
                }
            };
            sinks.Add(std::make_unique<Shown>(journal, shownBeforeKept));
            for (int i = 0; i < Runs; ++i) {
                records::RunRecord record =
                    testing_support::WholeRun(1797414067123 + static_cast<uint64_t>(r * Runs + i));
                record.run = i + 1;
                sinks.RunDone(record);
            }
            sinks.Finish();
            EXPECT_EQ(sinks.Trouble(), records::SinkTrouble::None);
        });
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(shownBeforeKept, 0);
    EXPECT_TRUE(sayings.empty()) << sayings.front();
    const std::vector<std::string> lines = WholeLines(journal);
    EXPECT_EQ(Contents(journal).back(), '\n');
    std::set<std::string> ids;
    for (const std::string& line : lines) {
        records::RunRecord record;
        std::string why;
        EXPECT_TRUE(records::ReadRunRecord(line, record, why)) << why;
        ids.insert(record.runId);
    }
    EXPECT_EQ(lines.size(), static_cast<size_t>(Readers * Runs));
    EXPECT_EQ(ids.size(), static_cast<size_t>(Readers * Runs)) << "every run, once";
}

} // namespace
