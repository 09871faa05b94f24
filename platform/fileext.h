#pragma once

#include <QString>

// File-name helpers in the manner of the old toolkit's ExtractFileExt and
// ChangeFileExt. An extension is the text from the last "." to the end,
// dot included, provided no path separator ("/", "\" or ":") follows that
// dot; otherwise the name has no extension.

// The extension of fileName with its dot (".jpg"), or "" when it has none.
QString extractFileExt(const QString &fileName);

// fileName with its extension replaced by ext (which carries its own dot),
// or with ext appended when it has none; "" gives ext.
QString changeFileExt(const QString &fileName, const QString &ext);

// True when the extension is ".BMP" in any mix of upper and lower case: the
// file is read as a Windows bitmap, every other name as JPEG.
bool isBitmapFileName(const QString &fileName);
