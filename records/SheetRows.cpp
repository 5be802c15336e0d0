#include "SheetRows.h"

#include <cctype>

namespace records {
namespace {

using Kind = SheetCell::Kind;

Kind KindOf(const RunField& field) {
    switch (field.sheet) {
    case RunField::Sheet::Number:
        return Kind::Number;
    case RunField::Sheet::UtcTime:
        return Kind::UtcTime;
    case RunField::Sheet::LocalTime:
        return Kind::LocalTime;
    case RunField::Sheet::ByKind:
        break;
    }
    return field.kind == RunField::Kind::Integer ? Kind::Integer : Kind::Text;
}

SheetCell CellOf(const RunField& field, const RunRecord& record) {
    SheetCell cell{KindOf(field), {}};
    const FieldValue v = field.value(record);
    if (const auto* t = std::get_if<std::string>(&v)) cell.text = *t;
    if (const auto* n = std::get_if<long long>(&v)) cell.text = std::to_string(*n);
    if (const auto* b = std::get_if<bool>(&v)) cell.text = *b ? "true" : "false";
    return cell;
}

// A text a spreadsheet would take for a formula (=, +, -, @, a tab or a CR first) gets a ' in
// front, which it shows as text: a station named =HYPERLINK(...) never runs.
std::string Neutralised(const std::string& text) {
    if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        return "'" + text;
    return text;
}

std::string Quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::vector<std::string> SheetHeader(bool measurements) {
    if (measurements)
        return {"runId",    "start",        "station",  "cardId",
                "planName", "planRevision", "step",     "name",
                "value",    "unit",         "expected", "low",
                "high",     "verdict",      "operator", "readerSerialNumber",
                "comPort",  "device"};
    std::vector<std::string> header;
    for (const RunField* f : CsvFields())
        header.emplace_back(f->csvHeader);
    return header;
}

std::vector<SheetRow> SheetRows(const RunRecord& record, bool measurements,
                                const std::string& limit) {
    std::vector<SheetRow> rows;
    if (!measurements) {
        SheetRow row;
        for (const RunField* f : CsvFields())
            row.push_back(CellOf(*f, record));
        rows.push_back(std::move(row));
        return rows;
    }
    const auto bound = [](const std::optional<double>& b) {
        return SheetCell{Kind::Number, b ? BoundText(*b) : std::string()};
    };
    const auto text = [](const std::string& t) { return SheetCell{Kind::Text, t}; };
    // As the runs' rows give the port: the COM number, empty for a device by path.
    const SheetCell comPort{Kind::Integer,
                            record.comPort > 0 ? std::to_string(record.comPort) : ""};
    for (const Measurement& m : record.measurements) {
        if (!limit.empty() && m.name != limit) continue;
        // A value with a unit is a number the reader measured; one without is a text (a
        // block's hexadecimal digits, a version), whatever digits it holds.
        rows.push_back({text(record.runId),
                        {Kind::UtcTime, record.start},
                        text(record.station),
                        text(record.cardId),
                        text(record.plan.name),
                        text(record.plan.revision),
                        text(m.step),
                        text(m.name),
                        {m.unit.empty() ? Kind::Text : Kind::Number, m.value},
                        text(m.unit),
                        text(m.expected),
                        bound(m.low),
                        bound(m.high),
                        text(m.pass ? "pass" : "fail"),
                        text(record.operatorName),
                        text(record.readerSerial),
                        comPort,
                        text(record.device)});
    }
    return rows;
}

bool ReadAsNumber(const std::string& text) {
    bool digit = false;
    for (unsigned char c : text) {
        if (std::isdigit(c)) {
            digit = true;
            continue;
        }
        if (std::string_view(" .,:/%()$+-eE").find(static_cast<char>(c)) == std::string::npos)
            return false;
    }
    return digit;
}

std::string CsvCell(const SheetCell& cell) {
    switch (cell.kind) {
    case Kind::Integer:
        return cell.text;
    case Kind::Number:
    case Kind::UtcTime:
    case Kind::LocalTime:
        return Neutralised(cell.text);
    case Kind::Text:
        break;
    }
    // A text that reads as a number becomes a formula that gives it back as text: ="0001".
    // LibreOffice Calc's CSV import with its default options runs such a formula (and so do
    // the other common spreadsheet programs), and shows the text with its leading zeros; its
    // options that keep a quoted cell as text or take no number apart are off by default, and
    // a ' in front of a number is kept as part of the text. Such a text holds no quote (see
    // ReadAsNumber), so the formula needs no escaping of its own; RFC 4180 then quotes the
    // cell, since it holds quotes: "=""0001""".
    if (!cell.text.empty() && std::string_view("=+-@\t\r").find(cell.text[0]) != std::string::npos)
        return Neutralised(cell.text);
    if (ReadAsNumber(cell.text)) return "=\"" + cell.text + "\"";
    return cell.text;
}

std::string CsvLine(const SheetRow& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i)
        line += (i ? "," : "") + Quoted(CsvCell(row[i]));
    return line + "\r\n";
}

std::string CsvLine(const std::vector<std::string>& header) {
    std::string line;
    for (size_t i = 0; i < header.size(); ++i)
        line += (i ? "," : "") + Quoted(header[i]);
    return line + "\r\n";
}

} // namespace records
