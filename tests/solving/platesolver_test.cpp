// Checks every end of a solve with fake solvers: the outcome, no process of the solver's group left, no temporary file left.
#include "skywcs/wcscalibration.h"
#include "solving/fieldcatalogue.h"
#include "solving/platesolver.h"

#include "solvingtestsupport.h"
#include "support/namedcase.h"

#include <fitsio.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs PlateSolver against small scripts, each of which behaves in one way, and checks the
// SolveResult that its finished signal carries. The FakeSolver fixture points TMPDIR and the
// scripts' record at two folders of its own, so a test can afterwards read which calls and process
// groups there were and whether the temporary folder is empty. CatalogueQuery adds solution files
// and an index file for the star query that follows a solution. Later tests hand over a picture
// instead of stars, or check the hints, the remembered scale and the time limit. The environment
// is shared by the whole process, so it is set before a solver starts and put back afterwards.
QString fake(const char *name)
{
    return QStringLiteral(SIDEREON_FAKE_SOLVERS "/") + QString::fromLatin1(name);
}

// Twelve stars on a slanted line, from (10, 5) to (417, 258), so they fit the 640 × 480 field that
// solve() states. The third value falls from 1000 to 989, which leaves no ties. The first three
// positions, (10, 5), (47, 28) and (84, 51), come back as the matches of the solution test.
std::vector<DetectedStar> someStars()
{
    std::vector<DetectedStar> stars;
    for (int i = 0; i < 12; ++i)
        stars.push_back({10.0 + 37 * i, 5.0 + 23 * i, 1000.0 - i});
    return stars;
}

