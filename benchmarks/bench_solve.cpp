// Plate solving on fields rendered from the installed Tycho-2 index stars: times and position errors against the truth.
//
//   bench_solve [--runs N] [--csv FILE] [--only NAME] [--keep FOLDER] [--time-limit S]
//               [--solve-field-limit S] [--no-solve-field] [--render-only]
//
// Each field is written as a 16-bit FITS and as a JPEG whose bright stars
// clip at 255, then solved through the program's own path (loadSkyPicture,
// extractStars, PlateSolver, calibrationFromSolution) blind and with a scale
// hint of 0.5 to 2 times the truth, and by solve-field alone on the same
// file, blind and hinted, within its own wall-clock limit (one run of each
// JPEG). Position errors are the angles between a calibration and the true
// WCS over a 20 × 20 grid of pixels. Then a cancel after 2 s and pictures
// that are not the sky (star-like blobs, noise, a daylight scene, text),
// each timed to its end. Run it niced: solve-field takes both cores.
// --render-only writes the fields' files into --keep's folder and solves
// nothing (bench_batch's fields).

#include "imageio/imageloader.h"
#include "skywcs/tansipfit.h"
#include "skywcs/wcscalibration.h"
#include "solving/platesolver.h"
#include "solving/solutioncalibration.h"
#include "solving/solvehints.h"
#include "solving/starextraction.h"
#include "support/nonskypictures.h"
#include "support/syntheticsky.h"
#include "renderedsky.h"
#include "solvefieldalone.h"

#include <QGuiApplication>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using renderedsky::median;
using syntheticsky::kArcsec;
using syntheticsky::kDegree;

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr double kSky = 1000;
constexpr double kNoise = 20;
constexpr double kFwhm = 2.8;

// A rendered field: its true TAN WCS and, optionally, a radial distortion
// of the lens (pixels move outwards by k r² times their radius r).
struct Field
{
    std::string name;
    double acrossDegrees = 0;
    syntheticsky::TrueWcs truth;
    double radialK = 0;
    // Stars of magnitude 11.5 to 14 at random places that no index holds,
    // as a deep exposure shows them.
    int uncataloguedStars = 0;
    // Only the catalogue's stars brighter than this are rendered, as a
    // short exposure or a bright sky shows them: the catalogue is then far
    // deeper than the picture.
    double faintestMagnitude = INFINITY;

    // The undistorted pixel of a picture pixel (fixed-point inversion).
    void undistort(double x, double y, double &ux, double &uy) const
    {
        const double dx = x - truth.centreX, dy = y - truth.centreY;
        double fx = dx, fy = dy;
        for (int i = 0; i < 30; ++i) {
            const double factor = 1 + radialK * (fx * fx + fy * fy);
            fx = dx / factor;
            fy = dy / factor;
        }
        ux = truth.centreX + fx;
        uy = truth.centreY + fy;
    }
    void distort(double ux, double uy, double &x, double &y) const
    {
        const double dx = ux - truth.centreX, dy = uy - truth.centreY;
        const double factor = 1 + radialK * (dx * dx + dy * dy);
        x = truth.centreX + dx * factor;
        y = truth.centreY + dy * factor;
    }
    void trueSky(double x, double y, double &ra, double &dec) const
    {
        double ux = 0, uy = 0;
        undistort(x, y, ux, uy);
        truth.skyAt(ux, uy, ra, dec);
    }
    double arcsecPerPixel() const { return truth.scale / kArcsec; }
};

Field makeField(std::string name, double across, double ra, double dec, double rotationDegrees, bool mirrored,
                double cornerDistortion)
{
    Field field;
    field.name = std::move(name);
    field.acrossDegrees = across;
    field.truth.ra0 = ra * kDegree;
    field.truth.dec0 = dec * kDegree;
    field.truth.centreX = (kWidth - 1) / 2.0;
    field.truth.centreY = (kHeight - 1) / 2.0;
    field.truth.scale = across * kDegree / kWidth;
    field.truth.rotation = rotationDegrees * kDegree;
    field.truth.mirrored = mirrored;
    // The corners move by cornerDistortion of their distance from the middle.
    const double corner = std::hypot(field.truth.centreX, field.truth.centreY);
    field.radialK = cornerDistortion / (corner * corner);
    return field;
}

