// Reading records: which runs a filter keeps, the records as CSV for a spreadsheet, and the
// summary a line engineer asks for (runs, passed, failed by reason, per station and per day).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace records {

// Every field given must match; empty ones match anything. `since` and `until` are UTC times
// as the records write them, to any precision ("2026-12-16", "2026-12-16T09:41"); both are
// inclusive at that precision.
struct RecordFilter {
    std::string since, until, station, card, reader, outcome;
    bool Matches(const nlohmann::ordered_json& record) const;
};

// False with the reason for a since or until that is not the start of such a time.
bool CheckTimeBound(const std::string& text, std::string& error);

// RFC 4180: a header row, then one row a record, fields quoted where they must be, CRLF line
// ends.
std::string CsvHeader();
std::string CsvRow(const nlohmann::ordered_json& record);

// The summary of the records, as lines of text.
std::string Summary(const std::vector<nlohmann::ordered_json>& records);

} // namespace records
