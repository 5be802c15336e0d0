// A test against the plant's database: a database of its own on the program's one PostgreSQL
// server, and the records a database holds read back through the tool.
#pragma once

#include "CliFixture.h"
#include "JsonLines.h"
#include "PostgresServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace testing_support {

class PlantFixture : public CliFixture {
protected:
    using json = nlohmann::json;
    void SetUp() override {
        CliFixture::SetUp();
        ASSERT_TRUE(server_.Ok()) << "no PostgreSQL server (packages postgresql, odbc-postgresql)";
        ASSERT_TRUE(server_.UseNewDatabase());
    }
    // The records a database holds (the test's own when none is named), by run ID.
    std::vector<json> Stored(const std::string& connection = "") {
        const CliRun r = Command("records --json --from '" +
                                 (connection.empty() ? server_.Connection() : connection) + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        return JsonLines(r.out);
    }
    static std::set<std::string> Ids(const std::vector<json>& records) {
        std::set<std::string> ids;
        for (const json& r : records)
            ids.insert(r["runId"].get<std::string>());
        return ids;
    }
    PostgresServer& server_ = PostgresServer::Shared();
    const std::string journal_ = home_ + "/records.jsonl";
};

} // namespace testing_support
