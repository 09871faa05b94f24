// windowedCentre: SExtractor's windowed centre (XWIN) of an object SEP found.
#pragma once

#include <cstddef>

// SEP is C without guards of its own, and needs size_t declared first.
extern "C" {
#include <sep.h>
}

#include <vector>

// `image` with each object's pixels marked by its number (from 1) as its
// segmentation map, so that a star's half-light radius leaves its
// neighbours' light out. The map lives as long as the returned object.
class SegmentedImage
{
public:
    SegmentedImage(const sep_image &image, const sep_catalog &catalog);
    SegmentedImage(const SegmentedImage &) = delete;
    SegmentedImage &operator=(const SegmentedImage &) = delete;

    const sep_image &image() const { return m_image; }

private:
    std::vector<int> m_segments;
    sep_image m_image;
};

struct WindowedCentre
{
    double x = 0;
    double y = 0;
    // The window's standard deviation, pixels (the star's σ for a Gaussian star).
    double windowSigma = 0;
};

// The Gaussian-windowed centre of object `index` of `catalog`, found on
// `image` (the sky taken off): the window a Gaussian of the star's own
// width from its half-light radius (r50 = 1.1774 σ for a Gaussian star), as
// SExtractor does. Much closer to the true centre than the isophotal
// barycentre, which a neighbour's light or the noise at the isophote's edge
// pulls; the barycentre where the window does not settle. In the image's
// pixels, (0, 0) the centre of the first.
WindowedCentre windowedCentre(const SegmentedImage &image, const sep_catalog &catalog, int index);
