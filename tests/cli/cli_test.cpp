// sidereon-cli run as a program with no display: solve, measure, the ASTAP route, its exit statuses and ends.
#include "imageio/imageloader.h"
#include "skywcs/wcscalibration.h"
#include "solving/solvingtestsupport.h"
#include "support/namedcase.h"
#include "support/syntheticsky.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fstream>
#include <map>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180;
// The rendered field's truth (tests/e2e/e2e_helper solvefield).
constexpr double kTrueRa = 83.8, kTrueDec = -5.4, kTrueScale = 7.2;

// One finished run of the program. It stays an aggregate with its fields in this order because
// run() and the interrupted-batch test fill it by braces: status, then standard output, then
// standard error.
struct CliRun
{
    // Also the value run() gives for a program that died of a signal, so a crash cannot match any
    // status a test expects.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Parses standard output as one JSON object per line. Blank lines are passed over, because the
    // newline after the last object leaves an empty piece at the end of the split.
    std::vector<QJsonObject> jsonLines() const
    {
        std::vector<QJsonObject> lines;
        for (const QByteArray &line : out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            // A line that does not parse fails the test but still adds an empty object, so the
            // number of objects returned stays equal to the number of non-blank lines printed.
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
            lines.push_back(document.object());
        }
        return lines;
    }
};

// Tests that need a true solution skip themselves when this is false. It wants both the solver on
// the PATH and one Tycho-2 index file at its usual place, since the program without an index
// cannot solve the field.
bool realSolverInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("solve-field")).isEmpty()
        && QFile::exists(QStringLiteral("/usr/share/astrometry/index-tycho2-10.littleendian.fits"));
}

// The 2° Orion field as FITS (rendered by e2e_helper) and as a JPEG of the
// same pixels, made once for every test.
class CliPictures
{
public:
    // The pictures are made at the first call and kept in a function-local static, so the slow
    // rendering happens once per test process and the folder is removed when the process ends.
    // Tests work on copies, as they write beside their picture or into it.
    static CliPictures &get()
    {
        static CliPictures pictures;
        return pictures;
    }
    QString fits() const { return m_folder.filePath(QStringLiteral("field.fits")); }
    QString jpeg() const { return m_folder.filePath(QStringLiteral("field.jpg")); }
    QString truth() const { return m_folder.filePath(QStringLiteral("truth.txt")); }
    bool ready() const { return m_ready; }

private:
    CliPictures()
    {
        // The helper writes both the FITS field and its truth file, using the Tycho-2 stars of the
        // test data.
        QProcess render;
        render.start(QStringLiteral(SIDEREON_E2E_HELPER),
                     {QStringLiteral("solvefield"), fits(), truth(),
                      QStringLiteral(SIDEREON_SOLVING_DATA "/tycho2-orion.txt")});
        render.waitForFinished(-1);
        // The JPEG is saved from the picture the program's own loader shows, so both files hold
        // the same field with the same side up and one set of true values serves for both. If the
        // rendering failed, the && keeps the save from being tried and ready() stays false.
        const QImage shown = loadSkyImage(fits());
        m_ready = render.exitCode() == 0 && shown.save(jpeg(), "JPEG", 92);
    }
    QTemporaryDir m_folder;
    bool m_ready = false;
};

