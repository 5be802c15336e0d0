// The buckets a step's time is counted in for the report: 10 % wide from 10 µs on (bucket 0:
// below 10 µs), so that the tally keeps a count a bucket, never the times, and the page finds
// their quantiles to within a bucket.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace records {

constexpr size_t TimeBuckets = 180;

inline size_t TimeBucket(long long us) {
    if (us < 10) return 0;
    const double b = std::log(static_cast<double>(us) / 10.0) / std::log(1.1);
    return std::min(TimeBuckets - 1, static_cast<size_t>(b) + 1);
}

// The upper end of a bucket, in milliseconds.
inline double BucketTopMs(size_t bucket) {
    return 0.01 * std::pow(1.1, static_cast<double>(bucket));
}

} // namespace records
