// PictureOpener: a picture read on a thread of its own, its progress in the status bar, Esc to cancel.
#include "app/pictureopener.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace {

// A read shorter than this shows no progress at all.
constexpr int kProgressDelayMs = 330;
constexpr int kProgressIntervalMs = 100;

} // namespace

// One read: written by its thread until it posts its end, then only by the
// GUI thread.
struct PictureOpener::Read
{
    explicit Read(const QString &file)
        : path(file)
        , control([this](int done) { percent.store(done, std::memory_order_relaxed); })
    { }

    QString path;
    std::atomic<int> percent{0};
    LoadControl control;
    std::thread thread;
    std::optional<SkyPicture> picture;
    std::string error;
    bool cancelled = false;
    // The read ended and its outcome is waiting to be taken.
    bool done = false;
};

PictureOpener::PictureOpener(QWidget *window)
    : QObject(window)
    , m_loader([](const QString &path, LoadControl &control) { return loadSkyPicture(path, control); })
{
    setObjectName(QStringLiteral("pictureOpener"));
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &PictureOpener::showProgress);

    m_cancelAction = new QAction(tr("取消读取"), window);
    m_cancelAction->setObjectName(QStringLiteral("cancelOpenAction"));
    m_cancelAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cancelAction->setShortcutContext(Qt::WindowShortcut);
    // Esc belongs to the window's other uses while nothing is read.
    m_cancelAction->setEnabled(false);
    window->addAction(m_cancelAction);
    connect(m_cancelAction, &QAction::triggered, this, &PictureOpener::cancel);
}

PictureOpener::~PictureOpener()
{
    for (const std::shared_ptr<Read> &read : m_running) {
        read->control.cancel();
        if (read->thread.joinable())
            read->thread.join();
    }
}

void PictureOpener::setLoader(Loader loader)
{
    m_loader = std::move(loader);
}

void PictureOpener::start(const QString &path)
{
    cancel();
    auto read = std::make_shared<Read>(path);
    m_current = read;
    m_running.push_back(read);
    // The thread holds the read, and the opener outlives the thread: the
    // destructor joins it before the queued end could reach a dead object.
    read->thread = std::thread([this, read, loader = m_loader] {
        try {
            read->picture = loader(read->path, read->control);
        } catch (const LoadCancelled &) {
            read->cancelled = true;
        } catch (const std::exception &e) {
            read->error = e.what();
        } catch (...) {
            read->error = "Unknown exception";
        }
        QMetaObject::invokeMethod(
            this, [this, read] { finishRead(read); }, Qt::QueuedConnection);
    });
    m_sinceStart.start();
    m_progressShown = false;
    m_progressTimer.start();
    m_cancelAction->setEnabled(true);
}

void PictureOpener::cancel()
{
    if (!m_current)
        return;
    m_current->control.cancel();
    m_current.reset();
    stopProgress();
}

std::optional<PictureOpener::Outcome> PictureOpener::takeOutcome()
{
    if (!m_current || !m_current->done)
        return std::nullopt;
    Outcome outcome{m_current->path, std::move(m_current->picture), std::move(m_current->error)};
    m_current.reset();
    return outcome;
}

void PictureOpener::finishRead(const std::shared_ptr<Read> &read)
{
    if (read->thread.joinable())
        read->thread.join();
    m_running.remove(read);
    if (read != m_current)
        return;
    stopProgress();
    if (read->cancelled || read->control.isCancelled()) {
        m_current.reset();
        return;
    }
    read->done = true;
    emit readDone();
}

void PictureOpener::showProgress()
{
    if (!m_current || m_sinceStart.elapsed() < kProgressDelayMs)
        return;
    m_progressShown = true;
    emit progressText(tr("正在读取 %1… %2%  (Esc 取消)")
                          .arg(QFileInfo(m_current->path).fileName())
                          .arg(m_current->percent.load(std::memory_order_relaxed)));
}

void PictureOpener::stopProgress()
{
    m_progressTimer.stop();
    m_cancelAction->setEnabled(false);
    if (m_progressShown) {
        m_progressShown = false;
        emit progressText(QString());
    }
}
