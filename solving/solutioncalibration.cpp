// calibrationFromSolution: the refit of a plate solution, or the solver's header when it cannot be refitted.
#include "solving/solutioncalibration.h"

#include "geometry/separation.h"
#include "skywcs/tansipfit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace {

// Folds of the cross-validation that picks the SIP order.
constexpr int kFolds = 5;
// Fewer matches than this per fold leave the order as the field's size gives it.
constexpr int kLeastMatchesPerFold = 2;
// From this many matches on, the field's order has ten times the stars of
// its terms and cannot fit the noise: no cross-validation (it is the slow
// part of a refit).
constexpr int kMatchesBeyondOverfitting = 500;
// Pixels between a picture star and the index star a fit puts there, to
// pair them: at least the first, while the pairs grow; then the fit's
// scatter (robust standard deviations per axis) within the least and the
// widest, so that a picture whose centres scatter more keeps its stars.
constexpr double kFirstPairingRadius = 3;
constexpr double kLeastPairingRadius = 1.5;
constexpr double kWidestPairingRadius = 8;
constexpr double kPairingSigmas = 4;
// Index stars per picture star that take part in the pairing, the brightest.
constexpr std::size_t kCatalogueShare = 2;
// Index stars nearer each other than this blend on a picture, unless the
// fainter is fainter by this many magnitudes (a sixteenth of the light).
constexpr double kBlendPixels = 3;
constexpr double kBlendMagnitudes = 3;
// Pairings and fits while the pairs grow, at most; fewer new pairs than a
// fiftieth end the growth. The highest SIP order of those fits.
constexpr int kGrowthRounds = 6;
constexpr int kGrowthShare = 50;
constexpr int kGrowthOrder = 3;
// Matches per polynomial term the order needs to be considered.
constexpr int kMatchesPerTerm = 2;
// A corner is held by the stars of a fit when this many lie in its quarter
// of the picture's width and height; otherwise the fit there must stay
// within this many pixels of the solver's own, or within this many times
// the scatter of its stars where that is more (neither fit is known better
// than that there).
constexpr int kCornerStars = 3;
constexpr double kCornerAgreementPixels = 0.5;
constexpr double kCornerAgreementSigmas = 2;

constexpr long double kArcsecPerRadian = 648000 / std::numbers::pi_v<long double>;

// The rms of each match's distance from a fit made without it (k-fold), seconds of arc.
double heldOutRms(const std::vector<CatalogueMatch> &matches, int width, int height, int sipOrder)
{
    double sum = 0;
    for (int fold = 0; fold < kFolds; ++fold) {
        std::vector<CatalogueMatch> kept;
        for (std::size_t i = 0; i < matches.size(); ++i)
            if (int(i % kFolds) != fold)
                kept.push_back(matches[i]);
        const TanSipFit fit = fitTanSip(kept, width, height, sipOrder, SipInverse::Omitted);
        if (!fit.calibration)
            return INFINITY;
        for (std::size_t i = fold; i < matches.size(); i += kFolds) {
            const sph sky = fit.calibration->skyAt(matches[i].x, matches[i].y);
            const double error = double(angularSeparation(sky.lon, sky.lat, matches[i].ra, matches[i].dec)
                                        * kArcsecPerRadian);
            if (!std::isfinite(error))
                return INFINITY;
            sum += error * error;
        }
    }
    return std::sqrt(sum / double(matches.size()));
}

// The SIP order tried after `order`: odd orders and plain TAN only (a
// lens's radial distortion is odd, and even terms only fit the noise).
int lowerSipOrder(int order)
{
    return order > 3 ? 3 : 0;
}

// The SIP order tried after `order` where a fit departs from the solver's
// at a corner: as lowerSipOrder, but through 2, the solver's own order.
int stifferSipOrder(int order)
{
    return order > 3 ? 3 : order == 3 ? 2 : 0;
}

// The terms of one SIP polynomial of `order`, the linear ones included.
int termCount(int order)
{
    return (order + 1) * (order + 2) / 2;
}