// Gives each test a fresh work folder holding its pictures, settings, temporary files and solver
// records. A test copies a picture in, picks a fake solver if it wants one, runs the program with
// that environment and then looks at the output and at what is left in the folder. GoogleTest
// makes a new fixture object per test, so nothing carries over.
class Cli : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test works with a picture
        // that was not rendered.
        ASSERT_TRUE(CliPictures::get().ready());
        ASSERT_TRUE(m_work.isValid());
        QDir().mkpath(path("config"));
        // TMPDIR points here, so the folder has to exist before the program starts, and it starts
        // empty, which is what expectNothingLeft() relies on at the end.
        QDir().mkpath(path("tmp"));
        QDir().mkpath(path("record"));
    }

    QString path(const QString &name) const { return m_work.filePath(name); }
    QString path(const char *name) const { return path(QString::fromLatin1(name)); }

    // A copy of a test picture in the work folder.
    QString copyOf(const QString &picture, const QString &name)
    {
        // QFile::copy does not replace an existing file, so within one test each picture needs a
        // name of its own.
        const QString target = path(name);
        QFile::copy(picture, target);
        return target;
    }

    // The program's environment: no display of any kind, settings and
    // temporary files of its own, the solver given (a fake) or the real one.
    QProcessEnvironment environment() const
    {
        // Starts from the caller's environment because PATH is needed to find the real
        // solve-field; what could change a result is then removed or replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Values inherited from the developer's session would let the program find a display or
        // another solver, and the tests would then pass or fail by the machine they run on.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SIDEREON_SOLVE_FIELD"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        // The folder where the solver scripts leave their notes: "groups" for process groups and
        // "calls" for command lines. The tests read both after a run.
        env.insert(QStringLiteral("FAKE_SOLVER_RECORD"), path("record"));
        // Only a test that set a solver gets the index override. With m_solver empty the program
        // finds the installed solver and its index files by itself.
        if (!m_solver.isEmpty()) {
            env.insert(QStringLiteral("SIDEREON_SOLVE_FIELD"), m_solver);
            // A fake index, so that the solver is run at all.
            QDir().mkpath(path("index"));
            // Opening for writing creates the file, and the destructor closes it empty at the end
            // of the block. Its name is all it offers, which is enough for scripts that do not
            // read an index.
            QFile index(path("index/index-fake-07.fits"));
            index.open(QIODevice::WriteOnly);
            // Names a file that no test creates, in place of the machine's own astrometry
            // configuration.
            env.insert(QStringLiteral("SIDEREON_ASTROMETRY_CONFIG"), path("none.cfg"));
            env.insert(QStringLiteral("SIDEREON_ASTROMETRY_INDEX_FOLDER"), path("index"));
        }
        return env;
    }

    // Has to be called before run() or environment(), because the solver's path is read when the
    // environment is built.
    void useFakeSolver(const char *name)
    {
        m_solver = QStringLiteral(SIDEREON_FAKE_SOLVERS "/") + QString::fromLatin1(name);
    }

    // Runs the program to its end and collects all it printed. The program can be given by another
    // path, which the ASTAP tests use to start the same binary under a different name.
    CliRun run(const QStringList &arguments, const QString &program = QStringLiteral(SIDEREON_CLI))
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_work.path());
        process.start(program, arguments);
        // Waits without a time limit. QProcess keeps reading both output channels while it waits,
        // so a program that prints much does not block on a full pipe.
        process.waitForFinished(-1);
        // exitCode() has a meaning only after a normal exit, so a run ended by a signal is
        // reported as -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // Nothing of a solver is left: no process of the groups the fakes
    // noted, no temporary file.
    void expectNothingLeft() const
    {
        // The file holds one process group id per line. When no fake solver noted one, the file is
        // absent and only the temporary folder is checked. The empty piece after the last newline
        // is skipped, as it would be read as group 0.
        QFile groups(path("record/groups"));
        if (groups.open(QIODevice::ReadOnly))
            for (const QByteArray &group : groups.readAll().split('\n'))
                if (!group.isEmpty())
                    EXPECT_FALSE(groupHasLiveProcess(group.toLongLong())) << group.constData();
        EXPECT_TRUE(
            QDir(path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    // Deleted with the fixture, together with everything the program wrote into it.
    QTemporaryDir m_work;
    // Path of the solver to use instead of the installed one; empty means the real one.
    QString m_solver;
};

// Checks one JSON line against the rendered truth. Positions may be off by one arcsecond, 1/3600
// of a degree, which at 7.2″ a pixel is about 0.14 pixel. A key missing from the line reads as
// false or 0, and so fails here too.
void expectTrueCentre(const QJsonObject &line)
{
    EXPECT_TRUE(line[QStringLiteral("solved")].toBool())
        << line[QStringLiteral("reason")].toString().toStdString();
    EXPECT_NEAR(line[QStringLiteral("ra")].toDouble(), kTrueRa, 1.0 / 3600);
    EXPECT_NEAR(line[QStringLiteral("dec")].toDouble(), kTrueDec, 1.0 / 3600);
    EXPECT_NEAR(line[QStringLiteral("scale")].toDouble(), kTrueScale, 0.01);
}

// The sky at the picture's centre by a sidecar read back as the window reads it.
sph sidecarCentre(const QString &sidecar, const QString &picture)
{
    // The picture is loaded as well as the sidecar, because a sidecar's pixel coordinates mean
    // nothing without the picture's size and the direction its rows run in.
    const SkyPicture shown = loadSkyPicture(picture);
    const int width = shown.display.width(), height = shown.display.height();
    QFile file(sidecar);
    file.open(QIODevice::ReadOnly);
    // A picture without a FITS header, such as the JPEG, has its rows counted from the top; for a
    // FITS picture the frame follows from its header and height. A wrong choice would mirror the
    // solution top to bottom.
    const WcsPixelFrame frame
        = shown.fitsHeader.empty() ? WcsPixelFrame::topDown() : fitsPictureFrame(shown.fitsHeader, height);
    std::string error;
    const auto wcs = WcsCalibration::fromHeader(file.readAll().toStdString(), width, height, frame,
                                                WcsOrigin::Sidecar, &error);
    EXPECT_TRUE(wcs) << error;
    // Pixel centres lie at whole numbers from 0, so the middle of a picture 1000 wide is 499.5.
    // Without a solution the result is NAN, which fails every EXPECT_NEAR, so a caller cannot pass
    // by accident.
    return wcs ? wcs->skyAt((width - 1) / 2.0, (height - 1) / 2.0) : sph{NAN, NAN, 1};
}

// A row of the picture tests. The first value in the braces goes to the NamedCase base, the name
// of the case, and the others follow in the order declared here.
struct PictureCase : NamedCase
{
    bool jpeg;
    bool hinted;
};

// Each row's picture copied into the work folder as sky.jpg or sky.fits,
// and the hint a hinted row gives.
class CliPicture
    : public Cli
    , public testing::WithParamInterface<PictureCase>
{
protected:
    // Both kinds are named "sky", so the sidecar is sky.wcs whichever row runs.
    QString rowPicture()
    {
        return GetParam().jpeg ? copyOf(CliPictures::get().jpeg(), QStringLiteral("sky.jpg"))
                               : copyOf(CliPictures::get().fits(), QStringLiteral("sky.fits"));
    }
    // The hint is deliberately a little off the truth: 83.5 and -5 against 83.8 and -5.4, well
    // within the radius of 3°. The field of view of 2° is the true one, 1000 pixels of 7.2″.
    // Values are given both as --name=value and as a separate argument, so both spellings are
    // parsed.
    static QStringList rowHint()
    {
        if (!GetParam().hinted)
            return {};
        return {QStringLiteral("--ra=83.5"), QStringLiteral("--dec=-5"), QStringLiteral("--radius=3"),
                QStringLiteral("--fov"), QStringLiteral("2")};
    }
};

// Checks the solution twice: as printed in the JSON line, and as read back from the sidecar
// through the same calibration code the window uses. A file written in the wrong pixel frame would
// pass the first check and fail the second.
TEST_P(CliPicture, SolvesAndWritesTheSidecarTheWindowReads)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const QString picture = rowPicture();
    const CliRun result
        = run(QStringList{QStringLiteral("solve"), QStringLiteral("--json"), picture} + rowHint());
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    const std::vector<QJsonObject> lines = result.jsonLines();
    // Stops the test here if the count is wrong, because the checks below index the first line.
    ASSERT_EQ(lines.size(), 1u);
    expectTrueCentre(lines[0]);
    EXPECT_EQ(lines[0][QStringLiteral("file")].toString(), picture);
    EXPECT_GT(lines[0][QStringLiteral("stars")].toInt(), 20);
    EXPECT_LT(lines[0][QStringLiteral("rms")].toDouble(), 1.0);
    const QString sidecar = path("sky.wcs");
    EXPECT_EQ(lines[0][QStringLiteral("wcs")].toString(), sidecar);
    const sph centre = sidecarCentre(sidecar, picture);
    EXPECT_NEAR(centre.lon / kDegree, kTrueRa, 1.0 / 3600);
    EXPECT_NEAR(centre.lat / kDegree, kTrueDec, 1.0 / 3600);
    expectNothingLeft();
}

// The truth's three stars, "measure X Y RA DEC" (radians), at their pixels.
TEST_P(CliPicture, MeasuresTheStarsSkyPositions)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const PictureCase &row = GetParam();
    const QString picture = rowPicture();
    // The truth file is read word by word, so lines that begin with another word are passed over.
    // A "measure" with fewer than four numbers after it puts the stream in a failed state, adds no
    // star and ends the loop.
    std::ifstream truth(CliPictures::get().truth().toStdString());
    std::vector<std::array<double, 4>> stars;
    for (std::string word; truth >> word;) {
        std::array<double, 4> star{};
        if (word == "measure" && truth >> star[0] >> star[1] >> star[2] >> star[3])
            stars.push_back(star);
    }
    // An empty list would make the loop over the stars check nothing, and the test would pass
    // without having measured any.
    ASSERT_FALSE(stars.empty());
    // Hinted: solved first by `solve`, then measured on its sidecar; else measure solves.
    if (row.hinted)
        ASSERT_EQ(run(QStringList{QStringLiteral("solve"), picture} + rowHint()).exitCode, 0);
    // No hint is given to measure itself, so a row marked as hinted can only profit from the
    // sidecar that the solve before it left beside the picture.
    QStringList arguments = {QStringLiteral("measure"), QStringLiteral("--json"), picture};
    QFile csv(path("positions.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("x,y\n");
    // Each position is a whole pixel moved one right and one up: a star at 412.3, 300.6 is written
    // as 413,300. The result is close to the truth only if the centroid was really measured.
    for (const auto &star : stars) {
        // A pixel off the star's centre: the centroid finds it.
        csv.write(QByteArray::number(std::lround(star[0]) + 1) + ','
                  + QByteArray::number(std::lround(star[1]) - 1) + '\n');
    }
    // Closing writes out the buffered rows; the program would otherwise read a short or empty
    // file.
    csv.close();
    arguments << QStringLiteral("--positions") << csv.fileName();
    const CliRun result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    const std::vector<QJsonObject> lines = result.jsonLines();
    // One output line per position, in the order of the file, is what lets the loop below compare
    // line i with star i.
    ASSERT_EQ(lines.size(), stars.size());
    for (std::size_t i = 0; i < stars.size(); ++i) {
        EXPECT_TRUE(lines[i][QStringLiteral("star")].toBool());
        // Tells where the solution came from: "wcs" when measure found the sidecar of the earlier
        // solve, "solved" when it had to solve the picture itself.
        EXPECT_EQ(lines[i][QStringLiteral("wcs")].toString(),
                  row.hinted ? QStringLiteral("wcs") : QStringLiteral("solved"));
        const double ra = lines[i][QStringLiteral("ra")].toDouble() * kDegree;
        const double dec = lines[i][QStringLiteral("dec")].toDouble() * kDegree;
        // The true angle between the two directions is compared, so no correction for declination
        // is needed. Two arcseconds are about 0.28 pixel at this scale.
        EXPECT_LT(syntheticsky::separation(ra, dec, stars[i][2], stars[i][3]) / syntheticsky::kArcsec, 2.0)
            << "star " << i;
        EXPECT_FALSE(lines[i][QStringLiteral("ra_text")].toString().isEmpty());
        // The frame's zero point from its Tycho-2 stars, the star's magnitude in VT.
        const QJsonObject &line = lines[i];
        EXPECT_EQ(line[QStringLiteral("band")].toString(), QStringLiteral("VT"));
        EXPECT_EQ(line[QStringLiteral("phot_cat")].toString(), QStringLiteral("Tycho-2"));
        EXPECT_GE(line[QStringLiteral("phot_stars")].toInt(), 20);
        EXPECT_GT(line[QStringLiteral("phot_ap")].toDouble(), 2.0);
        EXPECT_TRUE(line[QStringLiteral("unfiltered")].toBool());
        EXPECT_EQ(line[QStringLiteral("mag_approx")].toBool(), row.jpeg);
        if (row.jpeg) {
            // Not linear: a clipped star has no magnitude, any other's error
            // is at least the catalogue stars' scatter about the fit.
            EXPECT_NE(line[QStringLiteral("mag")].isDouble(), line[QStringLiteral("saturated")].toBool());
            // The error is compared only when there is a magnitude, since a saturated star has
            // none.
            if (line[QStringLiteral("mag")].isDouble()) {
                EXPECT_GE(line[QStringLiteral("mag_error")].toDouble(),
                          line[QStringLiteral("rms_mag")].toDouble());
            }
        } else {
            // The field's fluxes are 2e5 units at magnitude 8: a zero point of 21.2526.
            EXPECT_NEAR(line[QStringLiteral("zero_point")].toDouble(), 21.2526, 0.02);
            // The zero point above is 8 + 2.5·log10(2e5) = 21.2526. The magnitude limits below,
            // 7.5 and 11, correspond to fluxes of about 3.2e5 and 1.3e4 units in this field.
            ASSERT_TRUE(line[QStringLiteral("mag")].isDouble()) << "star " << i;
            EXPECT_GT(line[QStringLiteral("mag_error")].toDouble(), 0);
            EXPECT_LT(line[QStringLiteral("mag_error")].toDouble(), 0.02);
            EXPECT_GT(line[QStringLiteral("mag")].toDouble(), 7.5);
            EXPECT_LT(line[QStringLiteral("mag")].toDouble(), 11);
        }
    }
}

// The two kinds of picture, each with and without a hint.
INSTANTIATE_TEST_SUITE_P(Pictures, CliPicture,
                         testing::Values(PictureCase{"fits_blind", false, false},
                                         PictureCase{"fits_hinted", false, true},
                                         PictureCase{"jpeg_blind", true, false},
                                         PictureCase{"jpeg_hinted", true, true}),
                         caseName);

// The arguments are given as written on a command line, without the program's name; the first
// value in the braces names the case.
struct UsageCase : NamedCase
{
    std::vector<const char *> arguments;
};

class CliUsage
    : public Cli
    , public testing::WithParamInterface<UsageCase>
{
};

// Status 2 is kept for wrong arguments, apart from 1 for a picture not solved and 3 for one not
// readable. The message goes to standard error, and standard output stays empty so that a script
// reading the results gets no stray line.
TEST_P(CliUsage, BadUsageIsStatusTwoAndNothingWritten)
{
    QStringList arguments;
    for (const char *argument : GetParam().arguments)
        arguments << QString::fromLatin1(argument);
    // The picture named in the arguments really exists, so the refusal comes from the arguments
    // and not from a missing file.
    copyOf(CliPictures::get().fits(), QStringLiteral("sky.fits"));
    const CliRun result = run(arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(result.err.contains("sidereon-cli:")) << result.err.constData();
    EXPECT_FALSE(QFile::exists(path("sky.wcs")));
}

// Each row has one mistake in an otherwise plausible command: a value out of range (a declination
// of 91), half of a pair, a reversed range (3 to 1), the scale given in two ways, a count that is
// zero or not whole, or a pixel written with a semicolon. An option added with such rules belongs
// here as well.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliUsage,
    testing::Values(UsageCase{"nothing", {}}, UsageCase{"unknown_command", {"solv", "sky.fits"}},
                    UsageCase{"no_file", {"solve"}},
                    UsageCase{"unknown_option", {"solve", "--fast", "sky.fits"}},
                    UsageCase{"ra_without_dec", {"solve", "--ra", "10", "sky.fits"}},
                    UsageCase{"dec_beyond_pole", {"solve", "--ra", "10", "--dec", "91", "sky.fits"}},
                    UsageCase{"scale_low_alone", {"solve", "--scale-low", "1", "sky.fits"}},
                    UsageCase{"scale_range_upside_down",
                              {"solve", "--scale-low", "3", "--scale-high", "1", "sky.fits"}},
                    UsageCase{"fov_and_scale",
                              {"solve", "--fov", "2", "--scale-low", "1", "--scale-high", "3", "sky.fits"}},
                    UsageCase{"no_jobs", {"solve", "--jobs", "0", "sky.fits"}},
                    UsageCase{"half_a_job", {"solve", "--jobs", "1.5", "sky.fits"}},
                    UsageCase{"time_limit_not_a_number", {"solve", "--time-limit", "soon", "sky.fits"}},
                    UsageCase{"value_missing", {"solve", "sky.fits", "--radius"}},
                    UsageCase{"measure_without_pixels", {"measure", "sky.fits"}},
                    UsageCase{"measure_bad_pixel", {"measure", "sky.fits", "--at", "10;20"}},
                    UsageCase{"measure_two_pictures", {"measure", "sky.fits", "sky.fits", "--at", "1,2"}}),
    caseName);

TEST_F(Cli, HelpAndVersionNeedNoDisplay)
{
    const CliRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Usage: sidereon-cli solve"));
    EXPECT_TRUE(help.out.contains("Exit status"));
    // The version line is compared byte for byte, its newline included, because other programs may
    // read it.
    const CliRun version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("sidereon-cli " SIDEREON_VERSION "\n"));
}

// Without --json: a heading and one row per picture, the centre in the precise notation.
TEST_F(Cli, TableHasOneRowPerPicture)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const QString picture = copyOf(CliPictures::get().fits(), QStringLiteral("sky.fits"));
    // The second picture is never created. One unreadable picture is enough for status 3, even
    // though the other one is solved.
    const CliRun result = run({QStringLiteral("solve"), picture, path("missing.jpg")});
    EXPECT_EQ(result.exitCode, 3);
    // Trimming first removes the last newline, which would otherwise count as a fourth, empty
    // line.
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("status")) << lines[0].constData();
    // Rows may come in the order the pictures finish, so the solved one is looked up by its first
    // word instead of by its place.
    const QByteArray solved = lines[1].startsWith("solved") ? lines[1] : lines[2];
    const QByteArray unreadable = lines[1].startsWith("solved") ? lines[2] : lines[1];
    // The true centre written out: 83.8° / 15 = 5.58667 h, which is 05h35m12s, and -5.4° is
    // -05d24'00".
    EXPECT_TRUE(solved.contains("05h35m12.00")) << solved.constData();
    EXPECT_TRUE(solved.contains("-05d24'00.0")) << solved.constData();
    EXPECT_TRUE(solved.endsWith(picture.toUtf8())) << solved.constData();
    EXPECT_TRUE(unreadable.startsWith("unreadable")) << unreadable.constData();
    EXPECT_TRUE(unreadable.contains("missing.jpg")) << unreadable.constData();
    // No terminal: no progress bar, no summary.
    EXPECT_TRUE(result.err.isEmpty()) << result.err.constData();
}

