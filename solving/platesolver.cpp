// PlateSolver: the solver's process group, its time limit, cancelling, and reading what it wrote.
#include "solving/platesolver.h"

#include "imageio/deep/picturesamples.h"
#include "skywcs/wcscalibration.h"
#include "solving/astrometryindexes.h"
#include "solving/fieldcatalogue.h"
#include "solving/solverfiles.h"
#include "solving/starlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

const QString kTimeLimitKey = QStringLiteral("solving/timeLimitSeconds");
// How long the solver's group gets to end on SIGTERM before SIGKILL.
constexpr int kGraceMilliseconds = 500;
constexpr int kReapPollMilliseconds = 20;
// After SIGKILL the kernel takes the processes within milliseconds; this bounds the wait.
constexpr int kReapPollLimit = 100;
constexpr char kBaseName[] = "field";
constexpr char kConfigName[] = "astrometry.cfg";
// The same index files widest quads first.
constexpr char kWidestFirstConfigName[] = "astrometry-widest-first.cfg";
// The index files of narrow fields, finest quads first: one after another
// they solve a 1° to 5° field within a few hundredths of a second and a
// wider one's quads find nothing there as fast. Their quads reach 1.5°,
// a 5° field's smallest the brightest stars' tries look at.
constexpr char kNarrowConfigName[] = "astrometry-narrow.cfg";
constexpr double kNarrowQuadDegrees = 1.5;
// Every index file at once, for the wider fields. The solver then holds
// them all open; beyond this much of them together (more than Tycho-2's
// 0.3 GB) they are searched one after another, as before.
constexpr char kAtOnceConfigName[] = "astrometry-at-once.cfg";
constexpr qint64 kLargestAtOnceBytes = qint64(2) << 30;
// The brightest stars the solver is handed: more only slow it down; the
// rest are paired with the catalogue after the solve.
constexpr std::size_t kSolverStars = 300;
// The brightest stars the solver builds its quads of. Its work grows with
// about the fourth power of them, and a picture that is not the sky takes
// all of it: with 10 up to about 2 s of processor time a try, with 15
// already up to 10 s. The rendered sky fields solve on their 10 brightest.
constexpr int kQuadStars = 10;
// The smallest quad of the brightest stars' tries, of the picture's
// shorter side (the solver's default is 0.1). Small quads match the dense
// index files' codes by the thousand, most of all on a repeating pattern
// (text, windows), and each match is verified; the index files have quads
// of every size, so a field still finds its own.
constexpr double kSmallestQuad = 0.3;
// The deeper tries' stars, and the processor time their solver processes
// may take, seconds; checked here, as the solver checks its own limit only
// between index files, seconds late on the dense ones. Finest quads first
// they solve small fields within a few tenths of a second, widest first
// the wide ones within 0.2 to 1.4 s.
constexpr char kDeeperStars[] = "11-20";
constexpr double kFinestFirstProcessorSeconds = 1.0;
constexpr double kWidestFirstProcessorSeconds = 1.5;
constexpr int kBudgetPollMilliseconds = 100;
// The parts of the picture the spread try takes its brightest stars from;
// they lie far apart, so that try keeps the solver's smallest quad.
constexpr int kSpreadParts = 10;
// The part of the time limit a try may take when another follows it.
constexpr double kTryShare = 0.2;
// The picture handed to the solver's own star search, and the shorter side
// from which that search halves it (--downsample 2). A picture that is
// not the sky takes the search's whole time at any depth, so each gets a
// few seconds of processor time: halved, with the solver's own depth,
// 800-pixel nebulae solve within 0.8 s; whole, the 40 brightest of its
// stars at once solve a 900-pixel 70° field within 2 s, where its own
// depth took 16 s and halved none solved.
constexpr char kPictureName[] = "picture.fits";
constexpr double kLargestOwnSearchPixels = 25e6;
constexpr int kHalvedFromSide = 1000;
constexpr char kOwnSearchDepth[] = "1-40";
constexpr double kHalvedOwnSearchProcessorSeconds = 1.2;
constexpr double kOwnSearchProcessorSeconds = 2.8;
constexpr double kRedWeight = 0.299, kGreenWeight = 0.587, kBlueWeight = 0.114;
// Fewer star-like objects than this: the picture has too few stars.
constexpr int kFewStars = 8;

// The config file of a try's index files; the solver's own search takes
// them widest first, as it orders a folder's files itself.
const char *configNameOf(const SolverTry &attempt)
{
    if (attempt.ownExtraction)
        return kWidestFirstConfigName;
    switch (attempt.indexes) {
    case SolverTry::Indexes::WidestFirst:
        return kWidestFirstConfigName;
    case SolverTry::Indexes::Narrow:
        return kNarrowConfigName;
    case SolverTry::Indexes::AtOnce:
        return kAtOnceConfigName;
    case SolverTry::Indexes::FinestFirst:
        break;
    }
    return kConfigName;
}