std::vector<Field> benchmarkFields()
{
    Field deep = makeField("5deg-deep", 5, 201.3, -11.2, 0, false, 0);
    deep.uncataloguedStars = 20000;
    Field bright = makeField("20deg-bright-dist1%", 20, 120.0, 30.0, 0, false, -0.01);
    bright.faintestMagnitude = 8;
    return {
        makeField("1deg", 1, 83.8, -5.4, 0, false, 0),
        makeField("2deg", 2, 56.75, 24.1, 0, false, 0),
        makeField("5deg", 5, 201.3, -11.2, 0, false, 0),
        makeField("10deg", 10, 279.2, 38.8, 0, false, 0),
        makeField("20deg", 20, 10.7, 41.3, 0, false, 0),
        makeField("2deg-rot37", 2, 150.0, 20.0, 37, false, 0),
        makeField("2deg-mirror", 2, 240.0, -30.0, 0, true, 0),
        makeField("10deg-dist1%", 10, 300.0, 10.0, 0, false, -0.01),
        bright,
        deep,
    };
}

std::vector<uint16_t> renderField(const Field &field, uint32_t seed)
{
    const double radius = field.acrossDegrees * 0.75 + 0.2;
    std::vector<syntheticsky::Star> stars;
    for (const CatalogueStar &star :
         indexStars(field.truth.ra0 / kDegree, field.truth.dec0 / kDegree, radius)) {
        double ux = 0, uy = 0, x = 0, y = 0;
        if (!(star.magnitude < field.faintestMagnitude)
            || !field.truth.pixelAt(star.ra * kDegree, star.dec * kDegree, ux, uy))
            continue;
        field.distort(ux, uy, x, y);
        if (x > -10 && y > -10 && x < kWidth + 10 && y < kHeight + 10)
            stars.push_back({x, y, 2e5 * std::pow(10.0, -0.4 * (star.magnitude - 8))});
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> along(0, kWidth), down(0, kHeight), magnitude(11.5, 14);
    for (int i = 0; i < field.uncataloguedStars; ++i)
        stars.push_back({along(random), down(random), 2e5 * std::pow(10.0, -0.4 * (magnitude(random) - 8))});
    return syntheticsky::render(kWidth, kHeight, stars, kFwhm, kSky, kNoise, seed);
}

// Noise, a gradient and text-like clumps of blobs: nothing a catalogue matches.
std::vector<uint16_t> renderNonSky(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0, 1);
    std::vector<syntheticsky::Star> blobs;
    for (int word = 0; word < 60; ++word) {
        const double x0 = uniform(random) * (kWidth - 120), y0 = uniform(random) * (kHeight - 20);
        const int letters = 3 + int(uniform(random) * 8);
        for (int letter = 0; letter < letters; ++letter)
            for (int stroke = 0; stroke < 4; ++stroke)
                blobs.push_back({x0 + letter * 11 + uniform(random) * 8, y0 + uniform(random) * 14,
                                 2e4 * (0.5 + uniform(random))});
    }
    std::vector<uint16_t> samples = syntheticsky::render(kWidth, kHeight, blobs, 4.0, kSky, kNoise, seed);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint16_t &value = samples[std::size_t(y) * kWidth + x];
            value = uint16_t(std::min(65535.0, value + 3000.0 * x / kWidth + 1500.0 * y / kHeight));
        }
    return samples;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct PositionError
{
    double rms = NAN, max = NAN;
};

