// The station report: one self-contained HTML page (no script, font or picture from
// elsewhere), its charts drawn as inline SVG: the yield by station, reader, operator and day;
// passes and failures over time and the failure rate of each station; a Pareto of the reasons;
// each step's time without the waits for a card or a device; each limit of a plan (a histogram
// and the capability of a measured time, the values that failed a text); and the failed runs by
// reason, each run folded with its steps and lines. Every text from a record is escaped: a
// station named "<b>" shows as typed. A page is written through the tool's one escape as well
// (cli), which shows the control characters a record may hold by their code. Memory is
// bounded: counts, and the last 100 failed runs of each reason (ReportTally.h gathers them; the
// pages are drawn here).
#pragma once

#include "ReportTally.h"
#include "RunRecord.h"

#include <string>
#include <vector>

namespace records {

// One run as a page of its own, for the customer's file: where and by whom it ran, the reader,
// the card and the plan, each step with its time, what it learnt and its lines, each
// measurement with its limit, what the card holds, and the frames the run log kept of it.
std::string RunPageHtml(const RunRecord& record, const std::string& title,
                        const std::vector<std::string>& frames = {});

// Text as HTML shows it: & < > " ' escaped.
std::string HtmlEscaped(const std::string& text);

} // namespace records
