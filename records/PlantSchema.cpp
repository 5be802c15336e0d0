#include "PlantSchema.h"

#include <array>
#include <string>

namespace records {
namespace {

// Versions 1 to 3, as every database had them; a database at version N gets the statements of
// N+1 onwards. Each statement is one literal split over lines, not two that lost a comma.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::array<std::vector<std::string>, TextSchemaVersion> Common = {{
    {
        "CREATE TABLE kamplo_schema (version INTEGER NOT NULL)",
        "CREATE TABLE kamplo_runs (run_id CHAR(36) NOT NULL PRIMARY KEY, run_number BIGINT, "
        "station VARCHAR(255) NOT NULL, operator_name VARCHAR(255), program_version VARCHAR(64), "
        "started_at VARCHAR(24) NOT NULL, ended_at VARCHAR(24), com_port INTEGER, "
        "device VARCHAR(1024), reader_serial VARCHAR(64), reader_version VARCHAR(255), "
        "card_id VARCHAR(64), outcome VARCHAR(64) NOT NULL, exit_status INTEGER NOT NULL, "
        "elapsed_us BIGINT, restore_verdict VARCHAR(1024), record TEXT NOT NULL)",
        "CREATE TABLE kamplo_steps (run_id CHAR(36) NOT NULL, step_index INTEGER NOT NULL, "
        "step VARCHAR(16) NOT NULL, outcome VARCHAR(64) NOT NULL, exit_status INTEGER NOT NULL, "
        "elapsed_us BIGINT, reader_status VARCHAR(8), PRIMARY KEY (run_id, step_index), "
        "FOREIGN KEY (run_id) REFERENCES kamplo_runs (run_id))",
        "CREATE INDEX kamplo_runs_started ON kamplo_runs (started_at)",
        "CREATE INDEX kamplo_runs_station ON kamplo_runs (station, started_at)",
    },
    // 2: a card's and a reader's runs found without reading them all.
    {
        "CREATE INDEX kamplo_runs_card ON kamplo_runs (card_id)",
        "CREATE INDEX kamplo_runs_reader ON kamplo_runs (reader_serial)",
    },
    // 3: the plan that judged a run, and what its limits measured, a row each.
    {
        "ALTER TABLE kamplo_runs ADD plan_name VARCHAR(255)",
        "ALTER TABLE kamplo_runs ADD plan_revision VARCHAR(64)",
        "ALTER TABLE kamplo_runs ADD plan_sha256 CHAR(64)",
        "CREATE TABLE kamplo_measurements (run_id CHAR(36) NOT NULL, "
        "measurement_index INTEGER NOT NULL, step VARCHAR(16) NOT NULL, "
        "name VARCHAR(255) NOT NULL, value VARCHAR(1024), unit VARCHAR(16), "
        "expected VARCHAR(1024), low BIGINT, high BIGINT, verdict VARCHAR(4) NOT NULL, "
        "PRIMARY KEY (run_id, measurement_index), "
        "FOREIGN KEY (run_id) REFERENCES kamplo_runs (run_id))",
        "CREATE INDEX kamplo_measurements_name ON kamplo_measurements (name)",
        "CREATE INDEX kamplo_runs_plan ON kamplo_runs (plan_name)",
    },
}};

// A time as records write it (UTC, "2026-12-16T09:59:30.000Z"): a row an early version stored
// with none (a bare run ID) keeps null there rather than stopping the move.
std::string TimeOf(const std::string& column) {
    return "CASE WHEN " + column +
           " ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}([.][0-9]+)?"
           "(Z|[+-][0-9]{2}:?[0-9]{2})$' THEN CAST(" +
           column + " AS TIMESTAMPTZ) END";
}

