// How deep a plan's TOML text nests, measured before the parser sees it: the parser recurses
// (and frees its tables recursively) as deep as a text goes, so a text nested deep enough
// would end the program on its stack.
#pragma once

#include <cstddef>
#include <string_view>

namespace station {

// Far above any plan: [[step.limit]] with a list in it is 5 deep.
constexpr size_t DeepestPlanNesting = 100;

// Whether no value in `text` lies more than `deepest` levels down; each part of a table
// header or of a dotted key, each list and each inline table is a level. False with the line
// and column (from 1) of the level past the bound. A text that is not TOML passes on to the
// parser, which says what is wrong with it.
bool NestingWithin(std::string_view text, size_t deepest, size_t& line, size_t& column);

} // namespace station
