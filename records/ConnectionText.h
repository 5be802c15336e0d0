// ODBC connection texts as the user gives them ("Driver=...;Server=...;Uid=...") and as the
// program shows them: never with a password.
#pragma once

#include <string>

namespace records {

// A connection text with its password hidden ("PWD=***"), for every message that names it.
std::string WithoutSecrets(const std::string& connection);
// True when the connection text itself holds a password (PWD= or Password=), which belongs in
// the DSN or the driver's own store, never on a command line.
bool HoldsPassword(const std::string& connection);

} // namespace records
