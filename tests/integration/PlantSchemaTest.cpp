// The plant database's typed tables (schema version 4), against the test's own PostgreSQL
// server: a version 3 database holding rows brought forward in place by two stations at once,
// every row kept; a fresh database whose columns a DBA's SQL reads without a cast (a day's
// yield, a fraction of a bound, the limit a run failed, what the operator entered); old runs
// deleted with one statement, their rows in the other tables with them; and the DBA's SQL file,
// which makes the tables the migrations make, for stations that may only INSERT and SELECT.
#include "support/ChildProcess.h"
#include "support/CliFixture.h"
#include "support/JsonLines.h"
#include "support/PlantFixture.h"
#include "support/RecordLines.h"
#include "support/Stopwatch.h"

#include "platform/SqlConnection.h"
#include "records/PlantSchema.h"
#include "records/RunId.h"
#include "records/RunRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::CliRun;
using testing_support::WholeRun;
using Value = platform::SqlConnection::Value;

class PlantSchema : public testing_support::PlantFixture {
protected:
    // The first column of each row a statement gives, NULL as empty.
    std::vector<std::string> Rows(const std::string& statement) {
        platform::SqlConnection sql;
        std::string error;
        std::vector<std::string> rows;
        EXPECT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
        if (!sql.Connected()) return rows;
        EXPECT_TRUE(sql.Run(statement, {}, 5, error, nullptr,
                            [&rows](const std::string& value) { rows.push_back(value); }))
            << statement << ": " << error;
        sql.Rollback();
        return rows;
    }
    // Runs statements with their parameters in one transaction, as a DBA or an earlier program.
    void Do(const std::vector<std::pair<std::string, std::vector<Value>>>& statements) {
        platform::SqlConnection sql;
        std::string error;
        ASSERT_TRUE(sql.Connect(server_.Connection(), 5, error)) << error;
        for (const auto& [statement, values] : statements)
            ASSERT_TRUE(sql.Run(statement, values, 5, error)) << statement << ": " << error;
        ASSERT_TRUE(sql.Commit(error)) << error;
    }
    std::string Send(const std::string& journal) {
        return "records --send --record " + journal + " --record-to '" + server_.Connection() + "'";
    }
};

// A run a plan judged: a time with a fraction in its bounds, and a text limit that failed or
// passed; with what the operator entered when `lot` is given.
records::RunRecord PlanRun(uint64_t ms, bool passed, const std::string& lot = "") {
    records::RunRecord r =
        WholeRun(ms, passed ? records::Outcome::Ok : records::Outcome::OutOfLimits);
    r.plan.name = "reader check";
    r.plan.revision = "4";
    records::Measurement time;
    time.name = "answer-time";
    time.step = "card";
    time.value = "0.412";
    time.unit = "ms";
    time.low = 0;
    time.high = 0.8;
    time.pass = true;
    records::Measurement firmware;
    firmware.name = "firmware";
    firmware.step = "card";
    firmware.value = passed ? "KAMPLO-IC R 1.50" : "KAMPLO-IC R 1.49";
    firmware.expected = "\"KAMPLO-IC R 1.50\"";
    firmware.pass = passed;
    r.measurements = {time, firmware};
    if (!lot.empty()) r.entered = {{"lot", lot}, {"operator-note", "tray 2"}};
    return r;
}

