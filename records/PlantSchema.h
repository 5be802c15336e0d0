// The plant database's tables, versioned: what each version of the schema adds to the one
// before, and the version a database of each product is brought to. kamplo_schema holds the
// version a database has; packaging/sql/kamplo-schema.sql makes the newest at once.
#pragma once

#include <string>
#include <vector>

namespace records {

// The schema this program writes on PostgreSQL: times as timestamptz, run IDs as uuid,
// measured values and bounds as numbers, the operator's entries, and deletes that cascade.
constexpr int SchemaVersion = 4;
// The schema it writes on other databases (SQL Server, MySQL): their tables stay as version 3
// made them, text times and text run IDs.
constexpr int TextSchemaVersion = 3;

// The version a database of `product` (SqlConnection::Product) is brought to.
int SchemaVersionFor(const std::string& product);

// The statements that bring a database of `product` from version `next - 1` to `next`.
const std::vector<std::string>& MigrationTo(int next, const std::string& product);

} // namespace records