class FakeSolver : public testing::Test
{
protected:
    // A failed assertion here makes googletest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_record.isValid());
        // The solver's temporary folder goes under our own, to be checked.
        m_oldTemp = qgetenv("TMPDIR");
        // Both folders were made with the fixture, before this change, so they lie in the ordinary
        // temporary folder and m_temp starts out empty.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        qputenv("FAKE_SOLVER_RECORD", QFile::encodeName(m_record.path()));
    }
    void TearDown() override
    {
        qputenv("TMPDIR", m_oldTemp);
        qunsetenv("FAKE_SOLVER_RECORD");
    }

    // Runs one solve to its end and returns the result. A negative cancelAfterMs means no
    // cancelling; otherwise the event loop runs for that long before cancel() is called.
    SolveResult solve(PlateSolver &solver, const SolveHints &hints = SolveHints(), int cancelAfterMs = -1)
    {
        // The spy is connected before the start, so a signal sent from inside the start call is
        // counted too.
        QSignalSpy finished(&solver, &PlateSolver::finished);
        m_clock.start();
        solver.startWithStars(someStars(), 640, 480, hints);
        if (cancelAfterMs >= 0) {
            QTest::qWait(cancelAfterMs);
            // Starting the clock again makes m_seconds the time from the cancel to the end, not
            // the length of the whole solve.
            m_clock.start();
            solver.cancel();
        }
        // wait() looks for a new signal, so calling it after the only one has arrived would sit
        // out the full 20 seconds.
        if (finished.isEmpty())
            finished.wait(20000);
        m_seconds = m_clock.elapsed() / 1000.0;
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(solver.isRunning());
        // Without a signal a default result is returned, so the test fails on its checks instead
        // of reading an empty list.
        return finished.isEmpty() ? SolveResult() : finished.first().first().value<SolveResult>();
    }

    // Gives the lines of one record file. A file that was not written reads as an empty list,
    // which is how tests see that the solver was not called.
    QStringList recorded(const char *file) const
    {
        QFile record(m_record.filePath(QString::fromLatin1(file)));
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Nothing of the solver is left: no process of its groups, no file.
    void expectNothingLeft() const
    {
        // The group is checked rather than one process, so children that the solver started itself
        // are covered as well.
        for (const QString &group : recorded("groups"))
            EXPECT_FALSE(groupHasLiveProcess(group.toLongLong())) << "group " << group.toStdString();
        // Hidden entries are asked for explicitly, because a leftover dot file would otherwise go
        // unseen.
        EXPECT_TRUE(
            QDir(m_temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    QTemporaryDir m_temp;
    QTemporaryDir m_record;
    QByteArray m_oldTemp;
    QElapsedTimer m_clock;
    // Set by solve(): seconds from the start, or from the cancel if there was one.
    double m_seconds = 0;
};

TEST_F(FakeSolver, ExitingWithoutFilesIsNoSolution)
{
    PlateSolver solver(fake("nofiles.sh"));
    QSignalSpy tried(&solver, &PlateSolver::indexTried);
    QSignalSpy found(&solver, &PlateSolver::starsFound);
    const SolveResult result = solve(solver);
    EXPECT_EQ(result.outcome, SolveOutcome::NoSolution);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().first().toInt(), 12);
    ASSERT_GE(tried.size(), 1);
    EXPECT_EQ(tried.first().first().toString(), QStringLiteral("index-fake-07.fits"));
    EXPECT_EQ(result.width, 640);
    EXPECT_TRUE(result.wcsHeader.empty());
    // The brightest stars among the narrow fields' index files and among
    // all at once, the brightest of each part of the picture, the next
    // brightest twice.
    EXPECT_EQ(recorded("calls").size(), 5);
    expectNothingLeft();
}

// An 80-character header card with a value.
std::string card(const std::string &keyword, const std::string &value)
{
    std::string text = keyword;
    text.resize(8, ' ');
    // Right-aligns the value in 20 columns, so with the keyword and "= " it ends at column 30:
    // "83.8" gets 16 spaces before it. The size is tested first because 20 - value.size() is
    // unsigned and would wrap for a longer value.
    text += "= " + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
    text.resize(80, ' ');
    return text;
}

TEST_F(FakeSolver, ASolutionBringsItsMatchesAndIndexStars)
{
    // Beside the record: the solver's temporary folder must be left empty.
    const QDir files(m_record.filePath(QStringLiteral("solution")));
    ASSERT_TRUE(files.mkpath(QStringLiteral(".")));
    const std::string header = card("CTYPE1", "'RA---TAN'") + card("CTYPE2", "'DEC--TAN'")
        + card("CRVAL1", "83.8") + card("CRVAL2", "-5.4") + card("CRPIX1", "320.5") + card("CRPIX2", "240.5")
        + card("CD1_1", "-0.0005") + card("CD1_2", "0") + card("CD2_1", "0") + card("CD2_2", "-0.0005");
    const double degree = 3.14159265358979323846 / 180;
    // The pixel positions are those of the first three stars of someStars(); the sky positions are
    // in radians.
    const std::vector<CatalogueMatch> matches = {{10, 5, 83.9 * degree, -5.3 * degree},
                                                 {47, 28, 83.88 * degree, -5.32 * degree},
                                                 {84, 51, 83.86 * degree, -5.34 * degree}};
    // The third star's declination of 91° is impossible, so only two of the three may come back.
    const std::vector<IndexStar> indexStars
        = {{83.9 * degree, -5.3 * degree}, {83.7 * degree, -5.5 * degree}, {-0.5 * degree, 91 * degree}};
    ASSERT_TRUE(writeSolutionFiles(files.path(), header, matches, indexStars));
    qputenv("FAKE_SOLUTION_FILES", QFile::encodeName(files.path()));
    PlateSolver solver(fake("solution.sh"));
    const SolveResult result = solve(solver);
    qunsetenv("FAKE_SOLUTION_FILES");
    ASSERT_EQ(result.outcome, SolveOutcome::Solved) << result.failure;
    EXPECT_EQ(result.indexFile, "index-fake-4107.fits");
    ASSERT_EQ(result.matches.size(), 3u);
    EXPECT_NEAR(result.matches[1].x, 47, 1e-9);
    EXPECT_NEAR(result.matches[1].ra, 83.88 * degree, 1e-12);
    // The star beyond the pole is left out.
    ASSERT_EQ(result.indexStars.size(), 2u);
    EXPECT_NEAR(result.indexStars[1].ra, 83.7 * degree, 1e-12);
    EXPECT_NEAR(result.indexStars[1].dec, -5.5 * degree, 1e-12);
    // The CD matrix has 0.0005° per pixel on its diagonal, and 0.0005 × 3600 = 1.8″.
    EXPECT_NEAR(result.arcsecPerPixel, 1.8, 1e-9);
    expectNothingLeft();
}

TEST_F(FakeSolver, ASolutionWithoutIndexStarsStillSolves)
{
    // Beside the record: the solver's temporary folder must be left empty.
    const QDir files(m_record.filePath(QStringLiteral("solution")));
    ASSERT_TRUE(files.mkpath(QStringLiteral(".")));
    const std::string header = card("CTYPE1", "'RA---TAN'") + card("CTYPE2", "'DEC--TAN'")
        + card("CRVAL1", "83.8") + card("CRVAL2", "-5.4") + card("CRPIX1", "320.5") + card("CRPIX2", "240.5")
        + card("CD1_1", "-0.0005") + card("CD1_2", "0") + card("CD2_1", "0") + card("CD2_2", "-0.0005");
    ASSERT_TRUE(writeSolutionFiles(files.path(), header, {{10, 5, 1.46, -0.09}}, {}));
    // Takes away the index-star table, so the solver object meets a missing file rather than one
    // with no rows.
    QFile::remove(files.filePath(QStringLiteral("field.rdls")));
    qputenv("FAKE_SOLUTION_FILES", QFile::encodeName(files.path()));
    PlateSolver solver(fake("solution.sh"));
    const SolveResult result = solve(solver);
    qunsetenv("FAKE_SOLUTION_FILES");
    ASSERT_EQ(result.outcome, SolveOutcome::Solved) << result.failure;
    EXPECT_EQ(result.matches.size(), 1u);
    EXPECT_TRUE(result.indexStars.empty());
    expectNothingLeft();
}

// After a solution the solver's star query lists the densest index file's
// stars in the field. Solutions of a 640 × 480 field at 1.8″/px centred on
// (83.8°, -5.4°), with one index file of that name to query.
class CatalogueQuery : public FakeSolver
{
protected:
    void SetUp() override
    {
        FakeSolver::SetUp();
        const QDir files(m_record.filePath(QStringLiteral("solution")));
        ASSERT_TRUE(files.mkpath(QStringLiteral(".")));
        const std::string header = card("CTYPE1", "'RA---TAN'") + card("CTYPE2", "'DEC--TAN'")
            + card("CRVAL1", "83.8") + card("CRVAL2", "-5.4") + card("CRPIX1", "320.5")
            + card("CRPIX2", "240.5") + card("CD1_1", "-0.0005") + card("CD1_2", "0") + card("CD2_1", "0")
            + card("CD2_2", "-0.0005");
        ASSERT_TRUE(writeSolutionFiles(files.path(), header, {{10, 5, 1.46, -0.09}}, {}));
        qputenv("FAKE_SOLUTION_FILES", QFile::encodeName(files.path()));
        // The query's table: the index-star table of another solution.
        const QDir catalogue(m_record.filePath(QStringLiteral("catalogue")));
        ASSERT_TRUE(catalogue.mkpath(QStringLiteral(".")));
        std::vector<IndexStar> stars;
        // Their VT and BT, none for the last (0, as an index table writes it).
        for (int i = 0; i < 50; ++i)
            stars.push_back(
                {1.46 + i * 1e-4, -0.09 - i * 1e-4, i < 49 ? 8 + 0.1 * i : 0, i < 49 ? 9 + 0.1 * i : 0});
        ASSERT_TRUE(writeSolutionFiles(catalogue.path(), header, {}, stars));
        qputenv("FAKE_QUERY_TABLE", QFile::encodeName(catalogue.filePath(QStringLiteral("field.rdls"))));
        m_index = m_record.filePath(QStringLiteral("index/index-fake-07.fits"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_index).path()));
        QFile index(m_index);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("an index");
    }
    void TearDown() override
    {
        qunsetenv("FAKE_SOLUTION_FILES");
        qunsetenv("FAKE_QUERY_TABLE");
        qunsetenv("FAKE_QUERY");
        FakeSolver::TearDown();
    }

    // A solver whose index folder holds the one file.
    std::unique_ptr<PlateSolver> solver() const
    {
        auto solver = std::make_unique<PlateSolver>(fake("solution.sh"));
        // The config no.cfg is not created, so the search falls back to the folder given as the
        // second argument.
        solver->setIndexSearch(m_record.filePath(QStringLiteral("no.cfg")), QFileInfo(m_index).path());
        return solver;
    }

    QString m_index;
};

TEST_F(CatalogueQuery, ASolutionGetsTheStarsOfItsField)
{
    qputenv("FAKE_QUERY", "table");
    const auto plateSolver = solver();
    const SolveResult result = solve(*plateSolver);
    ASSERT_EQ(result.outcome, SolveOutcome::Solved) << result.failure;
    ASSERT_EQ(result.catalogueStars.size(), 50u);
    EXPECT_NEAR(result.catalogueStars[49].ra, 1.46 + 49e-4, 1e-12);
    // Their magnitudes come along; a star without one has NaN.
    EXPECT_NEAR(result.catalogueStars[3].visualMagnitude, 8.3, 1e-12);
    EXPECT_NEAR(result.catalogueStars[3].blueMagnitude, 9.3, 1e-12);
    EXPECT_TRUE(std::isnan(result.catalogueStars[49].visualMagnitude));
    EXPECT_TRUE(std::isnan(result.catalogueStars[49].blueMagnitude));
    EXPECT_EQ(result.pictureStars.size(), someStars().size());
    // The middle of the field, and a little more than half its diagonal of 800 px (0.4°).
    const QStringList calls = recorded("calls");
    ASSERT_EQ(calls.size(), 2);
    const QStringList query = calls[1].split(QLatin1Char(' '));
    ASSERT_EQ(query.size(), 10) << calls[1].toStdString();
    EXPECT_NEAR(query[1].toDouble(), 83.8, 1e-3);
    EXPECT_NEAR(query[3].toDouble(), -5.4, 1e-3);
    EXPECT_NEAR(query[5].toDouble(), 0.4 * 0.55, 1e-3);
    // Every tag-along column: the index's magnitudes.
    EXPECT_EQ(query[6], QStringLiteral("-T"));
    EXPECT_EQ(query[9], m_index);
    expectNothingLeft();
}

// The same query for a calibration not made by a solve (a sidecar's, a
// header's), run to its end: the stars with their magnitudes, or none and
// why.
TEST_F(CatalogueQuery, AnyCalibrationsFieldIsQueriedToItsEnd)
{
    const std::string header = card("CTYPE1", "'RA---TAN'") + card("CTYPE2", "'DEC--TAN'")
        + card("CRVAL1", "83.8") + card("CRVAL2", "-5.4") + card("CRPIX1", "320.5") + card("CRPIX2", "240.5")
        + card("CD1_1", "-0.0005") + card("CD1_2", "0") + card("CD2_1", "0") + card("CD2_2", "-0.0005")
        + "END" + std::string(77, ' ');
    const std::unique_ptr<WcsCalibration> calibration
        = WcsCalibration::fromHeader(header, 640, 480, WcsPixelFrame::topDown(), WcsOrigin::Sidecar, nullptr);
    ASSERT_TRUE(calibration);
    qputenv("SIDEREON_ASTROMETRY_CONFIG", QFile::encodeName(m_record.filePath(QStringLiteral("no.cfg"))));
    qputenv("SIDEREON_ASTROMETRY_INDEX_FOLDER", QFile::encodeName(QFileInfo(m_index).path()));
    qputenv("FAKE_QUERY", "table");
    QString error;
    const std::vector<IndexStar> stars
        = queryFieldCatalogue(*calibration, 640, 480, fake("solution.sh"), &error);
    ASSERT_EQ(stars.size(), 50u) << error.toStdString();
    EXPECT_NEAR(stars[3].visualMagnitude, 8.3, 1e-12);
    const QStringList query = recorded("calls").last().split(QLatin1Char(' '));
    ASSERT_EQ(query.size(), 10);
    EXPECT_NEAR(query[1].toDouble(), 83.8, 1e-3);
    EXPECT_EQ(query[6], QStringLiteral("-T"));

    qputenv("FAKE_QUERY", "garbage");
    EXPECT_TRUE(queryFieldCatalogue(*calibration, 640, 480, fake("solution.sh"), &error).empty());
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_TRUE(
        queryFieldCatalogue(*calibration, 640, 480, QStringLiteral("/nonexistent/solve-field"), &error)
            .empty());
    EXPECT_EQ(error, QStringLiteral("no query-starkd"));
    qunsetenv("SIDEREON_ASTROMETRY_CONFIG");
    qunsetenv("SIDEREON_ASTROMETRY_INDEX_FOLDER");
}

// A query that fails, writes nonsense or hangs past the time limit leaves
// the solution standing, without the extra stars.
TEST_F(CatalogueQuery, AFailingQueryLeavesTheSolution)
{
    for (const char *behaviour : {"", "garbage", "hang"}) {
        SCOPED_TRACE(behaviour);
        qputenv("FAKE_QUERY", behaviour);
        const auto plateSolver = solver();
        // Only the hanging query reaches this limit. A solve that runs out of time during the
        // query still counts as Solved, while running out before a solution gives TimeLimit.
        plateSolver->setTimeLimit(3);
        const SolveResult result = solve(*plateSolver);
        EXPECT_EQ(result.outcome, SolveOutcome::Solved) << result.failure;
        EXPECT_FALSE(result.wcsHeader.empty());
        EXPECT_TRUE(result.catalogueStars.empty());
        EXPECT_LT(m_seconds, 5.0);
        expectNothingLeft();
    }
}

TEST_F(CatalogueQuery, CancelDuringTheQueryEndsWithinASecond)
{
    qputenv("FAKE_QUERY", "hang");
    const auto plateSolver = solver();
    // The second before the cancel lets the solve finish and the query begin. Unlike a failed
    // query, a cancel at this point throws the solution away: the outcome is Cancelled.
    const SolveResult result = solve(*plateSolver, SolveHints(), 1000);
    EXPECT_EQ(result.outcome, SolveOutcome::Cancelled);
    EXPECT_LT(m_seconds, 1.0);
    // Two calls prove that the cancel came during the query and not during the solve.
    EXPECT_EQ(recorded("calls").size(), 2);
    expectNothingLeft();
}

TEST_F(FakeSolver, CrashIsAFailure)
{
    PlateSolver solver(fake("crash.sh"));
    const SolveResult result = solve(solver);
    EXPECT_EQ(result.outcome, SolveOutcome::Failed);
    EXPECT_NE(result.failure.find("crash"), std::string::npos) << result.failure;
    expectNothingLeft();
}

TEST_F(FakeSolver, MissingSolverIsAFailure)
{
    PlateSolver solver(QStringLiteral("/nonexistent/solve-field"));
    const SolveResult result = solve(solver);
    EXPECT_EQ(result.outcome, SolveOutcome::Failed);
    // The message has to name the path that was tried.
    EXPECT_NE(result.failure.find("/nonexistent/solve-field"), std::string::npos) << result.failure;
    expectNothingLeft();
}

TEST_F(FakeSolver, GarbageSolutionIsAFailure)
{
    PlateSolver solver(fake("garbage.sh"));
    const SolveResult result = solve(solver);
    EXPECT_EQ(result.outcome, SolveOutcome::Failed);
    EXPECT_NE(result.failure.find("unreadable"), std::string::npos) << result.failure;
    // A solution that cannot be read must not leave half of its data in the result.
    EXPECT_TRUE(result.wcsHeader.empty());
    EXPECT_TRUE(result.matches.empty());
    expectNothingLeft();
}

TEST_F(FakeSolver, HangingSolverStopsAtTheTimeLimit)
{
    PlateSolver solver(fake("hang.sh"));
    solver.setTimeLimit(1.0);
    const SolveResult result = solve(solver);
    EXPECT_EQ(result.outcome, SolveOutcome::TimeLimit);
    // The margin of two seconds over the limit is for ending the process group.
    EXPECT_LT(m_seconds, 3.0);
    expectNothingLeft();
}

TEST_F(FakeSolver, CancelEndsWithinASecond)
{
    PlateSolver solver(fake("hang.sh"));
    // The 300 ms let the script start, so that a running process is cancelled.
    const SolveResult result = solve(solver, SolveHints(), 300);
    EXPECT_EQ(result.outcome, SolveOutcome::Cancelled);
    EXPECT_LT(m_seconds, 1.0);
    expectNothingLeft();
}

TEST_F(FakeSolver, GrandchildDoesNotOutliveTheSolver)
{
    PlateSolver solver(fake("grandchild.sh"));
    const SolveResult result = solve(solver);
    // The solve ends by itself here, without a cancel or a time limit, so the group has to be
    // cleared after an ordinary exit too.
    EXPECT_EQ(result.outcome, SolveOutcome::NoSolution);
    expectNothingLeft();
}

TEST_F(FakeSolver, DestroyedWhileRunningLeavesNothing)
{
    {
        PlateSolver solver(fake("hang.sh"));
        solver.startWithStars(someStars(), 640, 480, SolveHints());
        // Runs the event loop for a moment so that the process is up before the scope ends.
        QTest::qWait(200);
    }
    // No event loop runs between the destructor and this check, so the destructor itself must have
    // ended the group and removed the files.
    expectNothingLeft();
}

// Fewer than 4 usable stars make no quad: no solution without the
// solver. Stars without finite numbers, outside the picture or found
// twice at one place are not usable.
TEST_F(FakeSolver, TooFewStarsEndWithoutTheSolver)
{
    const double nan = std::nan("");
    const std::vector<std::pair<std::vector<DetectedStar>, int>> lists = {
        {{{1, 1, 5}, {9, 9, 3}}, 2},
        {{{1, 1, 5}, {9, 9, 3}, {50, 50, nan}, {nan, 20, 4}, {20, 20, 2}}, 3},
        {{{1, 1, 5}, {9, 9, 3}, {-3, 20, 4}, {20, 100, 4}, {20, 20, 2}}, 3},
        {{{1, 1, 5}, {9, 9, 3}, {1, 1, 4}, {9, 9, 2}, {20, 20, 2}}, 3},
    };
    for (const auto &[stars, usable] : lists) {
        SCOPED_TRACE(stars.size());
        PlateSolver solver(fake("nofiles.sh"));
        QSignalSpy found(&solver, &PlateSolver::starsFound);
        QSignalSpy finished(&solver, &PlateSolver::finished);
        solver.startWithStars(stars, 100, 100, SolveHints());
        ASSERT_TRUE(finished.wait(2000));
        EXPECT_EQ(finished.first().first().value<SolveResult>().outcome, SolveOutcome::NoSolution);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.first().first().toInt(), usable);
    }
    EXPECT_TRUE(recorded("calls").isEmpty());
}