PositionError errorAgainstTruth(const Calibration &calibration, const Field &field)
{
    double sum = 0, worst = 0;
    int count = 0;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 20; ++i) {
            const double x = (i + 0.5) * kWidth / 20 - 0.5, y = (j + 0.5) * kHeight / 20 - 0.5;
            double ra = 0, dec = 0;
            field.trueSky(x, y, ra, dec);
            const sph sky = calibration.skyAt(x, y);
            const double error = syntheticsky::separation(ra, dec, sky.lon, sky.lat) / kArcsec;
            if (!std::isfinite(error))
                return {};
            sum += error * error;
            worst = std::max(worst, error);
            ++count;
        }
    return {std::sqrt(sum / count), worst};
}

// One timed solve.
struct Run
{
    bool solved = false;
    std::string outcome;
    double wall = 0;
    double cpu = 0; // this program's and its children's
    double childCpu = 0; // the solver's processes alone
    int stars = 0;
    int matches = 0;
    PositionError error;
};

std::string outcomeName(SolveOutcome outcome)
{
    switch (outcome) {
    case SolveOutcome::Solved:
        return "solved";
    case SolveOutcome::NoSolution:
        return "no solution";
    case SolveOutcome::Cancelled:
        return "cancelled";
    case SolveOutcome::TimeLimit:
        return "time limit";
    case SolveOutcome::Failed:
        return "failed";
    }
    return "?";
}

SolveResult awaitSolve(PlateSolver &solver)
{
    SolveResult result;
    QEventLoop loop;
    const auto connection
        = QObject::connect(&solver, &PlateSolver::finished, &loop, [&](const SolveResult &end) {
              result = end;
              loop.quit();
          });
    if (solver.isRunning())
        loop.exec();
    QObject::disconnect(connection);
    return result;
}

// The program's path from the file to the calibration, as Ctrl+L and acceptSolution take it.
Run solveWithProgram(const QString &path, const Field &field, const SolveHints &hints, double timeLimit)
{
    Run run;
    const double cpu0 = cpuSeconds(RUSAGE_SELF), child0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    const SkyPicture picture = loadSkyPicture(path);
    std::vector<DetectedStar> stars = extractStars(*picture.samples);
    run.stars = int(stars.size());
    PlateSolver solver;
    solver.setTimeLimit(timeLimit);
    SolveResult result;
    {
        QEventLoop loop;
        QObject::connect(&solver, &PlateSolver::finished, &loop, [&](const SolveResult &end) {
            result = end;
            loop.quit();
        });
        solver.startWithStars(std::move(stars), picture.samples->width(), picture.samples->height(), hints);
        if (solver.isRunning())
            loop.exec();
    }
    run.outcome = outcomeName(result.outcome);
    std::optional<SolutionCalibration> solution;
    if (result.outcome == SolveOutcome::Solved)
        solution = calibrationFromSolution(result);
    run.wall = clock.nsecsElapsed() / 1e9;
    run.childCpu = cpuSeconds(RUSAGE_CHILDREN) - child0;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpu0 + run.childCpu;
    if (solution && solution->calibration) {
        run.solved = true;
        run.error = errorAgainstTruth(*solution->calibration, field);
        run.matches = solution->calibration->matchedStars();
        if (std::getenv("BENCH_SOLVE_ORDERS")) {
            for (int order : {0, 1, 2, 3, 4, 5}) {
                const TanSipFit fit = fitTanSip(result.matches, result.width, result.height, order);
                if (fit.calibration) {
                    const PositionError e = errorAgainstTruth(*fit.calibration, field);
                    std::fprintf(
                        stderr, "  %s %d matches: order %d (got %d) rms %.2f max %.2f fit rms %.2f\n",
                        field.name.c_str(), run.matches, order, fit.sipOrder, e.rms, e.max, fit.rmsArcsec);
                }
            }
        }
    }
    return run;
}

