#include "RunsWorkbook.h"

#include "TerminalText.h"

#include "platform/Files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {
namespace {

using Kind = records::SheetCell::Kind;

// The rows of a sheet, its header's included, as every spreadsheet program counts them.
constexpr uint32_t MostRows = 1048576;

// A time as the records write it (UTC, "2026-12-16T09:41:07.123Z") or as the CSV's local
// column does ("2026-12-16 10:41:07.123"): the date and time it spells, in its own zone.
bool TimeOf(const std::string& text, platform::SheetTime& time) {
    char between = 0;
    int used = 0;
    return std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%lf%n", &time.year, &time.month,
                       &time.day, &between, &time.hour, &time.minute, &time.second, &used) == 7 &&
           (between == 'T' || between == ' ') &&
           (text.substr(static_cast<size_t>(used)).empty() ||
            text.substr(static_cast<size_t>(used)) == "Z");
}

bool NumberOf(const std::string& text, double& number) {
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    // A workbook holds finite numbers alone: "inf" or "nan" stays a text.
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(number);
}

} // namespace

bool RunsWorkbook::Start(bool measurements, const std::string& limit, std::string& error) {
    measurements_ = measurements;
    limit_ = limit;
    book_ = platform::NewWorkbook(measurements ? "measurements" : "runs", error);
    if (!book_) return false;
    const std::vector<std::string> header = records::SheetHeader(measurements);
    for (size_t column = 0; column < header.size(); ++column)
        if (!book_->Text(0, static_cast<uint16_t>(column), header[column], error)) return false;
    row_ = 1;
    return true;
}

bool RunsWorkbook::Add(const records::RunRecord& record, std::string& error) {
    for (const records::SheetRow& row : records::SheetRows(record, measurements_, limit_)) {
        if (row_ >= MostRows) {
            error = "a sheet holds " + std::to_string(MostRows - 1) +
                    " rows at most besides its header: take fewer with --since and --until, or "
                    "give --csv";
            return false;
        }
        for (size_t column = 0; column < row.size(); ++column)
            if (!Put(static_cast<uint16_t>(column), row[column], error)) return false;
        ++row_;
    }
    return true;
}

bool RunsWorkbook::Put(uint16_t column, const records::SheetCell& cell, std::string& error) {
    if (cell.text.empty()) return true;
    if (cell.kind == Kind::UtcTime || cell.kind == Kind::LocalTime) {
        platform::SheetTime time;
        // Wide enough for the whole time, set as the first row shows one.
        if (row_ == 1) book_->Width(column, 23);
        if (TimeOf(cell.text, time)) return book_->Time(row_, column, time, error);
    }
    double number = 0;
    if ((cell.kind == Kind::Integer || cell.kind == Kind::Number) && NumberOf(cell.text, number))
        return book_->Number(row_, column, number, error);
    // A text leaves the tool through its one escape, as on a page: a control character is
    // shown by its code, never a cell the spreadsheet can't read.
    return book_->Text(row_, column, Escaped(cell.text), error);
}

RunsWorkbook::Saved RunsWorkbook::Save(const std::string& path, platform::StopFlag stop,
                                       std::string& error) {
    std::string bytes;
    if (!book_->Bytes(bytes, error)) return Saved::NotWritten;
    // The library packs the workbook in one call that no stop ends: looked at once it returns.
    if (stop.Raised()) return Saved::Stopped;
    return platform::ReplaceFileAtomically(path, bytes, &error) ? Saved::Whole : Saved::NotWritten;
}

} // namespace cli