// A field of `count` round stars on a flat sky, held for a search in the background.
std::shared_ptr<const FieldSamples> starField(int width, int height, int count)
{
    std::vector<uint16_t> values(std::size_t(width) * height, 1000);
    for (int i = 0; i < count; ++i) {
        // The steps of 97 and 61 spread the stars: the first two sit at (20, 20) and (117, 81).
        // The remainder keeps every centre at least 20 pixels from the edges, so the 7 × 7 stamp
        // below stays inside the picture. Width and height must be greater than 40.
        const int cx = 20 + (i * 97) % (width - 40), cy = 20 + (i * 61) % (height - 40);
        // Each star halves with every unit of squared distance: 20000 at the centre, 10000 beside
        // it, 5000 diagonally, and 0 in the corners, where the shift is 18.
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                values[std::size_t(cy + dy) * width + cx + dx] += uint16_t(20000 >> (dx * dx + dy * dy));
    }
    return std::make_shared<FieldSamples>(width, height, std::move(values));
}

// The star search of a picture runs on its own thread: the solve goes on
// from it, and cancelling, the time limit or the solver's end during it
// leave nothing behind and never start the solver.
TEST_F(FakeSolver, StarsSearchedInTheBackgroundReachTheSolver)
{
    PlateSolver solver(fake("nofiles.sh"));
    QSignalSpy found(&solver, &PlateSolver::starsFound);
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.start(starField(640, 480, 20), SolveHints());
    EXPECT_TRUE(solver.isRunning());
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().first().toInt(), 20);
    EXPECT_EQ(finished.first().first().value<SolveResult>().outcome, SolveOutcome::NoSolution);
    // Three tries of the program's list and two of the solver's own search of the picture.
    EXPECT_EQ(recorded("calls").size(), 5);
    expectNothingLeft();
}