// The field's SIP order, or a lower one that predicts stars left out of the
// fit better: a solver matches a few dozen stars, too few for the field's
// order where the lens bends little, and an overfitted polynomial errs most
// at the corners, where no star holds it.
int chosenSipOrder(const SolveResult &result)
{
    const double diagonalDegrees
        = result.arcsecPerPixel * std::hypot(double(result.width), double(result.height)) / 3600;
    int fieldOrder = sipOrderForField(diagonalDegrees, int(result.matches.size()));
    while (fieldOrder > 0 && int(result.matches.size()) < kMatchesPerTerm * termCount(fieldOrder))
        fieldOrder = lowerSipOrder(fieldOrder);
    if (fieldOrder == 0 || int(result.matches.size()) < kFolds * kLeastMatchesPerFold
        || int(result.matches.size()) >= kMatchesBeyondOverfitting)
        return fieldOrder;
    int best = fieldOrder;
    double bestRms = heldOutRms(result.matches, result.width, result.height, fieldOrder);
    for (int order = fieldOrder; order > 0;) {
        order = lowerSipOrder(order);
        const double rms = heldOutRms(result.matches, result.width, result.height, order);
        if (rms <= bestRms) {
            best = order;
            bestRms = rms;
        }
    }
    return best;
}

// The matches without those far off the fit of all: a blend or a wrong
// pairing the solver accepted within its match radius. Off means beyond 5
// robust standard deviations (from the median residual) and a tenth of a pixel.
std::vector<CatalogueMatch> withoutOutliers(const SolveResult &result)
{
    const double diagonalDegrees
        = result.arcsecPerPixel * std::hypot(double(result.width), double(result.height)) / 3600;
    // The field's own order bends with the lens, so that only the stray stars stand out.
    const TanSipFit fit
        = fitTanSip(result.matches, result.width, result.height,
                    sipOrderForField(diagonalDegrees, int(result.matches.size())), SipInverse::Omitted);
    if (!fit.calibration || result.matches.size() < std::size_t(kFolds * kLeastMatchesPerFold))
        return result.matches;
    std::vector<double> sorted = fit.residualsArcsec;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double sigma = 1.4826 * sorted[sorted.size() / 2];
    const double limit = std::max(5 * sigma, 0.1 * result.arcsecPerPixel);
    std::vector<CatalogueMatch> kept;
    for (std::size_t i = 0; i < result.matches.size(); ++i)
        if (fit.residualsArcsec[i] <= limit)
            kept.push_back(result.matches[i]);
    return kept.size() * 5 >= result.matches.size() * 4 ? kept : result.matches;
}

