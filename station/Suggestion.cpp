#include "Suggestion.h"

#include <algorithm>

namespace station {
namespace {

// Edits from one word to the other, a swap of two neighbours counting as one (optimal string
// alignment).
size_t Distance(const std::string& a, const std::string& b) {
    const auto same = [](char x, char y) { return x == y; };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = same(a[i - 1], b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string NearestWord(const std::string& word, const std::vector<std::string>& known) {
    // Words this long stay apart from each other: the limit lets no short word stand for
    // another ("card" is not "read").
    const size_t letters = word.size() - (word.rfind("--", 0) == 0 ? 2 : 0);
    const size_t limit = letters <= 4 ? 1 : 2;
    std::string best;
    size_t bestDistance = limit + 1;
    bool tie = false;
    for (const std::string& candidate : known) {
        const size_t distance = Distance(word, candidate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
            tie = false;
        } else if (distance == bestDistance && candidate != best) {
            tie = true;
        }
    }
    return bestDistance <= limit && !tie ? best : std::string();
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& known) {
    const std::string nearest = NearestWord(word, known);
    return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}

} // namespace station
