// Checks where the solver's index files are looked for (astrometry.net's config file) and that a missing one is seen before any solve.
#include "solving/astrometryindexes.h"
#include "solving/platesolver.h"

#include "solvingtestsupport.h"
#include "support/namedcase.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fitsio.h>

#include <sys/stat.h>

namespace {

// Makes or truncates the file, and its destructor closes it, so the text is on disk when the
// helper returns. The folder must exist already, since QFile makes none. A failed ASSERT here
// marks the test as failed but leaves only this helper, so the calling test runs on.
void writeFile(const QString &path, const QByteArray &text = QByteArray())
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(AstrometryIndexes, ComeFromTheConfigsPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("wide"));
    QDir(dir.path()).mkpath(QStringLiteral("narrow"));
    // The index files stay empty because this test only needs their names; notes.txt lies among
    // them to show that other files are not listed.
    writeFile(dir.filePath(QStringLiteral("wide/index-4110.fits")));
    writeFile(dir.filePath(QStringLiteral("narrow/index-tycho2-07.littleendian.fits")));
    writeFile(dir.filePath(QStringLiteral("narrow/notes.txt")));
    // One config mixes what the reader must cope with: an absolute folder with a comment behind
    // it, a blank line, a folder relative to the config's own place, and settings that name no
    // folder.
    writeFile(dir.filePath(QStringLiteral("astrometry.cfg")),
              "# the index folders\ncpulimit 300\nadd_path " + QFile::encodeName(dir.filePath("wide"))
                  + "  # absolute\n\nadd_path narrow\nautoindex\n");
    const QString config = dir.filePath(QStringLiteral("astrometry.cfg"));

    // The order is that of the add_path lines, wide before narrow, where sorting by name would
    // turn them round. The fallback folder must not appear once the config names folders.
    EXPECT_EQ(astrometryIndexFolders(config, QStringLiteral("/nowhere")),
              QStringList({dir.filePath(QStringLiteral("wide")), dir.filePath(QStringLiteral("narrow"))}));
    EXPECT_EQ(astrometryIndexFiles(config, QStringLiteral("/nowhere")),
              QStringList({dir.filePath(QStringLiteral("wide/index-4110.fits")),
                           dir.filePath(QStringLiteral("narrow/index-tycho2-07.littleendian.fits"))}));
}

TEST(AstrometryIndexes, DefaultFolderWithoutPathsOrConfig)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A compressed index, .fits.fz, counts as an index file too.
    writeFile(dir.filePath(QStringLiteral("index-4107.fits.fz")));
    writeFile(dir.filePath(QStringLiteral("plain.cfg")), "cpulimit 300\n");
    // A readable config without add_path and, below, a config that does not exist both lead to the
    // fallback folder.
    EXPECT_EQ(astrometryIndexFolders(dir.filePath(QStringLiteral("plain.cfg")), dir.path()),
              QStringList{dir.path()});
    EXPECT_EQ(astrometryIndexFiles(dir.filePath(QStringLiteral("missing.cfg")), dir.path()),
              QStringList{dir.filePath(QStringLiteral("index-4107.fits.fz"))});
}

TEST(AstrometryIndexes, NamedIndexLinesCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("my-stars.fits")));
    // The line gives neither folder nor ending, so the file is expected beside the config with
    // .fits added. Its name need not start with "index-".
    writeFile(dir.filePath(QStringLiteral("astrometry.cfg")), "index my-stars\n");
    EXPECT_EQ(
        astrometryIndexFiles(dir.filePath(QStringLiteral("astrometry.cfg")), QStringLiteral("/nowhere")),
        QStringList{dir.filePath(QStringLiteral("my-stars.fits"))});
}

TEST(AstrometryIndexes, AnEmptyFolderHasNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("index"));
    writeFile(dir.filePath(QStringLiteral("astrometry.cfg")),
              "add_path " + QFile::encodeName(dir.filePath(QStringLiteral("index"))) + "\n");
    EXPECT_TRUE(astrometryIndexFiles(dir.filePath(QStringLiteral("astrometry.cfg")), dir.path()).isEmpty());

    // The solver is never started here, so the script's hanging does not matter; it only has to
    // exist for solverFound().
    PlateSolver solver(QStringLiteral(SIDEREON_FAKE_SOLVERS "/hang.sh"));
    solver.setIndexSearch(dir.filePath(QStringLiteral("astrometry.cfg")), dir.path());
    EXPECT_TRUE(solver.solverFound());
    EXPECT_FALSE(solver.indexFound());
    EXPECT_EQ(solver.configPath(), dir.filePath(QStringLiteral("astrometry.cfg")));
    // The file appears after the first indexFound() said no, so the second call must look at the
    // disk again instead of keeping its earlier answer.
    writeFile(dir.filePath(QStringLiteral("index/index-4108.fits")));
    EXPECT_TRUE(solver.indexFound());
}

