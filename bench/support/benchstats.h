#pragma once

// Figures shared by the benchmark programs.

#include <algorithm>
#include <vector>

namespace ovrin::bench {

// The median of the samples (the mean of the two middle ones for an even
// count); 0 without samples.
inline double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

} // namespace ovrin::bench
