// SolveJob: one picture read, plate solved and its calibration written beside it, without a window.
#pragma once

#include "skywcs/wcscalibration.h"
#include "solving/solvehints.h"
#include "solving/solveresult.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class LoadControl;
class PlateSolver;
class QThread;
struct SkyPicture;

// What the command line asks of one picture's solve.
struct SolveRequest
{
    QString picturePath;
    // Given on the command line: they override the picture's header.
    std::optional<double> raDegrees;
    std::optional<double> decDegrees;
    std::optional<double> radiusDegrees;
    std::optional<double> scaleLow;
    std::optional<double> scaleHigh;
    // The field's width (or, with fovIsHeight, its height) in degrees.
    std::optional<double> fovDegrees;
    bool fovIsHeight = false;
    // The solution of the frame before, taken when nothing above names a position.
    std::optional<SolveHints> previousFrame;
    QSize previousFrameSize;
    double timeLimitSeconds = 60;
    // Where the sidecar goes: this path when set, else outputFolder (or the
    // picture's folder) / the picture's base name + ".wcs".
    QString sidecarPath;
    QString outputFolder;
    bool writeSidecar = true;
    bool overwrite = false;
    bool fitsCopy = false;
};

// How one picture ended.
struct SolveReport
{
    enum class Status {
        Solved,
        NotSolved, // no solution, the time limit, or the solver failing
        Unreadable, // not a picture this program reads
        Exists, // a sidecar is already there and --overwrite was not given
        Cancelled,
        WriteFailed, // solved, but the files could not be written
    };
    QString file;
    Status status = Status::NotSolved;
    // Why it did not solve, in plain words; empty when solved.
    QString reason;
    SolveOutcome outcome = SolveOutcome::Failed;
    int width = 0;
    int height = 0;
    // The adopted calibration (the refit), when solved.
    std::shared_ptr<const WcsCalibration> calibration;
    double rmsArcsec = 0;
    int stars = 0;
    double seconds = 0;
    QString sidecarPath;
    QString fitsCopyPath;
    // The picture's FITS header, "" for other formats.
    std::string fitsHeader;

    bool solved() const { return status == Status::Solved; }
    // The hints the solution gives the next frame of a series.
    SolveHints hintsForNext() const;
};

// One picture solved to its end on the event loop (which it runs until
// then), SIGINT and SIGTERM cancelling it.
SolveReport solveToEnd(const SolveRequest &request);

// Reads the picture on a thread of its own, solves it with the hints the
// window would use (its header, the remembered scale) overridden by the
// request's, refits the solution as the window does and writes the sidecar
// (and the FITS copy) through temporary files renamed into place.
// finished() reports the end exactly once; cancel() ends a read or a solve
// under way, the solver's processes and temporary files with it.
class SolveJob : public QObject
{
    Q_OBJECT

public:
    explicit SolveJob(SolveRequest request, QObject *parent = nullptr);
    ~SolveJob() override;

    void start();
    void cancel();
    const SolveRequest &request() const { return m_request; }

    // The sidecar path a request writes.
    static QString sidecarPathOf(const SolveRequest &request);
    // The hints a request gives a picture of width × height with this header.
    static SolveHints hintsFor(const SolveRequest &request, const std::string &fitsHeader, int width,
                               int height);

signals:
    void finished(const SolveReport &report);

private:
    void pictureRead();
    void solverEnded(const SolveResult &result);
    void end();

    SolveRequest m_request;
    SolveReport m_report;
    std::unique_ptr<LoadControl> m_loadControl;
    std::shared_ptr<SkyPicture> m_picture;
    std::shared_ptr<QString> m_readError;
    QThread *m_reader = nullptr;
    std::unique_ptr<PlateSolver> m_solver;
    bool m_cancelled = false;
    bool m_ended = false;
};
