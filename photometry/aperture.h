// measureAperture: a star's brightness in a circular aperture, its sky from an annulus around it.
#pragma once

#include "centroid/samplepatch.h"

#include <cmath>
#include <limits>
#include <optional>

// Radii in pixels: the aperture, and the sky annulus from inner to outer.
struct ApertureRadii
{
    double aperture = 0;
    double annulusInner = 0;
    double annulusOuter = 0;
};

// The radii a frame's star width gives: the aperture 1.5 × FWHM, the
// annulus 3 to 5 × FWHM, unless other factors are chosen.
ApertureRadii radiiForFwhm(double fwhm, double apertureFactor = 1.5, double innerFactor = 3,
                           double outerFactor = 5);

// What is known of the camera behind the values.
struct CameraResponse
{
    // Electrons per data unit (FITS GAIN or EGAIN); 0 when unknown, and
    // then the photon noise of the star is left out of its error.
    double gain = 0;
    // The value at and above which a pixel is clipped (the file's largest
    // value, or SATURATE).
    double saturation = std::numeric_limits<double>::infinity();
};

struct ApertureMeasurement
{
    // The aperture's sum less the sky under it, data units.
    double flux = 0;
    // Its 1 σ error: the sky's noise over the aperture, the uncertainty of
    // the sky level itself, and the star's photons where the gain is known.
    double fluxError = 0;
    // The sky per pixel (the annulus's 3 σ clipped mean) and its noise (σ).
    double sky = 0;
    double skyNoise = 0;
    // The aperture's area in pixels (exact overlap), and the annulus pixels
    // the sky was taken from after clipping.
    double area = 0;
    int skyPixels = 0;
    // A pixel of the aperture at or above the saturation level.
    bool saturated = false;
    // Another object SEP finds (3 σ over 5 pixels, deblended) whose core,
    // a FWHM around its centre, reaches into the aperture: it adds its
    // light. (Nearer than about 1.6 FWHM SEP sees one object; the zero
    // point's clipping catches such blends among the catalogue stars.)
    bool crowded = false;
    // The aperture reaches beyond the patch or over pixels without a value.
    bool truncated = false;
    // Too few annulus pixels for a sky (under 8 after clipping).
    bool noSky = false;

    // -2.5 log10(flux), and its error; nothing for a flux that is not positive.
    std::optional<double> instrumentalMagnitude() const
    {
        return flux > 0 ? std::optional(-2.5 * std::log10(flux)) : std::nullopt;
    }
    double magnitudeError() const { return flux > 0 ? 1.0857362047581294 * fluxError / flux : INFINITY; }
    // Fit for a zero point: measured whole, with a sky, neither clipped nor crowded.
    bool clean() const { return flux > 0 && !saturated && !crowded && !truncated && !noSky; }
};

// Measures the star centred at picture position (x, y) (pixel centres at
// whole numbers) on `patch`, which must hold the whole annulus for a full
// measurement. NaN pixels are left out of the sky and make the aperture
// truncated.
ApertureMeasurement measureAperture(const SamplePatch &patch, double x, double y, const ApertureRadii &radii,
                                    const CameraResponse &camera);
