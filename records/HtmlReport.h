// The station report: one self-contained HTML page (no script, font or picture from
// elsewhere), its charts drawn as inline SVG: passes and failures over time, failures by
// reason, each step's time as a distribution, and the table of the failed runs with their
// reasons. Every text from a record is escaped: a station named "<b>" shows as typed.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace records {

// `records`: newest first, as the records command lists them; `title` heads the page.
std::string HtmlReport(const std::vector<nlohmann::ordered_json>& records,
                       const std::string& title);

// Text as HTML shows it: & < > " ' escaped.
std::string HtmlEscaped(const std::string& text);

} // namespace records