// A fifo with no writer or an endless device would keep the check, and so
// the window, waiting: they are not read.
TEST(AstrometryIndexes, AConfigThatIsNoFileIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("astrometry.cfg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &config : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        EXPECT_EQ(astrometryIndexFolders(config, QStringLiteral("/nowhere")),
                  QStringList{QStringLiteral("/nowhere")})
            << config.toStdString();
        // With no settings read and no index file in the fallback folder, there is no line to
        // write.
        EXPECT_EQ(astrometrySolverConfig(config, QStringLiteral("/nowhere")), QByteArray());
    }
}

TEST(AstrometryIndexes, TheEnvironmentChoosesTheSearch)
{
    qputenv("SIDEREON_ASTROMETRY_CONFIG", "/tmp/elsewhere.cfg");
    qputenv("SIDEREON_ASTROMETRY_INDEX_FOLDER", "/tmp/elsewhere");
    const PlateSolver chosen;
    // Unset before the getters are asked: the solver must have taken the values when it was
    // constructed. It also lets the next solver see neither variable and fall back to the system's
    // paths.
    qunsetenv("SIDEREON_ASTROMETRY_CONFIG");
    qunsetenv("SIDEREON_ASTROMETRY_INDEX_FOLDER");
    EXPECT_EQ(chosen.configPath(), QStringLiteral("/tmp/elsewhere.cfg"));
    EXPECT_EQ(chosen.indexFolder(), QStringLiteral("/tmp/elsewhere"));
    const PlateSolver plain;
    EXPECT_EQ(plain.configPath(), QStringLiteral("/etc/astrometry.cfg"));
    EXPECT_EQ(plain.indexFolder(), QStringLiteral("/usr/share/astrometry"));
}

// The config the solver is handed: the chosen config's settings and its
// index files by their absolute paths, from wherever the check finds them.
struct SolverConfigCase : NamedCase
{
    const char *config; // nullptr: no config file
    const char *expected; // "@" stands for the test's folder
    // Cases that leave this out get the files in their listed order, without an inparallel line.
    SolverIndexChoice choice = {};
};

class SolverConfig : public testing::TestWithParam<SolverConfigCase>
{
};

TEST_P(SolverConfig, NamesTheFilesTheCheckFinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("chosen"));
    QDir(dir.path()).mkpath(QStringLiteral("default"));
    // Each place has its own file names, so the result tells where it came from: index-4111 only
    // from the fallback folder, my-stars only through an index line.
    writeFile(dir.filePath(QStringLiteral("chosen/index-4110.fits")));
    writeFile(dir.filePath(QStringLiteral("chosen/index-4112.fits.fz")));
    writeFile(dir.filePath(QStringLiteral("default/index-4111.fits")));
    writeFile(dir.filePath(QStringLiteral("my-stars.fits")));
    const QString config = dir.filePath(QStringLiteral("solver.cfg"));
    // Without a config text the path is still passed on, but leads to no file.
    if (GetParam().config)
        writeFile(config, QByteArray(GetParam().config).replace('@', QFile::encodeName(dir.path())));
    const QByteArray expected = QByteArray(GetParam().expected).replace('@', QFile::encodeName(dir.path()));
    EXPECT_EQ(astrometrySolverConfig(config, dir.filePath(QStringLiteral("default")), GetParam().choice),
              expected);
}