// A star query that takes longer than this is stopped; the solution
// stands on the solver's own matches.
constexpr int kQueryLimitMilliseconds = 10000;

// Whether a process of the group is alive (zombies waiting for a parent
// that does not reap them count as gone), and the processor time its live
// processes and the children they waited for have taken, seconds.
struct GroupState
{
    bool alive = false;
    double processorSeconds = 0;
};

GroupState groupState(qint64 group)
{
    GroupState state;
    if (group <= 0)
        return state;
    static const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        std::ifstream stat(("/proc/" + entry + "/stat").toStdString());
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt
        // majflt cmajflt utime stime ...; comm may hold spaces and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char processState = 0;
        long long parent = 0, processGroup = 0, skipped = 0;
        unsigned long long userTicks = 0, systemTicks = 0, childUserTicks = 0, childSystemTicks = 0;
        rest >> processState >> parent >> processGroup;
        if (processGroup != group || processState == 'Z' || processState == 'X')
            continue;
        state.alive = true;
        for (int field = 0; field < 8; ++field)
            rest >> skipped;
        // With the children it has waited for: the solver's own search
        // converts and searches the picture in short-lived ones.
        if (rest >> userTicks >> systemTicks >> childUserTicks >> childSystemTicks && ticksPerSecond > 0)
            state.processorSeconds
                += double(userTicks + systemTicks + childUserTicks + childSystemTicks) / ticksPerSecond;
    }
    return state;
}

bool groupAlive(qint64 group)
{
    return groupState(group).alive;
}