TEST_F(Cli, NotAPictureIsStatusThreeAndTheBatchGoesOn)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    // A text file with a picture's extension, so the failure comes from its content; missing.fits
    // covers the file that is not there.
    QFile text(path("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("clear skies\n");
    text.close();
    const QString picture = copyOf(CliPictures::get().fits(), QStringLiteral("sky.fits"));
    const CliRun result = run(
        {QStringLiteral("solve"), QStringLiteral("--json"), text.fileName(), picture, path("missing.fits")});
    EXPECT_EQ(result.exitCode, 3);
    const std::vector<QJsonObject> lines = result.jsonLines();
    ASSERT_EQ(lines.size(), 3u);
    // Lines are looked up by file because their order is not relied on. The count is checked
    // before, since two lines for the same file would merge into one entry, and a file without a
    // line reads as an empty object and fails the comparison.
    std::map<QString, QJsonObject> byFile;
    for (const QJsonObject &line : lines)
        byFile[line[QStringLiteral("file")].toString()] = line;
    EXPECT_EQ(byFile[text.fileName()][QStringLiteral("status")].toString(), QStringLiteral("unreadable"));
    EXPECT_FALSE(byFile[text.fileName()][QStringLiteral("reason")].toString().isEmpty());
    EXPECT_EQ(byFile[path("missing.fits")][QStringLiteral("status")].toString(),
              QStringLiteral("unreadable"));
    expectTrueCentre(byFile[picture]);
    EXPECT_FALSE(QFile::exists(path("notes.wcs")));
}

// A way for the solver to fail: the script that plays it, and words that the reported reason has
// to contain.
struct FakeCase : NamedCase
{
    const char *solver;
    const char *reason;
};

class CliFakeSolver
    : public Cli
    , public testing::WithParamInterface<FakeCase>
{
};

// Each picture of the batch is reported with the solver's failure, and the batch goes on.
TEST_P(CliFakeSolver, IsReportedPerPicture)
{
    // The fakes stand in for solve-field, so these failures are tested on machines without the
    // real solver too.
    useFakeSolver(GetParam().solver);
    const QString first = copyOf(CliPictures::get().fits(), QStringLiteral("a.fits"));
    const QString second = copyOf(CliPictures::get().jpeg(), QStringLiteral("b.jpg"));
    // The limit of 2 seconds is what ends the hanging solver. With two jobs both pictures are
    // under way together, so one failure must not disturb the other.
    const CliRun result = run({QStringLiteral("solve"), QStringLiteral("--json"),
                               QStringLiteral("--time-limit=2"), QStringLiteral("--jobs=2"), first, second});
    EXPECT_EQ(result.exitCode, 1) << result.err.constData();
    const std::vector<QJsonObject> lines = result.jsonLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const QJsonObject &line : lines) {
        EXPECT_FALSE(line[QStringLiteral("solved")].toBool());
        EXPECT_EQ(line[QStringLiteral("status")].toString(), QStringLiteral("not-solved"));
        EXPECT_TRUE(
            line[QStringLiteral("reason")].toString().contains(QString::fromLatin1(GetParam().reason)))
            << line[QStringLiteral("reason")].toString().toStdString();
        // The key has to be there and hold null. A missing key is "undefined" in Qt and not null,
        // so leaving it out would fail here.
        EXPECT_TRUE(line[QStringLiteral("ra")].isNull());
    }
    EXPECT_FALSE(QFile::exists(path("a.wcs")));
    EXPECT_FALSE(QFile::exists(path("b.wcs")));
    // Matters most for the hanging solver, which has to be ended with its whole process group once
    // the limit is reached.
    expectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(Solvers, CliFakeSolver,
                         testing::Values(FakeCase{"hangs", "hang.sh", "time limit"},
                                         FakeCase{"crashes", "crash.sh", "crashed"},
                                         FakeCase{"writes_garbage", "garbage.sh", "unreadable solution"},
                                         FakeCase{"finds_nothing", "nofiles.sh", "no solution"}),
                         caseName);

TEST_F(Cli, NeverWritesOverASidecarWithoutOverwrite)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const QString picture = copyOf(CliPictures::get().fits(), QStringLiteral("sky.fits"));
    QFile sidecar(path("sky.wcs"));
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    // Content that is no WCS at all, so the file can be told apart from any sidecar the program
    // writes.
    sidecar.write("mine");
    sidecar.close();
    const CliRun kept = run({QStringLiteral("solve"), QStringLiteral("--json"), picture});
    // A picture skipped because of its sidecar is no failure: the status is 0, but the line says
    // "exists" and does not claim a solution.
    EXPECT_EQ(kept.exitCode, 0);
    const std::vector<QJsonObject> lines = kept.jsonLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][QStringLiteral("status")].toString(), QStringLiteral("exists"));
    EXPECT_FALSE(lines[0][QStringLiteral("solved")].toBool());
    // The bytes on disk are compared, because the reported status alone would not show that the
    // file was left as it was.
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    EXPECT_EQ(sidecar.readAll(), QByteArray("mine"));
    sidecar.close();

    const CliRun replaced
        = run({QStringLiteral("solve"), QStringLiteral("--json"), QStringLiteral("--overwrite"), picture});
    EXPECT_EQ(replaced.exitCode, 0);
    ASSERT_EQ(replaced.jsonLines().size(), 1u);
    expectTrueCentre(replaced.jsonLines()[0]);
    // Reading the centre back shows that the file was really replaced, as the text "mine" gives no
    // calibration.
    const sph centre = sidecarCentre(path("sky.wcs"), picture);
    EXPECT_NEAR(centre.lat / kDegree, kTrueDec, 1.0 / 3600);
}

