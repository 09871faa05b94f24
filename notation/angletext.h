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

// Right ascension in radians as "HHhMMmSS.SSSs", rounded to the nearest
// millisecond of time with the true pi; the carries run into minutes and
// hours and 24h wraps to 00h ("23h59m59.9996s" prints "00h00m00.000s").
// Any finite input is brought into [0, 24) h first; a non-finite one prints
// "--h--m--.---s".
std::string FormatRAPrecise(double rad);

// Declination in radians as "+DDdMM'SS.SS\"", rounded to the nearest
// hundredth of a second of arc with the true pi, carries included. The sign
// is "+" or "-", zero (and anything rounding to it) is "+". A non-finite
// input, or one beyond 1e9 degrees, prints "+--d--'--.--\"".
std::string FormatDecPrecise(double rad);