QString defaultSolverPath()
{
    const QString fromEnvironment = qEnvironmentVariable("SIDEREON_SOLVE_FIELD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("solve-field");
}

QString fromEnvironmentOr(const char *variable, const char *fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// The picture as a FITS image in a temporary folder of its own, for the
// solver's own star search: a colour picture's luminance, as the solver
// makes it of a colour file (netpbm's ppmtopgm weights; the mean of the
// channels took a 4.5° nebula's search from 2.5 to 35 s), else its grey
// values; none for a picture the star
// search bins (its solution would be in binned pixels), when it cannot be
// written, or once `wanted` turns false (the solve ended meanwhile).
std::unique_ptr<QTemporaryDir> writtenPicture(const imagedecode::PictureSamples &samples,
                                              const std::atomic<bool> &wanted)
{
    if (!wanted || double(samples.width()) * double(samples.height()) > kLargestOwnSearchPixels)
        return nullptr;
    auto folder
        = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sidereon-solve-XXXXXX"));
    if (!folder->isValid())
        return nullptr;
    // Whole levels as the solver's own conversion gives them: its search
    // of a 72° field found 695 sources there and solved in 16 s, of the
    // same luminance unrounded 673 and none in 90 s.
    const bool wholeLevels = std::isfinite(samples.saturationLevel());
    try {
        writeFloatPicture(folder->filePath(QString::fromLatin1(kPictureName)).toStdString(), samples.width(),
                          samples.height(), [&](int y, float *values) {
                              if (!wanted)
                                  throw std::runtime_error("the solve has ended");
                              if (samples.channels() >= 3) {
                                  for (int x = 0; x < samples.width(); ++x) {
                                      const double luminance = kRedWeight * samples.channelValueAt(x, y, 0)
                                          + kGreenWeight * samples.channelValueAt(x, y, 1)
                                          + kBlueWeight * samples.channelValueAt(x, y, 2);
                                      values[x] = float(wholeLevels ? std::round(luminance) : luminance);
                                  }
                                  return;
                              }
                              const SamplePatch row = samples.samplesPatch(0, y, samples.width(), 1);
                              std::copy(row.values.begin(), row.values.end(), values);
                          });
    } catch (const std::exception &) {
        return nullptr;
    }
    return folder;
}

QString settingsKeyForSize(int width, int height)
{
    return QStringLiteral("solving/scale/%1x%2").arg(width).arg(height);
}

} // namespace

std::string noSolutionText(const SolveResult &result)
{
    char range[96] = "";
    if (result.narrowestFieldDegrees > 0)
        std::snprintf(range, sizeof range, " (the installed index files solve fields of %.2g° to %.3g°)",
                      result.narrowestFieldDegrees, result.widestFieldDegrees);
    switch (result.cause) {
    case NoSolutionCause::TooFewStars:
        return "too few stars (" + std::to_string(result.starLikeCount) + ")";
    case NoSolutionCause::FieldTooNarrow:
        return std::string("the field is narrower than the index files cover") + range;
    case NoSolutionCause::FieldTooWide:
        return std::string("the field is wider than the index files cover") + range;
    case NoSolutionCause::Unknown:
        break;
    }
    return "no solution";
}

PlateSolver::PlateSolver(QString solverPath, QObject *parent)
    : QObject(parent)
    , m_solverPath(solverPath.isEmpty() ? defaultSolverPath() : std::move(solverPath))
    , m_timeLimit(QSettings().value(kTimeLimitKey, 60.0).toDouble())
    , m_configPath(fromEnvironmentOr("SIDEREON_ASTROMETRY_CONFIG", kAstrometryConfigPath))
    , m_indexFolder(fromEnvironmentOr("SIDEREON_ASTROMETRY_INDEX_FOLDER", kAstrometryIndexFolder))
{
    if (!(m_timeLimit > 0))
        m_timeLimit = 60;
    m_limitTimer.setSingleShot(true);
    m_graceTimer.setSingleShot(true);
    m_reapTimer.setInterval(kReapPollMilliseconds);
    connect(&m_limitTimer, &QTimer::timeout, this, [this] {
        // The picture is solved: out of time, only the extra stars are given up.
        if (m_queryingCatalogue)
            killGroupNow();
        else
            stopGroup(SolveOutcome::TimeLimit);
    });
    m_queryTimer.setSingleShot(true);
    connect(&m_queryTimer, &QTimer::timeout, this, [this] { killGroupNow(); });
    connect(&m_graceTimer, &QTimer::timeout, this, [this] { killGroupNow(); });
    m_tryTimer.setSingleShot(true);
    connect(&m_tryTimer, &QTimer::timeout, this, [this] { abandonTry(); });
    m_budgetTimer.setInterval(kBudgetPollMilliseconds);
    connect(&m_budgetTimer, &QTimer::timeout, this, [this] {
        if (groupState(m_group).processorSeconds > m_processorBudget) {
            m_budgetTimer.stop();
            abandonTry();
        }
    });
    connect(&m_reapTimer, &QTimer::timeout, this, [this] { awaitGroupGone(); });
}

PlateSolver::~PlateSolver()
{
    // The searches read the picture they share; none outlives its solver.
    if (m_searchWanted)
        *m_searchWanted = false;
    for (QThread *thread : m_extractions) {
        thread->wait();
        delete thread;
    }
    if (m_process) {
        m_process->disconnect(this);
        killGroupNow();
        m_process->waitForFinished(1000);
        for (int i = 0; i < kReapPollLimit && groupAlive(m_group); ++i)
            usleep(kReapPollMilliseconds * 1000);
    }
}

bool PlateSolver::solverFound() const
{
    if (!m_solverPath.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(m_solverPath).isEmpty();
    const QFileInfo program(m_solverPath);
    return program.isFile() && program.isExecutable();
}

void PlateSolver::setPictureFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A FITS file's rows may run from the bottom; the solver would count them so.
    const bool readAsShown = !suffix.isEmpty() && !suffix.startsWith(QStringLiteral("fit"))
        && suffix != QStringLiteral("fts") && suffix != QStringLiteral("fz");
    m_pictureFile = readAsShown && QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

void PlateSolver::setIndexSearch(const QString &configPath, const QString &indexFolder)
{
    m_configPath = configPath;
    m_indexFolder = indexFolder;
}

bool PlateSolver::indexFound() const
{
    return !astrometryIndexFiles(m_configPath, m_indexFolder).isEmpty();
}

QStringList PlateSolver::solverArguments(const QString &xyList, const QString &outputFolder,
                                         const QString &configFile, int width, int height,
                                         const SolverTry &attempt, double timeLimit)
{
    const SolveHints &hints = attempt.hints;
    // Every try: its configuration, its files in the output folder, and the
    // tangent point in the picture's middle; the index stars in the field
    // (<out>.rdls) are shown, the rest of the files are not wanted.
    const auto solveFieldArguments = [&](const QStringList &search, const QStringList &stars) {
        return QStringList{QStringLiteral("--config"), configFile, QStringLiteral("--overwrite"),
                           QStringLiteral("--no-plots")}
        + search + QStringList{QStringLiteral("--dir"),      outputFolder,
                               QStringLiteral("--temp-dir"), outputFolder,
                               QStringLiteral("--out"),      QString::fromLatin1(kBaseName)}
        + stars
            + QStringList{QStringLiteral("--crpix-center"),
                          QStringLiteral("--new-fits"),
                          QStringLiteral("none"),
                          QStringLiteral("--index-xyls"),
                          QStringLiteral("none"),
                          QStringLiteral("--match"),
                          QStringLiteral("none"),
                          QStringLiteral("--cpulimit"),
                          QString::number(std::max(1, int(timeLimit + 0.5)))};
    };
    if (attempt.ownExtraction) {
        QStringList arguments = solveFieldArguments({}, {});
        const int downsample
            = (std::min(width, height) >= kHalvedFromSide ? 2 : 1) * (attempt.halved ? 2 : 1);
        if (downsample > 1)
            arguments << QStringLiteral("--downsample") << QString::number(downsample);
        if (!attempt.halved)
            arguments << QStringLiteral("--depth") << QString::fromLatin1(kOwnSearchDepth);
        arguments << xyList;
        return arguments;
    }
    QStringList arguments = solveFieldArguments(
        {QStringLiteral("--no-remove-lines"), QStringLiteral("--uniformize"),
         QString::number(attempt.spread ? kSpreadParts : 0), QStringLiteral("--depth"),
         attempt.deeper ? QString::fromLatin1(kDeeperStars) : QString::number(kQuadStars)},
        {QStringLiteral("--width"), QString::number(width), QStringLiteral("--height"),
         QString::number(height), QStringLiteral("--x-column"), QStringLiteral("X"),
         QStringLiteral("--y-column"), QStringLiteral("Y"), QStringLiteral("--sort-column"),
         QStringLiteral("FLUX")});
    if (!attempt.spread)
        arguments << QStringLiteral("--quad-size-min") << QString::number(kSmallestQuad);
    if (hints.hasScale()) {
        arguments << QStringLiteral("--scale-units") << QStringLiteral("arcsecperpix")
                  << QStringLiteral("--scale-low") << QString::number(*hints.scaleLow, 'g', 10)
                  << QStringLiteral("--scale-high") << QString::number(*hints.scaleHigh, 'g', 10);
    }
    if (hints.hasPosition()) {
        arguments << QStringLiteral("--ra") << QString::number(*hints.raDegrees, 'g', 12)
                  << QStringLiteral("--dec") << QString::number(*hints.decDegrees, 'g', 12)
                  << QStringLiteral("--radius") << QString::number(hints.radiusDegrees, 'g', 10);
    }
    arguments << xyList;
    return arguments;
}

std::optional<double> PlateSolver::rememberedScale(int width, int height)
{
    const QVariant value = QSettings().value(settingsKeyForSize(width, height));
    bool ok = false;
    const double scale = value.toDouble(&ok);
    if (!ok || !(scale > 0))
        return std::nullopt;
    return scale;
}

void PlateSolver::rememberScale(int width, int height, double arcsecPerPixel)
{
    if (arcsecPerPixel > 0)
        QSettings().setValue(settingsKeyForSize(width, height), arcsecPerPixel);
}

SolveHints PlateSolver::withRememberedScale(SolveHints hints, int width, int height)
{
    if (!hints.hasScale()) {
        if (const auto scale = rememberedScale(width, height)) {
            hints.scaleLow = *scale * 0.5;
            hints.scaleHigh = *scale * 2;
        }
    }
    return hints;
}

void PlateSolver::start(const imagedecode::PictureSamples &samples, const SolveHints &hints)
{
    if (m_running)
        return;
    resetForRun(samples.width(), samples.height());
    if (m_pictureFile.isEmpty()) {
        const std::atomic<bool> wanted = true;
        m_pictureFolder = writtenPicture(samples, wanted);
    }
    searchWithStars(extractStars(samples), hints);
}

void PlateSolver::start(std::shared_ptr<const imagedecode::PictureSamples> samples, const SolveHints &hints)
{
    if (m_running || !samples)
        return;
    resetForRun(samples->width(), samples->height());
    auto found = std::make_shared<std::vector<DetectedStar>>();
    // Cleared when the solve ends during the search or the picture's
    // writing: the writing then stops.
    m_searchWanted = std::make_shared<std::atomic<bool>>(true);
    if (m_pictureFile.isEmpty()
        && double(samples->width()) * double(samples->height()) <= kLargestOwnSearchPixels)
        m_pictureSamples = samples;
    QThread *thread
        = QThread::create([samples = std::move(samples), found] { *found = extractStars(*samples); });
    m_extractions.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread, found, hints] {
        std::erase(m_extractions, thread);
        thread->deleteLater();
        // A search whose solve has ended (cancelled, out of time) ends here.
        if (m_extraction != thread)
            return;
        m_extraction = nullptr;
        searchWithStars(std::move(*found), hints);
    });
    m_extraction = thread;
    m_limitTimer.start(int(m_timeLimit * 1000));
    thread->start();
}