// In relativeFolderAndSettings, inparallel, autoindex and the comment go, cpulimit stays and
// add_path chosen becomes two index lines. In widestFirst the files are empty and tell no sizes,
// and the expected order is the plain list reversed. In emptyFolder the named folder does not even
// exist, yet naming it is enough to keep index-4111 of the fallback folder out.
INSTANTIATE_TEST_SUITE_P(
    AstrometryIndexes, SolverConfig,
    testing::Values(
        SolverConfigCase{"absoluteFolder", "add_path @/chosen\n",
                         "index @/chosen/index-4110.fits\nindex @/chosen/index-4112.fits.fz\n"},
        // The solver would take a relative folder from its own working folder.
        // Whether it searches its files at once is each try's to say.
        SolverConfigCase{"relativeFolderAndSettings",
                         "inparallel\ncpulimit 300 # seconds\nadd_path chosen\nautoindex\n",
                         "cpulimit 300\nindex @/chosen/index-4110.fits\nindex @/chosen/index-4112.fits.fz\n"},
        SolverConfigCase{"atOnce",
                         "cpulimit 300\nadd_path chosen\n",
                         "cpulimit 300\ninparallel\nindex @/chosen/index-4110.fits\n"
                         "index @/chosen/index-4112.fits.fz\n",
                         {.atOnce = true}},
        SolverConfigCase{
            "namedFile", "add_path chosen\nindex my-stars\n",
            "index @/chosen/index-4110.fits\nindex @/chosen/index-4112.fits.fz\nindex @/my-stars.fits\n"},
        // The solver has no default folder of its own.
        SolverConfigCase{"noFolderNamed", "inparallel\n", "index @/default/index-4111.fits\n"},
        SolverConfigCase{"noConfig", nullptr, "index @/default/index-4111.fits\n"},
        SolverConfigCase{
            "widestFirst",
            "add_path chosen\nindex my-stars\n",
            "index @/my-stars.fits\nindex @/chosen/index-4112.fits.fz\nindex @/chosen/index-4110.fits\n",
            {.widestFirst = true}},
        SolverConfigCase{"emptyFolder", "add_path @/nothing-here\n", ""}),
    caseName);

// The narrow fields' config names the files whose quads are at most as
// wide as asked, never one whose sizes it cannot read; the sizes of all
// are those of the readable ones.
TEST(AstrometryIndexes, NarrowFieldsTakeTheFilesOfSmallQuads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Quad sizes are in radians; 22 arcminutes are about 0.0064.
    constexpr double arcminute = 3.14159265358979323846 / 180 / 60;
    ASSERT_TRUE(
        writeIndexFile(dir.filePath(QStringLiteral("index-07.fits")), 22 * arcminute, 30 * arcminute));
    ASSERT_TRUE(
        writeIndexFile(dir.filePath(QStringLiteral("index-10.fits")), 60 * arcminute, 90 * arcminute));
    ASSERT_TRUE(
        writeIndexFile(dir.filePath(QStringLiteral("index-11.fits")), 90 * arcminute, 120 * arcminute));
    // Ends in .fits and so is listed, but has no sizes to read.
    writeFile(dir.filePath(QStringLiteral("index-99.fits")), "not a FITS file");
    const QString config = dir.filePath(QStringLiteral("astrometry.cfg"));
    writeFile(config, "add_path " + QFile::encodeName(dir.path()) + "\n");
    const QByteArray folder = QFile::encodeName(dir.path());
    // The limit is held against each file's largest quads: 30′ and 90′ are within 100′, 120′ is
    // not, although that file's smallest quads of 90′ would fit.
    EXPECT_EQ(astrometrySolverConfig(config, QStringLiteral("/nowhere"), {.largestQuad = 100 * arcminute}),
              "index " + folder + "/index-07.fits\nindex " + folder + "/index-10.fits\n");
    // At 45′ only the first file is left, and inparallel comes before the index lines.
    EXPECT_EQ(astrometrySolverConfig(config, QStringLiteral("/nowhere"),
                                     {.atOnce = true, .largestQuad = 45 * arcminute}),
              "inparallel\nindex " + folder + "/index-07.fits\n");
    const IndexQuadSizes all
        = astrometryIndexQuadSizes(astrometryIndexFiles(config, QStringLiteral("/nowhere")));
    // The smallest size comes from index-07 and the largest from index-11, so the range spans
    // several files. The tolerance asks for full double precision; a size rounded to float could
    // be off by about 1e-9.
    EXPECT_NEAR(all.smallest, 22 * arcminute, 1e-15);
    EXPECT_NEAR(all.largest, 120 * arcminute, 1e-15);
}

} // namespace
