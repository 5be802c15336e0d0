/*
 * Builds the HTML table of one limit's capability, with a row for all runs and then one for each
 * station and reader. CapabilityTable writes the caption and head from the pooled values, and Row
 * computes a capability of its own for each spread against the same bounds.
 */
#include "CapabilityTable.h"

#include "HtmlReport.h"

namespace records {
namespace {

std::string Row(const char* part, const std::string& name, const Spread& spread,
                const LimitSpreads& limit) {
    const Capability c = CapabilityOf(spread, limit.low, limit.high);
    const bool figure = c.missing == Capability::Missing::No;
    // Escaped once and used both in the attribute and in the cell. A reader without a serial has
    // an empty name and shows as "(none)".
    const std::string shown = HtmlEscaped(name.empty() ? "(none)" : name);
    std::string row = std::string("<tr class=\"capability-row\" data-part=\"") + part +
                      "\" data-name=\"" + shown + "\" data-n=\"" + std::to_string(spread.n) +
                      "\"><td>" + part + "</td><td>" + shown + "</td><td class=\"n\">" +
                      std::to_string(spread.n) + "</td><td>" + FigureText(spread.mean) +
                      "</td><td>" + (spread.n > 1 ? FigureText(spread.Deviation()) : "") + "</td>";
    // data-value is present only where there is a figure; otherwise the cell holds the reason in
    // words.
    row += std::string("<td class=\"index\"") +
           (figure ? " data-value=\"" + FigureText(c.value) + "\"" : std::string()) + ">" +
           HtmlEscaped(CapabilityFigure(c, spread, limit.unit)) + "</td>";
    // The index depends on the bounds alone, so this test agrees with the one for the Cp heading,
    // and a row without a figure still gets its empty cell to keep the columns aligned.
    if (c.index == Capability::Index::Cpk)
        row += std::string("<td class=\"cp\">") + (figure ? FigureText(c.cp) : "") + "</td>";
    return row + "</tr>";
}

} // namespace

// `id` is written as given and must already be fit for an attribute.
std::string CapabilityTable(const std::string& id, const LimitSpreads& limit) {
    const Capability pooled = CapabilityOf(limit.all, limit.low, limit.high);
    const std::string index = IndexName(pooled.index), side = IndexSide(pooled.index);
    const std::string unit = limit.unit.empty() ? "" : " (" + HtmlEscaped(limit.unit) + ")";
    std::string html =
        "<table class=\"capability\" id=\"" + id + "\" data-index=\"" + index + "\"><caption>" +
        (index.empty() ? std::string("No bound: no capability")
                       : "Capability " + index + (side.empty() ? "" : ", " + side) + ", against " +
                             HtmlEscaped(BoundsText(limit))) +
        "; n: the values it is of</caption><thead><tr><th>By</th><th>Name</th>"
        "<th>n</th><th>Mean" +
        unit + "</th><th>Standard deviation" + unit + "</th><th>" +
        (index.empty() ? std::string("Index") : index) + "</th>" +
        (pooled.index == Capability::Index::Cpk ? "<th>Cp</th>" : "") + "</tr></thead><tbody>";
    html += Row("all", "all runs", limit.all, limit);
    // Maps iterate in key order, so rows come sorted by name.
    for (const auto& [station, spread] : limit.byStation)
        html += Row("station", station, spread, limit);
    for (const auto& [reader, spread] : limit.byReader)
        html += Row("reader", reader, spread, limit);
    return html + "</tbody></table>";
}

} // namespace records
