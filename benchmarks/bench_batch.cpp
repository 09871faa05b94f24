// sidereon-cli's batches beside solve-field alone: blind per file, a hinted series, the ASTAP route, peak memory.
//
//   bench_batch CLI FOLDER [--pairs N] [--frames N] [--no-blind] [--no-memory] [--no-series]
//
// FOLDER holds bench_solve --render-only's fields; this adds a 24 MP field
// (FITS and JPEG) and a series of 6 MP FITS frames drifting across the sky,
// rendered from the installed Tycho-2 index stars. Every run is a process
// of its own: its CPU is its user and system time with its children's
// (wait4), its peak memory the VmHWM of the program and the largest of its
// descendants' (solve-field and the processes it starts) while it runs.
// Blind: each file solved by sidereon-cli (fresh settings, so no
// remembered scale) and by solve-field alone (its own star finder) in
// alternating pairs, the median of the per-pair ratios. Memory: the 24 MP
// field solved, against the same picture only opened (measure reading the
// sidecar the solve wrote). The series: one sidereon-cli --jobs 1 batch
// over all frames, each frame's CPU read from the process tree as its
// result line comes, and per frame solve-field alone and the ASTAP route,
// each with the hint the frame before gives (its centre, a field's
// diagonal around it, its scale ±10 %).

#include "renderedsky.h"
#include "support/syntheticsky.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using renderedsky::median;
using syntheticsky::kDegree;

struct Run
{
    double wall = 0;
    double cpu = 0;
    // The largest VmHWM of the program itself and of any descendant seen, MB.
    double programPeakMb = 0;
    double solverPeakMb = 0;
    int exitCode = -1;
    std::string out;
};

double ticksToSeconds(unsigned long long ticks)
{
    static const double perSecond = double(sysconf(_SC_CLK_TCK));
    return double(ticks) / perSecond;
}

// /proc/PID/stat: parent, and user + system time of itself and of its reaped children.
struct ProcessTimes
{
    long long parent = 0;
    double own = 0;
    double reaped = 0;
};

std::optional<ProcessTimes> processTimes(long long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    long long parent = 0, skipped = 0;
    unsigned long long user = 0, system = 0, childUser = 0, childSystem = 0;
    rest >> state >> parent;
    for (int field = 0; field < 9; ++field)
        rest >> skipped;
    rest >> user >> system >> childUser >> childSystem;
    return ProcessTimes{parent, ticksToSeconds(user + system), ticksToSeconds(childUser + childSystem)};
}

double peakMb(long long pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

std::vector<long long> childrenOf(long long pid)
{
    std::vector<long long> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const long long candidate = entry.toLongLong(&number);
        if (number && candidate != pid) {
            const auto times = processTimes(candidate);
            if (times && times->parent == pid)
                children.push_back(candidate);
        }
    }
    return children;
}

// The processor time of the process and all its descendants so far, the reaped ones included.
double treeCpu(long long pid)
{
    const auto times = processTimes(pid);
    if (!times)
        return 0;
    double total = times->own + times->reaped;
    for (const long long child : childrenOf(pid))
        total += treeCpu(child);
    return total;
}

// The largest VmHWM among the living descendants: solve-field runs the
// engine that holds the index files as a child of its own.
double descendantsPeakMb(long long pid)
{
    double peak = 0;
    for (const long long child : childrenOf(pid))
        peak = std::max({peak, peakMb(child), descendantsPeakMb(child)});
    return peak;
}