// The rows version 3 of this program wrote for a record: its text columns, a bound with a
// fraction as null with the bounds in the expected words.
std::vector<std::pair<std::string, std::vector<Value>>> Version3Rows(const records::RunRecord& r) {
    std::vector<std::pair<std::string, std::vector<Value>>> rows = {
        {"INSERT INTO kamplo_runs (run_id, station, program_version, started_at, ended_at, "
         "outcome, exit_status, elapsed_us, plan_name, record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
         "?)",
         {Value{r.runId}, Value{r.station}, Value{r.version}, Value{r.start}, Value{r.end},
          Value{std::string(records::OutcomeWord(r.outcome))},
          Value{static_cast<long long>(r.exitStatus)}, Value{r.elapsedUs},
          r.plan.name.empty() ? Value{} : Value{r.plan.name}, Value{records::RecordText(r)}}},
        {"INSERT INTO kamplo_steps (run_id, step_index, step, outcome, exit_status) VALUES (?, 0, "
         "?, ?, ?)",
         {Value{r.runId}, Value{r.steps[0].step},
          Value{std::string(records::OutcomeWord(r.outcome))},
          Value{static_cast<long long>(r.exitStatus)}}},
    };
    long long index = 0;
    for (const records::Measurement& m : r.measurements) {
        const bool fraction = m.high && *m.high != static_cast<long long>(*m.high);
        rows.push_back(
            {"INSERT INTO kamplo_measurements (run_id, measurement_index, step, name, value, unit, "
             "expected, low, high, verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {Value{r.runId}, Value{index++}, Value{m.step}, Value{m.name}, Value{m.value},
              m.unit.empty() ? Value{} : Value{m.unit},
              fraction ? Value{"at least 0 ms, at most 0.8 ms"}
                       : (m.expected.empty() ? Value{} : Value{m.expected}),
              m.low ? Value{static_cast<long long>(*m.low)} : Value{},
              m.high && !fraction ? Value{static_cast<long long>(*m.high)} : Value{},
              Value{std::string(m.pass ? "pass" : "fail")}}});
    }
    return rows;
}

// The columns of the measurements and the entries, as a DBA's query reads them.
const char* const MeasurementRows =
    "SELECT m.name || ' ' || COALESCE(m.value_number, -1) || ' ' || COALESCE(m.low, -1) || ' ' || "
    "COALESCE(m.high, -1) || ' ' || COALESCE(m.expected, '-') || ' ' || "
    "COALESCE(r.failed_limit, '-') FROM kamplo_measurements m JOIN kamplo_runs r "
    "ON r.run_id = m.run_id ORDER BY r.started_at, m.measurement_index";
const char* const EnteredRows = "SELECT e.name || '=' || e.value FROM kamplo_entered e JOIN "
                                "kamplo_runs r ON r.run_id = e.run_id ORDER BY r.started_at, "
                                "e.entry_index";
// A day's yield, of the runs with a verdict, with no cast anywhere.
const char* const YieldADay =
    "SELECT to_char(day, 'YYYY-MM-DD') || ' ' || passed || '/' || runs FROM (SELECT "
    "date_trunc('day', started_at AT TIME ZONE 'UTC') AS day, "
    "count(*) FILTER (WHERE outcome = 'ok') AS passed, count(*) AS runs FROM kamplo_runs "
    "WHERE outcome <> 'interrupted' AND started_at >= '2026-12-16T00:00:00Z' GROUP BY 1) d "
    "ORDER BY day";

const uint64_t Dec15 = 1797292800000; // 2026-12-15T00:00:00.000Z
const uint64_t Day = 86400000;

