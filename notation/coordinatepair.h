#pragma once

// Coordinates as catalogues print them, read from pasted text.

#include <cstdint>
#include <optional>
#include <string_view>

// An exact decimal number of seconds: `scaled` / 10^`decimals`. Seconds of
// time for a right ascension, of arc for a declination (negative south).
struct ExactSeconds
{
    int64_t scaled = 0;
    int decimals = 0;
};

// `value` in steps of 1/`stepsPerSecond` of a second, the nearest step,
// halves away from zero.
int64_t roundedSteps(ExactSeconds value, int64_t stepsPerSecond);
// The same for a right ascension: one that rounds up to 24 hours is 0.
int64_t roundedRightAscensionSteps(ExactSeconds value, int64_t stepsPerSecond);

// One coordinate. `inRange` is false when a minute or second is 60 or
// more, a right ascension is 24 hours (360 degrees) or more, or a
// declination lies beyond 90 degrees either way; the value is then still
// what was written.
struct PastedCoordinate
{
    ExactSeconds value;
    bool inRange = false;
};

struct CoordinatePair
{
    PastedCoordinate ra;
    PastedCoordinate dec;
};

// The forms read, in UTF-8, for either coordinate:
//   sexagesimal with spaces, colons or marks: "05 35 17.30", "05:35:17.3",
//     "05h35m17.3s", "-05°23′28″", "-05d23m28s", "-05 23.5" (degrees and
//     minutes); decimals on the last part only;
//   one number with a decimal point or a mark: degrees ("83.822",
//     "83.822°"), or hours for a right ascension marked "h" ("5.588h").
// Marks (either case): h ʰ; d ° º; m ᵐ ' ′ ’ ʹ; s ˢ " ″ ” ʺ ''; signs + - − –. A right ascension
// has no minus sign.
std::optional<PastedCoordinate> parseRightAscension(std::string_view text);
std::optional<PastedCoordinate> parseDeclination(std::string_view text);

// A right ascension followed by a declination, "05 35 17.30 -05 23 28.0",
// "05h35m17.3s -05°23'28\"", "83.822 -5.391", "83.822, -5.391". Where the
// first ends must be plain: a comma or semicolon, the declination's sign,
// a mark closing the right ascension ("s", "h", "°"), or two halves of
// equal length. Anything else, text other than these forms included, gives
// nothing.
std::optional<CoordinatePair> parseCoordinatePair(std::string_view text);