TEST_F(Cli, OutputFolderAndFitsCopy)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const QString picture = copyOf(CliPictures::get().fits(), QStringLiteral("sky.fits"));
    QDir().mkpath(path("out"));
    // The copy is asked for along with another folder, so both results have to go there, the
    // sidecar as sky.wcs and the copy as sky-wcs.fits, and nothing may appear beside the picture.
    const CliRun result
        = run({QStringLiteral("solve"), QStringLiteral("--json"), QStringLiteral("--fits-copy"),
               QStringLiteral("--output-dir"), path("out"), picture});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_FALSE(QFile::exists(path("sky.wcs")));
    EXPECT_TRUE(QFile::exists(path("out/sky.wcs")));
    // The copy carries the solution in its own header, as the window reads it.
    const SkyPicture copy = loadSkyPicture(path("out/sky-wcs.fits"));
    std::string error;
    // Read with the origin of a FITS header and from the copy alone, so the sidecar next to it
    // cannot supply the solution.
    const auto wcs = WcsCalibration::fromHeader(copy.fitsHeader, copy.display.width(), copy.display.height(),
                                                fitsPictureFrame(copy.fitsHeader, copy.display.height()),
                                                WcsOrigin::FitsHeader, &error);
    ASSERT_TRUE(wcs) << error;
    const sph centre = wcs->skyAt((copy.display.width() - 1) / 2.0, (copy.display.height() - 1) / 2.0);
    EXPECT_NEAR(centre.lon / kDegree, kTrueRa, 1.0 / 3600);
    EXPECT_NEAR(centre.lat / kDegree, kTrueDec, 1.0 / 3600);
}

