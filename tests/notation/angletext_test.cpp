// The right ascension and declination texts, whole minutes shown with 60 seconds included.
#include "notation/angletext.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// One second of arc as the reference entry converts it.
constexpr double arcsec = 4.84813681109536e-06;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The base is initialised first in a braced list, so the leading string goes to NamedCase, then
// the angle, then the expected text. A new member placed before these two would shift the values
// in every case below.
struct AngleCase : NamedCase
{
    double radians;
    const char *text;
};

class RightAscension : public testing::TestWithParam<AngleCase>
{
};

TEST_P(RightAscension, Text)
{
    EXPECT_EQ(FormatRA(GetParam().radians), GetParam().text);
}

// Seconds are rounded, but hours and minutes are cut. 1.5 rad is 5.7296 h, giving 5 h, 43.77 min
// and 46.5 s, just under the half, so 46. A negative angle gets 24 h added: -0.4 rad is -1.5279 h,
// so 22.4721 h, whose 19.6 s show as 20.
INSTANTIATE_TEST_SUITE_P(Examples, RightAscension,
                         testing::Values(AngleCase{"zero", 0, "00h00m00s"},
                                         AngleCase{"oneAndAHalf", 1.5, "05h43m46s"},
                                         AngleCase{"negativeWraps", -0.4, "22h28m20s"},
                                         AngleCase{"negativeZero", -0.0, "00h00m00s"}),
                         caseName);

// The display divides by 3.14159265359, a little more than pi, so a whole
// minute shows as the previous minute with 60 seconds.
INSTANTIATE_TEST_SUITE_P(WholeMinutes, RightAscension,
                         testing::Values(AngleCase{"oneHour", pi / 12, "00h59m60s"},
                                         AngleCase{"sixHours", pi / 2, "05h59m60s"},
                                         AngleCase{"twelveHours", pi, "11h59m60s"},
                                         AngleCase{"fullTurn", 2 * pi, "23h59m60s"}),
                         caseName);

// Angles of a turn or more are reduced modulo 24 h. The factor 1.5 is the seconds of arc in a
// tenth of a second of time, so 864010 tenths are 86401 s, one second past the day. The entry
// maximum is 362439 s; four days of 86400 s leave 16839 s, or 04h40m39s. Negative whole hours show
// no 60 seconds, because the slightly short magnitude is subtracted from 24 and lands just above
// the hour. The two ulp cases need a long double wider than double: in plain double both sums
// would round to 24.
INSTANTIATE_TEST_SUITE_P(OutOfRange, RightAscension,
                         testing::Values(AngleCase{"past24h", 864010 * arcsec * 1.5, "00h00m01s"},
                                         AngleCase{"entryMaximum", 3624390 * arcsec * 1.5, "04h40m39s"},
                                         AngleCase{"minusSixHours", -pi / 2, "18h00m00s"},
                                         AngleCase{"minusTwelveHours", -pi, "12h00m00s"},
                                         AngleCase{"minusFullTurn", -2 * pi, "00h00m00s"},
                                         AngleCase{"tinyNegative", -1e-10, "23h59m60s"},
                                         // 24 + h rounds back to exactly 24 in extended precision.
                                         AngleCase{"belowHalfAnUlpOf24", -2e-19, "24h00m00s"},
                                         AngleCase{"aboveHalfAnUlpOf24", -3e-19, "23h59m60s"},
                                         AngleCase{"huge", 1e300, "16h00m00s"},
                                         AngleCase{"hugeNegative", -1e300, "08h00m00s"},
                                         AngleCase{"nan", nan, "--h--m--s"},
                                         AngleCase{"infinity", inf, "--h--m--s"},
                                         AngleCase{"minusInfinity", -inf, "--h--m--s"}),
                         caseName);

class Declination : public testing::TestWithParam<AngleCase>
{
};

TEST_P(Declination, Text)
{
    EXPECT_EQ(FormatDec(GetParam().radians), GetParam().text);
}

// The sign follows a count of milliseconds of arc cut toward zero, not the angle itself. 2e-6 rad
// is 0.41", so the count is 412 and the plus appears although the seconds round to 00; -1e-10 rad
// is 0.02 mas, so the count is 0 and the sign is blank. Degrees are not limited to 90: 362439" is
// 100 degrees, 40 minutes and 39 seconds.
INSTANTIATE_TEST_SUITE_P(Examples, Declination,
                         testing::Values(AngleCase{"zeroHasABlankSign", 0, " 00d00'00\""},
                                         AngleCase{"positive", 0.4, "+22d55'06\""},
                                         AngleCase{"negative", -0.4, "-22d55'06\""},
                                         AngleCase{"threeDigitDegrees", 2.0, "+114d35'30\""},
                                         // Cut toward zero, never a minus zero.
                                         AngleCase{"belowOneMasNegative", -1e-10, " 00d00'00\""},
                                         AngleCase{"belowHalfASecond", 2e-6, "+00d00'00\""},
                                         AngleCase{"entryMaximum", 362439 * arcsec, "+100d40'39\""}),
                         caseName);

// The divisor above pi leaves whole values just short. One minute becomes 59999 mas once cut, so
// the minutes stay 0 and 59.999 s rounds to 60 without a carry. A single second becomes 999 mas
// and still rounds to 01, so only full minutes and degrees show the effect.
INSTANTIATE_TEST_SUITE_P(WholeSeconds, Declination,
                         testing::Values(AngleCase{"oneSecond", arcsec, "+00d00'01\""},
                                         AngleCase{"minusOneSecond", -arcsec, "-00d00'01\""},
                                         AngleCase{"oneMinute", 60 * arcsec, "+00d00'60\""},
                                         AngleCase{"oneDegree", 3600 * arcsec, "+00d59'60\""},
                                         AngleCase{"fortyFive", pi / 4, "+44d59'60\""},
                                         AngleCase{"minusFortyFive", -pi / 4, "-44d59'60\""},
                                         AngleCase{"pole", pi / 2, "+89d59'60\""},
                                         AngleCase{"poleFromAsin", std::asin(1.0), "+89d59'60\""}),
                         caseName);

// The count of milliseconds of arc has to fit 32 bits, at most 2147483647. -10 rad is about
// -2062648", or 2.06e9 mas, and fits; 20 rad is about 4.1e9 and gives the dashes, as do NaN and
// infinity.
INSTANTIATE_TEST_SUITE_P(OutOfRange, Declination,
                         testing::Values(AngleCase{"largestCount", -10.0, "-572d57'28\""},
                                         AngleCase{"beyondInt32", 20.0, " --d--'--\""},
                                         AngleCase{"nan", nan, " --d--'--\""},
                                         AngleCase{"infinity", -inf, " --d--'--\""}),
                         caseName);

} // namespace
