#include "PlantDatabase.h"

#include "ConnectionText.h"

// The ODBC headers of each system (unixODBC's, mingw-w64's for odbc32) declare the same API.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <variant>

namespace records {
namespace {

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

// A parameter: nothing (SQL NULL), a text or a number.
using Value = std::variant<std::monostate, std::string, long long>;

// The driver's diagnostics of a handle: "SQLSTATE: message; ...".
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, std::string* firstState = nullptr) {
    std::string text;
    for (SQLSMALLINT i = 1; i <= 5; ++i) {
        SQLCHAR state[6] = {}, message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length)))
            break;
        if (i == 1 && firstState) *firstState = reinterpret_cast<char*>(state);
        std::string line = reinterpret_cast<char*>(message);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // One line, for the station's log: the driver's own line breaks become spaces.
        for (char& c : line)
            if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        text +=
            (text.empty() ? "" : "; ") + std::string(reinterpret_cast<char*>(state)) + ": " + line;
    }
    return text.empty() ? "no diagnostics from the driver" : text;
}

std::string Text(const nlohmann::ordered_json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

Value TextOrNull(const nlohmann::ordered_json& j, const char* key) {
    const std::string t = Text(j, key);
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

struct PlantDatabase::Handles {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    bool connected = false;

    ~Handles() {
        if (connected) SQLDisconnect(connection);
        if (connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection);
        if (environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment);
    }

    void EndTransaction(bool commit) {
        SQLEndTran(SQL_HANDLE_DBC, connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
    }

    // Runs one statement with its parameters bound; with `rows`, the first column of every row
    // it gives back. False with the driver's words in `error` (and its SQLSTATE in `state`).
    bool Run(const std::string& sql, const std::vector<Value>& parameters, int timeoutSeconds,
             std::string& error, std::string* state = nullptr,
             std::vector<std::string>* rows = nullptr) {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
            error = Diagnostics(SQL_HANDLE_DBC, connection, state);
            return false;
        }
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0);
        // The values and their lengths live until the statement has run.
        std::vector<std::string> texts(parameters.size());
        std::vector<SQLBIGINT> numbers(parameters.size());
        std::vector<SQLLEN> lengths(parameters.size());
        bool ok = SQL_SUCCEEDED(SQLPrepare(
            statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
        for (size_t i = 0; ok && i < parameters.size(); ++i) {
            const SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
            if (std::holds_alternative<long long>(parameters[i])) {
                numbers[i] = std::get<long long>(parameters[i]);
                lengths[i] = 0;
                ok = SQL_SUCCEEDED(SQLBindParameter(statement, number, SQL_PARAM_INPUT,
                                                    SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &numbers[i], 0,
                                                    &lengths[i]));
            } else {
                const bool null = std::holds_alternative<std::monostate>(parameters[i]);
                texts[i] = null ? std::string() : std::get<std::string>(parameters[i]);
                lengths[i] = null ? SQL_NULL_DATA : static_cast<SQLLEN>(texts[i].size());
                const SQLULEN size = std::max<SQLULEN>(1, texts[i].size());
                ok = SQL_SUCCEEDED(SQLBindParameter(
                    statement, number, SQL_PARAM_INPUT, SQL_C_CHAR,
                    size > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR, size, 0, texts[i].data(),
                    static_cast<SQLLEN>(texts[i].size()), &lengths[i]));
            }
        }
        if (ok) {
            const SQLRETURN r = SQLExecute(statement);
            ok = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
        }
        while (ok && rows && SQL_SUCCEEDED(SQLFetch(statement))) {
            std::string value;
            char chunk[4096];
            SQLLEN got = 0;
            SQLRETURN r;
            // Long values come in pieces, each ending in the terminating zero.
            while ((r = SQLGetData(statement, 1, SQL_C_CHAR, chunk, sizeof chunk, &got)) ==
                       SQL_SUCCESS_WITH_INFO ||
                   r == SQL_SUCCESS) {
                if (got == SQL_NULL_DATA) break;
                const size_t piece = got == SQL_NO_TOTAL || got >= static_cast<SQLLEN>(sizeof chunk)
                                         ? sizeof chunk - 1
                                         : static_cast<size_t>(got);
                value.append(chunk, piece);
                if (r == SQL_SUCCESS) break;
            }
            rows->push_back(value);
        }
        if (!ok) error = Diagnostics(SQL_HANDLE_STMT, statement, state);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return ok;
    }
};

PlantDatabase::PlantDatabase(std::string connection, int timeoutSeconds)
    : connection_(std::move(connection)), timeoutSeconds_(timeoutSeconds) {}

PlantDatabase::~PlantDatabase() = default;

bool PlantDatabase::Connected() const {
    return handles_ && handles_->connected;
}

void PlantDatabase::Disconnect() {
    handles_.reset();
}

bool PlantDatabase::Connect(std::string& error) {
    if (Connected()) return true;
    handles_ = std::make_unique<Handles>();
    Handles& h = *handles_;
    const auto fail = [&](const std::string& why) {
        error = WithoutSecrets(why);
        handles_.reset();
        return false;
    };
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.environment)))
        return fail("no ODBC driver manager");
    SQLSetEnvAttr(h.environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                  0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.environment, &h.connection)))
        return fail(Diagnostics(SQL_HANDLE_ENV, h.environment));
    const auto timeout = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds_));
    SQLSetConnectAttr(h.connection, SQL_ATTR_LOGIN_TIMEOUT, timeout, 0);
    SQLSetConnectAttr(h.connection, SQL_ATTR_CONNECTION_TIMEOUT, timeout, 0);
    // A name alone is a DSN's.
    const std::string text =
        connection_.find('=') == std::string::npos ? "DSN=" + connection_ : connection_;
    SQLCHAR completed[1024] = {};
    SQLSMALLINT completedLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(
            h.connection, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
            SQL_NTS, completed, sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT)))
        return fail(Diagnostics(SQL_HANDLE_DBC, h.connection));
    h.connected = true;
    SQLSetConnectAttr(h.connection, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)), 0);
    // The schema: made on first use, brought forward, never dropped. Stations making it at
    // once: those that lose find it made on a later look, once the winner has committed.
    constexpr int Attempts = 5;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        std::vector<std::string> versions;
        std::string why;
        if (h.Run("SELECT version FROM kamplo_schema", {}, timeoutSeconds_, why, nullptr,
                  &versions) &&
            !versions.empty()) {
            h.EndTransaction(true);
            // Versions after 1 add their statements here, each run once, in order.
            return true;
        }
        h.EndTransaction(false);
        bool made = true;
        for (const std::string& statement : Schema)
            if (made && !h.Run(statement, {}, timeoutSeconds_, why)) made = false;
        if (made)
            made = h.Run("INSERT INTO kamplo_schema (version) VALUES (?)",
                         {Value{static_cast<long long>(SchemaVersion)}}, timeoutSeconds_, why);
        if (made) {
            h.EndTransaction(true);
            return true;
        }
        h.EndTransaction(false);
        if (attempt == Attempts - 1) return fail("cannot make the tables: " + why);
    }
    return fail("cannot make the tables");
}

