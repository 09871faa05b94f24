// The entry fields' texts read back as values, both forms, checked for range and written from values.
#include "notation/entrytext.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

namespace {

struct RaCase : NamedCase
{
    const char *text;
    // Tenths, although the text has whole seconds only, so each expected value ends in 0:
    // 12h34m56s is 45296 s, hence 452960.
    int32_t raTenths;
};

class RaEntry : public testing::TestWithParam<RaCase>
{
};

TEST_P(RaEntry, TenthsOfASecondOfTime)
{
    EXPECT_EQ(raTenthsFromText(GetParam().text), GetParam().raTenths);
}

// Minutes and seconds are weighted and added without a limit: 99 * 3600 + 99 * 60 + 99 = 362439 s,
// or 3624390 tenths. Rejecting such a text is left to raTextInRange.
INSTANTIATE_TEST_SUITE_P(Texts, RaEntry,
                         testing::Values(RaCase{"Zero", "00h00m00s", 0},
                                         RaCase{"Typical", "12h34m56s", 452960},
                                         RaCase{"LastSecondOfTheDay", "23h59m59s", 863990},
                                         // No range is checked: the field's largest text passes as it is.
                                         RaCase{"Largest", "99h99m99s", 3624390}),
                         caseName);

struct DecCase : NamedCase
{
    const char *text;
    int32_t decSeconds;
    // The text expected back. It equals the input except for the sign position, where anything but
    // "-" becomes "+".
    const char *shown;
};

class DecEntryText : public testing::TestWithParam<DecCase>
{
};

// Value and text are checked together because the number alone cannot hold everything:
// "-00d00m00s" gives 0, the same as north, and only shownText keeps its minus.
TEST_P(DecEntryText, SecondsOfArcAndTheSignShown)
{
    const DecEntry entry = decEntryFromText(GetParam().text);
    EXPECT_EQ(entry.decSeconds, GetParam().decSeconds);
    EXPECT_EQ(entry.shownText, GetParam().shown);
}

// The sign applies to the whole sum, not to the degrees: "-00d30m00s" is -(30 * 60) = -1800. In
// "712d34m56s" the 7 takes the sign position and is not a digit of the degrees, so the value is
// that of 12d34m56s, 45296.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecEntryText,
    testing::Values(DecCase{"North", "+12d34m56s", 45296, "+12d34m56s"},
                    DecCase{"South", "-12d34m56s", -45296, "-12d34m56s"},
                    // The sign is a character of its own, so less than a degree keeps it.
                    DecCase{"SouthUnderADegree", "-00d30m00s", -1800, "-00d30m00s"},
                    DecCase{"MinusZero", "-00d00m00s", 0, "-00d00m00s"},
                    DecCase{"Largest", "+99d99m99s", 362439, "+99d99m99s"},
                    DecCase{"LargestSouth", "-99d99m99s", -362439, "-99d99m99s"},
                    // Anything but "+" or "-" in the sign position means north.
                    DecCase{"EmptySign", "012d34m56s", 45296, "+12d34m56s"},
                    DecCase{"DigitSign", "712d34m56s", 45296, "+12d34m56s"},
                    DecCase{"SpaceSign", " 12d34m56s", 45296, "+12d34m56s"}),
    caseName);

// ------------------------------------------------ the fine fields' texts

struct FineRaCase : NamedCase
{
    const char *text;
    int64_t milliseconds;
};

class FineRaEntry : public testing::TestWithParam<FineRaCase>
{
};

TEST_P(FineRaEntry, MillisecondsOfTime)
{
    EXPECT_EQ(raMillisecondsFromText(GetParam().text), GetParam().milliseconds);
}

// The fraction is read as three places, so ".001" is 1 and not 100. 12h34m56.789s is 45296 * 1000
// + 789. Without a fraction the milliseconds are 0, which lets one function serve both forms of
// the field.
INSTANTIATE_TEST_SUITE_P(Texts, FineRaEntry,
                         testing::Values(FineRaCase{"Zero", "00h00m00.000s", 0},
                                         FineRaCase{"Typical", "12h34m56.789s", 45296789},
                                         FineRaCase{"OneMillisecond", "00h00m00.001s", 1},
                                         FineRaCase{"LastOfTheDay", "23h59m59.999s", 86399999},
                                         // The whole-second form reads the same.
                                         FineRaCase{"WholeSeconds", "12h34m56s", 45296000},
                                         FineRaCase{"Largest", "99h99m99.999s", 362439999}),
                         caseName);

struct FineDecCase : NamedCase
{
    const char *text;
    // Hundredths of a second of arc, negative for south. A degree is 360000 of them, so the pole
    // is 32400000.
    int64_t centiarcseconds;
};

class FineDecEntry : public testing::TestWithParam<FineDecCase>
{
};

TEST_P(FineDecEntry, HundredthsOfASecondOfArc)
{
    EXPECT_EQ(decCentiarcsecondsFromText(GetParam().text), GetParam().centiarcseconds);
}