// A series: every frame solved, the later ones with the first's hint.
TEST_F(Cli, SeriesAndParallelJobsGiveOneLinePerPicture)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    QStringList pictures;
    // The same field under three names, so every line has the same true centre whatever order the
    // frames are solved in.
    for (int i = 0; i < 3; ++i)
        pictures << copyOf(CliPictures::get().fits(), QStringLiteral("frame%1.fits").arg(i));
    // Both rounds use the same pictures. The sidecars of the first round are still there in the
    // second, so without --overwrite it would report "exists" and solve nothing.
    for (const char *jobs : {"--jobs=1", "--jobs=3"}) {
        const CliRun result = run(QStringList{QStringLiteral("solve"), QStringLiteral("--json"),
                                              QStringLiteral("--overwrite"), QString::fromLatin1(jobs)}
                                  + pictures);
        EXPECT_EQ(result.exitCode, 0) << jobs << result.err.constData();
        const std::vector<QJsonObject> lines = result.jsonLines();
        ASSERT_EQ(lines.size(), 3u) << jobs;
        for (const QJsonObject &line : lines)
            expectTrueCentre(line);
    }
}

// One at a time, a frame is hinted by the solution of the frame before:
// the real solver, its calls noted by a wrapper.
TEST_F(Cli, SeriesHintsEachFrameByTheOneBefore)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    // The script appends its arguments as one line to "calls" and then replaces itself with the
    // real solve-field, found through PATH. The work folder is not put on the PATH, so the script
    // does not call itself.
    QFile wrapper(path("solve-field"));
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write("#!/bin/sh\necho \"$*\" >> \"$FAKE_SOLVER_RECORD/calls\"\nexec solve-field \"$@\"\n");
    wrapper.close();
    // A file made by QFile has no execute permission, and the program could not start the script
    // without it.
    wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Set directly because the script lies in the work folder, not among the fake solvers that
    // useFakeSolver() points to.
    m_solver = wrapper.fileName();
    const QString first = copyOf(CliPictures::get().fits(), QStringLiteral("frame1.fits"));
    const QString second = copyOf(CliPictures::get().fits(), QStringLiteral("frame2.fits"));
    // The real index files, not the fake one the fakes get.
    QProcessEnvironment env = environment();
    // environment() takes any solver set in m_solver for a fake and adds the empty index. The two
    // variables are removed again here, and QProcess is used directly because run() would build
    // the environment anew.
    env.remove(QStringLiteral("SIDEREON_ASTROMETRY_CONFIG"));
    env.remove(QStringLiteral("SIDEREON_ASTROMETRY_INDEX_FOLDER"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SIDEREON_CLI),
                  {QStringLiteral("solve"), QStringLiteral("--json"), first, second});
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    QFile calls(path("record/calls"));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = calls.readAll().trimmed().split('\n');
    // Exactly two calls: one per frame, the first solved without a hint and the second at its
    // first try with one.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].contains("--ra")) << lines[0].constData();
    EXPECT_FALSE(lines[0].contains("--scale-low")) << lines[0].constData();
    // The numbers are compared only by their beginning, since the hint carries the measured
    // solution and not the exact truth. The lower limit of the scale has to begin with 6, a little
    // under the true 7.2″.
    EXPECT_TRUE(lines[1].contains("--ra 83.")) << lines[1].constData();
    EXPECT_TRUE(lines[1].contains("--dec -5.")) << lines[1].constData();
    EXPECT_TRUE(lines[1].contains("--scale-low 6.")) << lines[1].constData();
}