void PlateSolver::startWithStars(std::vector<DetectedStar> stars, int width, int height,
                                 const SolveHints &hints)
{
    if (m_running)
        return;
    resetForRun(width, height);
    searchWithStars(std::move(stars), hints);
}

void PlateSolver::resetForRun(int width, int height)
{
    m_running = true;
    m_clock.start();
    m_result = SolveResult();
    m_result.width = width;
    m_result.height = height;
    m_stopOutcome.reset();
    m_stopFailure.clear();
    m_lastIndex.clear();
    m_catalogueQueryPending = false;
    m_folder.reset();
    m_pictureFolder.reset();
    m_pictureSamples.reset();
    m_cause = NoSolutionCause::Unknown;
}

NoSolutionCause PlateSolver::knownCause(const SolveHints &hints) const
{
    constexpr double kArcsecPerDegree = 3600;
    const double width = m_result.width, height = m_result.height;
    if (hints.hasScale() && m_result.narrowestFieldDegrees > 0) {
        if (*hints.scaleHigh * std::hypot(width, height) / kArcsecPerDegree < m_result.narrowestFieldDegrees)
            return NoSolutionCause::FieldTooNarrow;
        if (*hints.scaleLow * std::min(width, height) / kArcsecPerDegree > m_result.widestFieldDegrees)
            return NoSolutionCause::FieldTooWide;
    }
    if (m_result.starLikeCount < kFewStars)
        return NoSolutionCause::TooFewStars;
    return NoSolutionCause::Unknown;
}

