#include "widgets/reportedit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

ReportEdit::ReportEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{ }

QString ReportEdit::reportText() const
{
    QString text = document()->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

template<class Change>
void ReportEdit::programChange(Change change)
{
    // The document's undo history would hold the program's lines too, and
    // Ctrl+Z would take them away; switching it off and on empties it.
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    change();
    doc->setUndoRedoEnabled(true);
}

void ReportEdit::appendLine(const QString &line)
{
    programChange([&] {
        const QString text = reportText();
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
            cursor.insertText(line + QLatin1Char('\n'));
        else
            cursor.insertText(QLatin1Char('\n') + line);
    });
    showEnd();
}

void ReportEdit::removeRange(qsizetype start, qsizetype end)
{
    programChange([&] {
        QTextCursor cursor(document());
        cursor.setPosition(static_cast<int>(start));
        cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    showEnd();
}

void ReportEdit::deleteLastLine()
{
    const QString text = reportText();
    if (text.isEmpty())
        return;
    const qsizetype end = text.size();
    const qsizetype searchFrom = text.endsWith(QLatin1Char('\n')) ? end - 2 : end - 1;
    const qsizetype start = searchFrom < 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), searchFrom) + 1;
    removeRange(start, end);
}

bool ReportEdit::removeLine(const QString &line)
{
    const QString text = reportText();
    qsizetype from = text.size();
    while (from > 0) {
        const qsizetype start = text.lastIndexOf(line, from - 1);
        if (start < 0)
            return false;
        const qsizetype end = start + line.size();
        const bool startsLine = start == 0 || text.at(start - 1) == QLatin1Char('\n');
        const bool endsLine = end == text.size() || text.at(end) == QLatin1Char('\n');
        if (startsLine && endsLine) {
            // With the break that ends it; a last line without one goes
            // alone, as deleteLastLine() takes it.
            removeRange(start, end < text.size() ? end + 1 : end);
            return true;
        }
        from = start;
    }
    return false;
}

void ReportEdit::replaceText(const QString &text)
{
    programChange([&] { setPlainText(text); });
    showEnd();
}

bool ReportEdit::isChanged() const
{
    return document()->isModified();
}

void ReportEdit::setUnchanged()
{
    document()->setModified(false);
}

void ReportEdit::showEnd()
{
    // Like a line added to an edit control: the caret ends after the
    // change, which brings the newest line into view.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}

bool ReportEdit::carriesFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

bool ReportEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return !carriesFiles(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void ReportEdit::insertFromMimeData(const QMimeData *source)
{
    if (!carriesFiles(source))
        QPlainTextEdit::insertFromMimeData(source);
}

// A file dragged over the report is ignored here, so that the drag goes on
// to the window, which opens the picture.
void ReportEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void ReportEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void ReportEdit::dropEvent(QDropEvent *event)
{
    if (carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}