TEST_F(FakeSolver, CancelDuringTheStarSearchEndsWithoutTheSolver)
{
    PlateSolver solver(fake("hang.sh"));
    QSignalSpy found(&solver, &PlateSolver::starsFound);
    QSignalSpy finished(&solver, &PlateSolver::finished);
    // Six million pixels keep the search busy long enough for the cancel on the next line to land
    // inside it.
    solver.start(starField(3000, 2000, 300), SolveHints());
    solver.cancel();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.first().first().value<SolveResult>().outcome, SolveOutcome::Cancelled);
    EXPECT_FALSE(solver.isRunning());
    // The search that was cut off reports nothing and starts nothing.
    QTest::qWait(1500);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(recorded("calls").isEmpty());
    // A new solve may start while the old search still runs.
    solver.start(starField(640, 480, 20), SolveHints());
    // Only the second search can raise this signal, since the first was cut off and the list was
    // still empty.
    ASSERT_TRUE(found.wait(20000));
    solver.cancel();
    ASSERT_TRUE(finished.wait(5000));
    // One finished signal for each start, with no late one from the cancelled search.
    EXPECT_EQ(finished.size(), 2);
    expectNothingLeft();
}

TEST_F(FakeSolver, DestroyedDuringTheStarSearchLeavesNothing)
{
    {
        PlateSolver solver(fake("hang.sh"));
        // The scope ends at once, so the solver is destroyed while its search thread may still be
        // working on the picture.
        solver.start(starField(3000, 2000, 300), SolveHints());
    }
    EXPECT_TRUE(recorded("calls").isEmpty());
    expectNothingLeft();
}

