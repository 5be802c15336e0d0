// The plant's database, reached through ODBC (platform/SqlConnection) with the plant's own driver:
// PostgreSQL, SQL Server, MySQL. Records go into a runs table and tables of their steps,
// measurements and entries, made on first use from a versioned schema (PlantSchema.h), migrated
// forward, never dropped. Every value travels as a bound
// parameter; a record already there (sent before, its answer lost) is recognised by its run ID and
// not stored twice.
#pragma once

#include "Destination.h"
#include "PlantSchema.h"
#include "RecordQuery.h"

#include "RunRecord.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SqlConnection;
}

namespace records {

class PlantDatabase final : public Destination {
public:
    // `connection`: an ODBC connection string ("Driver=...;Server=...") or a DSN's name.
    // Connecting and each statement give up after `timeoutSeconds`.
    PlantDatabase(std::string connection, int timeoutSeconds);
    ~PlantDatabase() override;
    PlantDatabase(const PlantDatabase&) = delete;
    PlantDatabase& operator=(const PlantDatabase&) = delete;

    // Connects (when not connected) and brings the schema up to date. False, with the
    // driver's words (never the password) in `error`.
    bool Connect(std::string& error);
    bool Connected() const;
    // How messages and the sent mark name this database: its connection's name, never its
    // password (ConnectionName).
    std::string Name() const override;

    // Refused: the database will never take this record as it is (a value too long for its
    // column, say); the records after it still go. Held: a rule of the database's own (an
    // integrity constraint other than the run ID's key, one a DBA added) keeps it out until
    // the rule changes; the records after it still go.
    enum class Sent { Stored, AlreadyThere, Refused, Held, Failed };
    // Stores the record and its steps in one transaction. A failure leaves nothing stored
    // and drops the connection, which the next Connect makes anew.
    Sent Send(const RunRecord& record, std::string& error);

    // Stores the records and their steps in one transaction, many rows to a statement; when the
    // database refuses one of them they go one at a time, so that it alone is refused. False,
    // with the driver's words, when the database could not be reached: what it had not stored
    // waits.
    bool SendBatch(const std::vector<RunRecord>& batch, BatchSent& sent,
                   std::string& error) override;

    // Hands `take` each record `filter` keeps, newest first (or in the order they ran), as it
    // was sent and as the rows come; rows that hold no run record are counted in `notRecords`.
    // False with the driver's words, also after some records when the rows broke off. With
    // `progress`, the runs are counted first, and it hears of every 1,000th.
    enum class Order { NewestFirst, AsTheyRan };
    bool EachRecord(const RecordFilter& filter, const std::function<void(const RunRecord&)>& take,
                    NotRecords& notRecords, std::string& error, Order order = Order::NewestFirst,
                    const ProgressHook& progress = {});

private:
    std::string connection_;
    int timeoutSeconds_;
    std::unique_ptr<platform::SqlConnection> sql_;
    // The schema version the rows are written for (PlantSchema.h), known once connected.
    int schema_ = 0;
};

} // namespace records
