// Checks the solve options: the hints they make, the camera a picture is of, and their keeping per camera.
#include "app/solveoptions.h"

#include "support/namedcase.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>

namespace {

SolveHints headerHints()
{
    SolveHints hints;
    hints.raDegrees = 10;
    hints.decDegrees = 20;
    hints.radiusDegrees = 5;
    hints.scaleLow = 1.6;
    hints.scaleHigh = 2.4;
    return hints;
}

TEST(SolveOptions, AutomaticKeepsTheHintsItIsGiven)
{
    const SolveHints hints = SolveOptions().applyTo(headerHints());
    EXPECT_EQ(hints.scaleLow, 1.6);
    EXPECT_EQ(hints.scaleHigh, 2.4);
    EXPECT_EQ(hints.raDegrees, 10);
    EXPECT_EQ(hints.radiusDegrees, 5);
}

TEST(SolveOptions, ARangeOrTheOpticsReplaceTheScale)
{
    SolveOptions options;
    options.scale = SolveOptions::Scale::Range;
    options.scaleLow = 30;
    options.scaleHigh = 40;
    SolveHints hints = options.applyTo(headerHints());
    EXPECT_EQ(hints.scaleLow, 30);
    EXPECT_EQ(hints.scaleHigh, 40);
    EXPECT_EQ(hints.raDegrees, 10) << "the position stays the header's";

    // 3.76 µm behind 500 mm: 1.551″ a pixel, ±10 %.
    options.scale = SolveOptions::Scale::Optics;
    EXPECT_NEAR(options.opticsScale(), 206.264806247 * 3.76 / 500, 1e-12);
    hints = options.applyTo(SolveHints());
    EXPECT_NEAR(*hints.scaleLow, options.opticsScale() * 0.9, 1e-12);
    EXPECT_NEAR(*hints.scaleHigh, options.opticsScale() * 1.1, 1e-12);
    EXPECT_FALSE(hints.hasPosition());

    // A reversed range is no hint.
    options.scale = SolveOptions::Scale::Range;
    options.scaleLow = 50;
    EXPECT_FALSE(options.applyTo(SolveHints()).hasScale());
}

struct PositionCase : NamedCase
{
    const char *text;
    bool reads;
    double ra;
    double dec;
};

class SolvePosition : public testing::TestWithParam<PositionCase>
{
};

TEST_P(SolvePosition, ReplacesTheHeadersWhenItReads)
{
    const PositionCase &c = GetParam();
    SolveOptions options;
    options.usePosition = true;
    options.position = QString::fromUtf8(c.text);
    options.radiusDegrees = 2;
    const SolveHints hints = options.applyTo(headerHints());
    if (!c.reads) {
        EXPECT_EQ(hints.raDegrees, 10);
        EXPECT_EQ(hints.decDegrees, 20);
        EXPECT_EQ(hints.radiusDegrees, 5);
        return;
    }
    EXPECT_NEAR(*hints.raDegrees, c.ra, 1e-9);
    EXPECT_NEAR(*hints.decDegrees, c.dec, 1e-9);
    EXPECT_EQ(hints.radiusDegrees, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SolvePosition,
    testing::Values(PositionCase{"Sexagesimal", "05 35 17.3 -05 23 28", true,
                                 (5 * 3600 + 35 * 60 + 17.3) / 240, -(5 * 3600 + 23 * 60 + 28) / 3600.0},
                    PositionCase{"Degrees", "83.822 -5.391", true, 83.822, -5.391},
                    PositionCase{"SouthOfTheEquatorByMinutes", "12:00:00 -00:30:00", true, 180, -0.5},
                    PositionCase{"Nonsense", "Orion", false, 0, 0},
                    PositionCase{"DeclinationOutOfRange", "05 35 17 +95 00 00", false, 0, 0},
                    PositionCase{"Empty", "", false, 0, 0}),
    caseName);

TEST(SolveOptions, APositionNotAskedForIsLeftOut)
{
    SolveOptions options;
    options.position = QStringLiteral("83.822 -5.391");
    EXPECT_FALSE(options.applyTo(SolveHints()).hasPosition());
}

TEST(SolveOptions, TheCameraIsTheInstrumentAndTheSize)
{
    const std::string header
        = "INSTRUME= 'ZWO ASI294MC Pro'   / camera                                       ";
    EXPECT_EQ(cameraKey(header, QSize(4144, 2822)), QStringLiteral("ZWO_ASI294MC_Pro_4144x2822"));
    EXPECT_EQ(cameraKey(std::string(), QSize(6000, 4000)), QStringLiteral("6000x4000"));
    const std::string slashes
        = "INSTRUME= '../a/b'                                                             ";
    EXPECT_EQ(cameraKey(slashes, QSize(10, 20)), QStringLiteral("___a_b_10x20"));
}

TEST(SolveOptions, KeptPerCameraWithTheGeneralTimeLimitUntilSet)
{
    QSettings().remove(QStringLiteral("solving"));
    QSettings().setValue(QStringLiteral("solving/timeLimitSeconds"), 90);
    EXPECT_EQ(savedSolveOptions(QStringLiteral("6000x4000")).timeLimitSeconds, 90);
    SolveOptions options;
    options.scale = SolveOptions::Scale::Optics;
    options.focalLengthMm = 135;
    options.pixelSizeUm = 4.3;
    options.usePosition = true;
    options.position = QStringLiteral("05 35 17.3 -05 23 28");
    options.radiusDegrees = 3;
    options.timeLimitSeconds = 20;
    saveSolveOptions(QStringLiteral("6000x4000"), options);
    const SolveOptions back = savedSolveOptions(QStringLiteral("6000x4000"));
    EXPECT_EQ(back.scale, SolveOptions::Scale::Optics);
    EXPECT_EQ(back.focalLengthMm, 135);
    EXPECT_EQ(back.pixelSizeUm, 4.3);
    EXPECT_TRUE(back.usePosition);
    EXPECT_EQ(back.position, options.position);
    EXPECT_EQ(back.radiusDegrees, 3);
    EXPECT_EQ(back.timeLimitSeconds, 20);
    // Another camera keeps its own.
    EXPECT_EQ(savedSolveOptions(QStringLiteral("4144x2822")).scale, SolveOptions::Scale::Automatic);
    EXPECT_EQ(savedSolveOptions(QStringLiteral("4144x2822")).timeLimitSeconds, 90);
    // A damaged value falls back.
    QSettings().setValue(QStringLiteral("solving/cameras/6000x4000/scale"), 17);
    QSettings().setValue(QStringLiteral("solving/cameras/6000x4000/timeLimitSeconds"), -5);
    EXPECT_EQ(savedSolveOptions(QStringLiteral("6000x4000")).scale, SolveOptions::Scale::Automatic);
    EXPECT_EQ(savedSolveOptions(QStringLiteral("6000x4000")).timeLimitSeconds, 90);
    QSettings().remove(QStringLiteral("solving"));
}

} // namespace
