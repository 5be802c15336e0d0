// Store and forward to any destination: a destination the test holds in memory goes through the
// same forwarder and the same sender as the plant's database, from a sent mark of its own, and is
// tried again, or left behind when it does not answer, as the database is.

#include "records/Destination.h"
#include "records/Forwarder.h"
#include "records/ForwardingSink.h"
#include "records/Journal.h"
#include "records/PlantForwarder.h"

#include "support/RecordLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using records::Destination;
using records::RunRecord;

// What the test's destination holds, and how it is to behave: shared by every destination made
// on it, as a broker is by every connection to it.
struct Store {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> kept; // run IDs, in the order they came
    int failuresLeft = 0;          // sends that find it down before one finds it up
    bool hangNext = false;         // the next send waits for `released`, then fails
    bool hanging = false, released = false;

    // Waits, at most 20 s, for `done`.
    template <typename Done> bool WaitFor(Done done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return done(); });
    }
};

class MemoryDestination final : public Destination {
public:
    MemoryDestination(std::shared_ptr<Store> store, std::string name)
        : store_(std::move(store)), name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    bool SendBatch(const std::vector<RunRecord>& batch, BatchSent& sent,
                   std::string& error) override {
        std::unique_lock<std::mutex> lock(store_->mutex);
        if (store_->hangNext) {
            store_->hangNext = false;
            store_->hanging = true;
            store_->changed.notify_all();
            store_->changed.wait(lock, [&] { return store_->released; });
            store_->hanging = false;
            store_->changed.notify_all();
            error = "no answer";
            return false;
        }
        if (store_->failuresLeft > 0) {
            --store_->failuresLeft;
            error = "the broker is down";
            return false;
        }
        // Each run once by its ID, as the plant's database keeps them.
        for (const RunRecord& record : batch) {
            std::vector<std::string>& kept = store_->kept;
            if (std::find(kept.begin(), kept.end(), record.runId) != kept.end()) {
                ++sent.alreadyThere;
            } else {
                kept.push_back(record.runId);
                ++sent.stored;
            }
        }
        store_->changed.notify_all();
        return true;
    }

private:
    std::shared_ptr<Store> store_;
    std::string name_;
};

// A journal of `count` records, more appended on asking; their run IDs in order.
struct Journal {
    testing_support::TempFolder folder;
    std::string path = folder.File("records.jsonl");
    std::vector<std::string> ids;
    uint64_t nextMs = 1767225600000;

    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            const RunRecord record = testing_support::WholeRun(nextMs += 1000);
            std::string error, note;
            ASSERT_TRUE(records::AppendRecord(path, record, error, note)) << error;
            ids.push_back(record.runId);
        }
    }
};

std::vector<std::string> Kept(Store& store) {
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.kept;
}

TEST(ForwardingToAnyDestination, EachRecordGoesOnceFromAMarkOfItsOwn) {
    Journal journal;
    journal.Append(3);
    const auto storeA = std::make_shared<Store>(), storeB = std::make_shared<Store>();
    MemoryDestination a(storeA, "broker-a"), b(storeB, "broker-b");

    records::ForwardReport report = records::ForwardWaiting(journal.path, a);
    EXPECT_TRUE(report.reached);
    EXPECT_EQ(report.sent, 3);
    EXPECT_EQ(Kept(*storeA), journal.ids);
    // Its mark is its own: the plant's database and the second destination still wait for all.
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-a"), 0);
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-b"), 3);
    EXPECT_EQ(records::CountWaiting(journal.path, "plant"), 3);

    journal.Append(2);
    report = records::ForwardWaiting(journal.path, a);
    EXPECT_EQ(report.sent, 2);
    EXPECT_EQ(report.alreadyThere, 0) << "what was sent before is not sent again";
    EXPECT_EQ(Kept(*storeA), journal.ids);
    EXPECT_EQ(records::ForwardWaiting(journal.path, a).sent, 0);

    report = records::ForwardWaiting(journal.path, b);
    EXPECT_EQ(report.sent, 5);
    EXPECT_EQ(Kept(*storeB), journal.ids);
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-a"), 0);
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-b"), 0);
    EXPECT_EQ(records::CountWaiting(journal.path, "plant"), 5);
    EXPECT_EQ(Kept(*storeA), journal.ids) << "the second destination's send leaves the first alone";
}

TEST(ForwardingToAnyDestination, ADestinationDownKeepsItsRecordsWaiting) {
    Journal journal;
    journal.Append(3);
    const auto store = std::make_shared<Store>();
    store->failuresLeft = 1;
    MemoryDestination destination(store, "broker");

    records::ForwardReport report = records::ForwardWaiting(journal.path, destination);
    EXPECT_FALSE(report.reached);
    EXPECT_EQ(report.error, "the broker is down");
    EXPECT_EQ(report.sent, 0);
    EXPECT_EQ(records::CountWaiting(journal.path, "broker"), 3);

    report = records::ForwardWaiting(journal.path, destination);
    EXPECT_TRUE(report.reached);
    EXPECT_EQ(report.sent, 3);
    EXPECT_EQ(Kept(*store), journal.ids);
}