// The picture's stars paired with the index stars `fit` puts within
// `radius` pixels of them. A pair counts only when it is unambiguous: no
// second index star within the radius of the picture star, nor within
// kBlendPixels (two stars that close blend into one, and the blend's
// centre is neither), and where
// several picture stars would pair with one index star, the nearest only
// when the next is at least twice as far (a faint neighbour the catalogue
// lacks must not cost the star its pair).
std::vector<CatalogueMatch> pairedStars(const WcsCalibration &fit, const SolveResult &result, double radius)
{
    struct Projected
    {
        double x, y;
        const IndexStar *star;
    };
    std::vector<Projected> projected;
    // The densest catalogue there is for the field.
    const std::vector<IndexStar> &stars
        = result.catalogueStars.size() > result.indexStars.size() ? result.catalogueStars : result.indexStars;
    projected.reserve(stars.size());
    for (const IndexStar &star : stars) {
        const std::optional<PlatePixel> pixel = fit.pixelAt(sph(star.ra, star.dec, 1));
        if (pixel && pixel->x > -2 * radius && pixel->y > -2 * radius && pixel->x < result.width + 2 * radius
            && pixel->y < result.height + 2 * radius)
            projected.push_back({pixel->x, pixel->y, &star});
    }
    const auto alongX = [](const Projected &a, const Projected &b) { return a.x < b.x; };
    // A catalogue deeper than the picture puts several of its stars about
    // each picture star, and none would pair: where the index gives
    // magnitudes, only its brightest, kCatalogueShare times as many as the
    // picture has stars, take part (the fainter the picture does not show).
    // The others still count where one is bright enough beside a star to
    // pull its centre.
    std::vector<Projected> leftOut;
    const std::size_t shown = kCatalogueShare * result.pictureStars.size();
    if (projected.size() > shown && std::all_of(projected.begin(), projected.end(), [](const Projected &p) {
            return std::isfinite(p.star->visualMagnitude);
        })) {
        std::nth_element(projected.begin(), projected.begin() + std::ptrdiff_t(shown), projected.end(),
                         [](const Projected &a, const Projected &b) {
                             return a.star->visualMagnitude < b.star->visualMagnitude;
                         });
        leftOut.assign(projected.begin() + std::ptrdiff_t(shown), projected.end());
        projected.resize(shown);
        std::sort(leftOut.begin(), leftOut.end(), alongX);
    }
    std::sort(projected.begin(), projected.end(), alongX);
    const auto blendedByTheLeftOut = [&](const DetectedStar &at, const IndexStar &star) {
        auto it = std::lower_bound(leftOut.begin(), leftOut.end(), at.x - kBlendPixels,
                                   [](const Projected &p, double x) { return p.x < x; });
        for (; it != leftOut.end() && it->x <= at.x + kBlendPixels; ++it)
            if (std::hypot(it->x - at.x, it->y - at.y) <= kBlendPixels
                && it->star->visualMagnitude < star.visualMagnitude + kBlendMagnitudes)
                return true;
        return false;
    };

    // Per index star, the nearest picture star that would pair with it and
    // the distances of the two nearest.
    struct Claims
    {
        const DetectedStar *nearest = nullptr;
        double distance = INFINITY;
        double nextDistance = INFINITY;
    };
    std::vector<Claims> claims(projected.size());
    const double zone = std::max(radius, kBlendPixels);
    for (const DetectedStar &star : result.pictureStars) {
        auto it = std::lower_bound(projected.begin(), projected.end(), star.x - zone,
                                   [](const Projected &p, double x) { return p.x < x; });
        std::size_t nearest = projected.size();
        double nearestDistance = INFINITY;
        int inZone = 0;
        for (; it != projected.end() && it->x <= star.x + zone; ++it) {
            const double distance = std::hypot(it->x - star.x, it->y - star.y);
            if (distance > zone)
                continue;
            ++inZone;
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = std::size_t(it - projected.begin());
            }
        }
        if (inZone == 1 && nearestDistance <= radius
            && !blendedByTheLeftOut(star, *projected[nearest].star)) {
            Claims &claim = claims[nearest];
            if (nearestDistance < claim.distance) {
                claim.nextDistance = claim.distance;
                claim.distance = nearestDistance;
                claim.nearest = &star;
            } else {
                claim.nextDistance = std::min(claim.nextDistance, nearestDistance);
            }
        }
    }
    std::vector<CatalogueMatch> pairs;
    for (std::size_t i = 0; i < projected.size(); ++i)
        if (claims[i].nearest && claims[i].nextDistance >= 2 * claims[i].distance)
            pairs.push_back(
                {claims[i].nearest->x, claims[i].nearest->y, projected[i].star->ra, projected[i].star->dec});
    return pairs;
}

// The scatter of a fit's stars about it, pixels per axis, robust (from
// their median distance, 1.1774 deviations of a round Gaussian); 0 when unknown.
double scatterPixels(const TanSipFit &fit, double arcsecPerPixel)
{
    if (fit.residualsArcsec.empty() || !(arcsecPerPixel > 0))
        return 0;
    std::vector<double> sorted = fit.residualsArcsec;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2] / 1.1774 / arcsecPerPixel;
}

// Whether `fit` can be no worse at the picture's corners than the solver's
// own fit: at each corner either its stars hold it (kCornerStars in the
// corner's quarter of the width and height) or it stays within `tolerance`
// pixels of the solver's. A polynomial fitted to stars in the middle bends
// where none holds it, the more the higher its order.
bool keepsTheCorners(const TanSipFit &fit, std::span<const CatalogueMatch> stars,
                     const WcsCalibration &solver, int width, int height, double tolerance)
{
    for (const double x : {0.0, width - 1.0})
        for (const double y : {0.0, height - 1.0}) {
            const auto near = [&](const CatalogueMatch &star) {
                return std::fabs(star.x - x) <= width / 4.0 && std::fabs(star.y - y) <= height / 4.0;
            };
            if (std::count_if(stars.begin(), stars.end(), near) >= kCornerStars)
                continue;
            const std::optional<PlatePixel> there = solver.pixelAt(fit.calibration->skyAt(x, y));
            if (!there || !(std::hypot(there->x - x, there->y - y) <= tolerance))
                return false;
        }
    return true;
}

