// fitZeroPoint: median, MAD clipping, then an error-weighted mean.
#include "photometry/zeropoint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpreadFloor = 0.01;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2)
        return upper;
    return (upper + *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle))) / 2;
}

} // namespace

ZeroPoint fitZeroPoint(std::span<const ZeroPointStar> stars)
{
    ZeroPoint result;
    result.outliers.assign(stars.size(), false);
    std::vector<double> differences(stars.size());
    std::vector<double> variances(stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        differences[i] = stars[i].catalogueMagnitude - stars[i].instrumentalMagnitude;
        variances[i] = stars[i].instrumentalError * stars[i].instrumentalError
            + stars[i].catalogueError * stars[i].catalogueError;
        if (!std::isfinite(differences[i]) || !std::isfinite(variances[i]))
            result.outliers[i] = true;
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<double> kept;
        for (std::size_t i = 0; i < stars.size(); ++i)
            if (!result.outliers[i])
                kept.push_back(differences[i]);
        if (kept.size() < 3)
            break;
        const double centre = median(kept);
        std::vector<double> deviations;
        for (const double d : kept)
            deviations.push_back(std::abs(d - centre));
        // The MAD of a normal distribution is 0.6745 σ; no catalogue is
        // better than a hundredth of a magnitude, so neither is the spread
        // a star is held to, besides its own error.
        const double spread = std::max(1.4826 * median(deviations), kSpreadFloor);
        bool removed = false;
        for (std::size_t i = 0; i < stars.size(); ++i)
            if (!result.outliers[i]
                && std::abs(differences[i] - centre)
                    > 3 * std::sqrt(spread * spread + variances[i]) + 1e-12) {
                result.outliers[i] = true;
                removed = true;
            }
        if (!removed)
            break;
    }
    long double weights = 0, weighted = 0;
    int used = 0;
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (!result.outliers[i]) {
            // A star without an error of its own counts as one of 0.01 mag.
            const double w = 1 / std::max(variances[i], 1e-4);
            weights += w;
            weighted += w * differences[i];
            ++used;
        }
    result.used = used;
    result.rejected = int(stars.size()) - used;
    if (used == 0)
        return result;
    result.zeroPoint = double(weighted / weights);
    long double squares = 0;
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (!result.outliers[i])
            squares += (differences[i] - result.zeroPoint) * (differences[i] - result.zeroPoint);
    result.scatter = used > 1 ? double(std::sqrt(squares / (used - 1))) : 0;
    // The larger of what the errors promise and what the scatter shows.
    result.error
        = std::max(double(1 / std::sqrt(weights)), used > 1 ? result.scatter / std::sqrt(double(used)) : 0.0);
    return result;
}
