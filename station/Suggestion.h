// The word a user most likely meant by a word the command line or a plan's prompt does not
// know: "--opertor" is "--operator" misspelt, "raed" is "read", "matchs" is "matches".
#pragma once

#include <string>
#include <vector>

namespace station {

// The known word nearest to `word` by edits (a letter added, dropped, changed, or two letters
// swapped), when it is near enough to be a slip of the keyboard: at most one edit for a word of
// up to four letters, two beyond. Empty when none is, or when two are equally near.
std::string NearestWord(const std::string& word, const std::vector<std::string>& known);

// " (did you mean X?)" for the nearest word, or nothing.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& known);

} // namespace station
