// copyFitsWithWcs: a copy of a FITS picture with other world coordinates in its picture's header.
#pragma once

#include <QString>

#include <string>

// Why a copy was not made.
struct FitsCopyProblem
{
    enum class Kind { None, ReadingSource, WritingCopy };
    Kind kind = Kind::None;
    // Qt's or cfitsio's words ("cfitsio <status>: <text>").
    QString reason;

    explicit operator bool() const { return kind != Kind::None; }
};

// Copies the FITS file `source` to `target` with the world coordinates of
// its picture's HDU replaced by `header`'s cards (80 characters each, up to
// END); a checksum the header had is written anew. The copy is written
// beside the target and renamed into place when complete (replacing a
// target that exists), so no half-written file is ever left.
FitsCopyProblem copyFitsWithWcs(const QString &source, const QString &target, const std::string &header);
