// The entry fields' texts read back as tenths of a second and seconds of arc.
#include "notation/entrytext.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

namespace {

struct RaCase : NamedCase
{
    const char *text;
    int32_t raTenths;
};

class RaEntry : public testing::TestWithParam<RaCase>
{
};

TEST_P(RaEntry, TenthsOfASecondOfTime)
{
    EXPECT_EQ(raTenthsFromText(GetParam().text), GetParam().raTenths);
}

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
    const char *shown;
};

class DecEntryText : public testing::TestWithParam<DecCase>
{
};

TEST_P(DecEntryText, SecondsOfArcAndTheSignShown)
{
    const DecEntry entry = decEntryFromText(GetParam().text);
    EXPECT_EQ(entry.decSeconds, GetParam().decSeconds);
    EXPECT_EQ(entry.shownText, GetParam().shown);
}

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

} // namespace
