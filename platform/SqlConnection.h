// A connection to a SQL database through ODBC: the driver manager of the system (unixODBC on
// Linux, odbc32 on Windows) and whatever driver the connection text names. Statements take
// their values only as bound parameters; failures come back as the driver's own words with
// their SQLSTATE, never as exceptions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// Where the data sources (DSNs) this program can use are kept, in words, for a DSN the driver
// manager did not find: on Windows, which ODBC administrator (32-bit or 64-bit) holds them.
std::string DataSourcesAdvice();

class SqlConnection {
public:
    // A parameter: SQL NULL, a text or a whole number.
    using Value = std::variant<std::monostate, std::string, long long>;

    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Connects with an ODBC connection string, giving up after `timeoutSeconds`; statements
    // then run in transactions this side ends. False with the driver's words in `error`, also
    // when the driver does not take a setting this relies on (the time-outs, manual commit).
    bool Connect(const std::string& connection, int timeoutSeconds, std::string& error);
    bool Connected() const;
    // The database's product as its driver names it ("PostgreSQL", "Microsoft SQL Server",
    // "MySQL"), for the statements that differ between them; empty when not connected.
    std::string Product() const;

    // Hands a row's first column to its caller, as the rows come (SQL NULL as empty).
    using RowSink = std::function<void(const std::string&)>;
    // Runs one statement with its parameters bound; with `row`, hands it the first column of
    // each row it gives back, so that results too large to hold need not be held. False with
    // the driver's words in `error` and its SQLSTATE in *state, also when the rows break off
    // (a connection lost in their middle).
    bool Run(const std::string& sql, const std::vector<Value>& parameters, int timeoutSeconds,
             std::string& error, std::string* state = nullptr, const RowSink& row = nullptr);
    // Ends the transaction; false (with the words) when a commit was not confirmed.
    bool Commit(std::string& error);
    void Rollback();

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

} // namespace platform
