// calibrateFrame: the frame's FWHM, each catalogue star's centre and aperture, the zero point; magnitudeAt.
#include "photometry/framephotometry.h"

#include "centroid/centroid.h"
#include "parallel/foreachindex.h"
#include "notation/reportlines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// A catalogue star is looked for this far from where the calibration puts it, pixels.
constexpr double kPairingReach = 1.5;
// The brightest clean stars the FWHM is taken from, and their least signal to noise.
constexpr std::size_t kFwhmStars = 40;
constexpr double kFwhmLeastSnr = 20;
// Without a star to measure it on, and the narrowest a star is taken to be.
constexpr double kDefaultFwhm = 3;
constexpr double kNarrowestFwhm = 1.5;
// On a picture that is not linear, values this near the top already bend.
constexpr double kNonlinearClipShare = 0.95;
// A catalogue neighbour this much fainter adds under 2.5 % to a star's light.
constexpr double kNeighbourMagnitudes = 4;
// Johnson V from Tycho's VT and BT (ESA 1997, The Hipparcos and Tycho
// Catalogues, vol. 1, §1.3).
constexpr double kVisualColourTerm = 0.090;

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Tycho-2's VT error, roughly: a hundredth of a magnitude for the bright
// stars, growing with the photon noise to a tenth at VT 11.5.
double tychoError(double visualMagnitude)
{
    return std::hypot(0.01, 0.1 * std::pow(10.0, 0.4 * (visualMagnitude - 11.5)));
}

// The level from which a pixel counts as clipped.
CameraResponse effectiveCamera(CameraResponse camera, bool linear, double sampleLevel)
{
    if (!linear && std::isfinite(sampleLevel))
        camera.saturation = std::min(camera.saturation, kNonlinearClipShare * sampleLevel);
    return camera;
}

SamplePatch patchAround(const PatchReader &read, double x, double y, int half)
{
    const int px = int(std::lround(x)), py = int(std::lround(y));
    return read(px - half, py - half, 2 * half + 1, 2 * half + 1);
}

int patchHalf(const ApertureRadii &radii)
{
    return std::max(int(std::ceil(radii.annulusOuter)) + 2,
                    int(std::ceil(kPairingReach)) + centroidPatchMargin);
}

} // namespace

double FramePhotometry::calibrationError() const
{
    return linear ? zeroPoint.error : std::hypot(zeroPoint.error, zeroPoint.scatter);
}

