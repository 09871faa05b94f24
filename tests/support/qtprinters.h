#pragma once

// Qt values in failure messages as a person reads them: gtest would print a
// QString as a list of QChars and a QSize as its bytes.

#include <QSize>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << " x " << size.height();
}
