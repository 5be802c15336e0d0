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

class SqlConnection {
public:
    // A parameter: SQL NULL, a text or a whole number.
    using Value = std::variant<std::monostate, std::string, long long>;

    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Connects with an ODBC connection string, giving up after `timeoutSeconds`; statements
    // then run in transactions this side ends. False with the driver's words in `error`.
    bool Connect(const std::string& connection, int timeoutSeconds, std::string& error);
    bool Connected() const;

    // Runs one statement with its parameters bound; with `rows`, the first column of each row
    // it gives back. False with the driver's words in `error`, its SQLSTATE in *state.
    bool Run(const std::string& sql, const std::vector<Value>& parameters, int timeoutSeconds,
             std::string& error, std::string* state = nullptr,
             std::vector<std::string>* rows = nullptr);
    // The same, handing `row` the first column of each row as it comes, for results too large
    // to hold. False also when the rows break off (a connection lost in their middle).
    bool Query(const std::string& sql, const std::vector<Value>& parameters, int timeoutSeconds,
               std::string& error, std::string* state,
               const std::function<void(const std::string&)>* row);
    // Ends the transaction; false (with the words) when a commit was not confirmed.
    bool Commit(std::string& error);
    void Rollback();

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

} // namespace platform
