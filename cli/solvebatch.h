// SolveBatch: many pictures solved N at a time, or one after another each hinted by the one before.
#pragma once

#include "cli/solvejob.h"

#include <QObject>

#include <deque>
#include <functional>
#include <vector>

// Runs the requests, at most `jobs` at a time, calling `onReport` for each
// as it ends (in the order they end). With one job at a time a solved
// frame's position and scale hint the next frame of the same size, as a
// series drifts little between frames. stop() cancels the solves under way
// and starts no more; done() follows once every job started has ended.
class SolveBatch : public QObject
{
    Q_OBJECT

public:
    SolveBatch(std::vector<SolveRequest> requests, int jobs,
               std::function<void(const SolveReport &)> onReport, QObject *parent = nullptr);

    void start();
    void stop();
    bool stopped() const { return m_stopped; }
    int total() const { return m_total; }
    int ended() const { return m_ended; }
    // The pictures being solved now.
    QStringList running() const;

signals:
    void progressed();
    void done();

private:
    void startMore();

    std::deque<SolveRequest> m_waiting;
    std::vector<SolveJob *> m_running;
    int m_jobs = 1;
    int m_total = 0;
    int m_ended = 0;
    bool m_stopped = false;
    bool m_doneSignalled = false;
    std::function<void(const SolveReport &)> m_onReport;
    std::optional<SolveReport> m_previous;
};