TEST_F(PlantSchema, AVersion3DatabaseIsBroughtForwardInPlaceKeepingEveryRow) {
    std::vector<std::pair<std::string, std::vector<Value>>> v3;
    for (int version = 1; version <= 3; ++version)
        for (const std::string& statement : records::MigrationTo(version, "PostgreSQL"))
            v3.push_back({statement, {}});
    v3.push_back({"INSERT INTO kamplo_schema (version) VALUES (3)", {}});
    const std::vector<records::RunRecord> old = {PlanRun(Dec15 + Day + 1000, true, "L2412-7"),
                                                 PlanRun(Dec15 + Day + 2000, false),
                                                 WholeRun(Dec15 + 2 * Day + 3000)};
    for (const records::RunRecord& r : old)
        for (auto& row : Version3Rows(r))
            v3.push_back(row);
    // A row an early version stored of a bare run ID: no time of its own.
    v3.push_back({"INSERT INTO kamplo_runs (run_id, station, started_at, outcome, exit_status, "
                  "record) VALUES ('01a28299-0000-7000-8000-0000000000ee', '', '', 'ok', 0, "
                  "'{\"runId\":\"01a28299-0000-7000-8000-0000000000ee\"}')",
                  {}});
    Do(v3);

    // Two stations start at once on it, each with the old records and a run of its own.
    std::vector<std::unique_ptr<ChildProcess>> stations;
    for (int s = 0; s < 2; ++s) {
        const std::string journal = home_ + "/station" + std::to_string(s) + ".jsonl";
        std::ofstream out(journal);
        for (const records::RunRecord& r : old)
            out << records::RecordText(r) << "\n";
        out << records::RecordText(PlanRun(Dec15 + 2 * Day + 5000 + s, s == 0, "L2412-8")) << "\n";
        out.close();
        stations.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{KAMPLO_CLI_PROGRAM, "records", "--send", "--record", journal,
                                     "--record-to", server_.Connection()},
            home_ + "/station" + std::to_string(s) + ".err"));
    }
    for (auto& station : stations) {
        const std::string out = station->ReadRest(testing_support::WallClockBound(30000));
        EXPECT_EQ(station->Wait(testing_support::WallClockBound(30000)), 0) << out;
        EXPECT_NE(out.find("sent 1, already there 3, waiting 0"), std::string::npos) << out;
    }
    EXPECT_EQ(Rows("SELECT version FROM kamplo_schema"), std::vector<std::string>{"4"});
    EXPECT_EQ(Rows("SELECT count(*) FROM kamplo_runs"), std::vector<std::string>{"6"});
    EXPECT_EQ(Rows("SELECT count(*) FROM kamplo_steps"), std::vector<std::string>{"5"});
    // Every time as it was written, the bare row's none as null; the numbers measured, the
    // fraction version 3 could keep only in words, and the limit a run failed.
    const std::vector<std::string> starts = {old[0].start, old[1].start, old[2].start};
    EXPECT_EQ(Rows("SELECT to_char(started_at AT TIME ZONE 'UTC', "
                   "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') FROM kamplo_runs WHERE run_id IN "
                   "(SELECT run_id FROM kamplo_steps) AND started_at < '2026-12-17T00:00:04Z' "
                   "ORDER BY started_at"),
              starts);
    EXPECT_EQ(Rows("SELECT count(*) FROM kamplo_runs WHERE started_at IS NULL"),
              std::vector<std::string>{"1"});
    const std::vector<std::string> measured = {
        "answer-time 0.412 0 0.8 - -",        "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" -",
        "answer-time 0.412 0 0.8 - firmware", "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" firmware",
        "answer-time 0.412 0 0.8 - -",        "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" -",
        "answer-time 0.412 0 0.8 - firmware", "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" firmware",
    };
    EXPECT_EQ(Rows(MeasurementRows), measured);
    EXPECT_EQ(Rows(EnteredRows), (std::vector<std::string>{"lot=L2412-7", "operator-note=tray 2",
                                                           "lot=L2412-8", "operator-note=tray 2",
                                                           "lot=L2412-8", "operator-note=tray 2"}));
    // What records read back from the database is what the journal gives, the rows written
    // before the move and after it alike.
    const std::string both = home_ + "/both.jsonl";
    {
        std::ofstream out(both);
        for (int s = 0; s < 2; ++s) {
            std::ifstream in(home_ + "/station" + std::to_string(s) + ".jsonl");
            out << in.rdbuf();
        }
    }
    const CliRun database = Command("records --json --from '" + server_.Connection() + "'");
    const CliRun journal = Command("records --json --record " + both);
    EXPECT_EQ(database.status, 0) << database.err;
    EXPECT_EQ(testing_support::JsonLines(database.out).size(), 5u) << database.out;
    EXPECT_EQ(database.out, journal.out);
}

