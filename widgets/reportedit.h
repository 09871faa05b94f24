#pragma once

#include <QPlainTextEdit>
#include <QString>

// The report: an ordinary editable text to which the program appends whole
// lines at the end.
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

private:
    void showEnd();
};
