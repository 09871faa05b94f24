#pragma once

// One accuracy run: a synthetic field at a known gnomonic WCS, reference
// stars typed at their true coordinates and clicked 1 to 2 pixels off their
// centres, twenty other stars measured the same way; in the precise mode
// (centroids, the TAN fit, the precise entry) and in the designed mode
// (the clicked pixels, the flat plate, the designed entry).

#include "centroid/centroid.h"
#include "plate/flatplate.h"
#include "plate/referencestar.h"
#include "plate/tanplate.h"
#include "session/measuringsession.h"
#include "support/samplepatchof.h"
#include "support/syntheticsky.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace accuracy {

using namespace syntheticsky;

struct FieldResult
{
    double fieldDegrees = 0;
    double arcsecPerPixel = 0;
    // Centre error of the centroids (pixels, rms) over every clicked star
    // of SNR 20 and more, and how many there were.
    double centroidRmsPixels = 0;
    int centroidStars = 0;
    // Position error of the twenty measured stars against the truth (rms,
    // seconds of arc).
    double preciseRmsArcsec = 0;
    double designedRmsArcsec = 0;
    double preciseWorstArcsec = 0;
    double designedWorstArcsec = 0;
    // Of `flagTrials` fits of five stars, one typed 30" wrong: how often
    // that star and only that one was flagged.
    int flagged = 0;
    int flagTrials = 0;
};

