// SolveBatch: the queue, the running jobs and the hint a series passes on.
#include "cli/solvebatch.h"

#include <QTimer>

SolveBatch::SolveBatch(std::vector<SolveRequest> requests, int jobs,
                       std::function<void(const SolveReport &)> onReport, QObject *parent)
    : QObject(parent)
    , m_waiting(requests.begin(), requests.end())
    , m_jobs(std::max(1, jobs))
    , m_total(int(requests.size()))
    , m_onReport(std::move(onReport))
{ }

void SolveBatch::start()
{
    startMore();
}

void SolveBatch::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_waiting.clear();
    for (SolveJob *job : m_running)
        job->cancel();
    startMore();
}

QStringList SolveBatch::running() const
{
    QStringList files;
    for (const SolveJob *job : m_running)
        files << job->request().picturePath;
    return files;
}

void SolveBatch::startMore()
{
    while (!m_stopped && !m_waiting.empty() && int(m_running.size()) < m_jobs) {
        SolveRequest request = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (m_jobs == 1 && m_previous && m_previous->solved()) {
            request.previousFrame = m_previous->hintsForNext();
            request.previousFrameSize = QSize(m_previous->width, m_previous->height);
        }
        auto *job = new SolveJob(std::move(request), this);
        m_running.push_back(job);
        connect(job, &SolveJob::finished, this, [this, job](const SolveReport &report) {
            std::erase(m_running, job);
            job->deleteLater();
            ++m_ended;
            if (report.solved())
                m_previous = report;
            m_onReport(report);
            emit progressed();
            startMore();
        });
        job->start();
    }
    emit progressed();
    if (m_running.empty() && (m_waiting.empty() || m_stopped) && !m_doneSignalled) {
        m_doneSignalled = true;
        QTimer::singleShot(0, this, &SolveBatch::done);
    }
}
