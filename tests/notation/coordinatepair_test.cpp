// Coordinates pasted as catalogues print them: the forms read, the split, the values and their rounding.
#include "notation/coordinatepair.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

namespace {

// Both range flags default to true, so a case spells them out only when one is false. They come
// last because braced initialisers are positional: to clear decInRange, raInRange has to be given
// too.
struct PairCase : NamedCase
{
    const char *text;
    // Rounded to a millisecond of time and a hundredth of a second of arc.
    int64_t raMilliseconds;
    // South is negative, also when the degrees are zero: "-00 30 00" is -1800", stored as -180000.
    // A parser that took the sign from the number of degrees would lose it there.
    int64_t decCentiarcseconds;
    bool raInRange = true;
    bool decInRange = true;
};

class PastedPair : public testing::TestWithParam<PairCase>
{
};

// Reading and range are separate results. "05 60 00" is still a pair, with the right ascension at
// 6 h (21600000 ms) and only its inRange false, so a caller has to look at the flags as well as at
// the optional.
TEST_P(PastedPair, ReadsBoth)
{
    const PairCase &c = GetParam();
    const std::optional<CoordinatePair> pair = parseCoordinatePair(c.text);
    // ASSERT, not EXPECT: the lines below dereference the optional, which is undefined when it is
    // empty, so the test has to stop here.
    ASSERT_TRUE(pair.has_value());
    // The right ascension is held in seconds of time whichever unit was pasted: 5.5881h times 3600
    // is 20117.16 s, or 20117160 steps. The plain roundedSteps does not wrap, which is why 24 00
    // 00 is expected as 86400000 and not 0.
    EXPECT_EQ(roundedSteps(pair->ra.value, 1000), c.raMilliseconds);
    EXPECT_EQ(roundedSteps(pair->dec.value, 100), c.decCentiarcseconds);
    EXPECT_EQ(pair->ra.inRange, c.raInRange);
    EXPECT_EQ(pair->dec.inRange, c.decInRange);
}

// 05h35m17.3s is 20117300 ms; -05°23'28" is -1940800 hundredths.
INSTANTIATE_TEST_SUITE_P(
    Forms, PastedPair,
    testing::Values(PairCase{"Spaces", "05 35 17.30 -05 23 28.0", 20117300, -1940800},
                    PairCase{"Marks", "05h35m17.3s -05°23'28\"", 20117300, -1940800},
                    PairCase{"MarksWithoutSpace", "05h35m17.3s-05d23m28s", 20117300, -1940800},
                    PairCase{"SuperscriptMarks", "05ʰ35ᵐ17.3ˢ −05°23′28″", 20117300, -1940800},
                    PairCase{"Primes", "05h35m17.3s -05°23′28″", 20117300, -1940800},
                    PairCase{"CurlyQuotes", "05h 35m 17.3s  -05° 23’ 28”", 20117300, -1940800},
                    PairCase{"TwoApostrophes", "05h35m17.3s -05°23'28''", 20117300, -1940800},
                    PairCase{"UpperCaseMarks", "05H35M17.3S -05D23M28S", 20117300, -1940800},
                    PairCase{"Colons", "05:35:17.3 -05:23:28", 20117300, -1940800},
                    PairCase{"Tab", "05:35:17.3\t-05:23:28\n", 20117300, -1940800},
                    PairCase{"NoBreakSpaces", "05\u00a035\u00a017.3\u00a0\u221205\u00a023\u00a028", 20117300,
                             -1940800},
                    PairCase{"NorthWithoutSign", "05 35 17.3 05 23 28", 20117300, 1940800},
                    PairCase{"NorthWithPlus", "05 35 17.3 +05 23 28", 20117300, 1940800},
                    PairCase{"Comma", "05 35 17.3, 05 23 28", 20117300, 1940800},
                    PairCase{"MinutesOnly", "05 35.5 -05 23.5", 20130000, -1941000},
                    // 83.822° / 15 = 5.58813 h = 05h35m17.28s; -5.391° = -05°23'27.6".
                    PairCase{"DecimalDegrees", "83.822 -5.391", 20117280, -1940760},
                    PairCase{"DecimalDegreesMarked", "83.822° -5.391°", 20117280, -1940760},
                    PairCase{"DecimalDegreesComma", "83.822,-5.391", 20117280, -1940760},
                    PairCase{"DecimalHours", "5.5881h -5.391", 20117160, -1940760},
                    PairCase{"SouthUnderADegree", "00 00 00 -00 30 00", 0, -180000},
                    PairCase{"ManyDecimals", "05 35 17.2999995 -05 23 27.995", 20117300, -1940800},
                    PairCase{"Poles", "12 00 00 -90 00 00", 43200000, -32400000},
                    PairCase{"Hour24", "24 00 00 +10 00 00", 86400000, 3600000, false, true},
                    PairCase{"Minute60", "05 60 00 +10 00 00", 21600000, 3600000, false, true},
                    PairCase{"Degrees360", "360.0 10.0", 86400000, 3600000, false, true},
                    PairCase{"BeyondThePole", "05 00 00 +90 00 00.01", 18000000, 32400001, true, false},
                    PairCase{"ArcSecond60", "05 00 00 +10 00 60", 18000000, 3606000, true, false}),
    caseName);

struct TextCase : NamedCase
{
    const char *text;
};

class Garbage : public testing::TestWithParam<TextCase>
{
};

// The text is streamed into the failure message, so a failing case shows what was accepted.
TEST_P(Garbage, IsNoPair)
{
    EXPECT_FALSE(parseCoordinatePair(GetParam().text).has_value()) << GetParam().text;
}

// Each text breaks one rule that a neighbouring accepted form keeps. Only the last number of a
// coordinate may have a fraction, and the point needs a digit after it; seven decimals are read
// above, ten are refused here. Two plain integers are no pair, though "83.822 -5.391" is. A sign
// has to touch its number and stand at the front of the declination, and marks have to follow
// their numbers in order, without mixing in colons. Words around the numbers are not skipped.
INSTANTIATE_TEST_SUITE_P(
    Texts, Garbage,
    testing::Values(
        TextCase{"Empty", ""}, TextCase{"Words", "Betelgeuse"},
        TextCase{"Labelled", "RA 05 35 17.3 Dec -05 23 28"}, TextCase{"OneValue", "05 35 17.30"},
        TextCase{"Digits", "123456"}, TextCase{"TwoIntegers", "83 -5"},
        // Five numbers, no sign: 3 + 2 or 2 + 3.
        TextCase{"AmbiguousSplit", "05 35 17 05 23"}, TextCase{"FractionInTheMiddle", "05 35.5 17 -05 23 28"},
        TextCase{"NegativeRa", "-05 35 17 -05 23 28"}, TextCase{"SignInTheMiddle", "05 -35 17 -05 23 28"},
        TextCase{"LoneSign", "05 35 17 - 05 23 28"}, TextCase{"TwoCommas", "05 35 17,, 05 23 28"},
        TextCase{"MarkWithoutNumber", "h05 35 17 -05 23 28"}, TextCase{"DoubleMark", "05hh35m17s -05d23m28s"},
        TextCase{"SecondsMarkOnHours", "05s35m17s -05d23m28s"}, TextCase{"MixedColons", "05:35m17 -05:23:28"},
        TextCase{"TooManyDecimals", "05 35 17.1234567890 -05 23 28"},
        TextCase{"LongHours", "0005 35 17 -05 23 28"}, TextCase{"BarePoint", "05 35 17. -05 23 28"}),
    caseName);

// Shared by both single-coordinate suites; the unit of steps depends on which suite uses the case,
// since each test passes its own steps per second.
struct SingleCase : NamedCase
{
    const char *text;
    int64_t steps; // milliseconds of time or hundredths of a second of arc
    bool inRange = true;
};

class PastedRightAscension : public testing::TestWithParam<SingleCase>
{
};

TEST_P(PastedRightAscension, ReadsIt)
{
    const std::optional<PastedCoordinate> ra = parseRightAscension(GetParam().text);
    ASSERT_TRUE(ra.has_value());
    EXPECT_EQ(roundedSteps(ra->value, 1000), GetParam().steps);
    EXPECT_EQ(ra->inRange, GetParam().inRange);
}

// The count of numbers decides the unit when there are no marks: a lone decimal such as 83.822 is
// degrees and is divided by 15, while "05 35" is hours and minutes, 5 * 3600 + 35 * 60 = 20100 s.
// An h after a lone decimal makes it hours.
INSTANTIATE_TEST_SUITE_P(Forms, PastedRightAscension,
                         testing::Values(SingleCase{"Spaces", "05 35 17.30", 20117300},
                                         SingleCase{"Colons", "05:35:17.3", 20117300},
                                         SingleCase{"Marks", "05h35m17.3s", 20117300},
                                         SingleCase{"FieldText", "12h34m56s", 45296000},
                                         SingleCase{"HoursAndMinutes", "05 35", 20100000},
                                         SingleCase{"Degrees", "83.822", 20117280},
                                         SingleCase{"Hours", "5.5881h", 20117160},
                                         SingleCase{"Hour24", "24:00:00", 86400000, false}),
                         caseName);

class PastedDeclination : public testing::TestWithParam<SingleCase>
{
};

TEST_P(PastedDeclination, ReadsIt)
{
    const std::optional<PastedCoordinate> dec = parseDeclination(GetParam().text);
    ASSERT_TRUE(dec.has_value());
    EXPECT_EQ(roundedSteps(dec->value, 100), GetParam().steps);
    EXPECT_EQ(dec->inRange, GetParam().inRange);
}

// The d, m, s form is read too: "+20d09m19s" is 72000 + 540 + 19 = 72559", or 7255900 steps. A
// degree mark is enough to make the lone integer -5 a coordinate. +91 degrees is returned
// unclamped as 32760000, with inRange false.
INSTANTIATE_TEST_SUITE_P(Forms, PastedDeclination,
                         testing::Values(SingleCase{"Spaces", "-05 23 28.0", -1940800},
                                         SingleCase{"Marks", "-05°23'28\"", -1940800},
                                         SingleCase{"Primes", "−05°23′28″", -1940800},
                                         SingleCase{"FieldText", "+20d09m19s", 7255900},
                                         SingleCase{"Degrees", "-5.391", -1940760},
                                         SingleCase{"DegreesMarked", "-5°", -1800000},
                                         SingleCase{"BeyondThePole", "+91 00 00", 32760000, false}),
                         caseName);

TEST(PastedCoordinate, OneValueOnlyForOneField)
{
    // A whole pair is refused rather than cut to its first half, so a caller wanting both values
    // has to use parseCoordinatePair.
    EXPECT_FALSE(parseRightAscension("05 35 17.3 -05 23 28"));
    EXPECT_FALSE(parseRightAscension("-05 23 28"));
    // Marks bind a text to its field: degrees with minutes and seconds are no right ascension, and
    // hours are no declination.
    EXPECT_FALSE(parseRightAscension("05°23'28\""));
    EXPECT_FALSE(parseDeclination("05h35m17s"));
    // A bare number is a fragment of the field, not a coordinate.
    EXPECT_FALSE(parseRightAscension("123456"));
    EXPECT_FALSE(parseDeclination("+123456"));
    // Unlike "-5°" above, a lone integer has neither mark nor decimal point to tell it from a few
    // typed digits.
    EXPECT_FALSE(parseDeclination("12"));
}

struct RoundingCase : NamedCase
{
    // An integer and its number of decimals: {173, 1} is 17.3 s and {-27995, 3} is -27.995 s.
    // Decimal input stays exact this way, so a half is really a half when it is rounded.
    ExactSeconds value;
    int64_t stepsPerSecond;
    int64_t steps;
};

class Rounding : public testing::TestWithParam<RoundingCase>
{
};

TEST_P(Rounding, NearestHalvesAwayFromZero)
{
    EXPECT_EQ(roundedSteps(GetParam().value, GetParam().stepsPerSecond), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Values, Rounding,
                         testing::Values(RoundingCase{"Down", {173, 1}, 1, 17},
                                         RoundingCase{"Half", {175, 1}, 1, 18},
                                         RoundingCase{"SouthHalf", {-175, 1}, 1, -18},
                                         RoundingCase{"SouthDown", {-174, 1}, 1, -17},
                                         RoundingCase{"Milliseconds", {172999995, 7}, 1000, 17300},
                                         RoundingCase{"Hundredths", {-27995, 3}, 100, -2800},
                                         RoundingCase{"Whole", {17, 0}, 100, 1700}),
                         caseName);

// At one step per second 86399.9 rounds to 86400, a full day, which the right ascension version
// turns into 0. At ten steps per second the value is exactly 863999, below the 864000 of a day, so
// it stays. Range is judged separately, so the plain roundedSteps keeps the 86400.
TEST(Rounding, RightAscensionRoundingToTheDayIsZero)
{
    const ExactSeconds lastMoment{863999, 1}; // 23h59m59.9s
    EXPECT_EQ(roundedSteps(lastMoment, 1), 86400);
    EXPECT_EQ(roundedRightAscensionSteps(lastMoment, 1), 0);
    EXPECT_EQ(roundedRightAscensionSteps(lastMoment, 10), 863999);
}

} // namespace
