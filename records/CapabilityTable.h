// A numeric limit's capability on the report's page: a table of the values pooled, by station
// and by reader, each row with its count, mean, spread and index (Cpk and Cp for two bounds,
// Cpu or Cpl for one, and which), or why a row has none.
#pragma once

#include "Capability.h"

#include <string>

namespace records {

std::string CapabilityTable(const std::string& id, const LimitSpreads& limit);

} // namespace records
