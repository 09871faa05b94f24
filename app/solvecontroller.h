// SolveController: the window's Solve action, its progress and how it ended, over a PlateSolver.
#pragma once

#include "solving/solveresult.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class PlateSolver;
class QAction;
class QMainWindow;
class QShortcut;

namespace imagedecode {
class PictureSamples;
}

// Owns the "解算" action (Ctrl+L; triggered again, or Esc, cancels) and the
// plate solver behind it. Progress and every end are told in the window's
// status bar; a solution is handed on through solved(). It never touches
// the picture, the report or the calibration.
class SolveController : public QObject
{
    Q_OBJECT

public:
    explicit SolveController(QMainWindow *window);
    ~SolveController() override;

    QAction *action() const { return m_action; }
    bool isSolving() const;

    // The picture to solve (nullptr: none) and its FITS header ("" when it
    // has none), for hints. A solve of the previous picture is dropped.
    void setPicture(std::shared_ptr<const imagedecode::PictureSamples> samples, std::string fitsHeader);

    void start();
    void cancel();

signals:
    void solved(const SolveResult &result);

private:
    void makeSolver();
    void showProgress();
    void finish(const SolveResult &result);
    void showMessage(const QString &text, int milliseconds);

    QMainWindow *m_window;
    QAction *m_action = nullptr;
    QShortcut *m_cancelShortcut = nullptr;
    std::unique_ptr<PlateSolver> m_solver;
    std::shared_ptr<const imagedecode::PictureSamples> m_samples;
    std::string m_fitsHeader;
    int m_starCount = 0;
    QString m_indexFile;
};