// SIGINT mid-batch: the solves under way end as cancelled, the rest are not
// started, and no solver process or temporary file is left.
TEST_F(Cli, InterruptedBatchLeavesNothingBehind)
{
    // A solver that does not end by itself keeps the batch busy until the signal arrives. The long
    // time limit below makes sure that the signal and not the limit ends it.
    useFakeSolver("hang.sh");
    QStringList pictures;
    for (int i = 0; i < 4; ++i)
        pictures << copyOf(CliPictures::get().fits(), QStringLiteral("frame%1.fits").arg(i));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(SIDEREON_CLI),
                  QStringList{QStringLiteral("solve"), QStringLiteral("--json"),
                              QStringLiteral("--time-limit=600"), QStringLiteral("--jobs=2")}
                      + pictures);
    // The process id used for the signal is valid only once the program has started.
    ASSERT_TRUE(process.waitForStarted(-1));
    // Until both solvers of the first two frames are running.
    QFile groups(path("record/groups"));
    // Counts complete lines in the record, one for each solver that has started. The file is
    // opened anew at each call and counts as 0 while it does not exist yet.
    const auto solversStarted = [&] {
        QFile file(groups.fileName());
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };
    // The 20 ms wait serves as the pause between looks, and returns early if the program ends.
    // Checking the state as well keeps the loop from running forever when the program stops before
    // two solvers have started.
    while (process.state() == QProcess::Running && solversStarted() < 2)
        process.waitForFinished(20);
    // If the program had already ended, its process id could belong to no process or to another
    // one, so no signal is sent then.
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(-1);
    // The program handles the signal and exits by itself with the shell's convention, 128 + 2 =
    // 130.
    EXPECT_EQ(process.exitCode(), 128 + SIGINT);
    CliRun result{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    const std::vector<QJsonObject> lines = result.jsonLines();
    // With two jobs and four pictures, two solves were under way and are reported; the two that
    // were not started have no line.
    ASSERT_EQ(lines.size(), 2u);
    for (const QJsonObject &line : lines)
        EXPECT_EQ(line[QStringLiteral("status")].toString(), QStringLiteral("cancelled"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("frame%1.wcs").arg(i))));
    // The interrupted solvers would hang on by themselves, so an empty result here means that the
    // program ended their groups and removed their folders before it exited.
    expectNothingLeft();
}

// Results that cannot be written (a reader gone, a full disk) stop the
// batch: no further picture is solved for nothing, no solver is left.
TEST_F(Cli, UnwritableResultsStopTheBatch)
{
    // This solver ends at once without a solution, so each picture would soon have a result to
    // print if the batch went on.
    useFakeSolver("nofiles.sh");
    QStringList pictures;
    for (int i = 0; i < 3; ++i)
        pictures << copyOf(CliPictures::get().fits(), QStringLiteral("frame%1.fits").arg(i));
    QProcess process;
    process.setProcessEnvironment(environment());
    // Every write to /dev/full fails with "no space left on device", which gives the full disk
    // without filling one.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(SIDEREON_CLI),
                  QStringList{QStringLiteral("solve"), QStringLiteral("--json")} + pictures);
    process.waitForFinished(-1);
    // The same status as a program ended by a closed pipe, 128 + 13 = 141, although here the write
    // failed for lack of space.
    EXPECT_EQ(process.exitCode(), 128 + SIGPIPE);
    // One picture's tries, each writing into that picture's solve's folder.
    QFile calls(path("record/calls"));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // One picture can call the solver several times with the same --dir, so distinct folders are
    // counted and not calls. Exactly one means that the batch stopped after the first picture's
    // result could not be written.
    QSet<QString> solves;
    for (const QByteArray &call : calls.readAll().split('\n')) {
        const QList<QByteArray> arguments = call.trimmed().split(' ');
        const qsizetype dir = arguments.indexOf("--dir");
        if (dir >= 0 && dir + 1 < arguments.size())
            solves.insert(QString::fromLocal8Bit(arguments[dir + 1]));
    }
    EXPECT_EQ(solves.size(), 1);
    expectNothingLeft();
}

// The first line of a file: StellarSolver reads PLTSOLVD there.
QByteArray firstLine(const QString &file)
{
    QFile ini(file);
    // A file that cannot be opened gives an empty line, which matches neither PLTSOLVD=T nor
    // PLTSOLVD=F.
    return ini.open(QIODevice::ReadOnly) ? ini.readLine().trimmed() : QByteArray();
}

