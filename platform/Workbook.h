// A spreadsheet workbook (.xlsx) of one sheet, made cell by cell, row after row, and given back
// as the file's bytes: the caller writes them where and how it writes every file of its own.
// Not every build can make one: where it can't, WorkbooksMade says so before anything is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A date and time as a spreadsheet shows it, in whatever zone the caller took it in.
struct SheetTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
};

class Workbook {
public:
    virtual ~Workbook() = default; // what it had made is gone
    // Rows and columns count from 0; a row's cells come before the next row's. False, with why
    // in `error`, for a cell the workbook could not take.
    virtual bool Text(uint32_t row, uint16_t column, const std::string& text,
                      std::string& error) = 0;
    virtual bool Number(uint32_t row, uint16_t column, double number, std::string& error) = 0;
    // Shown to the millisecond, as 2026-12-16 09:41:07.123.
    virtual bool Time(uint32_t row, uint16_t column, const SheetTime& time, std::string& error) = 0;
    // How wide a column is shown, in characters; before its cells.
    virtual void Width(uint16_t column, double characters) = 0;
    // The whole file; the workbook takes no more cells. False, with why in `error`.
    virtual bool Bytes(std::string& bytes, std::string& error) = 0;
};

// Whether this build makes workbooks at all.
bool WorkbooksMade();
// A workbook whose one sheet is named `sheet`; null, with why in `error`, when none can be made.
std::unique_ptr<Workbook> NewWorkbook(const std::string& sheet, std::string& error);

} // namespace platform
