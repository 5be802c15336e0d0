#include "PlantDatabase.h"

#include "RecordQuery.h"

#include "ConnectionText.h"

#include "platform/SqlConnection.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <variant>

namespace records {
namespace {

// Each statement is one literal split over lines, not two that lost a comma.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::vector<std::string> Schema = {
    "CREATE TABLE kamplo_schema (version INTEGER NOT NULL)",
    "CREATE TABLE kamplo_runs (run_id CHAR(36) NOT NULL PRIMARY KEY, run_number BIGINT, "
    "station VARCHAR(255) NOT NULL, operator_name VARCHAR(255), program_version VARCHAR(64), "
    "started_at VARCHAR(24) NOT NULL, ended_at VARCHAR(24), com_port INTEGER, "
    "device VARCHAR(1024), reader_serial VARCHAR(64), reader_version VARCHAR(255), "
    "card_id VARCHAR(64), outcome VARCHAR(64) NOT NULL, exit_status INTEGER NOT NULL, "
    "elapsed_us BIGINT, restore_verdict VARCHAR(1024), record TEXT NOT NULL)",
    "CREATE TABLE kamplo_steps (run_id CHAR(36) NOT NULL, step_index INTEGER NOT NULL, "
    "step VARCHAR(16) NOT NULL, outcome VARCHAR(64) NOT NULL, exit_status INTEGER NOT NULL, "
    "elapsed_us BIGINT, reader_status VARCHAR(8), PRIMARY KEY (run_id, step_index), "
    "FOREIGN KEY (run_id) REFERENCES kamplo_runs (run_id))",
    "CREATE INDEX kamplo_runs_started ON kamplo_runs (started_at)",
    "CREATE INDEX kamplo_runs_station ON kamplo_runs (station, started_at)",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

using Value = platform::SqlConnection::Value;

Value TextOrNull(const nlohmann::ordered_json& j, const char* key) {
    const std::string t = FieldText(j, key);
    return t.empty() ? Value{} : Value{t};
}

Value NumberOrNull(const nlohmann::ordered_json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return Value{};
    return Value{it->get<long long>()};
}

} // namespace

const std::vector<std::string>& SchemaStatements() {
    return Schema;
}

PlantDatabase::PlantDatabase(std::string connection, int timeoutSeconds)
    : connection_(std::move(connection)), timeoutSeconds_(timeoutSeconds) {}

PlantDatabase::~PlantDatabase() = default;

bool PlantDatabase::Connected() const {
    return sql_ && sql_->Connected();
}

void PlantDatabase::Disconnect() {
    sql_.reset();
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
    // The schema: made on first use, brought forward, never dropped. Stations making it at
    // once: those that lose find it made on a later look, once the winner has committed.
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        std::vector<std::string> versions;
        if (sql.Run("SELECT version FROM kamplo_schema", {}, timeoutSeconds_, why, nullptr,
                    &versions) &&
            !versions.empty()) {
            sql.Rollback();
            // Versions after 1 add their statements here, each run once, in order.
            return true;
        }
        sql.Rollback();
        bool made = true;
        for (const std::string& statement : Schema)
            if (made && !sql.Run(statement, {}, timeoutSeconds_, why)) made = false;
        if (made)
            made = sql.Run("INSERT INTO kamplo_schema (version) VALUES (?)",
                           {Value{static_cast<long long>(SchemaVersion)}}, timeoutSeconds_, why);
        if (made && sql.Commit(why)) return true;
        sql.Rollback();
    }
    return fail("cannot make the tables: " + why);
}

PlantDatabase::Sent PlantDatabase::Send(const nlohmann::ordered_json& record, std::string& error) {
    if (!Connect(error)) return Sent::Failed;
    platform::SqlConnection& sql = *sql_;
    const std::string runId = FieldText(record, "runId");
    // SQLSTATE class 22 (data exception) and 23 (integrity constraint): this record's values,
    // not the database or the line, are the trouble.
    const auto failed = [&](const std::string& why, const std::string& sqlState = "") {
        error = WithoutSecrets(why);
        sql.Rollback();
        if (sqlState.rfind("22", 0) == 0 || sqlState.rfind("23", 0) == 0) return Sent::Refused;
        sql_.reset();
        return Sent::Failed;
    };
    std::vector<std::string> found;
    std::string why, state;
    if (!sql.Run("SELECT run_id FROM kamplo_runs WHERE run_id = ?", {Value{runId}}, timeoutSeconds_,
                 why, nullptr, &found))
        return failed(why);
    if (!found.empty()) {
        sql.Rollback();
        return Sent::AlreadyThere;
    }
    const nlohmann::ordered_json reader =
        record.contains("reader") ? record["reader"] : nlohmann::ordered_json::object();
    const std::vector<Value> run = {
        Value{runId},
        NumberOrNull(record, "run"),
        Value{FieldText(record, "station")},
        TextOrNull(record, "operator"),
        TextOrNull(record, "version"),
        Value{FieldText(record, "start")},
        TextOrNull(record, "end"),
        NumberOrNull(record, "comPort"),
        TextOrNull(record, "device"),
        TextOrNull(reader, "serialNumber"),
        TextOrNull(reader, "version"),
        TextOrNull(record, "cardId"),
        Value{FieldText(record, "outcome")},
        NumberOrNull(record, "exitStatus"),
        NumberOrNull(record, "elapsedUs"),
        TextOrNull(record, "restore"),
        Value{record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)},
    };
    if (!sql.Run("INSERT INTO kamplo_runs (run_id, run_number, station, operator_name, "
                 "program_version, started_at, ended_at, com_port, device, reader_serial, "
                 "reader_version, card_id, outcome, exit_status, elapsed_us, restore_verdict, "
                 "record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 run, timeoutSeconds_, why, &state)) {
        // Another sender stored it a moment ago (a unique key violated): there it is.
        if (state == "23505" || state == "23000") {
            sql.Rollback();
            return Sent::AlreadyThere;
        }
        return failed(why, state);
    }
    long long index = 0;
    if (record.contains("steps") && record["steps"].is_array())
        for (const auto& step : record["steps"]) {
            const nlohmann::ordered_json fields =
                step.contains("fields") ? step["fields"] : nlohmann::ordered_json::object();
            if (!sql.Run("INSERT INTO kamplo_steps (run_id, step_index, step, outcome, "
                         "exit_status, elapsed_us, reader_status) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {Value{runId}, Value{index++}, Value{FieldText(step, "step")},
                          Value{FieldText(step, "outcome")}, NumberOrNull(step, "exitStatus"),
                          NumberOrNull(step, "elapsedUs"), TextOrNull(fields, "status")},
                         timeoutSeconds_, why, &state))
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

bool PlantDatabase::ReadRecords(std::vector<nlohmann::ordered_json>& records, std::string& error) {
    records.clear();
    if (!Connect(error)) return false;
    std::vector<std::string> rows;
    std::string why;
    const bool ok = sql_->Run("SELECT record FROM kamplo_runs ORDER BY run_id DESC", {},
                              timeoutSeconds_, why, nullptr, &rows);
    sql_->Rollback();
    if (!ok) {
        error = WithoutSecrets(why);
        return false;
    }
    for (const std::string& row : rows) {
        auto record = nlohmann::ordered_json::parse(row, nullptr, false);
        if (!record.is_discarded()) records.push_back(std::move(record));
    }
    return true;
}

} // namespace records