void PlateSolver::searchWithStars(std::vector<DetectedStar> found, const SolveHints &hints)
{
    RankedStars ranked = solverStarList(found, m_result.width, m_result.height, kSolverStars);
    const std::vector<DetectedStar> stars = std::move(ranked.stars);
    m_result.pictureStars = std::move(found);
    m_result.starCount = int(stars.size());
    m_result.starLikeCount = ranked.starLike;
    // Each index file's header read once: the quad sizes of all, and how
    // many are narrow fields' and how large they are together for the tries.
    constexpr double kDegree = 3.14159265358979323846 / 180;
    const QStringList indexFiles = astrometryIndexFiles(m_configPath, m_indexFolder);
    IndexQuadSizes quads;
    qint64 indexBytes = 0;
    int narrowFiles = 0;
    for (const QString &file : indexFiles) {
        indexBytes += QFileInfo(file).size();
        const IndexQuadSizes sizes = astrometryIndexQuadSizes(file);
        if (!(sizes.smallest > 0))
            continue;
        quads.smallest = quads.smallest > 0 ? std::min(quads.smallest, sizes.smallest) : sizes.smallest;
        quads.largest = std::max(quads.largest, sizes.largest);
        narrowFiles += sizes.largest <= kNarrowQuadDegrees * kDegree;
    }
    m_result.narrowestFieldDegrees = quads.smallest / kDegree;
    m_result.widestFieldDegrees = quads.largest / kSmallestQuad / kDegree;
    m_cause = knownCause(hints);
    emit starsFound(int(stars.size()));

    // Too few stars for any quad: nothing to ask the solver.
    if (stars.size() < 4) {
        m_result.outcome = SolveOutcome::NoSolution;
        m_cause = NoSolutionCause::TooFewStars;
        QTimer::singleShot(0, this, [this] { conclude(); });
        return;
    }
    if (!m_folder)
        m_folder
            = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sidereon-solve-XXXXXX"));
    const QString listPath = m_folder->filePath(QStringLiteral("stars.xyls"));
    try {
        if (!m_folder->isValid())
            throw std::runtime_error("cannot make a temporary folder: "
                                     + m_folder->errorString().toStdString());
        writeXyList(listPath.toStdString(), stars, m_result.width, m_result.height);
        // The solver searches the index files the check found, nothing else.
        const std::pair<const char *, SolverIndexChoice> configs[]
            = {{kConfigName, {}},
               {kWidestFirstConfigName, {.widestFirst = true}},
               {kNarrowConfigName, {.largestQuad = kNarrowQuadDegrees * kDegree}},
               {kAtOnceConfigName, {.atOnce = true}}};
        for (const auto &[name, choice] : configs) {
            QFile config(m_folder->filePath(QString::fromLatin1(name)));
            const QByteArray text = astrometrySolverConfig(m_configPath, m_indexFolder, choice);
            if (!config.open(QIODevice::WriteOnly) || config.write(text) != text.size() || !config.flush())
                throw std::runtime_error("cannot write the solver's config file "
                                         + config.fileName().toStdString() + ": "
                                         + config.errorString().toStdString());
        }
    } catch (const std::exception &error) {
        m_result.outcome = SolveOutcome::Failed;
        m_result.failure = error.what();
        QTimer::singleShot(0, this, [this] { conclude(); });
        return;
    }

    m_tries.clear();
    // A wrong hint must not keep a solvable picture from solving, nor
    // bright spots that are not stars.
    // A hint that puts the field beyond every index file cannot solve.
    const bool hintBeyondIndexes
        = m_cause == NoSolutionCause::FieldTooNarrow || m_cause == NoSolutionCause::FieldTooWide;
    if (!hints.empty() && !hintBeyondIndexes)
        m_tries.push_back({.hints = hints});
    // Blind, the narrow fields' index files one after another (where there
    // are others), then every file at once (where they fit); else all of
    // them finest first.
    const bool atOnce = indexBytes <= kLargestAtOnceBytes && narrowFiles < indexFiles.size();
    if (atOnce && narrowFiles > 0)
        m_tries.push_back({.hints = SolveHints(), .indexes = SolverTry::Indexes::Narrow});
    m_tries.push_back({.hints = SolveHints(),
                       .indexes = atOnce ? SolverTry::Indexes::AtOnce : SolverTry::Indexes::FinestFirst});
    // The solver's own search, within seconds solving nebulae that mislead
    // the list, goes between the list's quick tries. It spreads its stars
    // over the picture itself, and its whole picture's 40 brightest take
    // the place of the list's next 10 widest quads first: so a picture
    // that is not the sky still ends within 10 s on two cores.
    if (m_pictureFolder || m_pictureSamples || !m_pictureFile.isEmpty()) {
        m_tries.push_back({.hints = SolveHints(), .ownExtraction = true, .halved = true});
        m_tries.push_back({.hints = SolveHints(), .deeper = true});
        m_tries.push_back({.hints = SolveHints(), .ownExtraction = true});
    } else {
        m_tries.push_back({.hints = SolveHints(), .spread = true});
        m_tries.push_back({.hints = SolveHints(), .deeper = true});
        m_tries.push_back(
            {.hints = SolveHints(), .deeper = true, .indexes = SolverTry::Indexes::WidestFirst});
    }
    if (!m_limitTimer.isActive())
        m_limitTimer.start(int(m_timeLimit * 1000));
    startTry();
}

