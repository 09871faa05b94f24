// PlateSolver: astrometry.net's solve-field as a child process, from the picture's stars to a SolveResult.
#pragma once

#include "solving/solvehints.h"
#include "solving/solveresult.h"
#include "solving/starextraction.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTemporaryDir;

// Why a solve found no solution, in plain English for logs and the
// command line: its cause where known, with the fields the installed
// index files cover.
std::string noSolutionText(const SolveResult &result);
class QThread;

namespace imagedecode {
class PictureSamples;
}

// One run of the solver within a solve: the hints it is given and which
// stars it builds its quads of.
struct SolverTry
{
    SolveHints hints;
    // The brightest star of each part of the picture rather than the
    // brightest overall: for a field whose brightest stars are bunched, or
    // are not stars.
    bool spread = false;
    // Quads with one of the 11th to 20th brightest stars, within a second
    // or so of the solver's processor time: for a field whose brightest
    // stars the catalogue lacks.
    bool deeper = false;
    // Which index files the solver searches and how (the hint's try and
    // the deeper ones: all, finest quads first).
    enum class Indexes { FinestFirst, WidestFirst, Narrow, AtOnce };
    Indexes indexes = Indexes::FinestFirst;
    // The solver's own star search on the picture (written as a FITS
    // image), with its own quads, within a few seconds of processor time:
    // for a picture whose list misleads (nebulosity). The index files
    // widest quads first, as the solver orders them itself.
    bool ownExtraction = false;
    // Of the solver's own search: the picture halved (once more where it
    // is halved anyway), with the solver's own depth; else the brightest
    // 40 of its stars at once, not its depths of 10 more at a time.
    bool halved = false;
};

// One solve at a time. start() finds the picture's stars, writes them as an
// xylist into a private temporary folder and runs the solver on them in a
// process group of its own; finished() reports the end exactly once. After
// every end (solved, no solution, cancelled, time limit, the solver failing)
// no process of that group is left and the temporary folder is gone.
// The solver builds its quads of the 10 brightest stars only, so that a
// picture that is not the sky ends in seconds; then the solver's own star
// search of the picture halved, within 1.2 s of processor time, the next
// 10 stars of the list, finest quads first, within 1 s, and the solver's
// own search of the whole picture within 2.8 s. With no picture for the
// solver's own search (startWithStars), the brightest of each part of the
// picture and the next 10 widest quads first, within 1.5 s, take its
// place. Hints that
// do not lead to a solution are followed by the blind tries within the
// same time limit (each try but the last gets at most 20 % of it), so a
// wrong hint only costs time; a hint beyond the index files is not tried.
// A solve that finds nothing tells why where it can (SolveResult::cause). A solution's scale is remembered for the picture's size.
// After a solution, the solver's query-starkd lists the stars of the
// densest index file in the field (SolveResult::catalogueStars); when that
// fails or runs out of time the solution stands without them.
class PlateSolver : public QObject
{
    Q_OBJECT

public:
    // The solver program: solverPath when given, else $SIDEREON_SOLVE_FIELD,
    // else solve-field on the PATH.
    explicit PlateSolver(QString solverPath = QString(), QObject *parent = nullptr);
    // Stops a running solve (its whole process group) and cleans up
    // without reporting; waits for a star search under way to end.
    ~PlateSolver() override;

    QString solverPath() const { return m_solverPath; }
    // Whether the solver program exists and can be run.
    bool solverFound() const;
    // Where the solver finds its index files: its config file's add_path
    // folders, `indexFolder` when it names none; the solver is handed a
    // config of its own naming the files found there. Start as
    // $SIDEREON_ASTROMETRY_CONFIG or /etc/astrometry.cfg, and
    // $SIDEREON_ASTROMETRY_INDEX_FOLDER or /usr/share/astrometry.
    void setIndexSearch(const QString &configPath, const QString &indexFolder);
    QString configPath() const { return m_configPath; }
    QString indexFolder() const { return m_indexFolder; }
    // The file the next solves' picture came from, for the solver's own
    // star search (it reads a colour JPEG or PNG its own way, which solved
    // a 4.5° nebula in 2.5 s where the program's grey took 35 s); ignored
    // for FITS files, whose rows the solver may count from the bottom, and
    // for files that are not there. Empty: the picture's grey values are
    // written out for it instead (pictures up to 25 megapixels).
    void setPictureFile(const QString &path);
    // Whether an index file is there: without one no solve can succeed.
    bool indexFound() const;
    // The wall-clock limit of one solve, seconds; starts as the setting
    // "solving/timeLimitSeconds" (60 when unset).
    double timeLimit() const { return m_timeLimit; }
    void setTimeLimit(double seconds) { m_timeLimit = seconds; }
    bool isRunning() const { return m_running; }