// solve-field alone on the file, its own .wcs read back through wcslib.
Run solveWithSolveField(const QString &path, bool isFits, const Field &field, const SolveHints &hints,
                        double timeLimit)
{
    Run run;
    QStringList options;
    if (hints.hasScale())
        options << QStringLiteral("--scale-units") << QStringLiteral("arcsecperpix")
                << QStringLiteral("--scale-low") << QString::number(*hints.scaleLow, 'g', 10)
                << QStringLiteral("--scale-high") << QString::number(*hints.scaleHigh, 'g', 10);
    const double child0 = cpuSeconds(RUSAGE_CHILDREN);
    const SolveFieldRun alone = solveFieldAlone(path, options, timeLimit);
    run.wall = alone.wall;
    run.childCpu = run.cpu = cpuSeconds(RUSAGE_CHILDREN) - child0;
    if (alone.wcsHeader.empty()) {
        run.outcome = alone.timedOut ? "time limit" : "no solution";
        return run;
    }
    const std::string &header = alone.wcsHeader;
    std::string error;
    const WcsPixelFrame frame = isFits ? WcsPixelFrame::bottomUpOf(kHeight) : WcsPixelFrame::topDown();
    const auto calibration
        = WcsCalibration::fromHeader(header, kWidth, kHeight, frame, WcsOrigin::Solution, &error);
    run.outcome = calibration ? "solved" : "unreadable: " + error;
    if (calibration) {
        run.solved = true;
        run.error = errorAgainstTruth(*calibration, field);
    }
    return run;
}

// What N runs of one way of solving one file came to.
struct Summary
{
    int solved = 0;
    int runs = 0;
    double wall = NAN, cpu = NAN, childCpu = NAN, rms = NAN, max = NAN;
    int stars = 0;
    // The fewest stars a solution's fit rested on.
    int fitted = 0;
    std::string firstFailure;
};

Summary summarise(const std::vector<Run> &runs)
{
    Summary summary;
    std::vector<double> walls, cpus, childCpus;
    summary.runs = int(runs.size());
    for (const Run &run : runs) {
        walls.push_back(run.wall);
        cpus.push_back(run.cpu);
        childCpus.push_back(run.childCpu);
        summary.stars = run.stars;
        if (run.solved) {
            summary.fitted = summary.solved == 0 ? run.matches : std::min(summary.fitted, run.matches);
            ++summary.solved;
            // The worst run's errors.
            summary.rms = std::isnan(summary.rms) ? run.error.rms : std::max(summary.rms, run.error.rms);
            summary.max = std::isnan(summary.max) ? run.error.max : std::max(summary.max, run.error.max);
        } else if (summary.firstFailure.empty()) {
            summary.firstFailure = run.outcome;
        }
    }
    summary.wall = median(walls);
    summary.cpu = median(cpus);
    summary.childCpu = median(childCpus);
    return summary;
}

struct Row
{
    std::string field, format;
    double acrossDegrees = 0;
    bool distorted = false;
    Summary blind, hinted, solveFieldBlind, solveFieldHinted;
};