TEST_F(PlantSchema, TypedColumnsAnswerADBAsQueriesWithoutACast) {
    {
        std::ofstream out(journal_);
        out << records::RecordText(PlanRun(Dec15 + Day + 1000, true, "L2412-7")) << "\n"
            << records::RecordText(PlanRun(Dec15 + Day + 2000, false)) << "\n"
            << records::RecordText(WholeRun(Dec15 + Day + 3000, records::Outcome::Interrupted))
            << "\n"
            << records::RecordText(PlanRun(Dec15 + 2 * Day + 1000, true)) << "\n"
            << records::RecordText(WholeRun(Dec15 + 2 * Day + 2000, records::Outcome::NoCard))
            << "\n";
    }
    const CliRun send = Command(Send(journal_));
    ASSERT_EQ(send.status, 0) << send.out << send.err;
    EXPECT_NE(send.out.find("sent 5, already there 0, waiting 0"), std::string::npos) << send.out;
    EXPECT_EQ(Rows(YieldADay), (std::vector<std::string>{"2026-12-16 1/2", "2026-12-17 1/2"}));
    EXPECT_EQ(Rows(MeasurementRows), (std::vector<std::string>{
                                         "answer-time 0.412 0 0.8 - -",
                                         "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" -",
                                         "answer-time 0.412 0 0.8 - firmware",
                                         "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" firmware",
                                         "answer-time 0.412 0 0.8 - -",
                                         "firmware -1 -1 -1 \"KAMPLO-IC R 1.50\" -",
                                     }));
    EXPECT_EQ(Rows("SELECT count(*) FROM kamplo_measurements WHERE value_number < high"),
              std::vector<std::string>{"3"});
    EXPECT_EQ(Rows(EnteredRows), (std::vector<std::string>{"lot=L2412-7", "operator-note=tray 2"}));
    const CliRun database = Command("records --json --from '" + server_.Connection() + "'");
    EXPECT_EQ(database.out, Command("records --json --record " + journal_).out);

    // The first day deleted with one statement: its steps, measurements and entries go with
    // it, the second day's rows stay.
    Do({{"DELETE FROM kamplo_runs WHERE started_at < '2026-12-17T00:00:00Z'", {}}});
    const struct {
        const char* table;
        const char* left;
    } cascades[] = {{"kamplo_runs", "2"},
                    {"kamplo_steps", "2"},
                    {"kamplo_measurements", "2"},
                    {"kamplo_entered", "0"}};
    for (const auto& c : cascades)
        EXPECT_EQ(Rows(std::string("SELECT count(*) FROM ") + c.table),
                  std::vector<std::string>{c.left})
            << c.table;
    EXPECT_EQ(Rows(YieldADay), std::vector<std::string>{"2026-12-17 1/2"});

    // The data of the most blocks a read takes (256 of 8 digits) as a limit measured it.
    records::RunRecord many = PlanRun(Dec15 + 3 * Day, true);
    records::Measurement data;
    data.name = "blocks";
    data.step = "read";
    data.value = std::string(256 * 8, '0');
    data.expected = "matching /0*/";
    data.pass = true;
    many.measurements.push_back(data);
    std::ofstream(journal_, std::ios::app) << records::RecordText(many) << "\n";
    const CliRun again = Command(Send(journal_));
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("sent 1,"), std::string::npos) << again.out << again.err;
    EXPECT_EQ(Rows("SELECT length(value) FROM kamplo_measurements WHERE name = 'blocks'"),
              std::vector<std::string>{"2048"});
}

// What a database's kamplo tables are: every column with its type, length and whether it takes
// null; every index; every constraint, the foreign keys' deletes among them.
std::vector<std::string>
Layout(const std::function<std::vector<std::string>(const std::string&)>& rows) {
    std::vector<std::string> layout;
    for (const char* query :
         {"SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || "
          "COALESCE(character_maximum_length, 0) || ' ' || is_nullable FROM "
          "information_schema.columns WHERE table_name LIKE 'kamplo%' ORDER BY 1",
          "SELECT indexname || ': ' || indexdef FROM pg_indexes WHERE tablename LIKE 'kamplo%' "
          "ORDER BY 1",
          "SELECT t.relname || '.' || c.conname || ': ' || pg_get_constraintdef(c.oid) FROM "
          "pg_constraint c JOIN pg_class t ON t.oid = c.conrelid WHERE t.relname LIKE 'kamplo%' "
          "ORDER BY 1"})
        for (const std::string& row : rows(query))
            layout.push_back(row);
    return layout;
}

