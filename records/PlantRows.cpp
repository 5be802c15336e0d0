#include "PlantRows.h"

#include "PlantSchema.h"

#include <cctype>

namespace records {
namespace {

using Value = RowValue;

Value AsParameter(const FieldValue& v) {
    if (const auto* text = std::get_if<std::string>(&v)) return Value{*text};
    if (const auto* number = std::get_if<long long>(&v)) return Value{*number};
    if (const auto* flag = std::get_if<bool>(&v)) return Value{static_cast<long long>(*flag)};
    return Value{};
}

// Whether the runs table of a database at `schema` has the field's column.
bool InSchema(const RunField& f, int schema) {
    return f.column && schema >= f.columnSince;
}

// In version 3 the low and high columns are BIGINT, as the records' bounds were whole: a bound
// with a fraction (0.8 ms) goes in as null there, never cut to a whole number, and the row's
// expected column says the bounds exactly ("at most 0.8 ms"), as the record's text does. From
// version 4 they are NUMERIC and hold the bound as the record writes it.
bool Fractional(const std::optional<double>& bound) {
    return bound && !IsWholeBound(*bound);
}

Value Bound(const std::optional<double>& bound, int schema) {
    if (!bound) return Value{};
    if (schema >= SchemaVersion) return Value{BoundText(*bound)};
    return Fractional(bound) ? Value{} : Value{static_cast<long long>(*bound)};
}

std::string ExpectedColumn(const Measurement& m, int schema) {
    if (schema >= SchemaVersion || (!Fractional(m.low) && !Fractional(m.high))) return m.expected;
    const std::string in = m.unit.empty() ? "" : " " + m.unit;
    std::string text = m.expected;
    if (m.low)
        text += (text.empty() ? "" : ", ") + std::string("at least ") + BoundText(*m.low) + in;
    if (m.high)
        text += (text.empty() ? "" : ", ") + std::string("at most ") + BoundText(*m.high) + in;
    return text;
}

// A measured quantity's value as a number (a quantity has a unit; a text has none), null for a
// text or a value that reads as no decimal number.
Value NumberMeasured(const Measurement& m) {
    if (m.unit.empty() || m.value.empty()) return Value{};
    size_t i = m.value[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < m.value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(m.value[i]);
        if (std::isdigit(c)) {
            digits = true;
        } else if (c == '.' && digits && !point) {
            point = true;
            digits = false;
        } else {
            return Value{};
        }
    }
    return digits ? Value{m.value} : Value{};
}

} // namespace

// The runs table's insert up to its rows' values, its columns those of the record's fields that
// have one in the schema written, and the record's whole text last.
std::string InsertRunsHead(int schema) {
    std::string columns;
    for (const RunField& f : RunFields())
        if (InSchema(f, schema)) columns += std::string(f.column) + ", ";
    return "INSERT INTO kamplo_runs (" + columns + "record) VALUES ";
}

// The columns of a row of the runs table.
size_t RunColumns(int schema) {
    size_t n = 1; // the record's text
    for (const RunField& f : RunFields())
        if (InSchema(f, schema)) ++n;
    return n;
}

void AddRunValues(const RunRecord& record, int schema, std::vector<Value>& values) {
    for (const RunField& f : RunFields())
        if (InSchema(f, schema)) values.push_back(AsParameter(f.value(record)));
    values.emplace_back(RecordText(record));
}

void AddStepValues(const std::string& runId, long long index, const StepRecord& step,
                   std::vector<Value>& values) {
    values.insert(values.end(),
                  {Value{runId}, Value{index}, Value{step.step},
                   Value{std::string(OutcomeWord(step.outcome))},
                   Value{static_cast<long long>(step.exitStatus)}, Value{step.elapsedUs},
                   step.readerStatus.empty() ? Value{} : Value{step.readerStatus}});
}

size_t MeasurementColumns(int schema) {
    return schema >= SchemaVersion ? 11 : 10;
}

std::string InsertMeasurements(int schema) {
    return std::string("INSERT INTO kamplo_measurements (run_id, measurement_index, step, name, "
                       "value, unit, expected, low, high, verdict") +
           (schema >= SchemaVersion ? ", value_number" : "") + ") VALUES ";
}

void AddMeasurementValues(const std::string& runId, long long index, const Measurement& m,
                          int schema, std::vector<Value>& values) {
    const std::string expected = ExpectedColumn(m, schema);
    values.insert(values.end(),
                  {Value{runId}, Value{index}, Value{m.step}, Value{m.name}, Value{m.value},
                   m.unit.empty() ? Value{} : Value{m.unit},
                   expected.empty() ? Value{} : Value{expected}, Bound(m.low, schema),
                   Bound(m.high, schema), Value{std::string(m.pass ? "pass" : "fail")}});
    if (schema >= SchemaVersion) values.push_back(NumberMeasured(m));
}

void AddEnteredValues(const RunRecord& record, std::vector<Value>& values) {
    long long index = 0;
    for (const auto& [name, value] : record.entered)
        values.insert(values.end(),
                      {Value{record.runId}, Value{index++}, Value{name}, Value{value}});
}

// "(?, ?, ?)" for a row of `columns`.
std::string RowMarks(size_t columns) {
    std::string marks = "(";
    for (size_t i = 0; i < columns; ++i)
        marks += i == 0 ? "?" : ", ?";
    return marks + ")";
}

} // namespace records