void PlateSolver::startTry()
{
    if (m_tries.front().ownExtraction && m_pictureFile.isEmpty() && !m_pictureFolder) {
        writePictureThenStartTry();
        return;
    }
    const SolverTry attempt = m_tries.front();
    m_tries.pop_front();
    const QString output = m_folder->filePath(QStringLiteral("out"));
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    m_graceTimer.stop();
    m_abandoningTry = false;
    double remaining = m_timeLimit - m_clock.elapsed() / 1000.0;
    // A try leaves most of the time to those after it.
    if (!m_tries.empty()) {
        remaining = std::min(remaining, m_timeLimit * kTryShare);
        m_tryTimer.start(int(remaining * 1000));
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setProgram(m_solverPath);
    // The picture's own file where the solver reads it as the program
    // does (rows from the top), else the grey values written out.
    const QString searched = !attempt.ownExtraction ? m_folder->filePath(QStringLiteral("stars.xyls"))
        : m_pictureFile.isEmpty() ? m_pictureFolder->filePath(QString::fromLatin1(kPictureName))
                                  : m_pictureFile;
    m_process->setArguments(solverArguments(searched, output,
                                            m_folder->filePath(QString::fromLatin1(configNameOf(attempt))),
                                            m_result.width, m_result.height, attempt, remaining));
    m_process->setWorkingDirectory(m_folder->path());
    if (attempt.deeper || attempt.ownExtraction) {
        m_processorBudget = attempt.ownExtraction
            ? (attempt.halved ? kHalvedOwnSearchProcessorSeconds : kOwnSearchProcessorSeconds)
            : attempt.indexes == SolverTry::Indexes::WidestFirst ? kWidestFirstProcessorSeconds
                                                                 : kFinestFirstProcessorSeconds;
        m_budgetTimer.start();
    }
    // A group of its own, so that the solver's engine and anything else it
    // starts can be stopped with it.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process.get(), &QProcess::readyReadStandardOutput, this, &PlateSolver::readOutput);
    connect(m_process.get(), &QProcess::finished, this, &PlateSolver::processEnded);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            m_result.outcome = SolveOutcome::Failed;
            m_result.failure = "the solver " + m_solverPath.toStdString()
                + " cannot be started: " + m_process->errorString().toStdString();
            m_limitTimer.stop();
            QTimer::singleShot(0, this, [this] { conclude(); });
        }
    });
    m_group = 0;
    m_process->start();
    m_group = m_process->processId();
}