TEST_F(FakeSolver, HintsAreFollowedByABlindTry)
{
    PlateSolver solver(fake("nofiles.sh"));
    SolveHints hints;
    hints.raDegrees = 83.8;
    hints.decDegrees = -5.4;
    hints.radiusDegrees = 3;
    hints.scaleLow = 5;
    hints.scaleHigh = 10;
    const SolveResult result = solve(solver, hints);
    EXPECT_EQ(result.outcome, SolveOutcome::NoSolution);
    const QStringList calls = recorded("calls");
    ASSERT_EQ(calls.size(), 6);
    EXPECT_TRUE(
        calls[0].contains(QStringLiteral("--scale-units arcsecperpix --scale-low 5 --scale-high 10")));
    EXPECT_TRUE(calls[0].contains(QStringLiteral("--ra 83.8 --dec -5.4 --radius 3")));
    for (int blind : {1, 2, 3, 4, 5}) {
        EXPECT_FALSE(calls[blind].contains(QStringLiteral("--scale-low")));
        EXPECT_FALSE(calls[blind].contains(QStringLiteral("--ra")));
    }
    // Quads of the 10 brightest stars, among the narrow fields' index files
    // one after another and then among all at once, then of each part of
    // the picture, then of the next 10, the finest and then the widest
    // index files first.
    for (int call : {0, 3, 4})
        EXPECT_TRUE(calls[call].contains(QStringLiteral("/astrometry.cfg "))) << call;
    EXPECT_TRUE(calls[1].contains(QStringLiteral("/astrometry-narrow.cfg ")));
    EXPECT_TRUE(calls[2].contains(QStringLiteral("/astrometry-at-once.cfg ")));
    for (int call : {0, 1, 2, 3})
        EXPECT_TRUE(calls[call].contains(QStringLiteral("--depth 10 "))) << call;
    for (int call : {0, 1, 2, 4, 5}) {
        EXPECT_TRUE(calls[call].contains(QStringLiteral("--uniformize 0"))) << call;
        EXPECT_TRUE(calls[call].contains(QStringLiteral("--quad-size-min 0.3"))) << call;
    }
    EXPECT_TRUE(calls[3].contains(QStringLiteral("--uniformize 10")));
    EXPECT_FALSE(calls[3].contains(QStringLiteral("--quad-size-min")));
    for (int call : {4, 5})
        EXPECT_TRUE(calls[call].contains(QStringLiteral("--depth 11-20 "))) << call;
    EXPECT_TRUE(calls[5].contains(QStringLiteral("/astrometry-widest-first.cfg ")));
    for (const char *option : {"--overwrite", "--no-plots", "--no-remove-lines", "--uniformize 0",
                               "--width 640", "--height 480", "--new-fits none", "--config "})
        EXPECT_TRUE(calls[0].contains(QString::fromLatin1(option))) << option;
    expectNothingLeft();
}

// The deeper tries end when the solver's processes have taken their
// budget of processor time, well within the time limit: no solution, not
// the limit.
TEST_F(FakeSolver, TheDeeperTriesEndOnTheirProcessorTime)
{
    PlateSolver solver(fake("busy.sh"));
    solver.setTimeLimit(600);
    const SolveResult result = solve(solver);
    EXPECT_EQ(result.outcome, SolveOutcome::NoSolution);
    const QStringList calls = recorded("calls");
    ASSERT_EQ(calls.size(), 5);
    for (int call : {3, 4})
        EXPECT_TRUE(calls[call].contains(QStringLiteral("--depth 11-20 "))) << call;
    expectNothingLeft();
}

