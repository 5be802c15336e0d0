// JSON Lines as the tool writes them (its --json output, a journal): one value a line.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// `whole`: only the lines their newline ends; a file a running station appends to may end in
// a line it is still writing, which is no value yet.
inline std::vector<nlohmann::json> JsonLinesOf(std::istream& in, bool whole = false) {
    std::vector<nlohmann::json> values;
    std::string line;
    while (std::getline(in, line)) {
        if (whole && in.eof()) break; // no newline after it
        if (!line.empty()) values.push_back(nlohmann::json::parse(line));
    }
    return values;
}

inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::istringstream in(text);
    return JsonLinesOf(in);
}

// A journal, as far as it is written: a station may be appending to it.
inline std::vector<nlohmann::json> JsonLinesInFile(const std::string& file) {
    std::ifstream in(file);
    return JsonLinesOf(in, true);
}

} // namespace testing_support
