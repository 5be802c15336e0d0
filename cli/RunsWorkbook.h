// records --xlsx FILE: the rows and columns records --csv gives, as a workbook whose cells have
// their kinds: the times as dates, counts and milliseconds as numbers, every other text (IDs,
// block data, serial numbers) as text, whatever digits it holds.
#pragma once

#include "records/SheetRows.h"

#include "platform/StopSignals.h"
#include "platform/Workbook.h"

#include <memory>
#include <string>

namespace cli {

class RunsWorkbook {
public:
    // A row a run, or a row a measurement (with `limit`, that limit's alone). False, with why
    // in `error`, when no workbook can be made.
    bool Start(bool measurements, const std::string& limit, std::string& error);
    // The record's rows, after those before it.
    bool Add(const records::RunRecord& record, std::string& error);
    enum class Saved { Whole, NotWritten, Stopped };
    // The whole workbook in place of `path` at once: what was there stays until it is whole,
    // and stays when a stop came while the workbook was packed (for many rows, seconds).
    Saved Save(const std::string& path, platform::StopFlag stop, std::string& error);
    long Rows() const { return row_ - 1; }

private:
    bool Put(uint16_t column, const records::SheetCell& cell, std::string& error);
    std::unique_ptr<platform::Workbook> book_;
    bool measurements_ = false;
    std::string limit_;
    uint32_t row_ = 0;
};

} // namespace cli
