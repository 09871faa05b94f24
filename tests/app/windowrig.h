#pragma once

#include "app/entrydialog.h"
#include "app/interaction.h"
#include "app/mainwindow.h"
#include "widgets/pictureview.h"
#include "widgets/reportedit.h"

#include "support/qtprinters.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Answers the window's modal questions from a script and records them.
class ScriptedInteraction : public Interaction
{
public:
    struct FileCall
    {
        QString filter;
        QString name;
    };
    struct Entry
    {
        // Texts typed into the fields before the answer; empty: untouched.
        QString ra;
        QString dec;
        bool accepted;
    };
    struct Message
    {
        QString text;
        QString caption;
    };

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<Entry> entries;
    std::deque<SaveChoice> saveChoices;
    // Runs while a message box would be open.
    std::function<void()> duringMessage;

    std::vector<FileCall> openCalls;
    std::vector<FileCall> saveCalls;
    int entryCalls = 0;
    int saveQuestions = 0;
    std::vector<Message> aboutBoxes;
    std::vector<Message> messages;
    std::vector<std::string> errors;

    std::optional<QString> openFileName(QWidget *, const QString &filter,
                                        const QString &currentName) override;
    std::optional<QString> saveFileName(QWidget *, const QString &filter,
                                        const QString &proposedName) override;
    bool askReferenceCoordinates(EntryDialog &dialog) override;
    SaveChoice askSaveChanges(QWidget *) override;
    void aboutBox(QWidget *, const QString &title, const QString &text) override;
    void messageBox(QWidget *, const QString &text, const QString &caption) override;
    void errorBox(QWidget *, const std::string &message) override;
};

// A picture with some structure, so that a copy can be told from another.
QImage testPicture(int width, int height, int seed = 0);
// Writes `picture` in the format Qt picks by `format` ("BMP", "JPEG").
QString writePicture(const QString &path, const QImage &picture, const char *format);

// A shown main window with its entry dialog and a script for its questions.
struct WindowRig
{
    WindowRig();
    ~WindowRig();

    // Opens `path` through the Open action.
    void open(const QString &path);
    // A press and release at picture pixel (x, y), scrolled into view first,
    // delivered through the window like a real click.
    void click(int x, int y);
    // A movement to picture pixel (x, y), likewise.
    void moveTo(int x, int y);
    // Three reference stars through the dialog: each (x, y, ra text, dec text).
    void enterStar(int x, int y, const QString &ra, const QString &dec);
    // A 1000 x 800 picture (in dir, named `name`), opened and calibrated
    // with the worked example's three stars; returns its path.
    QString openCalibrated(const QString &name = QStringLiteral("sky.jpg"));

    QTemporaryDir dir;
    ScriptedInteraction script;
    MainWindow window;
    EntryDialog entryDialog;
};

// The worked example: three reference stars (pixel, entry texts) and the
// calibration line the plate makes of them.
struct ExampleStar
{
    int x;
    int y;
    QString ra;
    QString dec;
};
extern const ExampleStar kExampleStars[3];
extern const QString kExampleDetLine;

// Where the plate stands, as one number: 0 to 2 reference stars held, then
// 3 + the measurements made since the calibration.
inline int32_t stage(const Plate &plate)
{
    return plate.isCalibrated() ? 3 + plate.measurementCount() : plate.referenceCount();
}

// The lines of the report (the text split at "\n", a final empty part dropped).
std::vector<QString> reportLines(const MainWindow &window);
