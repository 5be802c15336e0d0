// What the operator's screen shows, as a test reads it: its lines without the sequences that
// clear them, and the top row of a word in its large letters.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The top row of a word in the screen's 5 by 7 font, a cell `cell` columns wide: what shows
// that the word stands large.
inline std::string TopRow(const std::string& word, int cell) {
    static const std::map<char, std::string> tops = {
        {'A', " ### "}, {'D', "#### "}, {'E', "#####"}, {'F', "#####"}, {'G', " ####"},
        {'I', "#####"}, {'L', "#    "}, {'M', "#   #"}, {'N', "#   #"}, {'O', " ### "},
        {'P', "#### "}, {'R', "#### "}, {'S', " ####"}, {'V', "#   #"}, {'Y', "#   #"}};
    std::string row;
    for (const char letter : word)
        row += tops.at(letter) + " ";
    std::string wide;
    for (const char c : row.substr(0, row.size() - 1))
        wide += std::string(static_cast<size_t>(cell), c);
    return wide;
}

// The screen's lines as shown, its sequences of clearing taken out.
inline std::vector<std::string> Lines(const std::string& screen) {
    std::string body = screen.substr(3); // after the cursor's home
    for (const char* sequence : {"\033[K", "\033[J"})
        for (size_t at; (at = body.find(sequence)) != std::string::npos;)
            body.erase(at, 3);
    std::vector<std::string> lines;
    for (size_t at = 0, end; at <= body.size(); at = end + 2) {
        end = body.find("\r\n", at);
        lines.push_back(body.substr(at, end == std::string::npos ? end : end - at));
        if (end == std::string::npos) break;
    }
    return lines;
}

} // namespace testing_support
