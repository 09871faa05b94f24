#pragma once

// FormatRA and FormatDec: the right ascension and declination texts of the report and readout.

#include <string>

// Right ascension in radians as "HHhMMmSSs" (hours and minutes truncated,
// seconds rounded, so 59.5 s and more print as "60"). Any finite input is
// brought into [0, 24] h; a non-finite one prints "--h--m--s".
std::string FormatRA(double x);

// Declination in radians as "+DDdMM'SS\"" with "+", "-" or " " (zero) as the
// sign. The angle is cut toward zero to whole milliarcseconds first. An
// input that is not finite or beyond the int32 count of milliarcseconds
// (about +-10.4 rad) prints " --d--'--\"".
std::string FormatDec(double x);
