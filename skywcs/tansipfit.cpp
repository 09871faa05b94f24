// fitTanSip: the tangent-plane polynomial fit to catalogue matches, written out as a TAN-SIP header.
#include "skywcs/tansipfit.h"

#include "geometry/separation.h"
#include "geometry/tangentplane.h"
#include "notation/textformat.h"
#include "skywcs/headercards.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kArcsec = kPi / 648000;

int termCount(int order)
{
    return (order + 1) * (order + 2) / 2;
}

// The tangent frame and the angles of its tangent point, which the header is written with.
struct Tangent
{
    TangentFrame frame;
    long double ra = 0, dec = 0;
};

Tangent tangentAt(const SkyAngles &point)
{
    return {TangentFrame::at(point.lon, point.lat), point.lon, point.lat};
}

// Solves the symmetric system a · x = b (n × n, row-major) for two right
// sides at once by elimination with partial pivoting; false when singular.
bool solve(std::vector<long double> a, std::vector<long double> &b1, std::vector<long double> &b2, int n)
{
    long double largest = 0;
    for (long double v : a)
        largest = std::max(largest, std::fabs(v));
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(a[std::size_t(r * n + k)]) > std::fabs(a[std::size_t(pivot * n + k)]))
                pivot = r;
        if (!(std::fabs(a[std::size_t(pivot * n + k)]) > largest * 1e-17L))
            return false;
        if (pivot != k) {
            for (int c = 0; c < n; ++c)
                std::swap(a[std::size_t(k * n + c)], a[std::size_t(pivot * n + c)]);
            std::swap(b1[std::size_t(k)], b1[std::size_t(pivot)]);
            std::swap(b2[std::size_t(k)], b2[std::size_t(pivot)]);
        }
        for (int r = k + 1; r < n; ++r) {
            const long double f = a[std::size_t(r * n + k)] / a[std::size_t(k * n + k)];
            for (int c = k; c < n; ++c)
                a[std::size_t(r * n + c)] -= f * a[std::size_t(k * n + c)];
            b1[std::size_t(r)] -= f * b1[std::size_t(k)];
            b2[std::size_t(r)] -= f * b2[std::size_t(k)];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        for (int c = k + 1; c < n; ++c) {
            b1[std::size_t(k)] -= a[std::size_t(k * n + c)] * b1[std::size_t(c)];
            b2[std::size_t(k)] -= a[std::size_t(k * n + c)] * b2[std::size_t(c)];
        }
        b1[std::size_t(k)] /= a[std::size_t(k * n + k)];
        b2[std::size_t(k)] /= a[std::size_t(k * n + k)];
    }
    return true;
}

// The monomials u^p v^q with p + q <= order, in the order (0,0), then by
// total degree, p descending: (1,0), (0,1), (2,0), (1,1), (0,2), ...
struct Exponents
{
    int p = 0, q = 0;
};

std::vector<Exponents> monomials(int order)
{
    std::vector<Exponents> terms;
    for (int degree = 0; degree <= order; ++degree)
        for (int p = degree; p >= 0; --p)
            terms.push_back({p, degree - p});
    return terms;
}

// The least-squares polynomial of the standard coordinates about `frame`
// in the pixel offsets from (cx, cy), over `span`.
struct PolynomialFit
{
    std::vector<long double> xi, eta;
    // Per match: xi then eta residual, radians.
    std::vector<long double> residuals;
    long double squares = 0;
    std::string error;
};

// The powers 0 to 9 of a number, the highest any SIP term takes (order 9).
class Powers
{
public:
    explicit Powers(long double value)
    {
        m_powers[0] = 1;
        for (std::size_t k = 1; k < m_powers.size(); ++k)
            m_powers[k] = m_powers[k - 1] * value;
    }
    long double operator[](int exponent) const { return m_powers.at(std::size_t(exponent)); }

private:
    std::array<long double, 10> m_powers{};
};

