// Checks a blind solve by astrometry.net on a field rendered from real Tycho-2 stars at a known WCS.
#include "solving/platesolver.h"
#include "solving/solvehints.h"

#include "solvingtestsupport.h"
#include "support/namedcase.h"
#include "support/nonskypictures.h"
#include "support/syntheticsky.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {

using syntheticsky::kArcsec;
using syntheticsky::kDegree;

// One row of the star list; the angles stay in degrees here and are multiplied by kDegree where
// they are handed to the WCS model.
struct CatalogueStar
{
    double ra = 0, dec = 0, magnitude = 0; // degrees
};

// Reads one star per line, skipping blank lines and those that begin with #. A file that cannot be
// opened gives an empty list, with no error of its own.
std::vector<CatalogueStar> tychoField()
{
    std::ifstream file(SIDEREON_SOLVING_DATA "/tycho2-orion.txt");
    std::vector<CatalogueStar> stars;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        CatalogueStar star;
        // A row counts only if all three numbers parse; text after the third is ignored.
        if (std::sscanf(line.c_str(), "%lf %lf %lf", &star.ra, &star.dec, &star.magnitude) == 3)
            stars.push_back(star);
    }
    return stars;
}

// Lets the tests skip instead of fail on a machine without the solver program on the search path
// or without these two index files.
bool solverInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("solve-field")).isEmpty()
        && QFile::exists(QStringLiteral("/usr/share/astrometry/index-tycho2-09.littleendian.fits"))
        && QFile::exists(QStringLiteral("/usr/share/astrometry/index-tycho2-10.littleendian.fits"));
}

// The 2° field around the Orion nebula, turned and at 7.2″ per pixel.
struct RenderedField
{
    syntheticsky::TrueWcs truth;
    int width = 1000;
    int height = 800;
    // Built once the stars are placed; holding it by pointer makes the struct movable but not
    // copyable.
    std::unique_ptr<FieldSamples> samples;
};

// Projects the catalogue through the chosen WCS and draws what falls on the picture, so the same
// truth can later judge the solution. The width of 1000 pixels at 7.2″ spans 7200″, which is 2°.
RenderedField renderField()
{
    RenderedField field;
    field.truth.ra0 = 83.8 * kDegree;
    field.truth.dec0 = -5.4 * kDegree;
    // Pixels count from 0, so the middle of 1000 columns is (1000 - 1) / 2 = 499.5.
    field.truth.centreX = 499.5;
    field.truth.centreY = 399.5;
    field.truth.scale = 7.2 * kArcsec;
    field.truth.rotation = 0.3;
    std::vector<syntheticsky::Star> stars;
    for (const CatalogueStar &star : tychoField()) {
        double x = 0, y = 0;
        // The margin of 10 pixels keeps stars centred just outside the picture, whose light still
        // reaches over its edge. Brightness follows the magnitude scale: magnitude 8 gives 2e5,
        // and 10.5 gives a tenth of that, 2e4.
        if (field.truth.pixelAt(star.ra * kDegree, star.dec * kDegree, x, y) && x > -10 && y > -10
            && x < field.width + 10 && y < field.height + 10)
            stars.push_back({x, y, 2e5 * std::pow(10.0, -0.4 * (star.magnitude - 8))});
    }
    field.samples = std::make_unique<FieldSamples>(
        field.width, field.height, syntheticsky::render(field.width, field.height, stars, 3.0, 1000, 10, 5));
    return field;
}

// Runs one solve to its end and returns what the finished signal carried, or a default result if
// the signal never came.
SolveResult solve(PlateSolver &solver, const RenderedField &field, const SolveHints &hints)
{
    // The spy has to exist before start(), or a signal sent from within start() would be missed.
    // For the same reason the wait is conditional: it waits for a further signal and would sit out
    // its whole timeout. A limit of 30 s gives a wait of 35000 ms.
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.start(*field.samples, hints);
    if (finished.isEmpty())
        finished.wait(int(solver.timeLimit() * 1000) + 5000);
    // An ASSERT cannot be used in a function that returns a value, so the empty case is handled
    // again below.
    EXPECT_EQ(finished.size(), 1);
    return finished.isEmpty() ? SolveResult() : finished.first().first().value<SolveResult>();
}

