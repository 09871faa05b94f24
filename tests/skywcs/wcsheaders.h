#pragma once

// FITS WCS headers of a known truth (tests/support/syntheticsky.h) for the skywcs tests.

#include "support/syntheticsky.h"

#include <cstdio>
#include <string>
#include <vector>

namespace wcsheaders {

inline std::string card(const std::string &keyword, const std::string &value)
{
    std::string text = keyword;
    text.resize(8, ' ');
    text += "= " + value;
    text.resize(80, ' ');
    return text;
}

inline std::string num(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17G", v);
    return buffer;
}

inline std::string str(const std::string &v)
{
    return "'" + v + "'";
}

inline std::string end()
{
    return std::string("END").append(77, ' ');
}

// The truth's CD matrix (degrees per pixel) in a frame where FITS j grows
// down (topDown) or up, from its exactly linear standard coordinates.
struct Cd
{
    double m11, m12, m21, m22;
};

inline Cd cdOf(const syntheticsky::TrueWcs &truth, bool topDown)
{
    long double x0, e0, x1, e1, x2, e2;
    truth.standardOf(truth.centreX, truth.centreY, x0, e0);
    truth.standardOf(truth.centreX + 1, truth.centreY, x1, e1);
    truth.standardOf(truth.centreX, truth.centreY + 1, x2, e2);
    const long double d = 180 / syntheticsky::kPi;
    const double sign = topDown ? 1 : -1;
    return {double((x1 - x0) * d), double(sign * (x2 - x0) * d), double((e1 - e0) * d),
            double(sign * (e2 - e0) * d)};
}

// A TAN header of the truth for a picture `height` rows high; `projection`
// replaces TAN (the same linear part), `extra` is appended before END.
inline std::string tanHeader(const syntheticsky::TrueWcs &truth, int height, bool topDown,
                             const std::string &projection = "TAN", const std::string &extra = {})
{
    const Cd cd = cdOf(truth, topDown);
    const long double d = 180 / syntheticsky::kPi;
    std::string h;
    h += card("SIMPLE", "T");
    h += card("NAXIS", "2");
    h += card("CTYPE1", str("RA---" + projection));
    h += card("CTYPE2", str("DEC--" + projection));
    h += card("CRVAL1", num(double(truth.ra0 * d)));
    h += card("CRVAL2", num(double(truth.dec0 * d)));
    h += card("CRPIX1", num(truth.centreX + 1));
    h += card("CRPIX2", num(topDown ? truth.centreY + 1 : height - truth.centreY));
    h += card("CD1_1", num(cd.m11));
    h += card("CD1_2", num(cd.m12));
    h += card("CD2_1", num(cd.m21));
    h += card("CD2_2", num(cd.m22));
    h += extra;
    h += end();
    return h;
}

} // namespace wcsheaders
