// The runs as rows of a spreadsheet, the same for the CSV and the workbook: a header, then a
// row a run (or a measurement), each cell a text and what a spreadsheet is to take it for. The
// CSV spells each cell so that a spreadsheet opening it takes it as that; the workbook types it.
#pragma once

#include "RunRecord.h"

#include <string>
#include <vector>

namespace records {

struct SheetCell {
    // Integer: the digits of a whole number the record holds; Number: a text that spells a
    // number (a step's "12.345" ms, a measured value with a unit, a bound); UtcTime: a record
    // time as IsoUtc writes it; LocalTime: one as LocalTimeText writes it.
    enum class Kind { Text, Integer, Number, UtcTime, LocalTime };
    Kind kind = Kind::Text;
    std::string text; // empty: an empty cell
};
using SheetRow = std::vector<SheetCell>;

// The columns of the runs (a run a row) or of their measurements (a measurement a row).
std::vector<std::string> SheetHeader(bool measurements);
// A run's rows: one for the runs, one a measurement (none for a run without any) for the
// measurements; with `limit`, that limit's measurements alone.
std::vector<SheetRow> SheetRows(const RunRecord& record, bool measurements,
                                const std::string& limit = {});

// Whether a spreadsheet that opens a CSV would take `text` for a number, a date or a time
// rather than a text: it holds a digit, and nothing but digits, spaces and . , : / % ( ) $ + -
// e E ("0000000001010101", "1E5", "12-16", "5%"). A card ID or a block's data of such digits
// would lose its leading zeros or become a power of ten.
bool ReadAsNumber(const std::string& text);

// A cell as the CSV writes it, before RFC 4180's quoting: a text a spreadsheet would run as a
// formula gets a ' in front; one it would read as a number becomes the formula ="TEXT", which
// gives back that text. Numbers and times are as they are, to be read as such.
std::string CsvCell(const SheetCell& cell);
// A row of cells as one CSV line (RFC 4180: quoted where they must be, a CR LF end).
std::string CsvLine(const SheetRow& row);
std::string CsvLine(const std::vector<std::string>& header);

} // namespace records