// Runs the program to its end; onLine is called with each line of its
// standard output as it comes, and the CPU of its process tree then.
Run run(const std::vector<std::string> &command, const std::vector<std::string> &environment = {},
        const std::function<void(const std::string &line, double cpu)> &onLine = {}, double wallLimit = 0)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that a run out of time is stopped with its children.
        setpgid(0, 0);
        dup2(pipeEnds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(pipeEnds[0]);
        for (const std::string &assignment : environment)
            putenv(const_cast<char *>(assignment.c_str()));
        std::vector<char *> arguments;
        for (const std::string &argument : command)
            arguments.push_back(const_cast<char *>(argument.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    Run result;
    std::string pending;
    int status = 0;
    rusage usage{};
    bool killed = false;
    double cpuAtKill = 0;
    for (;;) {
        char buffer[65536];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
            pending.append(buffer, std::size_t(got));
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                result.out += line + "\n";
                if (onLine)
                    onLine(line, treeCpu(pid));
            }
        }
        result.programPeakMb = std::max(result.programPeakMb, peakMb(pid));
        result.solverPeakMb = std::max(result.solverPeakMb, descendantsPeakMb(pid));
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            break;
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (wallLimit > 0 && elapsed > wallLimit && !killed) {
            // solve-field's own limit is of processor time, checked between index files.
            // Its children killed with it are never reaped, so their time is read first.
            cpuAtKill = treeCpu(pid);
            kill(-pid, SIGKILL);
            killed = true;
        }
        usleep(5000);
    }
    close(pipeEnds[0]);
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpu = std::max(cpuAtKill,
                          double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                              + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string figure(double value, int decimals = 2)
{
    if (!std::isfinite(value))
        return "–";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A field of width × height pixels, `across` degrees wide, centred on (ra, dec), of the given stars.
std::vector<uint16_t> renderAt(const std::vector<CatalogueStar> &catalogue, int width, int height,
                               double across, double ra, double dec, uint32_t seed)
{
    syntheticsky::TrueWcs truth;
    truth.ra0 = ra * kDegree;
    truth.dec0 = dec * kDegree;
    truth.centreX = (width - 1) / 2.0;
    truth.centreY = (height - 1) / 2.0;
    truth.scale = across * kDegree / width;
    truth.rotation = 0.2;
    std::vector<syntheticsky::Star> stars;
    for (const CatalogueStar &star : catalogue) {
        double x = 0, y = 0;
        if (truth.pixelAt(star.ra * kDegree, star.dec * kDegree, x, y) && x > -10 && y > -10 && x < width + 10
            && y < height + 10)
            stars.push_back({x, y, 2e5 * std::pow(10.0, -0.4 * (star.magnitude - 8))});
    }
    return syntheticsky::render(width, height, stars, 2.8, 1000, 20, seed);
}

struct Solution
{
    bool solved = false;
    double ra = 0, dec = 0, scale = 0;
};

Solution solutionOf(const std::string &jsonLine)
{
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    return {line[QStringLiteral("solved")].toBool(), line[QStringLiteral("ra")].toDouble(),
            line[QStringLiteral("dec")].toDouble(), line[QStringLiteral("scale")].toDouble()};
}

// The hint a solved frame gives the next of its size, as the command line's series does.
struct Hint
{
    double ra, dec, radius, scaleLow, scaleHigh;
};

Hint hintFrom(const Solution &solution, int width, int height)
{
    return {solution.ra, solution.dec, std::max(0.5, solution.scale * std::hypot(width, height) / 3600),
            solution.scale / 1.1, solution.scale * 1.1};
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::vector<std::string> solveFieldCommand(const std::string &file, const std::string &output,
                                           const std::optional<Hint> &hint)
{
    std::vector<std::string> command
        = {"solve-field", "--overwrite", "--no-plots", "--no-verify", "--new-fits",
           "none",        "--dir",       output,       "--cpulimit",  "30"};
    if (hint) {
        for (const std::string &argument :
             {std::string("--ra"), number(hint->ra), std::string("--dec"), number(hint->dec),
              std::string("--radius"), number(hint->radius), std::string("--scale-units"),
              std::string("arcsecperpix"), std::string("--scale-low"), number(hint->scaleLow),
              std::string("--scale-high"), number(hint->scaleHigh)})
            command.push_back(argument);
    }
    command.push_back(file);
    return command;
}

bool solveFieldSolved(const std::string &output, const std::string &file)
{
    return QFileInfo::exists(QString::fromStdString(output) + QLatin1Char('/')
                             + QFileInfo(QString::fromStdString(file)).completeBaseName()
                             + QStringLiteral(".solved"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: bench_batch CLI FOLDER [--pairs N] [--frames N] [--no-blind] [--no-memory] "
                     "[--no-series]\n");
        return 2;
    };
    if (argc < 3)
        return usage();
    // A path of its own: the runs' environments may set PATH.
    const std::string cli = QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()
        ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath().toStdString()
        : QStandardPaths::findExecutable(QString::fromLocal8Bit(argv[1])).toStdString();
    if (cli.empty()) {
        std::fprintf(stderr, "bench_batch: no program %s\n", argv[1]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    int pairs = 3, frames = 50;
    bool blind = true, memory = true, seriesWanted = true;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pairs" && i + 1 < argc)
            pairs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--frames" && i + 1 < argc)
            frames = std::max(2, std::atoi(argv[++i]));
        else if (argument == "--no-blind")
            blind = false;
        else if (argument == "--no-memory")
            memory = false;
        else if (argument == "--no-series")
            seriesWanted = false;
        else
            return usage();
    }
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench-batch-XXXXXX"));
    const auto scratchPath
        = [&](const char *name) { return scratch.filePath(QLatin1String(name)).toStdString(); };
    QDir().mkpath(scratch.filePath(QStringLiteral("tmp")));
    const std::string tmp = "TMPDIR=" + scratchPath("tmp");
    int settingsCount = 0;
    // Fresh settings: no remembered scale, no time limit of the user's.
    const auto freshSettings = [&] {
        const QString path = scratch.filePath(QStringLiteral("settings%1").arg(settingsCount++));
        QDir().mkpath(path);
        return "XDG_CONFIG_HOME=" + path.toStdString();
    };

    // The 24 MP field and the 6 MP series.
    constexpr int kBigWidth = 6000, kBigHeight = 4000, kFrameWidth = 3000, kFrameHeight = 2000;
    const std::string big = (folder + QStringLiteral("/24mp")).toStdString();
    if (!QFileInfo::exists(QString::fromStdString(big + ".fits"))) {
        const auto stars = indexStars(56.75, 24.1, 3.5);
        const auto samples = renderAt(stars, kBigWidth, kBigHeight, 4, 56.75, 24.1, 3);
        renderedsky::writeFits(big + ".fits", samples, kBigWidth, kBigHeight);
        renderedsky::writeJpeg(big + ".jpg", samples, kBigWidth, kBigHeight);
    }
    const QString seriesFolder = folder + QStringLiteral("/series");
    std::vector<std::string> series;
    QDir().mkpath(seriesFolder);
    const auto seriesStars = indexStars(84.3, -5.4, 3.5);
    for (int i = 0; i < frames; ++i) {
        const std::string frame
            = (seriesFolder + QStringLiteral("/frame%1.fits").arg(i, 3, 10, QLatin1Char('0'))).toStdString();
        // A drift of 0.02° a frame, as an unguided mount shows it.
        if (!QFileInfo::exists(QString::fromStdString(frame)))
            renderedsky::writeFits(
                frame,
                renderAt(seriesStars, kFrameWidth, kFrameHeight, 3, 83.8 + 0.02 * i, -5.4, uint32_t(100 + i)),
                kFrameWidth, kFrameHeight);
        series.push_back(frame);
    }

    if (blind) {
        QStringList files = QDir(folder).entryList({QStringLiteral("*.fits"), QStringLiteral("*.jpg")},
                                                   QDir::Files, QDir::Name);
        std::printf(
            "| file | sidereon-cli wall / CPU s | solve-field wall / CPU s | solved (cli, solve-field) | "
            "CPU ratio | wall ratio | peak MB (program, solver) |\n|---|---|---|---|---|---|---|\n");
        std::vector<double> allCpuRatios, allWallRatios;
        for (const QString &name : files) {
            const std::string file = (folder + QLatin1Char('/') + name).toStdString();
            const bool jpeg = name.endsWith(QStringLiteral(".jpg"));
            std::vector<double> cliWall, cliCpu, fieldWall, fieldCpu, cpuRatios, wallRatios;
            int cliSolved = 0, fieldSolved = 0, fieldRuns = 0;
            double programPeak = 0, solverPeak = 0;
            for (int pair = 0; pair < pairs; ++pair) {
                // solve-field alone seldom solves the clipped JPEGs: one run of them.
                const bool withSolveField = !jpeg || pair == 0;
                Run ours, theirs;
                const auto runOurs = [&] {
                    ours = run(
                        {cli, "solve", "--json", "--overwrite", "--output-dir", scratchPath("tmp"), file},
                        {freshSettings(), tmp});
                };
                const auto runTheirs = [&] {
                    QDir(scratch.filePath(QStringLiteral("out"))).removeRecursively();
                    theirs = run(solveFieldCommand(file, scratchPath("out"), std::nullopt), {tmp}, {}, 40);
                };
                if (pair % 2 == 0) {
                    runOurs();
                    if (withSolveField)
                        runTheirs();
                } else {
                    if (withSolveField)
                        runTheirs();
                    runOurs();
                }
                QDir(scratch.filePath(QStringLiteral("tmp"))).removeRecursively();
                QDir().mkpath(scratch.filePath(QStringLiteral("tmp")));
                const bool oursSolved = solutionOf(ours.out).solved;
                cliSolved += oursSolved;
                cliWall.push_back(ours.wall);
                cliCpu.push_back(ours.cpu);
                programPeak = std::max(programPeak, ours.programPeakMb);
                solverPeak = std::max(solverPeak, ours.solverPeakMb);
                if (!withSolveField)
                    continue;
                ++fieldRuns;
                const bool theirsSolved = solveFieldSolved(scratchPath("out"), file);
                fieldSolved += theirsSolved;
                fieldWall.push_back(theirs.wall);
                fieldCpu.push_back(theirs.cpu);
                if (oursSolved && theirsSolved) {
                    cpuRatios.push_back(ours.cpu / theirs.cpu);
                    wallRatios.push_back(ours.wall / theirs.wall);
                    allCpuRatios.push_back(cpuRatios.back());
                    allWallRatios.push_back(wallRatios.back());
                }
            }
            std::printf("| %s | %s / %s | %s / %s | %d/%d, %d/%d | %s | %s | %s, %s |\n", qPrintable(name),
                        figure(median(cliWall)).c_str(), figure(median(cliCpu)).c_str(),
                        figure(median(fieldWall)).c_str(), figure(median(fieldCpu)).c_str(), cliSolved, pairs,
                        fieldSolved, fieldRuns, figure(median(cpuRatios), 3).c_str(),
                        figure(median(wallRatios), 3).c_str(), figure(programPeak, 0).c_str(),
                        figure(solverPeak, 0).c_str());
            std::fflush(stdout);
        }
        std::printf("\nblind, every pair both solved: median CPU ratio %s, wall ratio %s (%zu pairs)\n\n",
                    figure(median(allCpuRatios), 3).c_str(), figure(median(allWallRatios), 3).c_str(),
                    allCpuRatios.size());
    }

    if (memory) {
        // A PATH without query-starkd: measure then leaves the magnitudes out,
        // whose zero point would add the frame's photometry to the open picture.
        const QString noQuery = scratch.filePath(QStringLiteral("no-query"));
        QDir().mkpath(noQuery);
        for (const char *extension : {".fits", ".jpg"}) {
            // A folder each: the sidecars share the base name.
            const QString place = scratch.filePath(QStringLiteral("memory") + QLatin1String(extension));
            QDir().mkpath(place);
            const std::string copy = place.toStdString() + "/24mp" + extension;
            QFile::copy(QString::fromStdString(big + extension), QString::fromStdString(copy));
            const std::string settings = freshSettings();
            const Run solved = run({cli, "solve", "--json", copy}, {settings, tmp});
            // The picture alone: measure reads the sidecar the solve wrote beside it and solves nothing.
            const Run open = run({cli, "measure", copy, "--at", "10,10", "--no-centroid"},
                                 {settings, tmp, "PATH=" + noQuery.toStdString()});
            const double above = solved.programPeakMb - open.programPeakMb;
            std::printf("24 MP %s (%s): peak %s MB solving (the solver's largest process %s MB), %s MB with "
                        "the picture open and nothing solved: %s%s MB\n",
                        extension + 1, solutionOf(solved.out).solved ? "solved" : "NOT solved",
                        figure(solved.programPeakMb, 0).c_str(), figure(solved.solverPeakMb, 0).c_str(),
                        figure(open.programPeakMb, 0).c_str(), above >= 0 ? "+" : "",
                        figure(above, 0).c_str());
        }
        std::printf("\n");
    }

    if (!seriesWanted)
        return 0;
    // The series through one batch, its frames' CPU from the result lines.
    std::vector<double> batchCpu;
    std::vector<Solution> solutions;
    std::vector<std::string> command
        = {cli, "solve", "--json", "--jobs", "1", "--overwrite", "--output-dir", scratchPath("tmp")};
    command.insert(command.end(), series.begin(), series.end());
    double before = 0;
    const Run batchRun = run(command, {freshSettings(), tmp}, [&](const std::string &line, double cpu) {
        batchCpu.push_back(cpu - before);
        before = cpu;
        solutions.push_back(solutionOf(line));
    });
    QDir(scratch.filePath(QStringLiteral("tmp"))).removeRecursively();
    QDir().mkpath(scratch.filePath(QStringLiteral("tmp")));
    std::vector<double> fieldCpu, astapCpu, fieldRatios, astapRatios;
    int solvedFrames = 0, fieldSolved = 0, astapSolved = 0;
    for (const Solution &solution : solutions)
        solvedFrames += solution.solved;
    for (std::size_t i = 1; i < series.size() && i < solutions.size(); ++i) {
        if (!solutions[i - 1].solved)
            continue;
        const Hint hint = hintFrom(solutions[i - 1], kFrameWidth, kFrameHeight);
        QDir(scratch.filePath(QStringLiteral("out"))).removeRecursively();
        const Run theirs = run(solveFieldCommand(series[i], scratchPath("out"), hint), {tmp}, {}, 40);
        fieldSolved += solveFieldSolved(scratchPath("out"), series[i]);
        fieldCpu.push_back(theirs.cpu);
        fieldRatios.push_back(batchCpu[i] / theirs.cpu);
        // As a capture program calls it: the height in degrees, RA in hours, the south pole distance.
        const double heightDegrees = hint.scaleLow * 1.1 * kFrameHeight / 3600;
        const Run astap
            = run({cli, "-f", series[i], "-ra", number(hint.ra / 15), "-spd", number(hint.dec + 90), "-r",
                   number(hint.radius), "-fov", number(heightDegrees), "-o", scratchPath("tmp") + "/astap"},
                  {freshSettings(), tmp});
        astapSolved += astap.exitCode == 0;
        astapCpu.push_back(astap.cpu);
        astapRatios.push_back(astap.cpu / batchCpu[i]);
    }
    const std::vector<double> further(batchCpu.begin() + std::min<std::ptrdiff_t>(1, batchCpu.size()),
                                      batchCpu.end());
    std::printf("series of %zu frames of %d x %d (FITS), %d solved; CPU per further frame, medians:\n",
                series.size(), kFrameWidth, kFrameHeight, solvedFrames);
    std::printf("| route | first frame CPU s | further frame CPU s | whole batch wall / CPU s | ratio to the "
                "batch (median of per-frame ratios) |\n|---|---|---|---|---|\n");
    std::printf("| sidereon-cli batch, --jobs 1 | %s | %s | %s / %s | 1 |\n",
                figure(batchCpu.empty() ? NAN : batchCpu[0]).c_str(), figure(median(further), 3).c_str(),
                figure(batchRun.wall, 1).c_str(), figure(batchRun.cpu, 1).c_str());
    std::printf("| solve-field alone, the same hint (%d solved) | | %s | | %s |\n", fieldSolved,
                figure(median(fieldCpu), 3).c_str(), figure(1 / median(fieldRatios), 3).c_str());
    std::printf("| ASTAP route, a process per frame, the same hint (%d solved) | | %s | | %s |\n",
                astapSolved, figure(median(astapCpu), 3).c_str(), figure(median(astapRatios), 3).c_str());
    std::printf("\nbatch / solve-field alone per frame: median ratio %s\n",
                figure(median(fieldRatios), 3).c_str());
    return 0;
}
