// FlatPlate: the great-circle test, the scale fit and the position solve.
#include "plate/flatplate.h"

#include "notation/reportlines.h"

#include <algorithm>
#include <cmath>

namespace {

using ext = long double;

// The degrees-per-pixel figure of the calibration line takes pi as 3.14.
constexpr ext kInvRoughPi = 1.0L / ext(3.14);
// Below this the reference vectors are taken as lying on one great circle.
constexpr double kMinDet = 1e-10;

// Euclidean pixel distance. The differences are formed in 80 bits, where the
// difference of any two int32 positions is exact, so whole-number positions
// give what their integers would.
double pixelDistance(double x0, double y0, double x1, double y1)
{
    const ext dx = ext(x0) - x1;
    const ext dy = ext(y0) - y1;
    const double s = dx * dx + dy * dy;
    return std::sqrt(s);
}

// Rounding can carry the scalar product of two nearly equal unit vectors
// just past 1; acos is only defined up to there.
double angleBetween(const vc &a, const vc &b)
{
    return std::acos(std::clamp(a.dot(b), -1.0, 1.0));
}

} // namespace

std::unique_ptr<FlatPlate> FlatPlate::solve(const std::array<ReferenceStar, 3> &stars)
{
    const ReferenceStar *r = stars.data();
    const vc s[3] = {r[0].sky.toVc(), r[1].sky.toVc(), r[2].sky.toVc()};
    const mat3 directions(s[0], s[1], s[2]);
    const double det = directions.det();

    const double theta[3] = {angleBetween(s[0], s[1]), angleBetween(s[1], s[2]), angleBetween(s[2], s[0])};
    const double pixels[3]
        = {pixelDistance(r[0].x, r[0].y, r[1].x, r[1].y), pixelDistance(r[1].x, r[1].y, r[2].x, r[2].y),
           pixelDistance(r[2].x, r[2].y, r[0].x, r[0].y)};
    // Least squares through the origin predicting pixel distance from angle.
    double A = 0.0;
    double B = 0.0;
    for (int k = 0; k < 3; ++k) {
        A = A + ext(pixels[k]) * theta[k];
        B = B + ext(theta[k]) * theta[k];
    }

    // Stars on one great circle cannot be solved for; three stars clicked at
    // one pixel leave no scale to fit (A = 0).
    if (!(std::fabs(det) >= kMinDet) || A == 0.0)
        return nullptr;

    std::unique_ptr<FlatPlate> plate(new FlatPlate);
    plate->m_stars = stars;
    plate->m_determinant = det;
    plate->m_plateScale = ext(B) / A;
    plate->m_inverseReferenceMatrix = directions.inverse();
    return plate;
}

std::string FlatPlate::reportLine() const
{
    const double degreesPerPixel = ext(m_plateScale) * 180 * kInvRoughPi;
    return flatPlateLine(m_determinant, degreesPerPixel);
}

sph FlatPlate::skyAt(double x, double y) const
{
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

std::unique_ptr<Calibration> FlatPlateMethod::calibrate(std::span<const ReferenceStar> stars) const
{
    if (stars.size() < 3)
        return nullptr;
    return FlatPlate::solve({stars[0], stars[1], stars[2]});
}
