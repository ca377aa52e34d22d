// Figures of interleaved rounds: each measurement gives one value per
// round, and what is printed is the median with the lowest and highest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct Spread {
    double median = 0, low = 0, high = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// The value at fraction `q` (0.5, 0.99, 0.999) of sorted samples.
inline double quantile(std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    const std::size_t at =
        std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())));
    return sorted[at];
}

// Ratios of two measurements taken in the same rounds, round by round: a
// round's two values share its moment of the machine's pace.
inline std::vector<double> ratios(const std::vector<double>& over, const std::vector<double>& under)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < over.size() && i < under.size(); ++i)
        out.push_back(under[i] > 0 ? over[i] / under[i] : 0);
    return out;
}

} // namespace bench
