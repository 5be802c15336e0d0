// Workbooks on Windows: this build has no spreadsheet writer (the library it would use is not
// built for Windows here), and says so; the CSV opens in a spreadsheet as well.
#include "../Workbook.h"

namespace platform {

bool WorkbooksMade() {
    return false;
}

std::unique_ptr<Workbook> NewWorkbook(const std::string&, std::string& error) {
    error = "this build writes no workbook";
    return nullptr;
}

} // namespace platform