// `directions` are the matches' unit vectors, found once for the many fits.
PolynomialFit fitAbout(std::span<const CatalogueMatch> matches, std::span<const SkyVector> directions,
                       const Tangent &tangent, long double cx, long double cy, long double span, int order)
{
    PolynomialFit fit;
    const std::vector<Exponents> terms = monomials(order);
    const int n = int(terms.size());
    std::vector<long double> normal(std::size_t(n * n), 0), xiSide(std::size_t(n), 0),
        etaSide(std::size_t(n), 0);
    std::vector<long double> rows(matches.size() * std::size_t(n)), xis(matches.size()), etas(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const CatalogueMatch &m = matches[i];
        const auto standard = tangent.frame.standardOf(directions[i], 0.1L);
        if (!standard) {
            fit.error = "matched stars too far apart for a gnomonic projection";
            return fit;
        }
        xis[i] = standard->xi;
        etas[i] = standard->eta;
        const long double u = (m.x - cx) / span, v = (m.y - cy) / span;
        long double *row = &rows[i * std::size_t(n)];
        const Powers uPowers(u), vPowers(v);
        for (int t = 0; t < n; ++t)
            row[t] = uPowers[terms[std::size_t(t)].p] * vPowers[terms[std::size_t(t)].q];
        // The normal matrix is symmetric: its upper half summed, then mirrored.
        for (int r = 0; r < n; ++r) {
            for (int c = r; c < n; ++c)
                normal[std::size_t(r * n + c)] += row[r] * row[c];
            xiSide[std::size_t(r)] += row[r] * xis[i];
            etaSide[std::size_t(r)] += row[r] * etas[i];
        }
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < r; ++c)
            normal[std::size_t(r * n + c)] = normal[std::size_t(c * n + r)];
    if (!solve(normal, xiSide, etaSide, n)) {
        fit.error = "the matched stars do not determine the fit (too few, or on one line)";
        return fit;
    }
    fit.xi = xiSide;
    fit.eta = etaSide;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        long double x = 0, e = 0;
        for (int t = 0; t < n; ++t) {
            x += rows[i * std::size_t(n) + std::size_t(t)] * fit.xi[std::size_t(t)];
            e += rows[i * std::size_t(n) + std::size_t(t)] * fit.eta[std::size_t(t)];
        }
        fit.residuals.push_back(xis[i] - x);
        fit.residuals.push_back(etas[i] - e);
        fit.squares += (xis[i] - x) * (xis[i] - x) + (etas[i] - e) * (etas[i] - e);
    }
    return fit;
}

// The tangent point moved to standard coordinates (xi, eta) of `tangent`.
Tangent turned(const Tangent &tangent, long double xi, long double eta)
{
    return tangentAt(anglesOf(tangent.frame.pointAt(xi, eta)));
}

// One forward SIP term: A_p_q and B_p_q.
struct SipTerm
{
    Exponents e;
    long double a = 0, b = 0;
};

// The inverse polynomials AP and BP of `order` (readers that go from sky
// to pixel need them; wcslib inverts A and B itself): least squares over a
// grid reaching a tenth beyond the picture, of the pixel offsets u, v
// against the distorted ones U, V that A and B give, so that
// u = U + AP(U, V) and v = V + BP(U, V), as astrometry.net writes them.
std::string inverseSipCards(std::span<const SipTerm> forward, int order, int width, int height,
                            long double crpix1, long double crpix2)
{
    const std::vector<Exponents> terms = monomials(order);
    const int n = int(terms.size());
    const long double span = std::max<long double>(1, std::max(width, height) / 2.0L);
    std::vector<long double> normal(std::size_t(n * n), 0), uSide(std::size_t(n), 0),
        vSide(std::size_t(n), 0);
    std::vector<long double> row(static_cast<std::size_t>(n));
    constexpr int kSteps = 41;
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const long double x = 1 + (width - 1) * (-0.1L + 1.2L * i / (kSteps - 1));
            const long double y = 1 + (height - 1) * (-0.1L + 1.2L * j / (kSteps - 1));
            const long double u = x - crpix1, v = y - crpix2;
            // Powers by multiplication: std::pow of a long double (powl)
            // took a quarter of a solved frame's processor time here.
            const Powers uPowers(u), vPowers(v);
            long double bigU = u, bigV = v;
            for (const SipTerm &t : forward) {
                const long double power = uPowers[t.e.p] * vPowers[t.e.q];
                bigU += t.a * power;
                bigV += t.b * power;
            }
            const Powers bigUPowers(bigU / span), bigVPowers(bigV / span);
            for (int t = 0; t < n; ++t)
                row[std::size_t(t)]
                    = bigUPowers[terms[std::size_t(t)].p] * bigVPowers[terms[std::size_t(t)].q];
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c)
                    normal[std::size_t(r * n + c)] += row[std::size_t(r)] * row[std::size_t(c)];
                uSide[std::size_t(r)] += row[std::size_t(r)] * (u - bigU);
                vSide[std::size_t(r)] += row[std::size_t(r)] * (v - bigV);
            }
        }
    if (!solve(normal, uSide, vSide, n))
        return {};
    std::string ap = fitsCard("AP_ORDER", fitsInteger(order));
    std::string bp = fitsCard("BP_ORDER", fitsInteger(order));
    for (int t = 0; t < n; ++t) {
        const Exponents e = terms[std::size_t(t)];
        const long double power = std::pow(span, e.p + e.q);
        ap += fitsCard(textFormat("AP_%d_%d", e.p, e.q), fitsReal(uSide[std::size_t(t)] / power));
        bp += fitsCard(textFormat("BP_%d_%d", e.p, e.q), fitsReal(vSide[std::size_t(t)] / power));
    }
    return ap + bp;
}

} // namespace

