// ODBC connection texts as the user gives them ("Driver=...;Server=...;Uid=...") and as the
// program names them: never the text itself, never a password.
#pragma once

#include <string>

namespace records {

// A text (a connection text, or a driver's message that may echo one) with every password
// hidden ("PWD=***"), the drivers' pass-throughs (Pqopt={password=...}) and connection URIs'
// (postgresql://user:***@host/db) included.
std::string WithoutSecrets(const std::string& connection);
// True when the connection text itself holds a password (PWD=, Password=, a pass-through
// that carries one, or a connection URI's), which belongs in the DSN or the driver's own store,
// never on a command line.
bool HoldsPassword(const std::string& connection);
// How messages and titles name a connection: "DSN plant", or its driver, server and database
// ("PostgreSQL Unicode on 127.0.0.1:5432, database plant").
std::string ConnectionName(const std::string& connection);

} // namespace records
