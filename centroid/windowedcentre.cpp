// windowedCentre: the half-light radius and SEP's windowed position of one object.
#include "centroid/windowedcentre.h"

#include <algorithm>
#include <cmath>

namespace {

// SExtractor's sub-pixel sampling for windowed positions.
constexpr int kWindowSubpixels = 11;

} // namespace

SegmentedImage::SegmentedImage(const sep_image &image, const sep_catalog &catalog)
    : m_segments(std::size_t(image.w) * std::size_t(image.h), 0)
    , m_image(image)
{
    for (int i = 0; i < catalog.nobj; ++i)
        for (int k = 0; k < catalog.npix[i]; ++k)
            m_segments[std::size_t(catalog.pix[i][k])] = i + 1;
    m_image.segmap = m_segments.data();
    m_image.sdtype = SEP_TINT;
}

WindowedCentre windowedCentre(const SegmentedImage &image, const sep_catalog &catalog, int index)
{
    const double barycentreX = catalog.x[index], barycentreY = catalog.y[index];
    const double isophotalRadius = std::sqrt(double(catalog.npix[index]) / M_PI);
    const double outerRadius = std::clamp(3.0 * isophotalRadius, 4.0, 24.0);
    double halfLight = 0;
    short flag = 0;
    const double half = 0.5;
    if (sep_flux_radius(&image.image(), barycentreX, barycentreY, outerRadius, index + 1, 5, 0, nullptr,
                        &half, 1, &halfLight, &flag)
            != 0
        || !(halfLight > 0))
        halfLight = isophotalRadius / 2;
    const double windowSigma = std::clamp(2.0 * halfLight / 2.35, 0.5, 10.0);

    // The plain image: its segmentation map would cut the window at the object's edge.
    sep_image plain = image.image();
    plain.segmap = nullptr;
    double x = 0, y = 0;
    int iterations = 0;
    flag = 0;
    if (sep_windowed(&plain, barycentreX, barycentreY, windowSigma, kWindowSubpixels, 0, &x, &y, &iterations,
                     &flag)
            == 0
        && std::isfinite(x) && std::isfinite(y)
        && std::hypot(x - barycentreX, y - barycentreY) <= 2 * windowSigma)
        return {x, y, windowSigma};
    return {barycentreX, barycentreY, windowSigma};
}
