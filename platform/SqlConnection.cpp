#include "SqlConnection.h"

#include "OdbcHeaders.h"

#include <algorithm>
#include <functional>

namespace platform {
namespace {

using Value = SqlConnection::Value;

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

// The first column of the row fetched last, as text (SQL NULL as empty). Long values come in
// pieces, each ending in the terminating zero.
bool Column(SQLHSTMT statement, std::string& value) {
    value.clear();
    char chunk[4096];
    for (;;) {
        SQLLEN got = 0;
        const SQLRETURN r = SQLGetData(statement, 1, SQL_C_CHAR, chunk, sizeof chunk, &got);
        if (r == SQL_NO_DATA) return true; // the value was read to its end
        if (!SQL_SUCCEEDED(r)) return false;
        if (got == SQL_NULL_DATA) return true;
        const size_t piece = got == SQL_NO_TOTAL || got >= static_cast<SQLLEN>(sizeof chunk)
                                 ? sizeof chunk - 1
                                 : static_cast<size_t>(got);
        value.append(chunk, piece);
        if (r == SQL_SUCCESS) return true;
    }
}

} // namespace

struct SqlConnection::Handles {
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    bool connected = false;

    ~Handles() {
        if (connected) SQLDisconnect(connection);
        if (connection != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection);
        if (environment != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment);
    }

    // Runs one statement with its parameters bound; with `row`, hands it the first column of
    // every row it gives back, as they come. False with the driver's words in `error` (and its
    // SQLSTATE in `state`), also when the rows break off.
    bool Run(const std::string& sql, const std::vector<Value>& parameters, int timeoutSeconds,
             std::string& error, std::string* state, const RowSink& row) {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) {
            error = Diagnostics(SQL_HANDLE_DBC, connection, state);
            return false;
        }
        // The values and their lengths live until the statement has run.
        std::vector<std::string> texts(parameters.size());
        std::vector<SQLBIGINT> numbers(parameters.size());
        std::vector<SQLLEN> lengths(parameters.size());
        // A statement without its time-out could wait for ever: it does not run.
        bool ok =
            SQL_SUCCEEDED(SQLSetStmtAttr(
                statement, SQL_ATTR_QUERY_TIMEOUT,
                reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds)), 0)) &&
            SQL_SUCCEEDED(SQLPrepare(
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
        bool rowsCome = static_cast<bool>(row);
        if (ok) {
            const SQLRETURN r = SQLExecute(statement);
            ok = SQL_SUCCEEDED(r) || r == SQL_NO_DATA;
            if (r == SQL_NO_DATA) rowsCome = false; // a statement that touched no row
        }
        std::string value;
        while (ok && rowsCome) {
            const SQLRETURN fetched = SQLFetch(statement);
            if (fetched == SQL_NO_DATA) break;
            // A connection lost in the middle of the rows is a failure, not their end.
            ok = SQL_SUCCEEDED(fetched) && Column(statement, value);
            if (ok) row(value);
        }
        if (!ok) error = Diagnostics(SQL_HANDLE_STMT, statement, state);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return ok;
    }
};

SqlConnection::SqlConnection() = default;
SqlConnection::~SqlConnection() = default;

bool SqlConnection::Connected() const {
    return handles_ && handles_->connected;
}

std::string SqlConnection::Product() const {
    if (!Connected()) return {};
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(handles_->connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return {};
    return reinterpret_cast<const char*>(name);
}

bool SqlConnection::Connect(const std::string& connection, int timeoutSeconds, std::string& error) {
    handles_ = std::make_unique<Handles>();
    Handles& h = *handles_;
    const auto fail = [&](const std::string& why) {
        error = why;
        handles_.reset();
        return false;
    };
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.environment)))
        return fail("no ODBC driver manager");
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(h.environment, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return fail("the ODBC driver manager does not speak ODBC 3: " +
                    Diagnostics(SQL_HANDLE_ENV, h.environment));
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.environment, &h.connection)))
        return fail(Diagnostics(SQL_HANDLE_ENV, h.environment));
    const auto timeout = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeoutSeconds));
    const auto setting = [&](SQLINTEGER attribute, SQLPOINTER value, const char* what) {
        if (SQL_SUCCEEDED(SQLSetConnectAttr(h.connection, attribute, value, 0))) return true;
        error = std::string("the ODBC driver does not take ") + what + ": " +
                Diagnostics(SQL_HANDLE_DBC, h.connection);
        return false;
    };
    if (!setting(SQL_ATTR_LOGIN_TIMEOUT, timeout, "a login time-out") ||
        !setting(SQL_ATTR_CONNECTION_TIMEOUT, timeout, "a connection time-out"))
        return fail(error);
    SQLCHAR completed[1024] = {};
    SQLSMALLINT completedLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(
            h.connection, nullptr,
            reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())), SQL_NTS, completed,
            sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT))) {
        std::string state;
        const std::string why = Diagnostics(SQL_HANDLE_DBC, h.connection, &state);
        // IM002: no such data source; the user looks for it in the wrong place more often
        // than it is truly missing.
        return fail(state == "IM002" ? why + " (" + DataSourcesAdvice() + ")" : why);
    }
    h.connected = true;
    // A record goes in as one transaction or not at all: a driver that commits each statement
    // would store a run without its steps, which would then never be sent.
    if (!setting(SQL_ATTR_AUTOCOMMIT,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)),
                 "transactions (manual commit)"))
        return fail(error);
    return true;
}

bool SqlConnection::Run(const std::string& sql, const std::vector<Value>& parameters,
                        int timeoutSeconds, std::string& error, std::string* state,
                        const RowSink& row) {
    if (!Connected()) {
        error = "not connected";
        return false;
    }
    return handles_->Run(sql, parameters, timeoutSeconds, error, state, row);
}

bool SqlConnection::Commit(std::string& error) {
    if (!Connected()) {
        error = "not connected";
        return false;
    }
    if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, handles_->connection, SQL_COMMIT))) return true;
    error = Diagnostics(SQL_HANDLE_DBC, handles_->connection);
    return false;
}

void SqlConnection::Rollback() {
    if (Connected()) SQLEndTran(SQL_HANDLE_DBC, handles_->connection, SQL_ROLLBACK);
}

} // namespace platform