void PlateSolver::writePictureThenStartTry()
{
    auto written = std::make_shared<std::unique_ptr<QTemporaryDir>>();
    QThread *thread = QThread::create([samples = m_pictureSamples, written, wanted = m_searchWanted] {
        if (samples && wanted)
            *written = writtenPicture(*samples, *wanted);
    });
    m_extractions.push_back(thread);
    connect(thread, &QThread::finished, this, [this, thread, written] {
        std::erase(m_extractions, thread);
        thread->deleteLater();
        // A solve that ended meanwhile takes the picture's folder with it.
        if (m_extraction != thread)
            return;
        m_extraction = nullptr;
        m_pictureSamples.reset();
        m_pictureFolder = std::move(*written);
        // Unwritten (a full disk), the picture's tries are left out.
        if (!m_pictureFolder)
            std::erase_if(m_tries, [](const SolverTry &attempt) { return attempt.ownExtraction; });
        if (m_tries.empty())
            conclude();
        else
            startTry();
    });
    m_extraction = thread;
    thread->start();
}

void PlateSolver::readOutput()
{
    m_pendingOutput += m_process->readAllStandardOutput();
    int end;
    while ((end = m_pendingOutput.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_pendingOutput.left(end)).trimmed();
        m_pendingOutput.remove(0, end + 1);
        // The engine's lines name each index as it opens or tries it.
        const int at = line.indexOf(QStringLiteral("index"), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString word : words) {
            word.remove(QLatin1Char('"'));
            while (!word.isEmpty() && QStringLiteral(".,;:()").contains(word.back()))
                word.chop(1);
            if (word.endsWith(QStringLiteral(".fits")) || word.endsWith(QStringLiteral(".fits.fz"))) {
                const QString name = QFileInfo(word).fileName();
                if (line.contains(QStringLiteral("solved with"), Qt::CaseInsensitive))
                    m_result.indexFile = name.toStdString();
                if (name != m_lastIndex) {
                    m_lastIndex = name;
                    emit indexTried(name);
                }
                break;
            }
        }
    }
}

void PlateSolver::stopGroup(SolveOutcome outcome, const std::string &failure)
{
    if (!m_running || m_stopOutcome)
        return;
    m_stopOutcome = outcome;
    m_stopFailure = failure;
    m_limitTimer.stop();
    m_tryTimer.stop();
    m_budgetTimer.stop();
    m_tries.clear();
    if (m_extraction) {
        // No solver yet; the star search is left to end on its own.
        m_extraction = nullptr;
        if (m_searchWanted)
            *m_searchWanted = false;
        QTimer::singleShot(0, this, [this] { conclude(); });
        return;
    }
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGTERM);
    m_graceTimer.start(kGraceMilliseconds);
}

void PlateSolver::abandonTry()
{
    if (!m_running || m_stopOutcome || m_group <= 0)
        return;
    m_abandoningTry = true;
    ::kill(pid_t(-m_group), SIGTERM);
    m_graceTimer.start(kGraceMilliseconds);
}

void PlateSolver::cancel()
{
    stopGroup(SolveOutcome::Cancelled);
}

void PlateSolver::killGroupNow()
{
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGKILL);
}

void PlateSolver::processEnded()
{
    if (m_process && m_process->bytesAvailable() > 0)
        readOutput();
    m_tryTimer.stop();
    m_budgetTimer.stop();
    if (m_abandoningTry && !m_stopOutcome) {
        m_result.outcome = SolveOutcome::NoSolution;
    } else if (!m_stopOutcome) {
        // What the solver left behind decides; it exits 0 also when it fails.
        const QString output = m_folder->filePath(QStringLiteral("out"));
        const QString base = output + QLatin1Char('/') + QString::fromLatin1(kBaseName);
        if (QFileInfo::exists(base + QStringLiteral(".solved"))) {
            try {
                m_result.wcsHeader = readWcsHeader((base + QStringLiteral(".wcs")).toStdString());
                m_result.matches = readCorrespondences((base + QStringLiteral(".corr")).toStdString());
                m_result.arcsecPerPixel = wcsScaleArcsec(m_result.wcsHeader).value_or(0);
                // Only shown: a solution without them is still whole.
                try {
                    m_result.indexStars = readIndexStars((base + QStringLiteral(".rdls")).toStdString());
                } catch (const std::exception &) {
                    m_result.indexStars.clear();
                }
                m_result.outcome = SolveOutcome::Solved;
                m_catalogueQueryPending = true;
            } catch (const std::exception &error) {
                m_result.outcome = SolveOutcome::Failed;
                m_result.failure = std::string("the solver wrote an unreadable solution: ") + error.what();
            }
        } else if (m_process->exitStatus() == QProcess::CrashExit) {
            m_result.outcome = SolveOutcome::Failed;
            m_result.failure = "the solver crashed";
        } else if (m_process->exitCode() != 0) {
            m_result.outcome = SolveOutcome::Failed;
            m_result.failure = "the solver ended with exit code " + std::to_string(m_process->exitCode());
        } else {
            m_result.outcome = SolveOutcome::NoSolution;
        }
    }
    // Whatever the solver started dies with it.
    killGroupNow();
    m_reapPolls = 0;
    awaitGroupGone();
}

