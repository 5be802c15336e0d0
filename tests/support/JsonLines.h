// JSON Lines as the tool writes them (its --json output, a journal): one value a line.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<nlohmann::json> JsonLinesOf(std::istream& in) {
    std::vector<nlohmann::json> values;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) values.push_back(nlohmann::json::parse(line));
    return values;
}

inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::istringstream in(text);
    return JsonLinesOf(in);
}

inline std::vector<nlohmann::json> JsonLinesInFile(const std::string& file) {
    std::ifstream in(file);
    return JsonLinesOf(in);
}

} // namespace testing_support