// A field `fieldDegrees` across a picture `width` pixels wide (and three
// quarters of that high).
inline FieldResult run(double fieldDegrees, int width, uint32_t seed, int flagTrials = 50)
{
    const int kWidth = width, kHeight = width * 3 / 4;
    FieldResult result;
    result.fieldDegrees = fieldDegrees;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);

    TrueWcs wcs;
    wcs.ra0 = 83.82 * kDegree;
    wcs.dec0 = -5.39 * kDegree;
    // The optical axis meets the picture in its middle, where the program
    // puts the tangent point.
    wcs.centreX = (kWidth - 1) / 2.0;
    wcs.centreY = (kHeight - 1) / 2.0;
    wcs.scale = fieldDegrees * kDegree / kWidth;
    wcs.rotation = 23.5 * kDegree;
    result.arcsecPerPixel = wcs.scale / kArcsec;

    // Four reference stars near the corners, twenty to measure anywhere,
    // and fainter ones around them.
    std::vector<Star> stars;
    const double fwhm = 2 + 2 * unit(random);
    const double inset[4][2] = {{0.12, 0.15}, {0.88, 0.1}, {0.85, 0.86}, {0.1, 0.9}};
    for (const auto &f : inset)
        stars.push_back({f[0] * kWidth + unit(random), f[1] * kHeight + unit(random), 4e5});
    for (int i = 0; i < 20; ++i)
        stars.push_back({40 + unit(random) * (kWidth - 80), 40 + unit(random) * (kHeight - 80),
                         2500 * std::pow(10.0, 1.2 * unit(random))});
    for (int i = 0; i < 300; ++i)
        stars.push_back(
            {unit(random) * kWidth, unit(random) * kHeight, 300 * std::pow(10.0, 1.5 * unit(random))});
    const std::vector<uint16_t> field = render(kWidth, kHeight, stars, fwhm, 1000, 12, seed);

    // A click 1 to 2 pixels off the centre lands on a whole pixel.
    const auto clickNear = [&](const Star &star) {
        const double angle = 2 * double(kPi) * unit(random), distance = 1 + unit(random);
        return std::pair<int, int>(int(std::lround(star.x + distance * std::cos(angle))),
                                   int(std::lround(star.y + distance * std::sin(angle))));
    };
    double centroidSquares = 0;
    const auto centreOf = [&](const Star &star, int cx, int cy) {
        const int margin = 6 + centroidPatchMargin;
        const auto centre = centroidNear(
            patchOf(field, kWidth, kHeight, cx - margin, cy - margin, 2 * margin + 1, 2 * margin + 1, 65535),
            cx, cy, 6);
        if (!centre)
            return std::pair<double, double>(cx, cy);
        if (centre->snr >= 20) {
            centroidSquares
                += (centre->x - star.x) * (centre->x - star.x) + (centre->y - star.y) * (centre->y - star.y);
            ++result.centroidStars;
        }
        return std::pair<double, double>(centre->x, centre->y);
    };
    const auto truthOf = [&](const Star &star) {
        double ra, dec;
        wcs.skyAt(star.x, star.y, ra, dec);
        return sph(ra, dec, 1);
    };
    // Typed as the precise and the designed dialog take them.
    const auto typedPrecise = [](const sph &s) {
        return skyFromPreciseEntry(std::llround(s.lon / (kPi / 43200000.0L)),
                                   std::llround(s.lat / (kPi / 64800000.0L)));
    };
    const auto typedDesigned = [](const sph &s) {
        const double arcsec = 4.84813681109536e-06;
        return skyFromEntry(int32_t(std::lround(s.lon / (arcsec * 1.5))),
                            int32_t(std::lround(s.lat / arcsec)));
    };

    MeasuringSession precise(std::make_shared<TanPlateMethod>(PlatePixel{wcs.centreX, wcs.centreY}),
                             Notation::Precise);
    MeasuringSession designed;
    for (int i = 0; i < 4; ++i) {
        const auto [cx, cy] = clickNear(stars[i]);
        const auto [x, y] = centreOf(stars[i], cx, cy);
        precise.addReference(x, y, typedPrecise(truthOf(stars[i])));
        if (i < 3)
            designed.addReference(cx, cy, typedDesigned(truthOf(stars[i])));
    }
    double preciseSquares = 0, designedSquares = 0;
    for (int i = 4; i < 24; ++i) {
        const auto [cx, cy] = clickNear(stars[i]);
        const auto [x, y] = centreOf(stars[i], cx, cy);
        const sph truth = truthOf(stars[i]);
        const sph p = precise.measureAt(x, y).position;
        const sph d = designed.measureAt(cx, cy).position;
        const double pe = separation(p.lon, p.lat, truth.lon, truth.lat) / kArcsec;
        const double de = separation(d.lon, d.lat, truth.lon, truth.lat) / kArcsec;
        preciseSquares += pe * pe;
        designedSquares += de * de;
        result.preciseWorstArcsec = std::max(result.preciseWorstArcsec, pe);
        result.designedWorstArcsec = std::max(result.designedWorstArcsec, de);
    }
    result.preciseRmsArcsec = std::sqrt(preciseSquares / 20);
    result.designedRmsArcsec = std::sqrt(designedSquares / 20);
    result.centroidRmsPixels = std::sqrt(centroidSquares / std::max(1, result.centroidStars));

    // Five reference stars, one of them typed 30" off in a random direction.
    result.flagTrials = flagTrials;
    for (int trial = 0; trial < flagTrials; ++trial) {
        std::vector<ReferenceStar> set;
        const int wrong = trial % 5;
        for (int i = 0; i < 5; ++i) {
            const Star &star = stars[std::size_t(i < 4 ? i : 4 + trial % 20)];
            const auto [cx, cy] = clickNear(star);
            const auto [x, y] = centreOf(star, cx, cy);
            sph sky = truthOf(star);
            if (i == wrong) {
                const double angle = 2 * double(kPi) * unit(random);
                sky.lat += 30 * kArcsec * std::sin(angle);
                sky.lon += 30 * kArcsec * std::cos(angle) / std::cos(sky.lat);
            }
            set.push_back({x, y, typedPrecise(sky)});
        }
        const auto plate = TanPlate::fit(set, PlatePixel{wcs.centreX, wcs.centreY});
        if (!plate)
            continue;
        const auto residuals = plate->residuals();
        bool onlyThatOne = true;
        for (int i = 0; i < 5; ++i)
            onlyThatOne = onlyThatOne && residuals[std::size_t(i)].suspect == (i == wrong);
        result.flagged += onlyThatOne;
    }
    return result;
}

} // namespace accuracy
