// The precise right ascension and declination texts: rounding, every carry, the 24 h wrap and the signs.
#include "notation/angletext.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Radians of a right ascension in hours, minutes and seconds of time.
constexpr double hms(double h, double m, double s)
{
    // Twelve hours are pi radians. hms(5, 35, 17.3) is 5.58814 h, about 1.463 rad. The arguments
    // are not limited, and a negative angle is made by negating the result, not one of the parts.
    return (h + m / 60 + s / 3600) * pi / 12;
}

// Radians of a declination given as a signed number of seconds of arc.
constexpr double arcsec(double s)
{
    // 648000 is 180 * 3600, the seconds of arc in pi radians. Callers add up degrees and minutes
    // as seconds first, so one sign covers the whole angle.
    return s * pi / 648000;
}

struct PreciseCase : NamedCase
{
    double radians;
    const char *text;
};

class PreciseRightAscension : public testing::TestWithParam<PreciseCase>
{
};

TEST_P(PreciseRightAscension, Text)
{
    EXPECT_EQ(FormatRAPrecise(GetParam().radians), GetParam().text);
}

// Rounded to the nearest millisecond: 3.4564 s gives 3.456 and 3.4566 s gives 3.457. Whole hours
// have to come out whole, without the 60 seconds that FormatRA shows.
INSTANTIATE_TEST_SUITE_P(Examples, PreciseRightAscension,
                         testing::Values(PreciseCase{"zero", 0, "00h00m00.000s"},
                                         PreciseCase{"negativeZero", -0.0, "00h00m00.000s"},
                                         PreciseCase{"orion", hms(5, 35, 17.3), "05h35m17.300s"},
                                         PreciseCase{"oneHour", pi / 12, "01h00m00.000s"},
                                         PreciseCase{"sixHours", pi / 2, "06h00m00.000s"},
                                         PreciseCase{"twelveHours", pi, "12h00m00.000s"},
                                         PreciseCase{"roundsDown", hms(1, 2, 3.4564), "01h02m03.456s"},
                                         PreciseCase{"roundsUp", hms(1, 2, 3.4566), "01h02m03.457s"}),
                         caseName);

// Rounding comes before the split into fields, so a carry reaches all of them. 3h07m59.9996s is
// 11279999.6 ms, rounds to 11280000 and splits into 03h08m00.000s. 23h59m59.9996s rounds to
// 86400000, a full day, and has to wrap to zero after rounding; a wrap done only before it would
// leave 24h.
INSTANTIATE_TEST_SUITE_P(
    Carries, PreciseRightAscension,
    testing::Values(PreciseCase{"secondsIntoMinute", hms(3, 7, 59.9996), "03h08m00.000s"},
                    PreciseCase{"justBelowTheCarry", hms(3, 7, 59.9994), "03h07m59.999s"},
                    PreciseCase{"minutesIntoHour", hms(3, 59, 59.9996), "04h00m00.000s"},
                    PreciseCase{"dayWrapsToZero", hms(23, 59, 59.9996), "00h00m00.000s"},
                    PreciseCase{"lastMillisecond", hms(23, 59, 59.999), "23h59m59.999s"}),
    caseName);

// atan2 gives [-pi, pi]; a full turn and more come back into [0, 24 h).
INSTANTIATE_TEST_SUITE_P(
    Range, PreciseRightAscension,
    testing::Values(PreciseCase{"minusSixHours", -pi / 2, "18h00m00.000s"},
                    PreciseCase{"minusTwelveHours", -pi, "12h00m00.000s"},
                    PreciseCase{"fullTurn", 2 * pi, "00h00m00.000s"},
                    PreciseCase{"minusFullTurn", -2 * pi, "00h00m00.000s"},
                    PreciseCase{"tinyNegative", -1e-12, "00h00m00.000s"},
                    PreciseCase{"smallNegative", -hms(0, 0, 1.5), "23h59m58.500s"},
                    PreciseCase{"turnsAndABit", 6 * pi + hms(1, 0, 0), "01h00m00.000s"},
                    PreciseCase{"infinite", std::numeric_limits<double>::infinity(), "--h--m--.---s"},
                    PreciseCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), "--h--m--.---s"}),
    caseName);