// The solver is given a config of its own naming the index files of the
// chosen config's folders, not those of the default folder nor of the
// system's config.
TEST_F(FakeSolver, TheSolverSearchesTheChosenConfigsIndexFiles)
{
    // Beside the record: the solver's temporary folder must be left empty.
    const QDir chosen(m_record.filePath(QStringLiteral("chosen")));
    const QDir fallback(m_record.filePath(QStringLiteral("fallback")));
    ASSERT_TRUE(chosen.mkpath(QStringLiteral("stars")) && fallback.mkpath(QStringLiteral(".")));
    for (const QString &path : {chosen.filePath(QStringLiteral("stars/index-4110.fits")),
                                fallback.filePath(QStringLiteral("index-4111.fits"))}) {
        QFile index(path);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    }
    const QString config = chosen.filePath(QStringLiteral("private.cfg"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("inparallel\nadd_path stars\nautoindex\n");
    }
    PlateSolver solver(fake("nofiles.sh"));
    solver.setIndexSearch(config, fallback.path());
    EXPECT_EQ(solve(solver).outcome, SolveOutcome::NoSolution);
    QFile given(m_record.filePath(QStringLiteral("config")));
    ASSERT_TRUE(given.open(QIODevice::ReadOnly));
    // The last try's, the deeper one widest first: whether the files are
    // searched at once is each try's to say, not the config's.
    EXPECT_EQ(given.readAll(),
              "index " + QFile::encodeName(chosen.filePath(QStringLiteral("stars/index-4110.fits"))) + "\n");
    expectNothingLeft();
}

TEST(RememberedScale, GivesAWideRangeForTheSameSizeOnly)
{
    PlateSolver::rememberScale(1234, 567, 3.0);
    EXPECT_EQ(PlateSolver::rememberedScale(1234, 567), 3.0);
    // The same numbers the other way round are another size, so a turned picture gets no scale.
    EXPECT_FALSE(PlateSolver::rememberedScale(567, 1234));
    const SolveHints hints = PlateSolver::withRememberedScale(SolveHints(), 1234, 567);
    ASSERT_TRUE(hints.hasScale());
    // The range is half to twice the remembered scale: 3.0 gives 1.5 to 6.0. These values are
    // exact in binary, so they can be compared for equality.
    EXPECT_EQ(*hints.scaleLow, 1.5);
    EXPECT_EQ(*hints.scaleHigh, 6.0);
    // A scale the picture states itself comes first.
    SolveHints stated;
    stated.scaleLow = 10;
    stated.scaleHigh = 12;
    EXPECT_EQ(*PlateSolver::withRememberedScale(stated, 1234, 567).scaleLow, 10);
    // Settings outlast the test, so the key is removed to keep later solves from picking up this
    // scale.
    QSettings().remove(QStringLiteral("solving/scale"));
}

TEST(TimeLimit, ComesFromTheSettings)
{
    QSettings().setValue(QStringLiteral("solving/timeLimitSeconds"), 12.5);
    // A new solver takes its limit from the settings; once the key is gone, the next one has the
    // default of 60 seconds.
    EXPECT_EQ(PlateSolver().timeLimit(), 12.5);
    QSettings().remove(QStringLiteral("solving/timeLimitSeconds"));
    EXPECT_EQ(PlateSolver().timeLimit(), 60);
}

} // namespace

