// Feeds arbitrary doubles to the angle texts and the matrix operations, and
// arbitrary pixels and entry values to the measuring session. A FloatError is a
// legitimate outcome (the program shows it as an error); anything else that
// escapes, any sanitizer report, a text of unbounded length or a loop that
// does not end is a defect.
//
// Input: a mode byte, then the values that mode reads, little-endian.
//   mode 0: angles   — doubles until the input ends
//   mode 1: plate    — three stars (x, y, raTenths, decSeconds as int32),
//                      up to four replacement third stars, then pixels
//   mode 2: matrices — nine doubles per matrix until the input ends
// A double is a selector byte, then 8 bytes only when the selector does not
// pick one of the awkward values directly.

#include "geometry/mat3.h"
#include "geometry/sph.h"
#include "geometry/vc.h"
#include "geometry/floaterror.h"
#include "notation/angletext.h"
#include "session/measuringsession.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include "fuzz/fuzzinput.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

using fuzzinput::check;
using fuzzinput::Reader;

// A double, often one of the values that break careless code.
double real(Reader &in)
{
    using lim = std::numeric_limits<double>;
    static const double special[] = {0.0,
                                     -0.0,
                                     lim::quiet_NaN(),
                                     -lim::quiet_NaN(),
                                     lim::infinity(),
                                     -lim::infinity(),
                                     lim::max(),
                                     -lim::max(),
                                     lim::min(),
                                     -lim::min(),
                                     lim::denorm_min(),
                                     -lim::denorm_min(),
                                     lim::epsilon(),
                                     1.0,
                                     -1.0,
                                     3.14159265358979323846,
                                     -3.14159265358979323846,
                                     2 * 3.14159265358979323846,
                                     3.14159265359,
                                     1.5707963267948966,
                                     -1.5707963267948966,
                                     1e-300,
                                     1e300,
                                     2147483648.0,
                                     -2147483649.0,
                                     10.4,
                                     -10.4,
                                     0.5,
                                     4.84813681109536e-06,
                                     1e16,
                                     1e19,
                                     1e308};
    const uint8_t selector = in.byte();
    constexpr size_t count = sizeof special / sizeof special[0];
    if (selector < count)
        return special[selector];
    return std::bit_cast<double>(in.u64());
}

bool plainAscii(const std::string &s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

void angles(Reader &in)
{
    for (int n = 0; n < 64 && !in.empty(); ++n) {
        const double x = real(in);
        const std::string ra = FormatRA(x);
        const std::string dec = FormatDec(x);
        check(ra.size() <= 16 && plainAscii(ra));
        check(dec.size() <= 16 && plainAscii(dec));
        // The seconds field never shows more than two digits.
        check(ra.size() == 9);
        try {
            vc v;
            v.fromSph(x, real(in), real(in));
            double lon = 0, lat = 0, r = 0;
            v.toSph(lon, lat, r);
            check(FormatRA(lon).size() == 9);
            (void)FormatDec(lat);
        } catch (const FloatError &) { }
    }
}

bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

void plate(Reader &in)
{
    MeasuringSession p;
    // The session's report line for one more star from the input.
    const auto addStar = [&] {
        const int32_t x = in.i32();
        const int32_t y = in.i32();
        const int32_t raTenths = in.i32();
        const int32_t decSeconds = in.i32();
        return p.addReference(x, y, skyFromEntry(raTenths, decSeconds));
    };
    try {
        MeasuringSession::ReferenceOutcome outcome;
        for (int i = 0; i < 3; ++i) {
            outcome = addStar();
            check(outcome.report.added.at(0).size() < 128);
            check(outcome.rejected || p.referenceCount() == i + 1);
        }
        for (int retry = 0; outcome.rejected && retry < 4 && !in.empty(); ++retry) {
            check(p.referenceCount() == 2 && !p.isCalibrated());
            outcome = addStar();
        }
        if (outcome.rejected) {
            check(p.referenceCount() == 2);
            return;
        }
        const std::string &det = outcome.report.added.at(1);
        check(det.size() < 128 && plainAscii(det));
        check(p.isCalibrated() && p.measurementCount() == 0);
        for (int n = 0; n < 32 && !in.empty(); ++n) {
            const int32_t x = in.i32();
            const int32_t y = in.i32();
            const int32_t before = p.measurementCount();
            const sph seen = p.skyAt(x, y);
            check(p.measurementCount() == before);
            const MeasuringSession::Measurement m = p.measureAt(x, y);
            check(p.measurementCount() == before + 1);
            check(sameValue(seen.lon, m.position.lon) && sameValue(seen.lat, m.position.lat));
            check(m.line.size() < 128);
        }
    } catch (const FloatError &) { }
}

void matrices(Reader &in)
{
    for (int n = 0; n < 16 && !in.empty(); ++n) {
        double e[9];
        for (double &v : e)
            v = real(in);
        const mat3 m(vc(e[0], e[1], e[2]), vc(e[3], e[4], e[5]), vc(e[6], e[7], e[8]));
        const double d = m.det();
        (void)m.transpose();
        (void)(m * vc(e[0], e[4], e[8]));
        try {
            const mat3 inv = m.inverse();
            // inverse only refuses an exactly zero determinant.
            check(d != 0.0 || std::isnan(d));
            (void)inv.det();
        } catch (const FloatError &) { }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in(data, size);
    switch (in.byte() % 3) {
    case 0:
        angles(in);
        break;
    case 1:
        plate(in);
        break;
    default:
        matrices(in);
        break;
    }
    return 0;
}
