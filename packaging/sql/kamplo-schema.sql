-- The plant database's tables for kamplo-ic stations, schema version 4, made at once on
-- PostgreSQL by the DBA instead of by the first station that connects (docs/station.md).
--
-- Two roles, made beforehand by the DBA (names of the plant's own choosing; these are the ones
-- the statements below grant to):
--   CREATE ROLE kamplo_owner LOGIN;    -- owns the tables, runs this file, later migrations
--   CREATE ROLE kamplo_station LOGIN;  -- what the stations connect as: INSERT and SELECT only
-- Run as the owner, in the plant's database:
--   psql -v ON_ERROR_STOP=1 -U kamplo_owner -d quality -f kamplo-schema.sql
--
-- A station needs no more than SELECT and INSERT: it reads the schema's version, looks for a
-- record's run ID before storing it (the run ID is the key that keeps each run once, whatever
-- a lost answer made it send twice), inserts the record's rows, and reads records back. Its
-- sent mark is a file beside its journal, never a row. It creates, alters, updates and
-- deletes nothing in a database already at version 4.

BEGIN;

CREATE TABLE kamplo_schema (version INTEGER NOT NULL);

CREATE TABLE kamplo_runs (
    run_id UUID NOT NULL PRIMARY KEY,
    run_number BIGINT,
    station VARCHAR(255) NOT NULL,
    operator_name VARCHAR(255),
    program_version VARCHAR(64),
    started_at TIMESTAMPTZ,          -- null only in rows of bare run IDs early versions stored
    ended_at TIMESTAMPTZ,
    com_port INTEGER,
    device VARCHAR(1024),
    reader_serial VARCHAR(64),
    reader_version VARCHAR(255),
    card_id VARCHAR(64),
    outcome VARCHAR(64) NOT NULL,    -- "ok", "no-card", "out-of-limits", ...
    exit_status INTEGER NOT NULL,
    elapsed_us BIGINT,
    restore_verdict VARCHAR(1024),
    record TEXT NOT NULL,            -- the whole record, as the station's journal holds it
    plan_name VARCHAR(255),
    plan_revision VARCHAR(64),
    plan_sha256 CHAR(64),
    failed_limit VARCHAR(255)        -- the limit a run out of limits failed by; else null
);

CREATE TABLE kamplo_steps (
    run_id UUID NOT NULL REFERENCES kamplo_runs (run_id) ON DELETE CASCADE,
    step_index INTEGER NOT NULL,
    step VARCHAR(16) NOT NULL,
    outcome VARCHAR(64) NOT NULL,
    exit_status INTEGER NOT NULL,
    elapsed_us BIGINT,
    reader_status VARCHAR(8),
    PRIMARY KEY (run_id, step_index)
);

CREATE TABLE kamplo_measurements (
    run_id UUID NOT NULL REFERENCES kamplo_runs (run_id) ON DELETE CASCADE,
    measurement_index INTEGER NOT NULL,
    step VARCHAR(16) NOT NULL,
    name VARCHAR(255) NOT NULL,
    value TEXT,                      -- what was measured, as the record says it
    unit VARCHAR(16),                -- "ms" for a time; null for a text
    expected TEXT,                   -- a text limit: the text, mask, pattern or list
    low NUMERIC,                     -- the bounds of a number, in its unit (0.8 ms as 0.8)
    high NUMERIC,
    verdict VARCHAR(4) NOT NULL,     -- "pass" or "fail"
    value_number NUMERIC,            -- the value of a number; null for a text
    PRIMARY KEY (run_id, measurement_index)
);

-- What the operator entered at the plan's prompts, a row each, in the order they were asked.
CREATE TABLE kamplo_entered (
    run_id UUID NOT NULL REFERENCES kamplo_runs (run_id) ON DELETE CASCADE,
    entry_index INTEGER NOT NULL,
    name VARCHAR(255) NOT NULL,
    value VARCHAR(1024) NOT NULL,
    PRIMARY KEY (run_id, entry_index)
);

CREATE INDEX kamplo_runs_started ON kamplo_runs (started_at);
CREATE INDEX kamplo_runs_station ON kamplo_runs (station, started_at);
CREATE INDEX kamplo_runs_card ON kamplo_runs (card_id);
CREATE INDEX kamplo_runs_reader ON kamplo_runs (reader_serial);
CREATE INDEX kamplo_runs_plan ON kamplo_runs (plan_name);
CREATE INDEX kamplo_runs_outcome ON kamplo_runs (started_at, outcome);
CREATE INDEX kamplo_measurements_name ON kamplo_measurements (name);
CREATE INDEX kamplo_entered_name ON kamplo_entered (name, value);

INSERT INTO kamplo_schema (version) VALUES (4);

GRANT SELECT ON kamplo_schema TO kamplo_station;
GRANT SELECT, INSERT ON kamplo_runs, kamplo_steps, kamplo_measurements, kamplo_entered
    TO kamplo_station;

COMMIT;