FramePhotometry calibrateFrame(std::span<const CatalogueStarInFrame> stars, const PatchReader &read,
                               int width, int height, const FrameConditions &conditions)
{
    FramePhotometry frame;
    frame.camera = conditions.camera;
    frame.linear = conditions.linear;
    frame.filter = conditions.filter;

    std::vector<CatalogueStarInFrame> inside;
    for (const CatalogueStarInFrame &star : stars)
        if (std::isfinite(star.visualMagnitude) && star.x >= 0 && star.y >= 0 && star.x <= width - 1
            && star.y <= height - 1)
            inside.push_back(star);
    std::sort(inside.begin(), inside.end(),
              [](const auto &a, const auto &b) { return a.visualMagnitude < b.visualMagnitude; });
    const bool allBlue = !inside.empty() && std::all_of(inside.begin(), inside.end(), [](const auto &s) {
        return std::isfinite(s.blueMagnitude);
    });
    frame.band = allBlue ? PhotometricBand::JohnsonV : PhotometricBand::TychoVT;

    // Each star's centre near its catalogue place, on a patch wide enough
    // for the centre's own sky; the FWHM from the brightest clean ones, as
    // a Gaussian's from its light and its peak.
    struct Found
    {
        const CatalogueStarInFrame *star;
        StarCentre centre;
        SamplePatch patch;
    };
    std::vector<std::optional<Found>> centres(inside.size());
    const int centreHalf = int(std::ceil(kPairingReach)) + centroidPatchMargin;
    forEachIndex(inside.size(), [&](std::size_t i) {
        const CatalogueStarInFrame &star = inside[i];
        SamplePatch patch = patchAround(read, star.x, star.y, centreHalf);
        const std::optional<StarCentre> centre = centroidNear(patch, star.x, star.y, kPairingReach);
        if (centre && std::hypot(centre->x - star.x, centre->y - star.y) <= kPairingReach)
            centres[i] = Found{&star, *centre, std::move(patch)};
    });
    std::vector<Found> found;
    std::vector<double> widths;
    for (std::optional<Found> &f : centres) {
        if (!f)
            continue;
        found.push_back(std::move(*f));
        const StarCentre *centre = &found.back().centre;
        const double height = centre->peak - centre->background;
        if (widths.size() < kFwhmStars && !centre->saturated && centre->snr >= kFwhmLeastSnr && height > 0
            && centre->flux > 0 && !(centre->peak >= frame.camera.saturation))
            widths.push_back(2.3548200450309493 * std::sqrt(centre->flux / (2 * M_PI * height)));
    }
    const double measured = median(widths);
    frame.fwhm = std::isfinite(measured) ? std::max(measured, kNarrowestFwhm) : kDefaultFwhm;
    frame.radii = radiiForFwhm(frame.fwhm);
    const int half = patchHalf(frame.radii);

    // Catalogue neighbours closer than SEP can part: by x, then within reach.
    std::vector<const CatalogueStarInFrame *> byX;
    for (const CatalogueStarInFrame &star : inside)
        byX.push_back(&star);
    std::sort(byX.begin(), byX.end(), [](const auto *a, const auto *b) { return a->x < b->x; });
    const double neighbourReach = frame.radii.aperture + frame.fwhm;
    const auto hasCatalogueNeighbour = [&](const CatalogueStarInFrame &star) {
        auto it = std::lower_bound(byX.begin(), byX.end(), star.x - neighbourReach,
                                   [](const auto *p, double x) { return p->x < x; });
        for (; it != byX.end() && (*it)->x <= star.x + neighbourReach; ++it)
            if (*it != &star && std::hypot((*it)->x - star.x, (*it)->y - star.y) < neighbourReach
                && (*it)->visualMagnitude < star.visualMagnitude + kNeighbourMagnitudes)
                return true;
        return false;
    };

    const CameraResponse camera
        = effectiveCamera(frame.camera, frame.linear, read(0, 0, 1, 1).saturationLevel);
    std::vector<ApertureMeasurement> apertures(found.size());
    forEachIndex(found.size(), [&](std::size_t i) {
        const Found &f = found[i];
        // The centre's patch holds the annulus unless the stars are wide.
        const bool holds = f.centre.x - f.patch.x0 >= frame.radii.annulusOuter + 1
            && f.patch.x0 + f.patch.width - 1 - f.centre.x >= frame.radii.annulusOuter + 1
            && f.centre.y - f.patch.y0 >= frame.radii.annulusOuter + 1
            && f.patch.y0 + f.patch.height - 1 - f.centre.y >= frame.radii.annulusOuter + 1;
        apertures[i] = measureAperture(holds ? f.patch : patchAround(read, f.centre.x, f.centre.y, half),
                                       f.centre.x, f.centre.y, frame.radii, camera);
    });
    std::vector<ZeroPointStar> fitStars;
    std::vector<std::size_t> fitIndex;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Found &f = found[i];
        const ApertureMeasurement &m = apertures[i];
        FrameStar star;
        star.x = f.centre.x;
        star.y = f.centre.y;
        const double vt = f.star->visualMagnitude;
        star.catalogueMagnitude = allBlue ? vt - kVisualColourTerm * (f.star->blueMagnitude - vt) : vt;
        star.saturated = m.saturated || f.centre.saturated;
        star.crowded = m.crowded || hasCatalogueNeighbour(*f.star);
        if (const std::optional<double> instrumental = m.instrumentalMagnitude()) {
            star.instrumentalMagnitude = *instrumental;
            star.instrumentalError = m.magnitudeError();
        }
        frame.saturatedStars += star.saturated;
        frame.crowdedStars += star.crowded && !star.saturated;
        if (m.clean() && !star.saturated && !star.crowded) {
            star.fitted = true;
            fitStars.push_back({star.catalogueMagnitude, star.instrumentalMagnitude, star.instrumentalError,
                                tychoError(vt)});
            fitIndex.push_back(frame.stars.size());
        }
        frame.stars.push_back(star);
    }
    frame.zeroPoint = fitZeroPoint(fitStars);
    for (std::size_t i = 0; i < fitIndex.size(); ++i)
        frame.stars[fitIndex[i]].outlier = frame.zeroPoint.outliers[i];
    return frame;
}

StarMagnitude magnitudeAt(const FramePhotometry &frame, const PatchReader &read, double x, double y)
{
    StarMagnitude result;
    if (!frame.valid()) {
        result.refusal = StarMagnitude::Refusal::NotCalibrated;
        return result;
    }
    const SamplePatch patch = patchAround(read, x, y, patchHalf(frame.radii));
    const ApertureMeasurement m = measureAperture(
        patch, x, y, frame.radii, effectiveCamera(frame.camera, frame.linear, patch.saturationLevel));
    const std::optional<double> instrumental = m.instrumentalMagnitude();
    if (m.saturated)
        result.refusal = StarMagnitude::Refusal::Saturated;
    else if (!instrumental || m.noSky)
        result.refusal = StarMagnitude::Refusal::NoFlux;
    if (!result.valid())
        return result;
    result.magnitude = *instrumental + frame.zeroPoint.zeroPoint;
    result.error = std::hypot(m.magnitudeError(), frame.calibrationError());
    result.approximate = frame.approximate();
    result.crowded = m.crowded;
    return result;
}

std::string photometryLineOf(const FramePhotometry &frame)
{
    PhotometryLineFields fields;
    fields.band = frame.bandName();
    fields.catalogue = frame.catalogueName();
    fields.valid = frame.valid();
    fields.zeroPoint = frame.zeroPoint.zeroPoint;
    fields.zeroPointError = frame.calibrationError();
    fields.scatter = frame.zeroPoint.scatter;
    fields.stars = frame.zeroPoint.used;
    fields.rejected = frame.zeroPoint.rejected;
    fields.apertureRadius = frame.radii.aperture;
    fields.unfiltered = frame.unfiltered();
    fields.approximate = frame.approximate();
    return photometryLine(fields);
}

std::string magnitudeSuffixOf(const FramePhotometry &frame, const StarMagnitude &magnitude)
{
    if (magnitude.refusal == StarMagnitude::Refusal::Saturated)
        return saturatedMagnitudeSuffix(frame.bandName());
    if (!magnitude.valid())
        return {};
    return magnitudeSuffix(frame.bandName(), magnitude.magnitude, magnitude.error, magnitude.approximate);
}