TEST_F(PlantSchema, TheDBAsFileMakesTheMigrationsTablesForStationsThatOnlyInsertAndSelect) {
    // The tables the migrations make, as a station that may create them.
    std::ofstream(journal_) << records::RecordText(WholeRun(Dec15)) << "\n";
    ASSERT_EQ(Command(Send(journal_)).status, 0);
    const auto rows = [this](const std::string& query) { return Rows(query); };
    const std::vector<std::string> migrated = Layout(rows);
    ASSERT_GT(migrated.size(), 40u) << "every table's columns";

    // A database of the DBA's: the owner runs the file, the stations connect as a role of
    // their own.
    ASSERT_TRUE(server_.UseNewDatabase());
    Do({{"DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'kamplo_owner') THEN "
         "CREATE ROLE kamplo_owner LOGIN; CREATE ROLE kamplo_station LOGIN; END IF; END $$",
         {}},
        {"GRANT CREATE ON SCHEMA public TO kamplo_owner", {}}});
    const std::string connection = server_.Connection();
    const size_t at = connection.find("Database=") + 9;
    const std::string database = connection.substr(at, connection.find(';', at) - at);
    ASSERT_EQ(std::system(("psql -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " +
                           std::to_string(server_.Port()) + " -U kamplo_owner -d " + database +
                           " -f " KAMPLO_SCHEMA_SQL " >" + home_ + "/psql.txt 2>&1")
                              .c_str()),
              0)
        << std::ifstream(home_ + "/psql.txt").rdbuf();
    EXPECT_EQ(Layout(rows), migrated) << "the file's tables and the migrations' are the same";
    EXPECT_EQ(Rows("SELECT version FROM kamplo_schema"), std::vector<std::string>{"4"});
    EXPECT_EQ(Rows("SELECT tableowner FROM pg_tables WHERE tablename = 'kamplo_runs'"),
              std::vector<std::string>{"kamplo_owner"});

    // The stations' role may not create, alter, update or delete: its records go in all the
    // same, once each, however often they are sent.
    const std::string asStation =
        connection.substr(0, connection.find("Uid=")) + "Uid=kamplo_station;";
    {
        std::ofstream out(journal_);
        for (uint64_t i = 0; i < 50; ++i) {
            const records::RunRecord r =
                PlanRun(Dec15 + Day + 1000 * i, i % 5 != 0, i % 2 ? "L7" : "");
            out << records::RecordText(r) << "\n";
        }
    }
    const std::string send =
        "records --send --record " + journal_ + " --record-to '" + asStation + "'";
    const struct {
        bool markKept;
        const char* said;
    } sends[] = {
        {true, "sent 50, already there 0, waiting 0\n"},
        {true, "sent 0, already there 0, waiting 0\n"},
        {false, "sent 0, already there 50, waiting 0\n"},
    };
    for (const auto& s : sends) {
        if (!s.markKept) std::remove((journal_ + ".sent").c_str());
        const CliRun r = Command(send);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(s.said), std::string::npos) << r.out << r.err;
    }
    EXPECT_EQ(Rows("SELECT count(*) FROM kamplo_runs"), std::vector<std::string>{"50"});
    EXPECT_EQ(Rows("SELECT count(DISTINCT run_id) FROM kamplo_entered"),
              std::vector<std::string>{"25"});
    EXPECT_EQ(Rows("SELECT count(*) FROM kamplo_runs WHERE failed_limit = 'firmware'"),
              std::vector<std::string>{"10"});
    for (const char* right : {"UPDATE", "DELETE"})
        EXPECT_EQ(
            Rows(std::string("SELECT has_table_privilege('kamplo_station', 'kamplo_runs', '") +
                 right + "')"),
            std::vector<std::string>{"0"})
            << right;
    EXPECT_EQ(Rows("SELECT has_schema_privilege('kamplo_station', 'public', 'CREATE')"),
              std::vector<std::string>{"0"});
    const CliRun readBack = Command("records --json --from '" + asStation + "'");
    EXPECT_EQ(readBack.status, 0) << readBack.err;
    EXPECT_EQ(readBack.out, Command("records --json --record " + journal_).out);
}

} // namespace
