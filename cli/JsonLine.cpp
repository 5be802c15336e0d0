#include "JsonLine.h"

#include "records/RunRecord.h"

namespace cli {

std::string JsonLine(const nlohmann::ordered_json& value) {
    // One rule for every JSON line the tool writes, the journal's records among them.
    return records::RecordText(value);
}

} // namespace cli