void expectTruth(const SolveResult &result, const RenderedField &field)
{
    // Has to come first, as the header cards and matches below are read only for a solved field. A
    // failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(result.outcome, SolveOutcome::Solved) << result.failure;
    const double crpix1 = std::stod(*headerCardValue(result.wcsHeader, "CRPIX1"));
    const double crpix2 = std::stod(*headerCardValue(result.wcsHeader, "CRPIX2"));
    const double crval1 = std::stod(*headerCardValue(result.wcsHeader, "CRVAL1"));
    const double crval2 = std::stod(*headerCardValue(result.wcsHeader, "CRVAL2"));
    // The solution's pixels count from 1 in the program's directions.
    double ra = 0, dec = 0;
    // The tangent point may lie on any pixel, so the truth is asked for the sky at that very pixel
    // and compared with CRVAL. A CRPIX1 of 500.5 becomes 499.5, the rendered centre.
    field.truth.skyAt(crpix1 - 1, crpix2 - 1, ra, dec);
    const double offset = syntheticsky::separation(ra, dec, crval1 * kDegree, crval2 * kDegree) / kArcsec;
    EXPECT_LT(offset, 2.0) << "tangent point off by " << offset << "″";
    EXPECT_NEAR(result.arcsecPerPixel, 7.2, 7.2 * 0.002);
    EXPECT_GE(result.matches.size(), 15u);
    // Close pairs blend into one found star; the rest sit on their truth.
    std::size_t close = 0;
    // Every match must lie within 3 pixels of its true place, and about four fifths within 0.3.
    // The integer division rounds down: 17 matches need 17 * 8 / 10 = 13 close ones.
    for (const CatalogueMatch &match : result.matches) {
        double x = 0, y = 0;
        ASSERT_TRUE(field.truth.pixelAt(match.ra, match.dec, x, y));
        EXPECT_LT(std::hypot(match.x - x, match.y - y), 3.0);
        close += std::hypot(match.x - x, match.y - y) < 0.3 ? 1 : 0;
    }
    EXPECT_GE(close, result.matches.size() * 8 / 10);
    EXPECT_FALSE(result.indexFile.empty());
    // The index stars of the field, the matched ones among them, all near the picture.
    EXPECT_GE(result.indexStars.size(), result.matches.size());
    // Index stars may lie up to 50 pixels outside the picture, which is 360″ at this scale.
    for (const IndexStar &star : result.indexStars) {
        double x = 0, y = 0;
        ASSERT_TRUE(field.truth.pixelAt(star.ra, star.dec, x, y));
        EXPECT_TRUE(x > -50 && y > -50 && x < field.width + 50 && y < field.height + 50) << x << ", " << y;
    }
    std::printf("solved in %.1f s with %s: %zu matches of %d stars, tangent point %.2f″ off, %.5f″/px\n",
                result.seconds, result.indexFile.c_str(), result.matches.size(), result.starCount, offset,
                result.arcsecPerPixel);
}

