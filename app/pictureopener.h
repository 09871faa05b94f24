// PictureOpener: reads a picture on a thread of its own, shows its progress, and can be cancelled.
#pragma once

#include "imageio/imageloader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QWidget;

// Reads one picture at a time off the GUI thread, so that the window keeps
// answering while a large file is decoded. The window learns of the end of
// a read through readDone() and takes its outcome when it is ready for it;
// a cancelled read ends without an outcome. After about a third of a second
// the read's progress is offered as a status text; Esc in the window
// cancels it. Destroying the opener cancels the read under way and waits
// for its thread.
class PictureOpener : public QObject
{
    Q_OBJECT

public:
    // Reads the picture at path, reporting to control (a thread's own).
    using Loader = std::function<SkyPicture(const QString &path, LoadControl &control)>;

    // What a read ended in: the picture, or the reason it failed.
    struct Outcome
    {
        QString path;
        std::optional<SkyPicture> picture;
        std::string error;
    };

    // The Esc action that cancels is added to window.
    explicit PictureOpener(QWidget *window);
    ~PictureOpener() override;

    // loadSkyPicture unless set (tests: a slow or failing reader).
    void setLoader(Loader loader);

    // Cancels any read under way (and an outcome not yet taken), then
    // starts reading path.
    void start(const QString &path);
    // The read under way, or its outcome not yet taken, ends without one.
    void cancel();
    // A read is under way, or its outcome waits to be taken.
    bool isBusy() const { return m_current != nullptr; }
    // Esc: cancels the read under way (enabled only while there is one).
    QAction *cancelAction() const { return m_cancelAction; }
    // The outcome of the read that ended, once readDone() was sent; empty
    // before, and after it was taken.
    std::optional<Outcome> takeOutcome();

signals:
    // The read ended (read or failed); takeOutcome() has it.
    void readDone();
    // The status text of the read under way; empty when it ended.
    void progressText(const QString &text);

private:
    struct Read;

    // On the GUI thread, sent by a read's thread as it ends.
    void finishRead(const std::shared_ptr<Read> &read);
    void showProgress();
    void stopProgress();

    Loader m_loader;
    // The read whose outcome the window waits for.
    std::shared_ptr<Read> m_current;
    // Every read whose thread has not been joined, cancelled ones included.
    std::list<std::shared_ptr<Read>> m_running;
    QTimer m_progressTimer;
    QElapsedTimer m_sinceStart;
    bool m_progressShown = false;
    QAction *m_cancelAction = nullptr;
};