// The fit of a set of matches: outliers left out, the SIP order
// cross-validated, never above `highestOrder`, then lowered
// (stifferSipOrder) while the fit departs from `solver`'s at a corner (no
// such check without `solver`). No calibration when even plain TAN departs
// there: the solver's own fit is then the better guess.
TanSipFit fitOf(const SolveResult &result, std::vector<CatalogueMatch> matches, const WcsCalibration *solver,
                int highestOrder = 7)
{
    SolveResult cleaned = result;
    cleaned.matches = std::move(matches);
    cleaned.matches = withoutOutliers(cleaned);
    for (int order = std::min(chosenSipOrder(cleaned), highestOrder);; order = stifferSipOrder(order)) {
        TanSipFit fit = fitTanSip(cleaned.matches, result.width, result.height, order);
        if (!fit.calibration || !solver
            || keepsTheCorners(fit, cleaned.matches, *solver, result.width, result.height,
                               std::max(kCornerAgreementPixels,
                                        kCornerAgreementSigmas * scatterPixels(fit, result.arcsecPerPixel))))
            return fit;
        if (fit.sipOrder == 0) {
            fit.calibration.reset();
            fit.error = "the refit departs from the solver's fit at a corner no star holds";
            return fit;
        }
        order = fit.sipOrder;
    }
}

} // namespace

SolutionCalibration calibrationFromSolution(const SolveResult &result)
{
    SolutionCalibration solution;
    std::string solverError;
    std::unique_ptr<WcsCalibration> solver
        = WcsCalibration::fromHeader(result.wcsHeader, result.width, result.height, WcsPixelFrame::topDown(),
                                     WcsOrigin::Solution, &solverError);
    TanSipFit fit = fitOf(result, result.matches, solver.get());
    // The solver matches only the stars it needed to be sure, a few dozen on
    // a wide field: too few to hold its corners. Every picture star that the
    // fit (else the solver's) puts on an index star is paired and the fit
    // made again: within the first radius while the pairs grow outwards
    // from where the fit was good, by fits of at most kGrowthOrder (a
    // higher order bends beyond its stars and would keep the corners out of
    // reach); then once within the scatter of the fit's stars, at the
    // order they carry.
    const WcsCalibration *current = fit.calibration ? fit.calibration.get() : solver.get();
    double radius = std::clamp(kPairingSigmas * scatterPixels(fit, result.arcsecPerPixel),
                               kFirstPairingRadius, kWidestPairingRadius);
    std::size_t paired = result.matches.size();
    for (int round = 0; round < kGrowthRounds && current; ++round) {
        std::vector<CatalogueMatch> pairs = pairedStars(*current, result, radius);
        if (pairs.size() <= paired + paired / kGrowthShare)
            break;
        paired = pairs.size();
        TanSipFit denser = fitOf(result, std::move(pairs), solver.get(), kGrowthOrder);
        if (!denser.calibration)
            break;
        fit = std::move(denser);
        current = fit.calibration.get();
    }
    if (current && paired > result.matches.size()) {
        radius = std::clamp(kPairingSigmas * scatterPixels(fit, result.arcsecPerPixel), kLeastPairingRadius,
                            radius);
        std::vector<CatalogueMatch> pairs = pairedStars(*current, result, radius);
        if (pairs.size() > result.matches.size()) {
            TanSipFit last = fitOf(result, std::move(pairs), solver.get());
            if (last.calibration)
                fit = std::move(last);
        }
    }
    if (fit.calibration) {
        solution.rmsArcsec = fit.rmsArcsec;
        solution.calibration = std::move(fit.calibration);
        return solution;
    }
    solution.calibration = std::move(solver);
    solution.error = solverError;
    return solution;
}