// Empty hints make the solve blind: neither scale nor position is given.
TEST(RealSolver, SolvesATwoDegreeFieldBlind)
{
    if (!solverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const RenderedField field = renderField();
    PlateSolver solver;
    solver.setTimeLimit(30);
    expectTruth(solve(solver, field, SolveHints()), field);
}

TEST(RealSolver, AWrongRememberedScaleOnlySlowsTheSolve)
{
    if (!solverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const RenderedField field = renderField();
    // Remembered from some other picture of the same size, ten times off.
    PlateSolver::rememberScale(field.width, field.height, 72);
    const SolveHints hints = PlateSolver::withRememberedScale(SolveHints(), field.width, field.height);
    // Without this check a hint that was never filled in would turn the test into a second blind
    // solve that passes.
    ASSERT_TRUE(hints.hasScale());
    PlateSolver solver;
    solver.setTimeLimit(30);
    expectTruth(solve(solver, field, hints), field);
    // The solution's scale is remembered in its place.
    EXPECT_NEAR(PlateSolver::rememberedScale(field.width, field.height).value_or(0), 7.2, 0.02);
    // Clears the stored scale so that it cannot act as a hint in later runs.
    QSettings().remove(QStringLiteral("solving/scale"));
}

// The config that SIDEREON_ASTROMETRY_CONFIG names is the one the solver
// searches: its folder holds three of the installed index files under
// names of their own, the default folder none.
TEST(RealSolver, SearchesTheChosenConfigsIndexFiles)
{
    if (!solverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("stars"))
                && QDir(dir.path()).mkpath(QStringLiteral("empty")));
    // The links carry a prefix that the installed files lack, so the name of the index file in the
    // result tells which folder was searched.
    for (const char *scale : {"09", "10", "11"})
        ASSERT_TRUE(
            QFile::link(QStringLiteral("/usr/share/astrometry/index-tycho2-%1.littleendian.fits").arg(scale),
                        dir.filePath(QStringLiteral("stars/index-chosen-%1.fits").arg(scale))));
    const QString config = dir.filePath(QStringLiteral("chosen.cfg"));
    {
        // The inner block closes the file, so its line is on disk before the solver runs.
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("add_path " + QFile::encodeName(dir.filePath(QStringLiteral("stars"))) + "\n");
    }
    // The variables are set only around the construction of the solver, so the constructor has to
    // read them. Unsetting them at once keeps them from solvers made later in this process.
    qputenv("SIDEREON_ASTROMETRY_CONFIG", QFile::encodeName(config));
    qputenv("SIDEREON_ASTROMETRY_INDEX_FOLDER", QFile::encodeName(dir.filePath(QStringLiteral("empty"))));
    PlateSolver solver;
    qunsetenv("SIDEREON_ASTROMETRY_CONFIG");
    qunsetenv("SIDEREON_ASTROMETRY_INDEX_FOLDER");
    solver.setTimeLimit(30);
    const RenderedField field = renderField();
    const SolveResult result = solve(solver, field, SolveHints());
    expectTruth(result, field);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(result.indexFile.rfind("index-chosen-", 0), 0u) << result.indexFile;
    QSettings().remove(QStringLiteral("solving/scale"));
}

// Pictures that are not the sky, each with spots the star search takes for
// stars, end with no solution: the solver gives up by itself, well before
// the time limit.
struct NonSkyCase : NamedCase
{
    // Returns one grey byte per pixel for the given size.
    std::function<std::vector<uint8_t>(int width, int height)> render;
};

class NotTheSky : public testing::TestWithParam<NonSkyCase>
{
};

TEST_P(NotTheSky, EndsWithNoSolution)
{
    if (!solverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    constexpr int width = 1200, height = 800;
    const std::vector<uint8_t> grey = GetParam().render(width, height);
    std::vector<uint16_t> values(grey.size());
    // Stretches 8 bits over the full 16-bit range: 0 stays 0 and 255 becomes 255 * 257 = 65535.
    // The target is sized beforehand because transform writes over existing elements.
    std::transform(grey.begin(), grey.end(), values.begin(),
                   [](uint8_t value) { return uint16_t(value * 257); });
    const FieldSamples samples(width, height, std::move(values));
    PlateSolver solver;
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.start(samples, SolveHints());
    if (finished.isEmpty())
        finished.wait(int(solver.timeLimit() * 1000) + 5000);
    // Stops the test before the result is read from an empty spy.
    ASSERT_EQ(finished.size(), 1);
    const SolveResult result = finished.first().first().value<SolveResult>();
    // Guards against a hollow pass, where too few spots were found for the solver to be run at
    // all.
    EXPECT_GE(result.starCount, 4) << "the solver was not asked";
    EXPECT_EQ(result.outcome, SolveOutcome::NoSolution) << result.failure;
    std::printf("%s: no solution after %.1f s with %d stars\n", GetParam().name, result.seconds,
                result.starCount);
}

// The lambdas fix the third argument of noise and daylight; text already fits the two-argument
// signature.
INSTANTIATE_TEST_SUITE_P(
    RealSolver, NotTheSky,
    testing::Values(NonSkyCase{"noise", [](int w, int h) { return nonsky::noise(w, h, 3); }},
                    NonSkyCase{"daylight", [](int w, int h) { return nonsky::daylight(w, h, 5); }},
                    NonSkyCase{"text", nonsky::text}),
    caseName);

} // namespace