// The fraction takes the sign as well: "-12d34m56.78s" is -(45296 * 100 + 78) = -4529678. With all
// whole fields zero, "-00d00m00.05s" still has to give -5. A sign position without "+" or "-"
// means north here too.
INSTANTIATE_TEST_SUITE_P(Texts, FineDecEntry,
                         testing::Values(FineDecCase{"North", "+12d34m56.78s", 4529678},
                                         FineDecCase{"South", "-12d34m56.78s", -4529678},
                                         FineDecCase{"SouthUnderASecond", "-00d00m00.05s", -5},
                                         FineDecCase{"EmptySign", "012d34m56.78s", 4529678},
                                         FineDecCase{"WholeSeconds", "-12d34m56s", -4529600},
                                         FineDecCase{"Pole", "+90d00m00.00s", 32400000}),
                         caseName);

struct RangeCase : NamedCase
{
    const char *text;
    bool inRange;
};

class RaRange : public testing::TestWithParam<RangeCase>
{
};

// Each field is checked by itself, not the total: 12h60m00s is only 13 h, yet it is refused
// because its minutes reach 60. A fine second of 59.999 passes and 60.000 does not.
TEST_P(RaRange, HoursBelow24MinutesAndSecondsBelow60)
{
    EXPECT_EQ(raTextInRange(GetParam().text), GetParam().inRange);
}

INSTANTIATE_TEST_SUITE_P(Texts, RaRange,
                         testing::Values(RangeCase{"Zero", "00h00m00s", true},
                                         RangeCase{"LastSecond", "23h59m59s", true},
                                         RangeCase{"LastMillisecond", "23h59m59.999s", true},
                                         RangeCase{"Hour24", "24h00m00s", false},
                                         RangeCase{"Minute60", "12h60m00s", false},
                                         RangeCase{"Second60", "12h00m60s", false},
                                         RangeCase{"FineSecond60", "12h00m60.000s", false},
                                         RangeCase{"Largest", "99h99m99s", false}),
                         caseName);

class DecRange : public testing::TestWithParam<RangeCase>
{
};

// The limit includes the pole, so at 90 degrees the minutes, seconds and fraction all have to be
// zero; one hundredth more is refused. The sign makes no difference to the limit.
TEST_P(DecRange, AtMost90DegreesMinutesAndSecondsBelow60)
{
    EXPECT_EQ(decTextInRange(GetParam().text), GetParam().inRange);
}

// Some texts fail on a field, not on the pole: +10d60m00s is just 11 degrees, but its minutes are
// 60. +89d59m59.99s is one hundredth below the limit and passes.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecRange,
    testing::Values(RangeCase{"Zero", "+00d00m00s", true}, RangeCase{"NorthPole", "+90d00m00s", true},
                    RangeCase{"SouthPole", "-90d00m00s", true}, RangeCase{"FinePole", "-90d00m00.00s", true},
                    RangeCase{"BeyondThePoleBySecond", "+90d00m01s", false},
                    RangeCase{"BeyondThePoleByAHundredth", "-90d00m00.01s", false},
                    RangeCase{"Degrees91", "+91d00m00s", false}, RangeCase{"Minute60", "+10d60m00s", false},
                    RangeCase{"Second60", "-10d00m60s", false},
                    RangeCase{"AlmostThePole", "+89d59m59.99s", true},
                    RangeCase{"Largest", "+99d99m99s", false}),
    caseName);

TEST(FieldText, RightAscensionBothForms)
{
    EXPECT_EQ(raFieldText(45296789, true), "12h34m56.789s");
    // The short form cuts the fraction: 56.789 s becomes 56, not 57. Rounding would need carries
    // and could turn 23h59m59.999s into 24 h, which raTextInRange refuses.
    EXPECT_EQ(raFieldText(45296789, false), "12h34m56s");
    EXPECT_EQ(raFieldText(0, true), "00h00m00.000s");
    EXPECT_EQ(raFieldText(86399000, false), "23h59m59s");
}

TEST(FieldText, DeclinationBothForms)
{
    EXPECT_EQ(decFieldText(-4529678, true), "-12d34m56.78s");
    // Cut toward zero on the magnitude, so south behaves like north: 56.78 gives 56.
    EXPECT_EQ(decFieldText(-4529678, false), "-12d34m56s");
    // The fraction is padded to two places; without that 5 hundredths would read as half a second.
    EXPECT_EQ(decFieldText(5, true), "+00d00m00.05s");
    EXPECT_EQ(decFieldText(-180000, false), "-00d30m00s");
    // Zero is written with a plus, so a text of "-00d00m00s" does not survive a trip through its
    // value.
    EXPECT_EQ(decFieldText(0, false), "+00d00m00s");
    EXPECT_EQ(decFieldText(32400000, true), "+90d00m00.00s");
}

// Every text written reads back as its value.
TEST(FieldText, ReadsBack)
{
    // Only the fine form is used, since the short one drops the fraction and could not return
    // 45296789. The values are the two ends of the day, the smallest step and an ordinary one.
    for (const int64_t ms : {int64_t{0}, int64_t{1}, int64_t{45296789}, int64_t{86399999}}) {
        EXPECT_EQ(raMillisecondsFromText(raFieldText(ms, true)), ms);
    }
    // -1 is written as "-00d00m00.01s", where nothing but the sign character tells south from
    // north; -32400000 is the south pole.
    for (const int64_t cas : {int64_t{0}, int64_t{-1}, int64_t{4529678}, int64_t{-32400000}}) {
        EXPECT_EQ(decCentiarcsecondsFromText(decFieldText(cas, true)), cas);
    }
}

} // namespace
