// Plate: the reference lines, the great-circle test, the scale fit and the position solve.
#include "plate/plate.h"

#include "notation/angletext.h"
#include "notation/textformat.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using ext = long double;

namespace {

// One second of arc in radians: the double nearest pi / 648000.
constexpr double kArcsec = 4.84813681109536e-06;
// The degrees-per-pixel figure of the determinant line takes pi as 3.14.
constexpr ext kInvRoughPi = 1.0L / ext(3.14);
// Below this the reference vectors are taken as lying on one great circle.
constexpr double kMinDet = 1e-10;

// Euclidean pixel distance. Differences of int32 coordinates are formed in
// 64 bits so that no pair of positions can overflow.
double pixelDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const ext dx = static_cast<int64_t>(x0) - x1;
    const ext dy = static_cast<int64_t>(y0) - y1;
    const double s = dx * dx + dy * dy;
    return std::sqrt(s);
}

// Rounding can carry the scalar product of two nearly equal unit vectors
// just past 1; acos is only defined up to there.
double angleBetween(const vc &a, const vc &b)
{
    return std::acos(std::clamp(a.dot(b), -1.0, 1.0));
}

}

std::string Plate::addReference(int32_t x, int32_t y, int32_t raTenths, int32_t decSeconds)
{
    if (m_pointCount >= 3)
        throw std::logic_error("Plate::addReference: three reference stars are held already");
    ReferenceStar &star = m_stars[static_cast<std::size_t>(m_pointCount)];
    star.x = x;
    star.y = y;
    // A tenth of a second of time is 1.5 seconds of arc.
    const double ra = (ext(raTenths) * kArcsec) * 1.5L;
    const double dec = ext(decSeconds) * kArcsec;
    star.sky = sph(ra, dec, 1.0);
    m_pointCount = m_pointCount + 1;
    return textFormat("参考星%1d: X:%4d  Y:%4d", m_pointCount, x, y)
        + "   RA:" + FormatRA(star.sky.lon)
        + "    DEC:" + FormatDec(star.sky.lat);
}

std::optional<std::string> Plate::solvePlate()
{
    if (m_pointCount != 3 || m_calibrated)
        throw std::logic_error("Plate::solvePlate: not right after the third reference star");
    const ReferenceStar *r = m_stars.data();
    const vc s[3] = {r[0].sky.toVc(), r[1].sky.toVc(), r[2].sky.toVc()};
    const mat3 directions(s[0], s[1], s[2]);
    const double det = directions.det();

    const double theta[3] = {angleBetween(s[0], s[1]), angleBetween(s[1], s[2]),
                             angleBetween(s[2], s[0])};
    const double pixels[3] = {pixelDistance(r[0].x, r[0].y, r[1].x, r[1].y),
                              pixelDistance(r[1].x, r[1].y, r[2].x, r[2].y),
                              pixelDistance(r[2].x, r[2].y, r[0].x, r[0].y)};
    // Least squares through the origin predicting pixel distance from angle.
    double A = 0.0;
    double B = 0.0;
    for (int k = 0; k < 3; ++k) {
        A = A + ext(pixels[k]) * theta[k];
        B = B + ext(theta[k]) * theta[k];
    }

    // Stars on one great circle cannot be solved for; three stars clicked at
    // one pixel leave no scale to fit (A = 0). Either way the third star goes.
    if (!(std::fabs(det) >= kMinDet) || A == 0.0) {
        m_pointCount = 2;
        return std::nullopt;
    }

    m_plateScale = ext(B) / A;
    const double degreesPerPixel = ext(m_plateScale) * 180 * kInvRoughPi;
    std::string line = textFormat("det:%9.6f dis2tan:%9.6f", det, degreesPerPixel);
    m_inverseReferenceMatrix = directions.inverse();
    m_calibrated = true;
    return line;
}

bool Plate::undoLastReference()
{
    if (!canUndoLastReference())
        return false;
    m_pointCount = m_pointCount - 1;
    m_calibrated = false;
    return true;
}

sph Plate::skyAt(int32_t x, int32_t y) const
{
    if (!m_calibrated)
        throw std::logic_error("Plate::skyAt: the plate is not calibrated");
    double c[3];
    for (int i = 0; i < 3; ++i) {
        const ReferenceStar &star = m_stars[static_cast<std::size_t>(i)];
        const double p = pixelDistance(star.x, star.y, x, y);
        const double theta = ext(m_plateScale) * p;
        c[i] = std::cos(theta);
    }
    vc u = m_inverseReferenceMatrix * vc(c[0], c[1], c[2]);
    u.normalize();
    return sph(u);
}

Plate::Measurement Plate::measureAt(int32_t x, int32_t y)
{
    Measurement m{skyAt(x, y), {}};
    m_pointCount = m_pointCount + 1;
    m.line = textFormat("测量星%2d: X:%4d  Y:%4d", m_pointCount - 3, x, y)
        + "   RA:" + FormatRA(m.position.lon)
        + "    DEC:" + FormatDec(m.position.lat);
    return m;
}
