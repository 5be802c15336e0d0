// Where the records a command reads come from: the station's journal or the plant's database,
// behind one interface, so that a command picks its source once and a filter (RecordFilter,
// whose field filters both readings take from one table) holds for either. Each reading ends
// with what it passed over and why it stopped short, for the tool to say; the words are the
// tool's.
#pragma once

#include "Journal.h"
#include "PlantDatabase.h"
#include "RecordQuery.h"
#include "RunRecord.h"

#include "platform/StopSignals.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace records {

// How a reading ended.
struct ReadEnd {
    NotRecords notRecords; // what it passed over, over every reading it was given to
    std::string error;     // why it stopped short
    // The database had not sent all its rows within StopAnswerMs of a stop.
    bool unanswered = false;
    long records = 0; // the records a database's reading handed on before it ended
};

// Where a run stands, for reading it whole after a pass over the figures: in the order they ran
// (`order`), at a journal's line, or held whole where the source read it whole anyway.
struct RunPlace {
    uint64_t order = 0;
    LinePlace line;
    std::shared_ptr<const RunRecord> record;
};

class RecordSource {
public:
    enum class Kind { Journal, Database };
    using Order = PlantDatabase::Order;
    using Take = std::function<void(const RunRecord&)>;
    using TakeFigures =
        std::function<void(const RecordDigest&, const RunFigures&, const RunPlace&)>;

    virtual ~RecordSource() = default;
    virtual Kind What() const = 0;
    // How a page's title and a message name it: the journal's path, the database's connection
    // name (never its password).
    virtual std::string Name() const = 0;

    // Each record `filter` keeps, whole, newest first or in the order they ran. False when they
    // could not all be read: why is in `end`.
    virtual bool EachRecord(const RecordFilter& filter, Order order, const Take& take,
                            const ProgressHook& progress, ReadEnd& end) = 0;
    // Each kept run's digest, in the order they ran: the least a summary needs.
    virtual bool EachDigest(const RecordFilter& filter,
                            const std::function<void(const RecordDigest&)>& take,
                            const ProgressHook& progress, ReadEnd& end) = 0;
    // Each kept run's digest and figures, in the order they ran, with where it stands.
    virtual bool EachFigures(const RecordFilter& filter, const TakeFigures& take,
                             const ProgressHook& progress, ReadEnd& end) = 0;
    // The runs at the places EachFigures gave, whole, in the order given.
    virtual bool EachRecordAt(const std::vector<RunPlace>& places, const Take& take,
                              ReadEnd& end) = 0;
};

// The journal at `journal`, read through the reader's opener; a raised `stop` ends a reading at
// its next block.
std::unique_ptr<RecordSource> JournalSource(std::string journal, platform::StopFlag stop);
// The plant's database of `connection`, read on a thread of its own: a stop ends a reading
// within StopAnswerMs, answered or not.
std::unique_ptr<RecordSource> DatabaseSource(std::string connection, int timeoutSeconds,
                                             platform::StopFlag stop);

} // namespace records
