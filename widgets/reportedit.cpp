#include "widgets/reportedit.h"

#include <QTextCursor>
#include <QTextDocument>

ReportEdit::ReportEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

QString ReportEdit::reportText() const
{
    QString text = document()->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

void ReportEdit::appendLine(const QString &line)
{
    const QString text = reportText();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        cursor.insertText(line + QLatin1Char('\n'));
    else
        cursor.insertText(QLatin1Char('\n') + line);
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
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(start));
    cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    showEnd();
}

void ReportEdit::showEnd()
{
    // Like a line added to an edit control: the caret ends after the
    // change, which brings the newest line into view.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}
