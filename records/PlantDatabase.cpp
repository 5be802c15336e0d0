#include "PlantDatabase.h"
#include "PlantRows.h"

#include "RecordQuery.h"
#include "RunRecord.h"

#include "ConnectionText.h"

#include "platform/SqlConnection.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>
#include <variant>

namespace records {
namespace {

using Value = RowValue;

platform::SqlConnection::RowSink Collect(std::vector<std::string>& rows) {
    return [&rows](const std::string& value) { rows.push_back(value); };
}

// Parameters a statement may carry: SQL Server takes 2,100 at most, PostgreSQL 65,535.
constexpr size_t MostParameters = 2000;

} // namespace

PlantDatabase::PlantDatabase(std::string connection, int timeoutSeconds)
    : connection_(std::move(connection)), timeoutSeconds_(timeoutSeconds) {}

PlantDatabase::~PlantDatabase() = default;

bool PlantDatabase::Connected() const {
    return sql_ && sql_->Connected();
}

std::string PlantDatabase::Name() const {
    return ConnectionName(connection_);
}

bool PlantDatabase::Connect(std::string& error) {
    if (Connected()) return true;
    sql_ = std::make_unique<platform::SqlConnection>();
    platform::SqlConnection& sql = *sql_;
    const auto fail = [&](const std::string& why) {
        error = WithoutSecrets(why);
        sql_.reset();
        return false;
    };
    // A name alone is a DSN's.
    const std::string text =
        connection_.find('=') == std::string::npos ? "DSN=" + connection_ : connection_;
    std::string why;
    if (!sql.Connect(text, timeoutSeconds_, why)) return fail(why);
    // The schema: made on first use, brought forward, never dropped. Stations making it or
    // bringing it forward at once: those that lose find it done on a later look, once the
    // winner has committed.
    const std::string product = sql.Product();
    const int target = SchemaVersionFor(product);
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        std::vector<std::string> versions;
        const bool made = sql.Run("SELECT version FROM kamplo_schema", {}, timeoutSeconds_, why,
                                  nullptr, Collect(versions)) &&
                          !versions.empty();
        sql.Rollback();
        const int version = made ? std::atoi(versions.front().c_str()) : 0;
        // A later program's schema only adds to this one's: its records still go in.
        if (version >= target) {
            schema_ = target;
            return true;
        }
        bool done = true;
        for (int next = version + 1; done && next <= target; ++next)
            for (const std::string& statement : MigrationTo(next, product)) {
                std::string state;
                if (!sql.Run(statement, {}, timeoutSeconds_, why, &state) &&
                    // A database whose DDL is not transactional (MySQL) may hold an index of
                    // an attempt that never recorded its version: it is there, as asked.
                    state != "42S11") {
                    done = false;
                    break;
                }
            }
        const Value newVersion{static_cast<long long>(target)};
        if (done)
            done = made ? sql.Run("UPDATE kamplo_schema SET version = ?", {newVersion},
                                  timeoutSeconds_, why)
                        : sql.Run("INSERT INTO kamplo_schema (version) VALUES (?)", {newVersion},
                                  timeoutSeconds_, why);
        if (done && sql.Commit(why)) {
            schema_ = target;
            return true;
        }
        sql.Rollback();
    }
    return fail("cannot bring the tables to version " + std::to_string(target) + ": " + why);
}

