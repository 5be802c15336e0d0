#include "ConnectionText.h"

#include <algorithm>
#include <cctype>

namespace records {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::string WithoutSecrets(const std::string& connection) {
    std::string shown;
    size_t start = 0;
    while (start <= connection.size()) {
        size_t end = connection.find(';', start);
        if (end == std::string::npos) end = connection.size();
        std::string part = connection.substr(start, end - start);
        const size_t equals = part.find('=');
        if (equals != std::string::npos) {
            std::string key = Lower(part.substr(0, equals));
            key.erase(0, key.find_first_not_of(" \t"));
            if (key == "pwd" || key == "password")
                part.replace(equals + 1, std::string::npos, "***");
        }
        shown += (start == 0 ? "" : ";") + part;
        start = end + 1;
    }
    return shown;
}

bool HoldsPassword(const std::string& connection) {
    return WithoutSecrets(connection) != connection;
}

} // namespace records