TEST(ForwardingToAnyDestination, TheRetryPauseDoublesToItsLongest) {
    const struct {
        uint32_t before, after;
    } cases[] = {{0, 1000}, {1000, 2000}, {2000, 4000}, {16000, 30000}, {30000, 30000}};
    for (const auto& c : cases)
        EXPECT_EQ(records::NextRetryMs(c.before), c.after) << "after " << c.before;
}

// The sink's settings for the test's destination, its sayings kept.
struct Sink {
    std::shared_ptr<Store> store = std::make_shared<Store>();
    std::shared_ptr<std::atomic<int64_t>> clock = std::make_shared<std::atomic<int64_t>>(5000);
    std::shared_ptr<std::mutex> sayingsLock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> sayings =
        std::make_shared<std::vector<std::string>>();

    std::unique_ptr<records::ForwardingSink> Start(const std::string& journal) {
        records::ForwardingSettings settings;
        settings.what = "the broker";
        settings.sender = "the broker's sender";
        settings.shown = "broker-1";
        settings.stuckMs = 10000;
        settings.now = [clock = clock] { return clock->load(); };
        const auto held = store;
        return std::make_unique<records::ForwardingSink>(
            [held]() -> std::unique_ptr<Destination> {
                return std::make_unique<MemoryDestination>(held, "broker-1");
            },
            settings, journal,
            [lock = sayingsLock, sayings = sayings](const std::string& sentence) {
                std::lock_guard<std::mutex> guard(*lock);
                sayings->push_back(sentence);
            },
            [] { return false; });
    }
    std::vector<std::string> Sayings() {
        std::lock_guard<std::mutex> guard(*sayingsLock);
        return *sayings;
    }
};

std::string Advice(const std::string& journal) {
    return "the records not yet sent wait in " + journal +
           " and go with later runs or `kamplo-ic records --send`";
}

TEST(ForwardingToAnyDestination, TheSenderTriesADestinationDownAgainAndSaysItsReturn) {
    Journal journal;
    journal.Append(3);
    Sink sink;
    sink.store->failuresLeft = 1;
    const auto forwarder = sink.Start(journal.path);
    ASSERT_TRUE(sink.store->WaitFor([&] { return sink.store->kept.size() == 3; }));
    forwarder->Finish();
    EXPECT_EQ(Kept(*sink.store), journal.ids);
    EXPECT_EQ(sink.Sayings(),
              (std::vector<std::string>{
                  "the broker broker-1 took no record: the broker is down; 3 wait in " +
                      journal.path + " and go with later runs or `kamplo-ic records --send`",
                  "the broker is back: 3 records that waited were sent"}));
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-1"), 0);
}

TEST(ForwardingToAnyDestination, ADestinationThatDoesNotAnswerIsLeftBehindForAFreshOne) {
    Journal journal;
    journal.Append(3);
    const int runningBefore = records::SendersStillRunning();
    Sink sink;
    sink.store->hangNext = true;
    const auto forwarder = sink.Start(journal.path);
    ASSERT_TRUE(sink.store->WaitFor([&] { return sink.store->hanging; }));
    // Not stuck until its bound has passed on the sender's clock.
    sink.clock->fetch_add(9999);
    forwarder->Said("run", "");
    EXPECT_TRUE(sink.Sayings().empty());
    sink.clock->fetch_add(1);
    forwarder->Said("run", "");
    EXPECT_EQ(sink.Sayings(), (std::vector<std::string>{
                                  "the broker broker-1 has not answered a send for 10 s: a fresh "
                                  "connection is tried; " +
                                  Advice(journal.path)}));
    // The fresh sender sends all that waits while the first still waits for its answer.
    ASSERT_TRUE(sink.store->WaitFor([&] { return sink.store->kept.size() == 3; }));
    {
        std::lock_guard<std::mutex> lock(sink.store->mutex);
        EXPECT_TRUE(sink.store->hanging);
        sink.store->released = true;
    }
    sink.store->changed.notify_all();
    forwarder->Finish();
    EXPECT_EQ(Kept(*sink.store), journal.ids) << "each record once";
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-1"), 0);
    // The sender left behind ends once its answer came, and moves the sent mark no more.
    for (int i = 0; i < 20000 && records::SendersStillRunning() > runningBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(records::SendersStillRunning(), runningBefore);
    EXPECT_EQ(records::CountWaiting(journal.path, "broker-1"), 0);
}

} // namespace
