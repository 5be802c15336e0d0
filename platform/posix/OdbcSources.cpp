// Where unixODBC keeps its data sources.
#include "../SqlConnection.h"

namespace platform {

std::string DataSourcesAdvice() {
    return "the data sources are those of odbc.ini, ~/.odbc.ini and /etc/odbc.ini: "
           "`odbcinst -q -s` lists them";
}

} // namespace platform
