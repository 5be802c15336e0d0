/*
 * Passes a run's steps and records on as JSON lines and copies its words to the log. A failed log
 * write is handed to the shared RunOutput under the log's path.
 */
#include "OutputSinks.h"

#include "JsonLine.h"

namespace cli {

void JsonLineSink::StepDone(const records::StepRecord& step) {
    if (steps_) output_.Print(JsonLine(records::ToJson(step)));
}

void JsonLineSink::RunDone(const records::RunRecord& record) {
    if (runs_) output_.Print(JsonLine(records::ToJson(record)));
}

void LogSink::Said(const char* kind, const std::string& text) {
    if (!log_.Write(kind, text)) output_.Failed(path_, log_.Error());
}

// The run's ID is written as the text of a "record" line.
void LogSink::RunDone(const records::RunRecord& record) {
    if (!log_.Write("record", record.runId)) output_.Failed(path_, log_.Error());
}

void LogSink::Finish() {
    // A frame the watch could not write is found here.
    if (!log_.Ok()) output_.Failed(path_, log_.Error());
}

} // namespace cli
