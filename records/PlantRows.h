// The rows a record makes in the plant database's tables, for the schema version they are
// written to (PlantSchema.h): each table's insert up to its values, and the values of a record's
// rows, bound as parameters, in the order of the insert's columns.
#pragma once

#include "RunRecord.h"

#include "platform/SqlConnection.h"

#include <cstddef>
#include <string>
#include <vector>

namespace records {

// A bound parameter of a row.
using RowValue = platform::SqlConnection::Value;

// The runs table's columns are those of the record's fields that have one in the schema
// written, and the record's whole text last.
std::string InsertRunsHead(int schema);
size_t RunColumns(int schema);
void AddRunValues(const RunRecord& record, int schema, std::vector<RowValue>& values);

constexpr size_t StepColumns = 7;
constexpr const char* InsertSteps = "INSERT INTO kamplo_steps (run_id, step_index, step, outcome, "
                                    "exit_status, elapsed_us, reader_status) VALUES ";
void AddStepValues(const std::string& runId, long long index, const StepRecord& step,
                   std::vector<RowValue>& values);

size_t MeasurementColumns(int schema);
std::string InsertMeasurements(int schema);
void AddMeasurementValues(const std::string& runId, long long index, const Measurement& m,
                          int schema, std::vector<RowValue>& values);

// What the operator entered at a plan's prompts, a row each (version 4 onwards).
constexpr size_t EnteredColumns = 4;
constexpr const char* InsertEntered =
    "INSERT INTO kamplo_entered (run_id, entry_index, name, value) VALUES ";
void AddEnteredValues(const RunRecord& record, std::vector<RowValue>& values);

// "(?, ?, ?)" for a row of `columns`.
std::string RowMarks(size_t columns);

} // namespace records