PlantDatabase::Sent PlantDatabase::Send(const RunRecord& record, std::string& error) {
    if (!Connect(error)) return Sent::Failed;
    platform::SqlConnection& sql = *sql_;
    const std::string& runId = record.runId;
    // SQLSTATE class 22 (data exception): this record's values, not the database or the line,
    // are the trouble. Class 23 (an integrity constraint): a rule of the database's own.
    const auto failed = [&](const std::string& why, const std::string& sqlState = "") {
        error = WithoutSecrets(why);
        sql.Rollback();
        if (sqlState.rfind("22", 0) == 0) return Sent::Refused;
        if (sqlState.rfind("23", 0) == 0) return Sent::Held;
        sql_.reset();
        return Sent::Failed;
    };
    std::vector<std::string> found;
    std::string why, state;
    if (!sql.Run("SELECT run_id FROM kamplo_runs WHERE run_id = ?", {Value{runId}}, timeoutSeconds_,
                 why, nullptr, Collect(found)))
        return failed(why);
    if (!found.empty()) {
        sql.Rollback();
        return Sent::AlreadyThere;
    }
    std::vector<Value> run;
    AddRunValues(record, schema_, run);
    if (!sql.Run(InsertRunsHead(schema_) + RowMarks(RunColumns(schema_)), run, timeoutSeconds_, why,
                 &state)) {
        // Another sender stored it a moment ago (a unique key violated): there it is. Some
        // databases say 23000 for every constraint: the run ID is looked for again.
        if (state == "23505" || state == "23000") {
            const std::string refusal = why;
            sql.Rollback();
            found.clear();
            if (!sql.Run("SELECT run_id FROM kamplo_runs WHERE run_id = ?", {Value{runId}},
                         timeoutSeconds_, why, nullptr, Collect(found)))
                return failed(why);
            sql.Rollback();
            if (!found.empty()) return Sent::AlreadyThere;
            error = WithoutSecrets(refusal);
            return Sent::Held;
        }
        return failed(why, state);
    }
    long long index = 0;
    for (const StepRecord& step : record.steps) {
        std::vector<Value> values;
        AddStepValues(runId, index++, step, values);
        if (!sql.Run(InsertSteps + RowMarks(StepColumns), values, timeoutSeconds_, why, &state))
            return failed(why, state);
    }
    index = 0;
    for (const Measurement& m : record.measurements) {
        std::vector<Value> values;
        AddMeasurementValues(runId, index++, m, schema_, values);
        if (!sql.Run(InsertMeasurements(schema_) + RowMarks(MeasurementColumns(schema_)), values,
                     timeoutSeconds_, why, &state))
            return failed(why, state);
    }
    if (schema_ >= SchemaVersion && !record.entered.empty()) {
        std::vector<Value> values;
        AddEnteredValues(record, values);
        std::string marks;
        for (size_t i = 0; i < record.entered.size(); ++i)
            marks += (i == 0 ? "" : ", ") + RowMarks(EnteredColumns);
        if (!sql.Run(InsertEntered + marks, values, timeoutSeconds_, why, &state))
            return failed(why, state);
    }
    // A commit whose answer is lost may have happened: the record waits, and the next send
    // finds it by its run ID.
    if (!sql.Commit(why)) {
        error = WithoutSecrets(why);
        sql_.reset();
        return Sent::Failed;
    }
    return Sent::Stored;
}