int sipOrderForField(double fieldDiagonalDegrees, int matchCount)
{
    if (!(fieldDiagonalDegrees >= 1))
        return 0;
    if (fieldDiagonalDegrees > 8 && matchCount >= 500)
        return 5;
    return 3;
}

TanSipFit fitTanSip(std::span<const CatalogueMatch> matches, int width, int height, int sipOrder,
                    SipInverse inverse)
{
    TanSipFit fit;
    if (width <= 0 || height <= 0) {
        fit.error = "no picture size";
        return fit;
    }
    if (matches.size() < 3) {
        fit.error = "fewer than three matched stars";
        return fit;
    }
    for (const CatalogueMatch &m : matches)
        if (!std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.ra) || !std::isfinite(m.dec)
            || std::fabs(m.dec) > double(kPi / 2)) {
            fit.error = "a matched star with an invalid position";
            return fit;
        }
    int order = std::clamp(sipOrder, 0, 7);
    while (order > 0 && int(matches.size()) < 2 * termCount(order))
        --order;
    fit.sipOrder = order;
    // The linear terms are always fitted, the constant moves the tangent point.
    const std::vector<Exponents> terms = monomials(std::max(order, 1));
    const int n = int(terms.size());

    long double cx = (width - 1) / 2.0L, cy = (height - 1) / 2.0L;
    // Pixel offsets are taken over this length so the normal equations stay well scaled.
    const long double span = std::max(width, height) / 2.0L;

    // First tangent point: the stars' middle on the sphere.
    std::vector<SkyVector> directions;
    directions.reserve(matches.size());
    SkyVector sum;
    for (const CatalogueMatch &m : matches) {
        directions.push_back(unitVectorOf(m.ra, m.dec));
        sum = sum + directions.back();
    }
    if (!(norm(sum) > 0)) {
        fit.error = "the matched stars surround the sphere";
        return fit;
    }
    Tangent frame = tangentAt(anglesOf(sum));

    // The plain TAN first: the tangent point searched (Gauss-Newton over
    // its two angles) so that the linear model fits best, which puts it on
    // the optical axis of an undistorted picture; the reference pixel is
    // then where the fit puts the tangent point.
    PolynomialFit linear = fitAbout(matches, directions, frame, cx, cy, span, 1);
    if (!linear.error.empty()) {
        fit.error = linear.error;
        return fit;
    }
    for (int iteration = 0; iteration < 12; ++iteration) {
        const long double step = 1e-7L;
        const PolynomialFit east = fitAbout(matches, directions, turned(frame, step, 0), cx, cy, span, 1);
        const PolynomialFit north = fitAbout(matches, directions, turned(frame, 0, step), cx, cy, span, 1);
        if (!east.error.empty() || !north.error.empty())
            break;
        long double jj[3] = {0, 0, 0}, jr[2] = {0, 0};
        for (std::size_t k = 0; k < linear.residuals.size(); ++k) {
            const long double de = (east.residuals[k] - linear.residuals[k]) / step;
            const long double dn = (north.residuals[k] - linear.residuals[k]) / step;
            jj[0] += de * de;
            jj[1] += de * dn;
            jj[2] += dn * dn;
            jr[0] += de * linear.residuals[k];
            jr[1] += dn * linear.residuals[k];
        }
        const long double det = jj[0] * jj[2] - jj[1] * jj[1];
        if (!(det > 0))
            break;
        const long double moveEast = -(jj[2] * jr[0] - jj[1] * jr[1]) / det;
        const long double moveNorth = -(-jj[1] * jr[0] + jj[0] * jr[1]) / det;
        // A step beyond a degree is no refinement: keep what there is.
        if (!(std::hypot(moveEast, moveNorth) < kPi / 180))
            break;
        const Tangent moved = turned(frame, moveEast, moveNorth);
        const PolynomialFit next = fitAbout(matches, directions, moved, cx, cy, span, 1);
        if (!next.error.empty() || next.squares > linear.squares)
            break;
        frame = moved;
        linear = next;
        if (std::hypot(moveEast, moveNorth) < 1e-13L)
            break;
    }
    {
        // The reference pixel: where the linear model has the tangent point.
        const long double a = linear.xi[1] / span, b = linear.xi[2] / span;
        const long double c = linear.eta[1] / span, d = linear.eta[2] / span;
        const long double det = a * d - b * c;
        if (std::fabs(det) > 0) {
            const long double px = cx - (d * linear.xi[0] - b * linear.eta[0]) / det;
            const long double py = cy - (-c * linear.xi[0] + a * linear.eta[0]) / det;
            // Far outside the picture a tangent point is a poor guess of the axis.
            if (std::fabs(px - cx) < width && std::fabs(py - cy) < height) {
                cx = px;
                cy = py;
            }
        }
    }

    // Then the polynomial about that pixel, the tangent point moved each
    // time to the sky there.
    std::vector<long double> xiCoefficients, etaCoefficients;
    for (int iteration = 0; iteration < 20; ++iteration) {
        const PolynomialFit poly = fitAbout(matches, directions, frame, cx, cy, span, std::max(order, 1));
        if (!poly.error.empty()) {
            fit.error = poly.error;
            return fit;
        }
        xiCoefficients = poly.xi;
        etaCoefficients = poly.eta;
        const long double xi0 = xiCoefficients[0], eta0 = etaCoefficients[0];
        frame = turned(frame, xi0, eta0);
        if (std::hypot(xi0, eta0) < 1e-14L && iteration > 0)
            break;
    }

    // CD in radians per pixel, then the SIP coefficients: the higher terms
    // in pixels through the inverse of CD.
    const long double cd11 = xiCoefficients[1] / span, cd12 = xiCoefficients[2] / span;
    const long double cd21 = etaCoefficients[1] / span, cd22 = etaCoefficients[2] / span;
    const long double det = cd11 * cd22 - cd12 * cd21;
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) {
        fit.error = "singular fit";
        return fit;
    }
    const long double ra0 = rightAscensionOf(frame.ra);
    const long double toDegrees = 180 / kPi;

    std::string header;
    const char *suffix = order > 0 ? "-SIP" : "";
    header += fitsCard("WCSAXES", fitsInteger(2));
    header += fitsCard("CTYPE1", fitsString(std::string("RA---TAN") + suffix));
    header += fitsCard("CTYPE2", fitsString(std::string("DEC--TAN") + suffix));
    header += fitsCard("CUNIT1", fitsString("deg"));
    header += fitsCard("CUNIT2", fitsString("deg"));
    header += fitsCard("RADESYS", fitsString("ICRS"));
    header += fitsCard("CRVAL1", fitsReal(ra0 * toDegrees));
    header += fitsCard("CRVAL2", fitsReal(frame.dec * toDegrees));
    header += fitsCard("CRPIX1", fitsReal(cx + 1));
    header += fitsCard("CRPIX2", fitsReal(cy + 1));
    header += fitsCard("CD1_1", fitsReal(cd11 * toDegrees));
    header += fitsCard("CD1_2", fitsReal(cd12 * toDegrees));
    header += fitsCard("CD2_1", fitsReal(cd21 * toDegrees));
    header += fitsCard("CD2_2", fitsReal(cd22 * toDegrees));
    header += fitsCard("IMAGEW", fitsInteger(width));
    header += fitsCard("IMAGEH", fitsInteger(height));
    if (order > 0) {
        std::string a = fitsCard("A_ORDER", fitsInteger(order));
        std::string b = fitsCard("B_ORDER", fitsInteger(order));
        std::vector<SipTerm> forward;
        for (int t = 3; t < n; ++t) {
            const Exponents e = terms[std::size_t(t)];
            const long double power = std::pow(span, e.p + e.q);
            const long double x = xiCoefficients[std::size_t(t)] / power,
                              y = etaCoefficients[std::size_t(t)] / power;
            const long double sipA = (cd22 * x - cd12 * y) / det;
            const long double sipB = (-cd21 * x + cd11 * y) / det;
            a += fitsCard(textFormat("A_%d_%d", e.p, e.q), fitsReal(sipA));
            b += fitsCard(textFormat("B_%d_%d", e.p, e.q), fitsReal(sipB));
            // As written: what a reader evaluates.
            forward.push_back({e, std::stold(fitsReal(sipA)), std::stold(fitsReal(sipB))});
        }
        // One order more than the forward polynomials, as astrometry.net's.
        header += a + b;
        if (inverse == SipInverse::Fitted)
            header += inverseSipCards(forward, std::min(order + 1, 9), width, height, cx + 1, cy + 1);
    }
    header += fitsEndCard();
    fit.header = header;

    fit.calibration = WcsCalibration::fromHeader(header, width, height, WcsPixelFrame::topDown(),
                                                 WcsOrigin::Solution, &fit.error);
    if (!fit.calibration)
        return fit;
    long double squares = 0;
    for (const CatalogueMatch &m : matches) {
        const sph sky = fit.calibration->skyAt(m.x, m.y);
        const long double r = angularSeparation(sky.lon, sky.lat, m.ra, m.dec) / kArcsec;
        fit.residualsArcsec.push_back(double(r));
        squares += r * r;
    }
    fit.rmsArcsec = double(std::sqrt(squares / matches.size()));
    fit.calibration->setMatchStatistics(int(matches.size()), fit.rmsArcsec);
    return fit;
}
