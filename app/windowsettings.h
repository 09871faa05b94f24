// The window's place, size and split, and how pictures open, kept in QSettings between runs.
#pragma once

class QWidget;

// Puts `window` where and as large as it was last left, with the report's
// split moved by *reportShift as then; false (nothing changed) when no
// earlier run left it, so that the designed place and size apply.
bool restoreWindowGeometry(QWidget *window, int *reportShift);
void rememberWindowGeometry(const QWidget *window, int reportShift);

// Whether a picture opens fitted to the window (off unless chosen: it
// opens at 1:1 from its top-left corner).
bool picturesOpenFitted();
void setPicturesOpenFitted(bool fitted);
