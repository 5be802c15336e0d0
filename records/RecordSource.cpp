/*
 * Puts two sources behind RecordSource, built by the two factories at the end. The journal's class
 * hands its readings to the journal functions and goes back to the file by line place; the
 * database's class has one real reading, EachRecord, and derives digests and figures from the
 * whole records it brings. In both, EachFigures gives out the places that EachRecordAt takes, so a
 * place must go back to the source that made it. What was passed over and the error gather in the
 * caller's ReadEnd, which is not reset here.
 */
#include "RecordSource.h"

#include "ConnectionText.h"
#include "DatabaseThread.h"

#include <algorithm>
#include <utility>

namespace records {
namespace {

class JournalRecords final : public RecordSource {
public:
    JournalRecords(std::string journal, platform::StopFlag stop)
        : journal_(std::move(journal)), stop_(stop) {}
    Kind What() const override { return Kind::Journal; }
    std::string Name() const override { return journal_; }

    bool EachRecord(const RecordFilter& filter, Order order, const Take& take,
                    const ProgressHook& progress, ReadEnd& end) override {
        if (order == Order::NewestFirst)
            return EachRecordNewestFirst(journal_, filter, end.notRecords, end.error, take,
                                         progress, stop_);
        // The places of the kept lines by their digests first, then those lines whole.
        std::vector<LinePlace> places;
        // The second pass runs only when the first returned true, so `take` sees no record after a
        // failed first pass. Between the two, one LinePlace a kept run is held in memory and not
        // the runs.
        return EachFiguresInOrder(
                   journal_, filter, end.notRecords, end.error,
                   [&](const RecordDigest&, const RunFigures&, const LinePlace& place) {
                       places.push_back(place);
                   },
                   progress, stop_) &&
               records::EachRecordAt(journal_, places, end.notRecords, end.error, take, stop_);
    }

    bool EachDigest(const RecordFilter& filter,
                    const std::function<void(const RecordDigest&)>& take,
                    const ProgressHook& progress, ReadEnd& end) override {
        return EachDigestInOrder(journal_, filter, end.notRecords, end.error, take, progress,
                                 stop_);
    }

    bool EachFigures(const RecordFilter& filter, const TakeFigures& take,
                     const ProgressHook& progress, ReadEnd& end) override {
        // One place is filled anew for each run and passed by reference, so a caller who wants it
        // later must copy it. `record` stays null, as the journal can be read again at `line`.
        RunPlace at;
        return EachFiguresInOrder(
            journal_, filter, end.notRecords, end.error,
            [&](const RecordDigest& digest, const RunFigures& figures, const LinePlace& place) {
                at.order = place.offset;
                at.line = place;
                take(digest, figures, at);
            },
            progress, stop_);
    }

    bool EachRecordAt(const std::vector<RunPlace>& places, const Take& take,
                      ReadEnd& end) override {
        std::vector<LinePlace> lines(places.size());
        std::transform(places.begin(), places.end(), lines.begin(),
                       [](const RunPlace& place) { return place.line; });
        // The qualified name reaches the journal's function; the plain one would find this method.
        return records::EachRecordAt(journal_, lines, end.notRecords, end.error, take, stop_);
    }

private:
    std::string journal_;
    platform::StopFlag stop_;
};

class DatabaseRecords final : public RecordSource {
public:
    DatabaseRecords(std::string connection, int timeoutSeconds, platform::StopFlag stop)
        : connection_(std::move(connection)), timeoutSeconds_(timeoutSeconds), stop_(stop) {}
    Kind What() const override { return Kind::Database; }
    std::string Name() const override { return ConnectionName(connection_); }

    bool EachRecord(const RecordFilter& filter, Order order, const Take& take,
                    const ProgressHook& progress, ReadEnd& end) override {
        return EachRecordUntilStopped(
            connection_, timeoutSeconds_, filter,
            [&](const RunRecord& record) {
                // EachDigest and EachFigures read through here, so their runs are counted too.
                ++end.records;
                take(record);
            },
            end.notRecords, end.error, order, progress, stop_, end.unanswered);
    }

    bool EachDigest(const RecordFilter& filter,
                    const std::function<void(const RecordDigest&)>& take,
                    const ProgressHook& progress, ReadEnd& end) override {
        return EachRecord(
            filter, Order::AsTheyRan, [&](const RunRecord& record) { take(Digest(record)); },
            progress, end);
    }

    // The rows come whole: each run is held whole for EachRecordAt, and let go when the caller
    // keeps no place of it.
    bool EachFigures(const RecordFilter& filter, const TakeFigures& take,
                     const ProgressHook& progress, ReadEnd& end) override {
        // Numbers the kept runs 0, 1, 2 and so on. A journal's places carry the line's offset
        // instead, so orders compare only within one source.
        uint64_t order = 0;
        return EachRecord(
            filter, Order::AsTheyRan,
            [&](const RunRecord& record) {
                RunPlace at;
                at.order = order++;
                // The place shares ownership of a copy, so a caller who keeps every place keeps
                // every run in memory.
                at.record = std::make_shared<const RunRecord>(record);
                take(Digest(record), Figures(record), at);
            },
            progress, end);
    }

    // Serves the runs from the places themselves and asks nothing of the database again, so `end`
    // is left alone and the result is true. A place without a record is passed over.
    bool EachRecordAt(const std::vector<RunPlace>& places, const Take& take, ReadEnd&) override {
        for (const RunPlace& place : places)
            if (place.record) take(*place.record);
        return true;
    }

private:
    std::string connection_;
    int timeoutSeconds_;
    platform::StopFlag stop_;
};

} // namespace

// Building a source just stores its settings; the journal is not opened until a reading is asked
// for.
std::unique_ptr<RecordSource> JournalSource(std::string journal, platform::StopFlag stop) {
    return std::make_unique<JournalRecords>(std::move(journal), stop);
}

std::unique_ptr<RecordSource> DatabaseSource(std::string connection, int timeoutSeconds,
                                             platform::StopFlag stop) {
    return std::make_unique<DatabaseRecords>(std::move(connection), timeoutSeconds, stop);
}

} // namespace records
