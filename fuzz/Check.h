// The fuzz targets' oracle check: a failed check names its file and line and aborts, which
// libFuzzer reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Check(bool condition, const char* file, int line) {
    if (condition) return;
    std::fprintf(stderr, "%s: the check on line %d failed\n", file, line);
    std::abort();
}

} // namespace fuzz

#define CHECK(condition) ::fuzz::Check(condition, __FILE__, __LINE__)