    // Starts solving; finished() follows, also when nothing could start.
    // Finds the stars here, on the caller's thread.
    void start(const imagedecode::PictureSamples &samples, const SolveHints &hints);
    // As start(), finding the stars on a thread of their own, so that a
    // window stays answering on a large picture; cancel() and the time
    // limit hold during it too.
    void start(std::shared_ptr<const imagedecode::PictureSamples> samples, const SolveHints &hints);
    // As start(), with the stars already found (in the program's pixels).
    void startWithStars(std::vector<DetectedStar> stars, int width, int height, const SolveHints &hints);
    // Stops the solve; finished() reports Cancelled within about a second.
    void cancel();

    // The command line of one try, for tests and logs; configFile is
    // astrometrySolverConfig's text written out; xyList is the picture's
    // FITS image for a try of the solver's own star search.
    static QStringList solverArguments(const QString &xyList, const QString &outputFolder,
                                       const QString &configFile, int width, int height,
                                       const SolverTry &attempt, double timeLimit);

    // The scale of the last solution of a picture of this size, remembered
    // in the settings, and the hints it gives: a range of 0.5 to 2 times it.
    static std::optional<double> rememberedScale(int width, int height);
    static void rememberScale(int width, int height, double arcsecPerPixel);
    // hints with the remembered scale added when they have no scale.
    static SolveHints withRememberedScale(SolveHints hints, int width, int height);

signals:
    void starsFound(int count);
    // The index file the solver is trying now, as it names it.
    void indexTried(const QString &indexFile);
    void finished(const SolveResult &result);

private:
    // A fresh run for a picture of width x height: result, clock and stop state reset.
    void resetForRun(int width, int height);
    void searchWithStars(std::vector<DetectedStar> found, const SolveHints &hints);
    // What the stars and the hints tell of a solve that finds nothing.
    NoSolutionCause knownCause(const SolveHints &hints) const;
    void startTry();
    // The picture written for the solver's own search on a thread of its
    // own, then the tries go on; only a solve that gets that far pays for it.
    void writePictureThenStartTry();
    void readOutput();
    void processEnded();
    // Signals the whole process group: SIGTERM, then SIGKILL after a grace period.
    void stopGroup(SolveOutcome outcome, const std::string &failure = std::string());
    // Waits for every process of the group to be gone, then ends.
    void awaitGroupGone();
    void conclude();
    void reportEnd(SolveResult result);
    void killGroupNow();
    // Ends a hinted try that took its share of the time; the next try follows.
    void abandonTry();
    // After a solution: the stars of the densest index file in the solved
    // field, queried with the solver's query-starkd, for the refit.
    void startCatalogueQuery();
    void catalogueQueryEnded();

    QString m_solverPath;
    double m_timeLimit = 60;
    QString m_configPath;
    QString m_indexFolder;
    bool m_running = false;
    // The solve's files, and the picture written for the solver's own
    // search in a folder of its own, from the samples kept until then.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QTemporaryDir> m_pictureFolder;
    std::shared_ptr<const imagedecode::PictureSamples> m_pictureSamples;
    std::shared_ptr<std::atomic<bool>> m_searchWanted;
    QString m_pictureFile;
    NoSolutionCause m_cause = NoSolutionCause::Unknown;
    std::unique_ptr<QProcess> m_process;
    qint64 m_group = 0;
    std::deque<SolverTry> m_tries;
    QElapsedTimer m_clock;
    QTimer m_limitTimer;
    QTimer m_graceTimer;
    QTimer m_reapTimer;
    QTimer m_tryTimer;
    // Polls the processor time of a try that has a budget of it.
    QTimer m_budgetTimer;
    double m_processorBudget = 0;
    bool m_abandoningTry = false;
    bool m_catalogueQueryPending = false;
    bool m_queryingCatalogue = false;
    QTimer m_queryTimer;
    int m_reapPolls = 0;
    QByteArray m_pendingOutput;
    // Set when we stop the solver ourselves: how the solve ends.
    std::optional<SolveOutcome> m_stopOutcome;
    std::string m_stopFailure;
    SolveResult m_result;
    QString m_lastIndex;
    // The star search or the picture's writing of the solve under way, on
    // its thread, and every one still running (one of a cancelled solve may
    // outlive it).
    QThread *m_extraction = nullptr;
    std::vector<QThread *> m_extractions;
};
