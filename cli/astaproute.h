// The ASTAP route: ASTAP's command line as capture programs call it, answered with its .ini and .wcs.
#pragma once

#include <QStringList>

// Whether the program was started as ASTAP's command line: under the name
// astap or astap_cli (a link), or with ASTAP's -f option first.
bool isAstapCall(const QStringList &arguments);

// Solves the picture of -f as the native route does, taking ASTAP's hints
// (-ra hours, -spd south pole distance, -r radius with 180 for none, -fov
// the picture's height in degrees with 0 for unknown), and writes BASE.ini
// (BASE: -o's value or the picture's path, its extension replaced) and, when
// solved, BASE.wcs, replacing earlier ones as ASTAP does. Returns ASTAP's
// exit codes: 0 solved, 1 no solution, 2 too few stars, 16 the picture
// unreadable, 32 no index files (or no solver).
int runAstapRoute(const QStringList &arguments);
