#pragma once

#include <QPlainTextEdit>
#include <QString>

class QMimeData;

// The report: an ordinary editable text to which the program appends whole
// lines at the end. Undo and redo are the user's: the program's own changes
// are never undone, redone or reordered by Ctrl+Z / Ctrl+Y (a program change
// starts a fresh undo history). Files dropped on it are not inserted as
// text; they are left to the window, which opens them.
class ReportEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ReportEdit(QWidget *parent = nullptr);

    // The text with every line break as "\n".
    QString reportText() const;

    // Appends one line so that it starts on a line of its own: after a text
    // that is empty or ends in a line break as line + break, else as
    // break + line.
    void appendLine(const QString &line);

    // Removes the last line together with the line break that ends it; a
    // last line without a break of its own goes alone.
    void deleteLastLine();

    // Removes the last line that reads exactly `line`, like deleteLastLine()
    // would. Returns false when there is none (the user changed it).
    bool removeLine(const QString &line);

    // Replaces the whole text (a new picture's report).
    void replaceText(const QString &text);

    // Whether the text changed since the last setUnchanged(): a line added
    // by the program or any edit by the user.
    bool isChanged() const;
    void setUnchanged();

    // Whether the drag carries local files (pictures to open) rather than
    // text to insert.
    static bool carriesFiles(const QMimeData *data);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    template<class Change>
    void programChange(Change change);
    void removeRange(qsizetype start, qsizetype end);
    void showEnd();
};