bool PlantDatabase::SendBatch(const std::vector<RunRecord>& batch, BatchSent& sent,
                              std::string& error) {
    if (batch.empty()) return true;
    if (!Connect(error)) return false;
    platform::SqlConnection& sql = *sql_;
    std::string why, state;
    // The run IDs the database holds already (sent before, their answer lost).
    std::vector<std::string> present;
    for (size_t from = 0; from < batch.size(); from += MostParameters) {
        const size_t count = std::min(MostParameters, batch.size() - from);
        std::vector<Value> ids;
        std::string marks;
        for (size_t i = from; i < from + count; ++i) {
            ids.emplace_back(batch[i].runId);
            marks += marks.empty() ? "?" : ", ?";
        }
        if (!sql.Run("SELECT run_id FROM kamplo_runs WHERE run_id IN (" + marks + ")", ids,
                     timeoutSeconds_, why, nullptr, Collect(present))) {
            error = WithoutSecrets(why);
            sql.Rollback();
            sql_.reset();
            return false;
        }
    }
    // A fixed-width column gives its values back padded, a uuid column in capitals (the
    // driver's GUID form): run IDs are written in small letters.
    for (std::string& id : present) {
        while (!id.empty() && id.back() == ' ')
            id.pop_back();
        for (char& c : id)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::vector<const RunRecord*> fresh;
    for (const RunRecord& record : batch) {
        const bool there = std::find(present.begin(), present.end(), record.runId) != present.end();
        if (there) {
            ++sent.alreadyThere;
        } else {
            fresh.push_back(&record);
            present.push_back(record.runId); // the same record twice in the journal goes once
        }
    }
    // Many rows to a statement, as many as its parameters allow.
    const auto insertRows = [&](const std::string& head, size_t columns,
                                const std::vector<Value>& values) {
        const size_t rowsAStatement = MostParameters / columns;
        for (size_t row = 0; row * columns < values.size(); row += rowsAStatement) {
            const size_t rows = std::min(rowsAStatement, values.size() / columns - row);
            std::string sqlText = head;
            for (size_t i = 0; i < rows; ++i)
                sqlText += (i == 0 ? "" : ", ") + RowMarks(columns);
            const std::vector<Value> part(
                values.begin() + static_cast<std::ptrdiff_t>(row * columns),
                values.begin() + static_cast<std::ptrdiff_t>((row + rows) * columns));
            if (!sql.Run(sqlText, part, timeoutSeconds_, why, &state)) return false;
        }
        return true;
    };
    std::vector<Value> runs, steps, measurements, entered;
    for (const RunRecord* record : fresh) {
        AddRunValues(*record, schema_, runs);
        if (schema_ >= SchemaVersion) AddEnteredValues(*record, entered);
        long long index = 0;
        for (const StepRecord& step : record->steps)
            AddStepValues(record->runId, index++, step, steps);
        index = 0;
        for (const Measurement& m : record->measurements)
            AddMeasurementValues(record->runId, index++, m, schema_, measurements);
    }
    if (!fresh.empty() && insertRows(InsertRunsHead(schema_), RunColumns(schema_), runs) &&
        insertRows(InsertSteps, StepColumns, steps) &&
        insertRows(InsertMeasurements(schema_), MeasurementColumns(schema_), measurements) &&
        insertRows(InsertEntered, EnteredColumns, entered) && sql.Commit(why)) {
        sent.stored += static_cast<long>(fresh.size());
        return true;
    }
    sql.Rollback();
    if (fresh.empty()) return true;
    // A value of one of them (class 22, 23: a value too long, a key another sender stored a
    // moment ago) is the trouble: one at a time, so that it alone stays out.
    if (state.rfind("22", 0) != 0 && state.rfind("23", 0) != 0) {
        error = WithoutSecrets(why);
        sql_.reset();
        return false;
    }
    for (const RunRecord* record : fresh) {
        switch (Send(*record, why)) {
        case Sent::Stored:
            ++sent.stored;
            break;
        case Sent::AlreadyThere:
            ++sent.alreadyThere;
            break;
        case Sent::Refused:
            ++sent.refused;
            sent.refusal = record->runId + ": " + why;
            break;
        case Sent::Held:
            sent.held.push_back(static_cast<size_t>(record - batch.data()));
            sent.holding = record->runId + ": " + why;
            break;
        case Sent::Failed:
            error = why;
            return false;
        }
    }
    return true;
}

namespace {

// The column the field table keeps a record's field in (the table's columns of a CSV alone
// have no key).
std::string ColumnOf(const char* key) {
    for (const RunField& f : RunFields())
        if (f.key && f.column && std::string_view(f.key) == key) return f.column;
    return {};
}

} // namespace

bool PlantDatabase::EachRecord(const RecordFilter& filter,
                               const std::function<void(const RunRecord&)>& take,
                               NotRecords& notRecords, std::string& error, Order order,
                               const ProgressHook& progress) {
    if (!Connect(error)) return false;
    // The filter asked of the database, its values bound, so that the indexes find the runs
    // and only those cross the line; each record is matched again here, as the journal's are.
    std::string where;
    std::vector<Value> values;
    const auto condition = [&](const std::string& test, const std::string& value) {
        where += (where.empty() ? " WHERE " : " AND ") + test;
        values.emplace_back(value);
    };
    if (!filter.since.empty()) condition("started_at >= ?", filter.since);
    if (!filter.before.empty()) condition("started_at < ?", filter.before);
    for (const FieldFilter& f : FieldFilters())
        if (!(filter.*f.given).empty()) condition(ColumnOf(f.key) + " = ?", filter.*f.given);
    if (!filter.limit.empty())
        condition("run_id IN (SELECT run_id FROM kamplo_measurements WHERE name = ?)",
                  filter.limit);
    if (filter.outcome == "failed")
        where += (where.empty() ? " WHERE " : " AND ") +
                 std::string("outcome NOT IN ('ok', 'interrupted')");
    else if (!filter.outcome.empty())
        condition("outcome = ?", filter.outcome);
    std::string why;
    long count = 0, rows = 0;
    if (progress && !sql_->Run("SELECT COUNT(*) FROM kamplo_runs" + where, values, timeoutSeconds_,
                               why, nullptr, [&count](const std::string& text) {
                                   count = std::atol(text.c_str());
                               })) {
        error = WithoutSecrets(why);
        sql_->Rollback();
        sql_.reset();
        return false;
    }
    RunRecord record;
    std::string notARecord;
    const platform::SqlConnection::RowSink row = [&](const std::string& text) {
        if (progress && count > 0 && ++rows % 1000 == 0)
            progress({rows, count, false,
                      static_cast<double>(rows) / static_cast<double>(std::max(count, rows))});
        if (!ReadRunRecord(text, record, notARecord))
            notRecords.Add("a row of kamplo_runs: " + notARecord);
        else if (filter.Matches(Digest(record)))
            take(record);
    };
    const bool ok = sql_->Run("SELECT record FROM kamplo_runs" + where + " ORDER BY run_id" +
                                  (order == Order::NewestFirst ? " DESC" : ""),
                              values, timeoutSeconds_, why, nullptr, row);
    sql_->Rollback();
    if (!ok) {
        error = WithoutSecrets(why);
        sql_.reset();
    }
    return ok;
}

} // namespace records