void PlateSolver::awaitGroupGone()
{
    if (groupAlive(m_group) && m_reapPolls++ < kReapPollLimit) {
        if (!m_reapTimer.isActive())
            m_reapTimer.start();
        return;
    }
    m_reapTimer.stop();
    if (!m_stopOutcome && m_result.outcome == SolveOutcome::NoSolution && !m_tries.empty()) {
        m_process.reset();
        startTry();
        return;
    }
    if (!m_stopOutcome && m_result.outcome == SolveOutcome::Solved && m_catalogueQueryPending) {
        m_catalogueQueryPending = false;
        m_process.reset();
        startCatalogueQuery();
        return;
    }
    conclude();
}

void PlateSolver::startCatalogueQuery()
{
    const QString program = queryProgramBeside(m_solverPath);
    const QString indexFile = densestIndexFile(astrometryIndexFiles(m_configPath, m_indexFolder));
    const std::unique_ptr<WcsCalibration> solution
        = WcsCalibration::fromHeader(m_result.wcsHeader, m_result.width, m_result.height,
                                     WcsPixelFrame::topDown(), WcsOrigin::Solution, nullptr);
    // Without them the solution stands on the solver's own matches.
    if (program.isEmpty() || indexFile.isEmpty() || !solution || !(m_result.arcsecPerPixel > 0)) {
        conclude();
        return;
    }
    const QStringList arguments = fieldQueryArguments(*solution, m_result.width, m_result.height, indexFile,
                                                      m_folder->filePath(QStringLiteral("catalogue.fits")));
    if (arguments.isEmpty()) {
        conclude();
        return;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(m_folder->path());
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process.get(), &QProcess::finished, this, &PlateSolver::catalogueQueryEnded);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            QTimer::singleShot(0, this, [this] { conclude(); });
    });
    m_group = 0;
    m_queryingCatalogue = true;
    m_queryTimer.start(kQueryLimitMilliseconds);
    m_process->start();
    m_group = m_process->processId();
}

void PlateSolver::catalogueQueryEnded()
{
    m_queryingCatalogue = false;
    m_queryTimer.stop();
    if (!m_stopOutcome && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0) {
        try {
            m_result.catalogueStars
                = readIndexStars(m_folder->filePath(QStringLiteral("catalogue.fits")).toStdString());
        } catch (const std::exception &) {
            m_result.catalogueStars.clear();
        }
    }
    killGroupNow();
    m_reapPolls = 0;
    awaitGroupGone();
}

void PlateSolver::conclude()
{
    m_limitTimer.stop();
    m_graceTimer.stop();
    m_reapTimer.stop();
    m_tryTimer.stop();
    m_budgetTimer.stop();
    m_queryTimer.stop();
    m_queryingCatalogue = false;
    if (m_stopOutcome) {
        m_result.outcome = *m_stopOutcome;
        m_result.failure = m_stopFailure;
    }
    // A known cause is a better answer than the time it took.
    if ((m_result.outcome == SolveOutcome::NoSolution || m_result.outcome == SolveOutcome::TimeLimit)
        && m_cause != NoSolutionCause::Unknown) {
        m_result.outcome = SolveOutcome::NoSolution;
        m_result.cause = m_cause;
    }
    if (m_process) {
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            killGroupNow();
            m_process->waitForFinished(1000);
        }
        m_process.reset();
    }
    m_group = 0;
    m_tries.clear();
    m_pendingOutput.clear();
    m_folder.reset();
    m_pictureFolder.reset();
    m_pictureSamples.reset();
    if (m_result.outcome != SolveOutcome::Solved) {
        m_result.wcsHeader.clear();
        m_result.matches.clear();
        m_result.indexStars.clear();
        m_result.catalogueStars.clear();
        m_result.pictureStars.clear();
        m_result.arcsecPerPixel = 0;
        if (m_result.outcome != SolveOutcome::Failed)
            m_result.indexFile.clear();
    }
    // Offered as the next hint for pictures of this size.
    if (m_result.outcome == SolveOutcome::Solved)
        rememberScale(m_result.width, m_result.height, m_result.arcsecPerPixel);
    m_result.seconds = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
    m_running = false;
    SolveResult result = m_result;
    emit finished(result);
}
