// Where Windows keeps the data sources a program can use: a 32-bit program sees only those of
// the 32-bit ODBC administrator, a 64-bit one only those of the 64-bit administrator.
#include "../SqlConnection.h"

namespace platform {

std::string DataSourcesAdvice() {
    if (sizeof(void*) == 4)
        return "this 32-bit program sees only the DSNs of the 32-bit ODBC Data Source "
               "Administrator, C:\\Windows\\SysWOW64\\odbcad32.exe on 64-bit Windows";
    return "this 64-bit program sees only the DSNs of the 64-bit ODBC Data Source "
           "Administrator, C:\\Windows\\System32\\odbcad32.exe";
}

} // namespace platform