// The ini as StellarSolver and NINA read it: key=value lines.
std::map<QString, QString> readIni(const QString &file)
{
    std::map<QString, QString> values;
    QFile ini(file);
    // A missing file gives an empty map, so the callers' check that PLTSOLVD is present fails with
    // a clear message.
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    for (const QByteArray &line : ini.readAll().split('\n')) {
        // Only the first equals sign divides the line, so a value such as the command line may
        // hold more of them. Lines without one, or with nothing before it, are passed over.
        const int equals = line.indexOf('=');
        if (equals > 0)
            values[QString::fromUtf8(line.left(equals)).trimmed()]
                = QString::fromUtf8(line.mid(equals + 1)).trimmed();
    }
    return values;
}

// Reads a number from the .ini. An absent key or text that is no number fails the test with the
// key's name and yields no usable value: NAN for the absent key, 0 for the text.
double iniNumber(const std::map<QString, QString> &ini, const char *key)
{
    const auto found = ini.find(QString::fromLatin1(key));
    bool ok = false;
    const double value = found == ini.end() ? NAN : found->second.toDouble(&ok);
    EXPECT_TRUE(ok) << key;
    return value;
}

// A command line as one of the programs that call ASTAP gives it, with the name it is started by
// and the place where its results are expected.
struct AstapCase : NamedCase
{
    // "FILE" and "BASE.ini" stand for the picture and -o's value.
    std::vector<const char *> arguments;
    // The name of the link through which the program is started, which is part of what is tested.
    const char *programName;
    const char *base; // the base of the .ini and .wcs, relative to the work folder
};

class CliAstap
    : public Cli
    , public testing::WithParamInterface<AstapCase>
{
};

// Runs the program the way other software runs ASTAP and checks that the .ini keeps to its format,
// agrees with the rendered truth, and agrees with itself and with the .wcs.
TEST_P(CliAstap, WritesTheIniAndWcsItsCallersRead)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const AstapCase &row = GetParam();
    const QString picture = copyOf(CliPictures::get().fits(), QStringLiteral("frame.fits"));
    const QString program = path(row.programName);
    // On Unix this is a symbolic link, so the same binary runs but sees the caller's name for it
    // as its own.
    ASSERT_TRUE(QFile::link(QStringLiteral(SIDEREON_CLI), program));
    QStringList arguments;
    // The work folder is known only at run time, so the rows hold placeholder words, which are
    // replaced here by full paths.
    for (const char *argument : row.arguments) {
        QString text = QString::fromLatin1(argument);
        arguments << (text == QStringLiteral("FILE")           ? picture
                          : text == QStringLiteral("BASE.ini") ? path("solution.ini")
                                                               : text);
    }
    const CliRun result = run(arguments, program);
    EXPECT_EQ(result.exitCode, 0) << result.out.constData() << result.err.constData();
    const QString base = path(row.base);
    const std::map<QString, QString> ini = readIni(base + QStringLiteral(".ini"));
    ASSERT_EQ(ini.count(QStringLiteral("PLTSOLVD")), 1u);
    EXPECT_EQ(ini.at(QStringLiteral("PLTSOLVD")), QStringLiteral("T"));
    // Checked apart from the map, which loses the order of the lines.
    EXPECT_EQ(firstLine(base + QStringLiteral(".ini")), QByteArray("PLTSOLVD=T"));
    EXPECT_EQ(ini.count(QStringLiteral("ERROR")), 0u);
    EXPECT_TRUE(ini.at(QStringLiteral("CMDLINE")).contains(QStringLiteral("-fov 1.5")));
    // FITS counts pixel centres from 1, so the middle of 1000 pixels is (1000 + 1) / 2 = 500.5. It
    // is the same point as the 499.5 that sidecarCentre() uses, which counts from 0.
    EXPECT_DOUBLE_EQ(iniNumber(ini, "CRPIX1"), 500.5);
    EXPECT_DOUBLE_EQ(iniNumber(ini, "CRPIX2"), 400.5);
    EXPECT_NEAR(iniNumber(ini, "CRVAL1"), kTrueRa, 1.0 / 3600);
    EXPECT_NEAR(iniNumber(ini, "CRVAL2"), kTrueDec, 1.0 / 3600);
    EXPECT_NEAR(iniNumber(ini, "CDELT2") * 3600, kTrueScale, 0.01);
    EXPECT_NEAR(std::abs(iniNumber(ini, "CDELT1")) * 3600, kTrueScale, 0.01);
    // The matrix turns a step in pixels into degrees on the sky. Each column is the step along one
    // picture axis, so its length times 3600 is the scale in arcseconds, however the field is
    // turned.
    const double cd11 = iniNumber(ini, "CD1_1"), cd12 = iniNumber(ini, "CD1_2");
    const double cd21 = iniNumber(ini, "CD2_1"), cd22 = iniNumber(ini, "CD2_2");
    EXPECT_NEAR(std::hypot(cd12, cd22) * 3600, kTrueScale, 0.01);
    EXPECT_NEAR(std::hypot(cd11, cd21) * 3600, kTrueScale, 0.01);
    // The field is turned by 0.3 rad, not mirrored: CDELT and CROTA say what the CD matrix says.
    EXPECT_LT(iniNumber(ini, "CDELT1"), 0);
    // 0.3 rad is about 17.19°. The absolute value is taken, as the sign depends on the direction
    // in which the angle is counted; the matrix checks below tie the sign down.
    EXPECT_NEAR(std::abs(iniNumber(ini, "CROTA2")), 0.3 / kDegree, 0.01);
    EXPECT_NEAR(iniNumber(ini, "CROTA1"), iniNumber(ini, "CROTA2"), 0.01);
    // To 0.001″ a pixel: the fit's axes are square to a few thousandths of a second.
    constexpr double kMatrixTolerance = 0.001 / 3600;
    // With a scale of 0.002° a pixel and a turn of 0.3 rad, CD2_2 is about 0.001911 and CD1_2 is
    // about 0.000591 in size. CROTA2 with the wrong sign would fail the second comparison.
    const double crota2 = iniNumber(ini, "CROTA2") * kDegree;
    EXPECT_NEAR(cd22, iniNumber(ini, "CDELT2") * std::cos(crota2), kMatrixTolerance);
    EXPECT_NEAR(cd12, -iniNumber(ini, "CDELT2") * std::sin(crota2), kMatrixTolerance);
    // The .wcs, read as a FITS header in the picture's frame, has the .ini's centre.
    const sph centre = sidecarCentre(base + QStringLiteral(".wcs"), picture);
    EXPECT_NEAR(centre.lon / kDegree, iniNumber(ini, "CRVAL1"), 0.01 / 3600);
    EXPECT_NEAR(centre.lat / kDegree, iniNumber(ini, "CRVAL2"), 0.01 / 3600);
    expectNothingLeft();
}

