// extractStars: the brightest stars of a whole picture, for the plate solver.
#pragma once

#include <vector>

namespace imagedecode {
class PictureSamples;
}

// One star found on the picture: its centre in the program's pixels (x
// right, y down, pixel centres at whole numbers) and its flux above the sky.
struct DetectedStar
{
    double x = 0;
    double y = 0;
    double flux = 0;
    // Its shape, which tells a star from nebulosity, a galaxy or a hot
    // pixel (0 where unknown, as in a star list read back): SEP's semi-axes
    // (pixels), its highest pixel above the sky, the sky in a ring just
    // beyond it above the picture's background map (a star on nebulosity
    // stands on more than the map), its pixels, SEP's flags, and whether its
    // highest pixel reaches the picture's saturation level.
    double a = 0;
    double b = 0;
    double peak = 0;
    double ringSky = 0;
    int pixels = 0;
    int flags = 0;
    bool clipped = false;
};

// How the search cuts the picture (in its measured pixels, binned where it
// is binned): square cores of `core` pixels, each searched with `margin`
// pixels more on every side. A star belongs to the core that holds its
// brightest pixel. Where an object that touches the edge of a tile's margin
// could have changed a star of the core (its own or the neighbour SEP's
// cleaning compares it with), the tile is searched again with the margin
// doubled, up to 4 times the first. A picture no larger than that widest
// tile (4 megapixels by default) is searched whole.
struct StarSearchTiles
{
    int core = 1024;
    int margin = 128;
};

// The stars of the picture's own values (never the display stretch),
// brightest flux first, at most maxStars (enough to pair most catalogue
// stars of a wide field once it is solved). The sky is a SEP background map
// of 64-pixel tiles over the whole picture; stars stand 3 noise units above
// it over 5 pixels. Centres are SExtractor's windowed ones (XWIN), as in
// precise measuring. Pictures over 25 megapixels are measured binned
// (positions stay full size). The search holds one tile at a time: the same
// stars as one search over the whole picture, in a few tens of megabytes
// whatever the picture's size.
std::vector<DetectedStar> extractStars(const imagedecode::PictureSamples &samples, int maxStars = 3000,
                                       const StarSearchTiles &tiles = {});