class PreciseDeclination : public testing::TestWithParam<PreciseCase>
{
};

// Unlike FormatDec, zero gets a plus here and not a blank.
TEST_P(PreciseDeclination, Text)
{
    EXPECT_EQ(FormatDecPrecise(GetParam().radians), GetParam().text);
}

// The sign is chosen after rounding: -0.004" is -0.4 hundredths, rounds to 0 and shows a plus,
// while -0.5" is -50 hundredths and keeps its minus although degrees, minutes and whole seconds
// are all zero.
INSTANTIATE_TEST_SUITE_P(
    Examples, PreciseDeclination,
    testing::Values(PreciseCase{"zero", 0, "+00d00'00.00\""},
                    PreciseCase{"negativeZero", -0.0, "+00d00'00.00\""},
                    PreciseCase{"orion", -arcsec(5 * 3600 + 23 * 60 + 28), "-05d23'28.00\""},
                    PreciseCase{"positive", arcsec(20 * 3600 + 9 * 60 + 19.25), "+20d09'19.25\""},
                    PreciseCase{"smallNegative", -arcsec(0.5), "-00d00'00.50\""},
                    PreciseCase{"roundsToZero", -arcsec(0.004), "+00d00'00.00\""},
                    PreciseCase{"northPole", pi / 2, "+90d00'00.00\""},
                    PreciseCase{"southPole", -pi / 2, "-90d00'00.00\""}),
    caseName);

// As with the right ascension, the total is rounded first: 4°59'59.996" is 1799999.6 hundredths,
// rounds to 1800000 and splits into exactly 5 degrees. The magnitude is rounded the same way for
// south. 89°59'59.999" may reach 90 degrees; there is no wrap as there is at 24 h.
INSTANTIATE_TEST_SUITE_P(
    Carries, PreciseDeclination,
    testing::Values(PreciseCase{"secondsIntoMinute", arcsec(12 * 60 + 59.995), "+00d13'00.00\""},
                    PreciseCase{"justBelowTheCarry", arcsec(12 * 60 + 59.994), "+00d12'59.99\""},
                    PreciseCase{"minutesIntoDegree", arcsec(4 * 3600 + 59 * 60 + 59.996), "+05d00'00.00\""},
                    PreciseCase{"negativeCarry", -arcsec(4 * 3600 + 59 * 60 + 59.996), "-05d00'00.00\""},
                    PreciseCase{"intoTheNorthPole", arcsec(89 * 3600 + 59 * 60 + 59.999), "+90d00'00.00\""},
                    PreciseCase{"intoTheSouthPole", -arcsec(89 * 3600 + 59 * 60 + 59.999), "-90d00'00.00\""}),
    caseName);

// The dashes keep the plus and the marks of an ordinary text, so the width does not change;
// FormatDec starts its dashes with a blank.
INSTANTIATE_TEST_SUITE_P(
    NotFinite, PreciseDeclination,
    testing::Values(PreciseCase{"infinite", std::numeric_limits<double>::infinity(), "+--d--'--.--\""},
                    PreciseCase{"notANumber", std::numeric_limits<double>::quiet_NaN(), "+--d--'--.--\""}),
    caseName);

// The designed texts stay as they are next to the precise ones.
TEST(PreciseAngleText, DesignedTextsUnchanged)
{
    // The same angle goes through both functions: the divisor slightly above pi leaves FormatRA
    // just under 6 h, while FormatRAPrecise gives the whole hour.
    EXPECT_EQ(FormatRA(pi / 2), "05h59m60s");
    EXPECT_EQ(FormatRAPrecise(pi / 2), "06h00m00.000s");
}

} // namespace