PlantDatabase::Sent PlantDatabase::Send(const nlohmann::ordered_json& record, std::string& error) {
    if (!Connect(error)) return Sent::Failed;
    Handles& h = *handles_;
    const std::string runId = Text(record, "runId");
    // SQLSTATE class 22 (data exception) and 23 (integrity constraint): this record's values,
    // not the database or the line, are the trouble.
    const auto failed = [&](const std::string& why, const std::string& sqlState = "") {
        error = WithoutSecrets(why);
        h.EndTransaction(false);
        if (sqlState.rfind("22", 0) == 0 || sqlState.rfind("23", 0) == 0) return Sent::Refused;
        handles_.reset();
        return Sent::Failed;
    };
    std::vector<std::string> found;
    std::string why, state;
    if (!h.Run("SELECT run_id FROM kamplo_runs WHERE run_id = ?", {Value{runId}}, timeoutSeconds_,
               why, nullptr, &found))
        return failed(why);
    if (!found.empty()) {
        h.EndTransaction(true);
        return Sent::AlreadyThere;
    }
    const nlohmann::ordered_json reader =
        record.contains("reader") ? record["reader"] : nlohmann::ordered_json::object();
    const std::vector<Value> run = {
        Value{runId},
        NumberOrNull(record, "run"),
        Value{Text(record, "station")},
        TextOrNull(record, "operator"),
        TextOrNull(record, "version"),
        Value{Text(record, "start")},
        TextOrNull(record, "end"),
        NumberOrNull(record, "comPort"),
        TextOrNull(record, "device"),
        TextOrNull(reader, "serialNumber"),
        TextOrNull(reader, "version"),
        TextOrNull(record, "cardId"),
        Value{Text(record, "outcome")},
        NumberOrNull(record, "exitStatus"),
        NumberOrNull(record, "elapsedUs"),
        TextOrNull(record, "restore"),
        Value{record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)},
    };
    if (!h.Run("INSERT INTO kamplo_runs (run_id, run_number, station, operator_name, "
               "program_version, started_at, ended_at, com_port, device, reader_serial, "
               "reader_version, card_id, outcome, exit_status, elapsed_us, restore_verdict, "
               "record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               run, timeoutSeconds_, why, &state)) {
        // Another sender stored it a moment ago (a unique key violated): there it is.
        if (state == "23505" || state == "23000") {
            h.EndTransaction(false);
            return Sent::AlreadyThere;
        }
        return failed(why, state);
    }
    long long index = 0;
    if (record.contains("steps") && record["steps"].is_array())
        for (const auto& step : record["steps"]) {
            const nlohmann::ordered_json fields =
                step.contains("fields") ? step["fields"] : nlohmann::ordered_json::object();
            if (!h.Run("INSERT INTO kamplo_steps (run_id, step_index, step, outcome, "
                       "exit_status, elapsed_us, reader_status) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       {Value{runId}, Value{index++}, Value{Text(step, "step")},
                        Value{Text(step, "outcome")}, NumberOrNull(step, "exitStatus"),
                        NumberOrNull(step, "elapsedUs"), TextOrNull(fields, "status")},
                       timeoutSeconds_, why, &state))
                return failed(why, state);
        }
    // A commit whose answer is lost may have happened: the record waits, and the next send
    // finds it by its run ID.
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, h.connection, SQL_COMMIT))) {
        error = WithoutSecrets(Diagnostics(SQL_HANDLE_DBC, h.connection));
        handles_.reset();
        return Sent::Failed;
    }
    return Sent::Stored;
}

bool PlantDatabase::ReadRecords(std::vector<nlohmann::ordered_json>& records, std::string& error) {
    records.clear();
    if (!Connect(error)) return false;
    std::vector<std::string> rows;
    std::string why;
    if (!handles_->Run("SELECT record FROM kamplo_runs ORDER BY run_id DESC", {}, timeoutSeconds_,
                       why, nullptr, &rows)) {
        error = WithoutSecrets(why);
        handles_->EndTransaction(false);
        return false;
    }
    handles_->EndTransaction(true);
    for (const std::string& row : rows) {
        auto record = nlohmann::ordered_json::parse(row, nullptr, false);
        if (!record.is_discarded()) records.push_back(std::move(record));
    }
    return true;
}

} // namespace records