// 4 on PostgreSQL: the v3 tables brought forward in place, in the one transaction the move
// runs in. Its first statement adds a column, so that a station starting at the same moment
// waits for the table's lock and then fails on the column the first one added: it rolls back
// and finds version 4 on its next look. The foreign keys go while the run IDs change type and
// come back cascading, so that a DBA deletes old runs with one DELETE on kamplo_runs.
const std::vector<std::string> TypedPostgres = {
    "ALTER TABLE kamplo_runs ADD failed_limit VARCHAR(255)",
    "ALTER TABLE kamplo_steps DROP CONSTRAINT kamplo_steps_run_id_fkey",
    "ALTER TABLE kamplo_measurements DROP CONSTRAINT kamplo_measurements_run_id_fkey",
    "ALTER TABLE kamplo_runs ALTER started_at DROP NOT NULL",
    std::string("ALTER TABLE kamplo_runs ALTER run_id TYPE UUID USING CAST(run_id AS UUID), ") +
        "ALTER started_at TYPE TIMESTAMPTZ USING " + TimeOf("started_at") +
        ", ALTER ended_at TYPE TIMESTAMPTZ USING " + TimeOf("ended_at"),
    "ALTER TABLE kamplo_steps ALTER run_id TYPE UUID USING CAST(run_id AS UUID)",
    "ALTER TABLE kamplo_measurements ALTER run_id TYPE UUID USING CAST(run_id AS UUID), "
    "ALTER low TYPE NUMERIC, ALTER high TYPE NUMERIC, ADD value_number NUMERIC, "
    // The data a read of many blocks measured (8 digits a block, 256 blocks at most) and the
    // list a limit names are longer than a VARCHAR(1024) held.
    "ALTER value TYPE TEXT, ALTER expected TYPE TEXT",
    "ALTER TABLE kamplo_steps ADD FOREIGN KEY (run_id) REFERENCES kamplo_runs (run_id) "
    "ON DELETE CASCADE",
    "ALTER TABLE kamplo_measurements ADD FOREIGN KEY (run_id) REFERENCES kamplo_runs (run_id) "
    "ON DELETE CASCADE",
    // What the rows of version 3 held already: the numbers measured, and the limit a run
    // failed by (a run out of limits: its lowest measurement that failed).
    "UPDATE kamplo_measurements SET value_number = CAST(value AS NUMERIC) "
    "WHERE unit IS NOT NULL AND value ~ '^-?[0-9]+([.][0-9]+)?$'",
    "UPDATE kamplo_runs r SET failed_limit = (SELECT m.name FROM kamplo_measurements m "
    "WHERE m.run_id = r.run_id AND m.verdict = 'fail' ORDER BY m.measurement_index LIMIT 1) "
    "WHERE r.outcome = 'out-of-limits'",
    "CREATE TABLE kamplo_entered (run_id UUID NOT NULL, entry_index INTEGER NOT NULL, "
    "name VARCHAR(255) NOT NULL, value VARCHAR(1024) NOT NULL, "
    "PRIMARY KEY (run_id, entry_index), "
    "FOREIGN KEY (run_id) REFERENCES kamplo_runs (run_id) ON DELETE CASCADE)",
    // A bound with a fraction, which version 3 kept only in the row's expected words ("at most
    // 0.8 ms"), from the record the row belongs to; the expected column then says what the
    // record's does, as the rows written from now on.
    "UPDATE kamplo_measurements m SET "
    "low = CAST(CAST(r.record AS JSON) -> 'measurements' -> m.measurement_index ->> 'low' "
    "AS NUMERIC), "
    "high = CAST(CAST(r.record AS JSON) -> 'measurements' -> m.measurement_index ->> 'high' "
    "AS NUMERIC), "
    "expected = CAST(r.record AS JSON) -> 'measurements' -> m.measurement_index ->> 'expected' "
    "FROM kamplo_runs r WHERE r.run_id = m.run_id AND m.unit IS NOT NULL AND "
    "((m.low IS NULL AND m.expected LIKE '%at least %') OR "
    "(m.high IS NULL AND m.expected LIKE '%at most %'))",
    // What the operator entered, in the order it was asked, from the records that hold some.
    "INSERT INTO kamplo_entered (run_id, entry_index, name, value) "
    "SELECT r.run_id, e.ordinality - 1, e.key, e.value FROM kamplo_runs r, "
    "json_each_text(CAST(r.record AS JSON) -> 'entered') WITH ORDINALITY e "
    "WHERE r.record LIKE '%\"entered\":{%'",
    // A day's yield: the runs of a time span, of a station, and their failed limits.
    "CREATE INDEX kamplo_runs_outcome ON kamplo_runs (started_at, outcome)",
    "CREATE INDEX kamplo_entered_name ON kamplo_entered (name, value)",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

bool IsPostgres(const std::string& product) {
    return product.rfind("PostgreSQL", 0) == 0;
}

} // namespace

int SchemaVersionFor(const std::string& product) {
    return IsPostgres(product) ? SchemaVersion : TextSchemaVersion;
}

const std::vector<std::string>& MigrationTo(int next, const std::string& product) {
    static const std::vector<std::string> none;
    if (next >= 1 && next <= TextSchemaVersion) return Common[static_cast<size_t>(next - 1)];
    if (next == SchemaVersion && IsPostgres(product)) return TypedPostgres;
    return none;
}

} // namespace records