// The first row gives the position in ASTAP's units: 5.5867 hours is 83.8°, and 84.6° from the
// south pole is a declination of -5.4°. It alone uses -o, so its results are named "solution"; the
// others take the picture's name. The last row keeps the name sidereon-cli, so only its options
// show that the ASTAP route is meant.
INSTANTIATE_TEST_SUITE_P(
    Callers, CliAstap,
    testing::Values(
        AstapCase{"stellarsolver",
                  {"-o", "BASE.ini", "-speed", "auto", "-f", "FILE", "-wcs", "-z", "2", "-fov", "1.5", "-ra",
                   "5.5867", "-spd", "84.6", "-r", "30"},
                  "astap",
                  "solution"},
        AstapCase{"nina",
                  {"-f", "FILE", "-fov", "1.5", "-z", "0", "-s", "500", "-r", "180"},
                  "astap_cli",
                  "frame"},
        AstapCase{"by_its_options", {"-f", "FILE", "-fov", "1.5", "-r", "180"}, "sidereon-cli", "frame"}),
    caseName);

// -update writes the solution into the FITS picture itself, -log its log beside.
TEST_F(Cli, AstapUpdateWritesTheSolutionIntoThePicture)
{
    if (!realSolverInstalled())
        GTEST_SKIP() << "solve-field or the Tycho-2 index files are not installed";
    const QString picture = copyOf(CliPictures::get().fits(), QStringLiteral("frame.fits"));
    // Loaded before the run, since -update changes this very file.
    const SkyPicture before = loadSkyPicture(picture);
    const CliRun result = run({QStringLiteral("-f"), picture, QStringLiteral("-r"), QStringLiteral("180"),
                               QStringLiteral("-update"), QStringLiteral("-log")});
    EXPECT_EQ(result.exitCode, 0) << result.err.constData();
    EXPECT_TRUE(QFile::exists(path("frame.log")));
    const SkyPicture after = loadSkyPicture(picture);
    // The same pixels, a header with the solution's world coordinates.
    EXPECT_EQ(after.display, before.display);
    std::string error;
    const auto wcs = WcsCalibration::fromHeader(
        after.fitsHeader, after.display.width(), after.display.height(),
        fitsPictureFrame(after.fitsHeader, after.display.height()), WcsOrigin::FitsHeader, &error);
    ASSERT_TRUE(wcs) << error;
    const sph centre = wcs->skyAt((after.display.width() - 1) / 2.0, (after.display.height() - 1) / 2.0);
    // The header written into the picture and the .ini come from the same solution, so their
    // centres have to agree to 0.01″, much closer than either has to agree with the truth.
    const std::map<QString, QString> ini = readIni(path("frame.ini"));
    EXPECT_NEAR(centre.lon / kDegree, iniNumber(ini, "CRVAL1"), 0.01 / 3600);
    EXPECT_NEAR(centre.lat / kDegree, iniNumber(ini, "CRVAL2"), 0.01 / 3600);
    // No hidden file with the picture's name may be left beside it after the update. QDir::Hidden
    // is needed, as names that begin with a dot are not listed otherwise.
    EXPECT_TRUE(
        QDir(m_work.path()).entryList({QStringLiteral(".frame*")}, QDir::Hidden | QDir::Files).isEmpty());
}

// A way for the ASTAP route to fail, with the status its caller gets.
struct AstapFailureCase : NamedCase
{
    const char *solver; // a fake, or nullptr for the real one
    // False puts a text that is no valid FITS file in the picture's place.
    bool picture;
    int exitCode;
};

class CliAstapFailure
    : public Cli
    , public testing::WithParamInterface<AstapFailureCase>
{
};

// A caller of ASTAP learns of a failure from the .ini, so one has to be written even when the
// picture could not be read. It must begin with PLTSOLVD=F and carry an ERROR text.
TEST_P(CliAstapFailure, WritesAnIniWithTheErrorAndNoWcs)
{
    const AstapFailureCase &row = GetParam();
    if (row.solver)
        useFakeSolver(row.solver);
    QString file = path("frame.fits");
    if (row.picture) {
        copyOf(CliPictures::get().fits(), QStringLiteral("frame.fits"));
    } else {
        // The file is closed at the end of this block, so its content is on disk before the
        // program reads it.
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("SIMPLE  = nonsense");
    }
    // Left by an earlier run: must not pass for this one's solution.
    QFile stale(path("frame.wcs"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    const CliRun result = run({QStringLiteral("-f"), file, QStringLiteral("-fov"), QStringLiteral("0"),
                               QStringLiteral("-r"), QStringLiteral("180")});
    EXPECT_EQ(result.exitCode, row.exitCode);
    const std::map<QString, QString> ini = readIni(path("frame.ini"));
    ASSERT_EQ(ini.count(QStringLiteral("PLTSOLVD")), 1u);
    EXPECT_EQ(ini.at(QStringLiteral("PLTSOLVD")), QStringLiteral("F"));
    EXPECT_EQ(firstLine(path("frame.ini")), QByteArray("PLTSOLVD=F"));
    ASSERT_EQ(ini.count(QStringLiteral("ERROR")), 1u);
    EXPECT_FALSE(ini.at(QStringLiteral("ERROR")).isEmpty());
    // The empty .wcs made above has to be gone. A caller that looks only for this file would
    // otherwise take the failed run for a solved one.
    EXPECT_FALSE(QFile::exists(path("frame.wcs")));
    expectNothingLeft();
}

// A solver that finds nothing and one that crashes both give status 1; a picture that cannot be
// read gives 16. All three rows name a fake, so this test does not need the real solver.
INSTANTIATE_TEST_SUITE_P(Ends, CliAstapFailure,
                         testing::Values(AstapFailureCase{"no_solution", "nofiles.sh", true, 1},
                                         AstapFailureCase{"solver_crashes", "crash.sh", true, 1},
                                         AstapFailureCase{"unreadable_picture", "nofiles.sh", false, 16}),
                         caseName);

} // namespace