namespace {

struct CauseCase : NamedCase
{
    const char *solver;
    double scaleLow, scaleHigh; // the hint, ″/px; 0: none
    int roundStars; // of the 12 stars, those that look like stars; the rest are trails
    NoSolutionCause cause;
    const char *text; // how noSolutionText begins
    int calls; // solver runs: a hint beyond the index files is not tried
};

class KnownCauses
    : public FakeSolver
    , public testing::WithParamInterface<CauseCase>
{
};

// A solve that finds nothing says why where the stars or the hinted field
// tell it, also when it ran out of time: the index files here hold quads
// of 22′ to 33°.
TEST_P(KnownCauses, EndTheSolveAsNoSolution)
{
    const CauseCase &c = GetParam();
    const QString folder = m_record.filePath(QStringLiteral("indexes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr double degree = 3.14159265358979323846 / 180;
    ASSERT_TRUE(
        writeIndexFile(folder + QStringLiteral("/index-4107.fits"), 22.0 / 60 * degree, 30.0 / 60 * degree));
    ASSERT_TRUE(writeIndexFile(folder + QStringLiteral("/index-4119.fits"), 23 * degree, 33 * degree));
    PlateSolver solver(fake(c.solver));
    solver.setIndexSearch(m_record.filePath(QStringLiteral("no.cfg")), folder);
    solver.setTimeLimit(3);
    SolveHints hints;
    if (c.scaleLow > 0) {
        hints.scaleLow = c.scaleLow;
        hints.scaleHigh = c.scaleHigh;
    }
    std::vector<DetectedStar> stars = someStars();
    for (int i = 0; i < int(stars.size()); ++i) {
        const bool round = i < c.roundStars;
        stars[std::size_t(i)].a = round ? 1.2 : 4;
        stars[std::size_t(i)].b = round ? 1.1 : 1;
        stars[std::size_t(i)].peak = stars[std::size_t(i)].flux / (2 * 3.14159265358979 * 1.2 * 1.2);
        stars[std::size_t(i)].pixels = 30;
    }
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.startWithStars(stars, 640, 480, hints);
    ASSERT_TRUE(finished.wait(20000));
    const SolveResult result = finished.first().first().value<SolveResult>();
    EXPECT_EQ(result.outcome,
              c.cause == NoSolutionCause::Unknown && std::string(c.solver) == "hang.sh"
                  ? SolveOutcome::TimeLimit
                  : SolveOutcome::NoSolution);
    EXPECT_EQ(result.cause, c.cause);
    EXPECT_EQ(result.starLikeCount, c.roundStars);
    EXPECT_NEAR(result.narrowestFieldDegrees, 22.0 / 60, 1e-9);
    EXPECT_NEAR(result.widestFieldDegrees, 33 / 0.3, 1e-9);
    EXPECT_EQ(noSolutionText(result).rfind(c.text, 0), 0u) << noSolutionText(result);
    if (c.calls >= 0) {
        const QStringList calls = recorded("calls");
        EXPECT_EQ(calls.size(), c.calls);
        // Only a hint within the index files' fields is tried, first.
        for (int call = 0; call < int(calls.size()); ++call)
            EXPECT_EQ(calls[call].contains(QStringLiteral("--scale-low")), call == 0 && c.calls == 6) << call;
    }
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, KnownCauses,
    testing::Values(
        // 640 x 480 px at 0.6″ is 8′ across its diagonal.
        CauseCase{"NarrowerThanTheIndexes", "nofiles.sh", 0.5, 0.6, 12, NoSolutionCause::FieldTooNarrow,
                  "the field is narrower", 5},
        // Its shorter side of 480 px at 1000″ is 133°.
        CauseCase{"WiderThanTheIndexes", "nofiles.sh", 1000, 1200, 12, NoSolutionCause::FieldTooWide,
                  "the field is wider", 5},
        CauseCase{"WithinTheIndexes", "nofiles.sh", 5, 10, 12, NoSolutionCause::Unknown, "no solution", 6},
        CauseCase{"Blind", "nofiles.sh", 0, 0, 12, NoSolutionCause::Unknown, "no solution", 5},
        CauseCase{"FewRoundStars", "nofiles.sh", 0, 0, 5, NoSolutionCause::TooFewStars, "too few stars (5)",
                  5},
        // Out of time, the cause known or not.
        CauseCase{"NarrowOutOfTime", "hang.sh", 0.5, 0.6, 12, NoSolutionCause::FieldTooNarrow,
                  "the field is narrower", -1},
        CauseCase{"FewOutOfTime", "hang.sh", 0, 0, 5, NoSolutionCause::TooFewStars, "too few stars", -1},
        CauseCase{"UnknownOutOfTime", "hang.sh", 0, 0, 12, NoSolutionCause::Unknown, "no solution", -1}),
    caseName);

// The blind tries of the 10 brightest stars follow the index files: the
// narrow fields' files one after another and then all at once where there
// are both kinds; all at once where none is narrow (or none tells its
// quads); all finest first where all are narrow or together they are too
// large to be held at once.
struct IndexPlanCase : NamedCase
{
    std::vector<double> largestQuadsDegrees; // per file; 0: a file whose sizes cannot be read
    qint64 extraBytes; // the first file made this much larger (sparse)
    std::vector<const char *> configs; // of the blind tries of the 10 brightest, in order
};

class BlindTries
    : public FakeSolver
    , public testing::WithParamInterface<IndexPlanCase>
{
};

TEST_P(BlindTries, FollowTheIndexFiles)
{
    const IndexPlanCase &c = GetParam();
    const QString folder = m_record.filePath(QStringLiteral("indexes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    constexpr double degree = 3.14159265358979323846 / 180;
    for (std::size_t i = 0; i < c.largestQuadsDegrees.size(); ++i) {
        const QString file = folder + QStringLiteral("/index-%1.fits").arg(i + 10);
        if (c.largestQuadsDegrees[i] > 0) {
            ASSERT_TRUE(writeIndexFile(file, 0.7 * c.largestQuadsDegrees[i] * degree,
                                       c.largestQuadsDegrees[i] * degree));
        } else {
            QFile unreadable(file);
            ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
        }
        if (i == 0 && c.extraBytes > 0) {
            QFile grown(file);
            ASSERT_TRUE(grown.resize(grown.size() + c.extraBytes));
        }
    }
    PlateSolver solver(fake("nofiles.sh"));
    solver.setIndexSearch(m_record.filePath(QStringLiteral("no.cfg")), folder);
    EXPECT_EQ(solve(solver).outcome, SolveOutcome::NoSolution);
    const QStringList calls = recorded("calls");
    ASSERT_GE(calls.size(), int(c.configs.size()));
    for (std::size_t call = 0; call < c.configs.size(); ++call) {
        EXPECT_TRUE(calls[int(call)].contains(QStringLiteral("--depth 10 "))) << call;
        EXPECT_TRUE(calls[int(call)].contains(QStringLiteral("/") + QLatin1String(c.configs[call]) + " "))
            << call << ": " << calls[int(call)].toStdString();
    }
    // Then the spread try of the brightest stars, never all at once again.
    EXPECT_TRUE(calls[int(c.configs.size())].contains(QStringLiteral("--uniformize 10")));
    for (const QString &call : calls.mid(int(c.configs.size())))
        EXPECT_FALSE(call.contains(QStringLiteral("at-once"))) << call.toStdString();
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Tries, BlindTries,
    testing::Values(IndexPlanCase{{"NarrowAndWide"},
                                  {0.5, 1.4, 2.0, 33},
                                  0,
                                  {"astrometry-narrow.cfg", "astrometry-at-once.cfg"}},
                    IndexPlanCase{{"OnlyWide"}, {2.0, 33}, 0, {"astrometry-at-once.cfg"}},
                    IndexPlanCase{{"SizesUnknown"}, {0, 0}, 0, {"astrometry-at-once.cfg"}},
                    IndexPlanCase{{"OnlyNarrow"}, {0.5, 1.4}, 0, {"astrometry.cfg"}},
                    IndexPlanCase{{"TooLargeAtOnce"}, {0.5, 33}, qint64(3) << 30, {"astrometry.cfg"}}),
    caseName);

} // namespace

namespace {

struct PictureFileCase : NamedCase
{
    const char *file; // handed to setPictureFile, in the record folder; "" for none
    bool made; // the file is there
    bool fileItself; // the solver's own search reads it, not the written picture
};

class TheSolversOwnSearch
    : public FakeSolver
    , public testing::WithParamInterface<PictureFileCase>
{
};

// Between the tries of the program's list the solver searches the picture
// itself, halved with its own depth and then whole on its 40 brightest
// stars, in place of the list's spread and widest-first tries: its own
// file where it counts rows as the program does, else the grey values
// written as a FITS image, rows from the top.
TEST_P(TheSolversOwnSearch, ReadsThePictureAsTheProgramDoes)
{
    const PictureFileCase &c = GetParam();
    PlateSolver solver(fake("nofiles.sh"));
    QString file;
    if (*c.file)
        file = m_record.filePath(QString::fromLatin1(c.file));
    if (c.made) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    solver.setPictureFile(file);
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.start(starField(640, 480, 20), SolveHints());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().first().value<SolveResult>().outcome, SolveOutcome::NoSolution);
    const QStringList calls = recorded("calls");
    ASSERT_EQ(calls.size(), 5);
    for (int call : {0, 1})
        EXPECT_TRUE(calls[call].contains(QStringLiteral("--depth 10 "))) << call;
    EXPECT_TRUE(calls[3].contains(QStringLiteral("--depth 11-20 ")));
    EXPECT_TRUE(calls[3].contains(QStringLiteral("/astrometry.cfg ")));
    EXPECT_TRUE(calls[2].contains(QStringLiteral("--downsample 2 ")));
    EXPECT_FALSE(calls[2].contains(QStringLiteral("--depth"))) << "the solver's own depth";
    EXPECT_FALSE(calls[4].contains(QStringLiteral("--downsample")));
    EXPECT_TRUE(calls[4].contains(QStringLiteral("--depth 1-40 ")));
    for (int call : {2, 4}) {
        EXPECT_TRUE(calls[call].contains(QStringLiteral("/astrometry-widest-first.cfg "))) << call;
        EXPECT_FALSE(calls[call].contains(QStringLiteral("--x-column"))) << call;
    }
    const QStringList own = calls[4].split(QLatin1Char(' '));
    EXPECT_EQ(calls[2].split(QLatin1Char(' ')).last(), own.last());
    if (c.fileItself) {
        EXPECT_EQ(own.last(), file);
    } else {
        EXPECT_TRUE(own.last().endsWith(QStringLiteral("/picture.fits"))) << own.last().toStdString();
        fitsfile *fits = nullptr;
        int status = 0;
        const QByteArray path = QFile::encodeName(m_record.filePath(QStringLiteral("picture.fits")));
        ASSERT_EQ(fits_open_image(&fits, path.constData(), READONLY, &status), 0);
        long size[2] = {0, 0};
        fits_get_img_size(fits, 2, size, &status);
        // The first star's middle, (20, 20) from the top, is FITS pixel (21, 21).
        long first[2] = {21, 21};
        float value = 0;
        fits_read_pix(fits, TFLOAT, first, 1, nullptr, &value, nullptr, &status);
        fits_close_file(fits, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(size[0], 640);
        EXPECT_EQ(size[1], 480);
        EXPECT_GT(value, 1000);
    }
    expectNothingLeft();
}

// The picture is written for the solver's own search only when a solve
// gets that far: a solution on the first try never writes it, and the
// tries before the own search run without it.
TEST_F(FakeSolver, ThePictureIsWrittenOnlyForTheSolversOwnSearch)
{
    {
        PlateSolver solver(fake("nofiles.sh"));
        QSignalSpy finished(&solver, &PlateSolver::finished);
        solver.start(starField(640, 480, 20), SolveHints());
        ASSERT_TRUE(finished.wait(20000));
        const QStringList calls = recorded("calls");
        const QStringList written = recorded("written");
        ASSERT_EQ(written.size(), calls.size());
        for (int call = 0; call < int(calls.size()); ++call)
            EXPECT_EQ(written[call] == QStringLiteral("yes"),
                      calls[call].contains(QStringLiteral("/picture.fits")) || call > 2)
                << call;
        expectNothingLeft();
    }
    QFile::remove(m_record.filePath(QStringLiteral("calls")));
    QFile::remove(m_record.filePath(QStringLiteral("written")));
    const QDir files(m_record.filePath(QStringLiteral("solution")));
    ASSERT_TRUE(files.mkpath(QStringLiteral(".")));
    const std::string header = card("CTYPE1", "'RA---TAN'") + card("CTYPE2", "'DEC--TAN'")
        + card("CRVAL1", "83.8") + card("CRVAL2", "-5.4") + card("CRPIX1", "320.5") + card("CRPIX2", "240.5")
        + card("CD1_1", "-0.0005") + card("CD1_2", "0") + card("CD2_1", "0") + card("CD2_2", "-0.0005");
    ASSERT_TRUE(writeSolutionFiles(files.path(), header, {{10, 5, 1.46, -0.09}}, {}));
    qputenv("FAKE_SOLUTION_FILES", QFile::encodeName(files.path()));
    PlateSolver solver(fake("solution.sh"));
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.start(starField(640, 480, 20), SolveHints());
    ASSERT_TRUE(finished.wait(20000));
    qunsetenv("FAKE_SOLUTION_FILES");
    EXPECT_EQ(finished.first().first().value<SolveResult>().outcome, SolveOutcome::Solved);
    // The solver's one try and the catalogue query after it.
    const QStringList written = recorded("written");
    EXPECT_FALSE(written.isEmpty());
    for (const QString &call : written)
        EXPECT_EQ(call, QStringLiteral("no"));
    expectNothingLeft();
}

// The solver's own search ends when its processes have taken their few
// seconds of processor time, well within the time limit: a picture that
// is not the sky ends with no solution, not the limit (nor a share of it).
TEST_F(FakeSolver, TheOwnSearchEndsOnItsProcessorTime)
{
    PlateSolver solver(fake("busy.sh"));
    solver.setTimeLimit(3600);
    QSignalSpy finished(&solver, &PlateSolver::finished);
    solver.start(starField(640, 480, 20), SolveHints());
    ASSERT_TRUE(finished.wait(300000));
    EXPECT_EQ(finished.first().first().value<SolveResult>().outcome, SolveOutcome::NoSolution);
    EXPECT_EQ(recorded("calls").size(), 5);
    expectNothingLeft();
}

struct OwnSearchSizeCase : NamedCase
{
    int width, height;
    bool halved;
    const char *downsample; // "" for none
};

class TheOwnSearchsPicture : public testing::TestWithParam<OwnSearchSizeCase>
{
};

// A picture from 1000 pixels on its shorter side is halved for the whole
// search and quartered for the halved one.
TEST_P(TheOwnSearchsPicture, IsHalvedFromAThousandPixels)
{
    const OwnSearchSizeCase &c = GetParam();
    const QString arguments
        = PlateSolver::solverArguments(QStringLiteral("picture.fits"), QStringLiteral("out"),
                                       QStringLiteral("astrometry-widest-first.cfg"), c.width, c.height,
                                       {.hints = SolveHints(), .ownExtraction = true, .halved = c.halved}, 10)
              .join(QLatin1Char(' '));
    if (*c.downsample)
        EXPECT_TRUE(arguments.contains(QStringLiteral("--downsample %1 ").arg(QLatin1String(c.downsample))))
            << arguments.toStdString();
    else
        EXPECT_FALSE(arguments.contains(QStringLiteral("--downsample"))) << arguments.toStdString();
    EXPECT_EQ(arguments.contains(QStringLiteral("--depth 1-40 ")), !c.halved) << arguments.toStdString();
    EXPECT_TRUE(arguments.endsWith(QStringLiteral(" picture.fits")));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TheOwnSearchsPicture,
                         testing::Values(OwnSearchSizeCase{"Small", 800, 600, false, ""},
                                         OwnSearchSizeCase{"SmallHalved", 800, 600, true, "2"},
                                         OwnSearchSizeCase{"Large", 3000, 1000, false, "2"},
                                         OwnSearchSizeCase{"LargeHalved", 1000, 3000, true, "4"}),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Tries, TheSolversOwnSearch,
                         testing::Values(PictureFileCase{"NoFile", "", false, false},
                                         PictureFileCase{"Jpeg", "field.jpg", true, true},
                                         PictureFileCase{"Fits", "field.fits", true, false},
                                         PictureFileCase{"Missing", "gone.jpg", false, false}),
                         caseName);

} // namespace