std::string figure(double value, int decimals)
{
    if (std::isnan(value))
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string solvedText(const Summary &summary)
{
    return std::to_string(summary.solved) + "/" + std::to_string(summary.runs);
}

// True while a process whose command line names folder lives (zombies count as gone).
bool processNaming(const std::string &folder)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const long long pid = entry.toLongLong(&isNumber);
        if (!isNumber || pid == getpid())
            continue;
        std::ifstream stat(("/proc/" + entry + "/stat").toStdString());
        std::string statLine;
        std::getline(stat, statLine);
        const std::size_t close = statLine.rfind(')');
        if (close == std::string::npos || close + 2 >= statLine.size() || statLine[close + 2] == 'Z')
            continue;
        std::ifstream cmdline(("/proc/" + entry + "/cmdline").toStdString(), std::ios::binary);
        const std::string arguments((std::istreambuf_iterator<char>(cmdline)),
                                    std::istreambuf_iterator<char>());
        if (arguments.find(folder) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // The solver's temporary folders inside one of our own, so that its
    // processes can be told apart from other programs' by their arguments.
    char privateTemp[] = "/tmp/bench-solve-XXXXXX";
    if (!mkdtemp(privateTemp)) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("TMPDIR", privateTemp, 1);
    // QPainter draws the pictures that are not the sky; no screen needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Settings of our own: the user's time limit and remembered scales stay out.
    QCoreApplication::setOrganizationName(QStringLiteral("sidereon-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_solve"));

    int runs = 3;
    std::string csvPath, only, keep;
    bool withSolveField = true;
    bool renderOnly = false;
    double timeLimit = 60;
    double solveFieldLimit = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--runs" && hasValue)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--csv" && hasValue)
            csvPath = argv[++i];
        else if (argument == "--only" && hasValue)
            only = argv[++i];
        else if (argument == "--keep" && hasValue)
            keep = argv[++i];
        else if (argument == "--time-limit" && hasValue)
            timeLimit = std::atof(argv[++i]);
        else if (argument == "--solve-field-limit" && hasValue)
            solveFieldLimit = std::atof(argv[++i]);
        else if (argument == "--no-solve-field")
            withSolveField = false;
        else if (argument == "--render-only")
            renderOnly = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_solve [--runs N] [--csv FILE] [--only NAME] [--keep FOLDER] "
                         "[--time-limit S] [--solve-field-limit S] [--no-solve-field] [--render-only]\n");
            return 2;
        }
    }
    if (renderOnly && keep.empty()) {
        std::fprintf(stderr, "bench_solve: --render-only writes into --keep's folder\n");
        QDir(QString::fromLocal8Bit(privateTemp)).removeRecursively();
        return 2;
    }
    if (!PlateSolver().solverFound()
        || !QFile::exists(QString::fromLatin1(kIndexFolder) + "/index-tycho2-10.littleendian.fits")) {
        std::fprintf(stderr, "solve-field or the Tycho-2 index files are not installed\n");
        return 77;
    }
    QTemporaryDir scratch;
    const QString folder = keep.empty() ? scratch.path() : QString::fromStdString(keep);
    QDir().mkpath(folder);

    std::vector<Row> rows;
    uint32_t seed = 11;
    for (const Field &field : benchmarkFields()) {
        if (!only.empty() && field.name.find(only) == std::string::npos)
            continue;
        const std::vector<uint16_t> samples = renderField(field, seed++);
        const std::string base = folder.toStdString() + "/" + field.name;
        renderedsky::writeFits(base + ".fits", samples, kWidth, kHeight);
        renderedsky::writeJpeg(base + ".jpg", samples, kWidth, kHeight);
        if (renderOnly)
            continue;
        SolveHints hinted;
        hinted.scaleLow = field.arcsecPerPixel() * 0.5;
        hinted.scaleHigh = field.arcsecPerPixel() * 2;
        for (const std::string format : {"fits", "jpg"}) {
            const QString path = QString::fromStdString(base + "." + format);
            Row row;
            row.field = field.name;
            row.format = format;
            row.acrossDegrees = field.acrossDegrees;
            row.distorted = field.radialK != 0;
            std::vector<Run> blind, hint, fieldBlind, fieldHint;
            for (int run = 0; run < runs; ++run) {
                blind.push_back(solveWithProgram(path, field, SolveHints(), timeLimit));
                hint.push_back(solveWithProgram(path, field, hinted, timeLimit));
                // solve-field alone rarely solves the clipped JPEGs: one run
                // of them, so that its failures do not fill the time.
                if (withSolveField && (format == "fits" || run == 0)) {
                    fieldBlind.push_back(
                        solveWithSolveField(path, format == "fits", field, SolveHints(), solveFieldLimit));
                    fieldHint.push_back(
                        solveWithSolveField(path, format == "fits", field, hinted, solveFieldLimit));
                }
            }
            row.blind = summarise(blind);
            row.hinted = summarise(hint);
            row.solveFieldBlind = summarise(fieldBlind);
            row.solveFieldHinted = summarise(fieldHint);
            std::fprintf(stderr,
                         "%s.%s: blind %s in %.1f s (%s), %d stars fitted, %.2f″ rms, %.2f″ max; "
                         "solve-field %s in %.1f s\n",
                         field.name.c_str(), format.c_str(), solvedText(row.blind).c_str(), row.blind.wall,
                         row.blind.firstFailure.c_str(), row.blind.fitted, row.blind.rms, row.blind.max,
                         solvedText(row.solveFieldBlind).c_str(), row.solveFieldBlind.wall);
            rows.push_back(row);
        }
    }

    if (renderOnly) {
        // Qt's runtime folder lies inside the private one too.
        QDir(QString::fromLocal8Bit(privateTemp)).removeRecursively();
        return 0;
    }
    std::printf("Plate solving, %d run(s) each: median wall / CPU seconds (CPU: this program and the "
                "solver's processes); position error vs the true WCS over 20 x 20 pixels, worst run, "
                "arcseconds\n\n",
                runs);
    std::printf(
        "| field | file | stars | blind solved | blind wall s | blind CPU s | hinted wall s | hinted CPU "
        "s | rms ″ | max ″ | solve-field solved | solve-field blind wall s | solve-field CPU s | "
        "solve-field hinted wall s | solve-field rms ″ | solve-field max ″ |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row &row : rows)
        std::printf("| %s | %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
                    row.field.c_str(), row.format.c_str(), row.blind.stars, solvedText(row.blind).c_str(),
                    figure(row.blind.wall, 1).c_str(), figure(row.blind.cpu, 1).c_str(),
                    figure(row.hinted.wall, 1).c_str(), figure(row.hinted.cpu, 1).c_str(),
                    figure(row.blind.rms, 2).c_str(), figure(row.blind.max, 2).c_str(),
                    solvedText(row.solveFieldBlind).c_str(), figure(row.solveFieldBlind.wall, 1).c_str(),
                    figure(row.solveFieldBlind.cpu, 1).c_str(), figure(row.solveFieldHinted.wall, 1).c_str(),
                    figure(row.solveFieldBlind.rms, 2).c_str(), figure(row.solveFieldBlind.max, 2).c_str());

    // The goals.
    std::vector<double> blindWalls, hintedWalls;
    int allRuns = 0, allSolved = 0;
    double worstSmallRms = 0, worstDistortedRms = 0;
    for (const Row &row : rows) {
        blindWalls.push_back(row.blind.wall);
        hintedWalls.push_back(row.hinted.wall);
        allRuns += row.blind.runs;
        allSolved += row.blind.solved;
        if (row.acrossDegrees <= 2)
            worstSmallRms = std::max(worstSmallRms, std::isnan(row.blind.rms) ? INFINITY : row.blind.rms);
        if (row.distorted)
            worstDistortedRms
                = std::max(worstDistortedRms, std::isnan(row.blind.rms) ? INFINITY : row.blind.rms);
    }
    std::printf("\nsolved blind: %d of %d runs (goal: all)\n", allSolved, allRuns);
    std::printf("median blind wall: %.1f s (goal <= 5 s); median hinted wall: %.1f s (goal <= 2 s)\n",
                median(blindWalls), median(hintedWalls));
    std::printf("worst rms up to 2 deg: %.2f″ (goal <= 0.3″); 10 deg distorted: %.2f″ (goal <= 1″)\n",
                worstSmallRms, worstDistortedRms);

    if (!csvPath.empty()) {
        std::ofstream csv(csvPath);
        csv << "field,file,stars,way,solved,runs,wall_s,cpu_s,solver_cpu_s,rms_arcsec,max_arcsec\n";
        for (const Row &row : rows) {
            const std::pair<const char *, const Summary *> ways[]
                = {{"program blind", &row.blind},
                   {"program hinted", &row.hinted},
                   {"solve-field blind", &row.solveFieldBlind},
                   {"solve-field hinted", &row.solveFieldHinted}};
            for (const auto &[way, summary] : ways)
                if (summary->runs > 0)
                    csv << row.field << ',' << row.format << ',' << row.blind.stars << ',' << way << ','
                        << summary->solved << ',' << summary->runs << ',' << figure(summary->wall, 2) << ','
                        << figure(summary->cpu, 2) << ',' << figure(summary->childCpu, 2) << ','
                        << figure(summary->rms, 3) << ',' << figure(summary->max, 3) << '\n';
        }
    }

    // Cancelling: a blind solve of the picture that is not the sky (the
    // solver searches every index), cancelled after 2 s.
    const std::vector<uint16_t> nonSky = renderNonSky(99);
    const std::string nonSkyPath = folder.toStdString() + "/not-the-sky.fits";
    renderedsky::writeFits(nonSkyPath, nonSky, kWidth, kHeight);
    {
        const SkyPicture picture = loadSkyPicture(QString::fromStdString(nonSkyPath));
        PlateSolver solver;
        solver.setTimeLimit(timeLimit);
        QElapsedTimer clock;
        double cancelledAt = 0;
        SolveResult result;
        QEventLoop loop;
        QObject::connect(&solver, &PlateSolver::finished, &loop, [&](const SolveResult &end) {
            result = end;
            loop.quit();
        });
        QTimer::singleShot(2000, &solver, [&] {
            cancelledAt = clock.nsecsElapsed() / 1e9;
            solver.cancel();
        });
        clock.start();
        solver.start(*picture.samples, SolveHints());
        if (solver.isRunning())
            loop.exec();
        const double ended = clock.nsecsElapsed() / 1e9;
        while (processNaming(privateTemp) && clock.elapsed() < 10000)
            usleep(5000);
        const double gone = clock.nsecsElapsed() / 1e9;
        std::printf(
            "\ncancel after %.1f s: %s %.2f s later, no solver process left %.2f s after the cancel%s\n",
            cancelledAt, outcomeName(result.outcome).c_str(), ended - cancelledAt, gone - cancelledAt,
            processNaming(privateTemp) ? " (NOT: processes remain)" : "");
    }
    // Pictures that are not the sky, each from its file to the end of its
    // blind solve within the time limit, as Ctrl+L takes them.
    {
        const std::pair<const char *, std::vector<uint8_t>> pictures[] = {
            {"noise", nonsky::noise(kWidth, kHeight, 3)},
            {"daylight", nonsky::daylight(kWidth, kHeight, 5)},
            {"text", nonsky::text(kWidth, kHeight)},
        };
        std::vector<std::pair<std::string, QString>> files = {{"blobs", QString::fromStdString(nonSkyPath)}};
        for (const auto &[name, grey] : pictures) {
            QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
            for (int y = 0; y < kHeight; ++y)
                std::copy_n(grey.begin() + std::ptrdiff_t(y) * kWidth, kWidth, image.scanLine(y));
            const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
            image.save(path);
            files.emplace_back(name, path);
        }
        std::printf("\nnot the sky, blind, limit %.0f s (CPU: this program and the solver's processes)\n\n"
                    "| picture | stars | end | wall s | CPU s | solver CPU s |\n|---|---|---|---|---|---|\n",
                    timeLimit);
        for (const auto &[name, path] : files) {
            const double child0 = cpuSeconds(RUSAGE_CHILDREN), self0 = cpuSeconds(RUSAGE_SELF);
            QElapsedTimer clock;
            clock.start();
            const SkyPicture picture = loadSkyPicture(path);
            PlateSolver solver;
            solver.setTimeLimit(timeLimit);
            solver.start(*picture.samples, SolveHints());
            const SolveResult result = awaitSolve(solver);
            const double wall = clock.nsecsElapsed() / 1e9;
            const double solverCpu = cpuSeconds(RUSAGE_CHILDREN) - child0;
            std::printf("| %s | %d | %s | %.1f | %.1f | %.1f |%s\n", name.c_str(), result.starCount,
                        outcomeName(result.outcome).c_str(), wall,
                        cpuSeconds(RUSAGE_SELF) - self0 + solverCpu, solverCpu,
                        processNaming(privateTemp) ? " (processes remain)" : "");
        }
    }
    // The scratch folder lies inside the private one.
    scratch.remove();
    rmdir(privateTemp);
    return 0;
}
