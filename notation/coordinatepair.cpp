// Reading pasted coordinates: the marks and signs catalogues print, the split between the two, exact values.
#include "notation/coordinatepair.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace {

// Turns pasted UTF-8 text into exact integer seconds, without going through floating point. Text
// is first cut into numbers, each with its sign, its mark and whether a comma came before it; a
// second step checks that a run of those numbers has the shape of one coordinate and scales it to
// seconds. A single coordinate must use up the whole run, while a pair tries the possible split
// points and needs exactly one to work. Bad shape gives nothing, but a well-shaped value outside
// its range is still returned, flagged as such. The rounding functions then turn the exact value
// into steps.
enum class Mark { None, Hour, Degree, Minute, Second, Colon };

// One number of the text and the mark written after it.
struct Part
{
    bool signWritten = false;
    // Kept apart from `whole` because "-00 30 00" has a whole part of 0, which cannot carry the
    // sign.
    bool negative = false;
    int64_t whole = 0;
    int wholeDigits = 0;
    bool point = false;
    int64_t fraction = 0;
    // Tells ".05" from ".5": both store a fraction of 5, with 2 and 1 digits here.
    int fractionDigits = 0;
    Mark mark = Mark::None;
    // A comma or semicolon stood before this number.
    bool afterComma = false;
};

// Three digits leave room for degrees up to 360. Leading zeros count too, so "0012" is refused.
constexpr int kMaxWholeDigits = 3;
// Together with the limit on whole digits this keeps the scaled seconds in an int64: 999 * 3600 *
// 10^9 is about 3.6e15.
constexpr int kMaxFractionDigits = 9;

struct Symbol
{
    // The spelling as UTF-8 bytes, so a symbol may be several bytes long and is matched and
    // skipped by its byte length.
    const char *text;
    enum Kind { Space, Comma, Plus, Minus, MarkSymbol } kind;
    Mark mark;
};

// Longer spellings first: "''" is a second, "'" a minute.
const std::array<Symbol, 32> kSymbols{{
    {" ", Symbol::Space, Mark::None},
    {"\t", Symbol::Space, Mark::None},
    {"\n", Symbol::Space, Mark::None},
    {"\r", Symbol::Space, Mark::None},
    {"\u00a0", Symbol::Space, Mark::None}, // no-break space
    {"\u2009", Symbol::Space, Mark::None}, // thin space
    {"\u202f", Symbol::Space, Mark::None}, // narrow no-break space
    {",", Symbol::Comma, Mark::None},
    {";", Symbol::Comma, Mark::None},
    {"+", Symbol::Plus, Mark::None},
    {"-", Symbol::Minus, Mark::None},
    {"\u2212", Symbol::Minus, Mark::None}, // minus sign
    {"\u2013", Symbol::Minus, Mark::None}, // en dash
    {"''", Symbol::MarkSymbol, Mark::Second},
    {"h", Symbol::MarkSymbol, Mark::Hour},
    {"\u02b0", Symbol::MarkSymbol, Mark::Hour}, // superscript h
    {"d", Symbol::MarkSymbol, Mark::Degree},
    {"\u00b0", Symbol::MarkSymbol, Mark::Degree}, // degree sign
    {"\u00ba", Symbol::MarkSymbol, Mark::Degree}, // ordinal, often typed for it
    {"m", Symbol::MarkSymbol, Mark::Minute},
    {"\u1d50", Symbol::MarkSymbol, Mark::Minute}, // superscript m
    {"'", Symbol::MarkSymbol, Mark::Minute},
    {"\u2032", Symbol::MarkSymbol, Mark::Minute}, // prime
    {"\u2019", Symbol::MarkSymbol, Mark::Minute}, // right single quote
    {"\u02b9", Symbol::MarkSymbol, Mark::Minute}, // modifier prime
    {"s", Symbol::MarkSymbol, Mark::Second},
    {"\u02e2", Symbol::MarkSymbol, Mark::Second}, // superscript s
    {"\"", Symbol::MarkSymbol, Mark::Second},
    {"\u2033", Symbol::MarkSymbol, Mark::Second}, // double prime
    {"\u201d", Symbol::MarkSymbol, Mark::Second}, // right double quote
    {"\u02ba", Symbol::MarkSymbol, Mark::Second}, // modifier double prime
    {":", Symbol::MarkSymbol, Mark::Colon},
}};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The numbers of `text` with their marks; nothing for anything that is
// not a number, a sign, a mark or a separator where it stands.
std::optional<std::vector<Part>> partsOf(std::string_view text)
{
    std::vector<Part> parts;
    std::size_t i = 0;
    // A comma has been read and waits for the next number, which takes it over as `afterComma`.
    bool comma = false;
    // The sign is likewise held until its number starts. It needs its own flag besides the
    // negative one, since a written "+" also marks where a declination begins.
    bool pendingSign = false;
    bool pendingNegative = false;
    bool markAllowed = false; // right after a number, spaces between
    while (i < text.size()) {
        const char c = text[i];
        // A leading '.' enters this branch as well, only to be refused below for lack of whole
        // digits.
        if (isDigit(c) || c == '.') {
            Part part;
            part.signWritten = pendingSign;
            part.negative = pendingNegative;
            part.afterComma = comma;
            while (i < text.size() && isDigit(text[i])) {
                if (++part.wholeDigits > kMaxWholeDigits)
                    return std::nullopt;
                part.whole = part.whole * 10 + (text[i] - '0');
                ++i;
            }
            if (i < text.size() && text[i] == '.') {
                part.point = true;
                ++i;
                while (i < text.size() && isDigit(text[i])) {
                    if (++part.fractionDigits > kMaxFractionDigits)
                        return std::nullopt;
                    part.fraction = part.fraction * 10 + (text[i] - '0');
                    ++i;
                }
            }
            // Digits are needed on both sides of a point, so ".5" and "5." are refused. In "1.2.3"
            // the second point would start a new number and fails the same way.
            if (part.wholeDigits == 0 || (part.point && part.fractionDigits == 0))
                return std::nullopt;
            parts.push_back(part);
            pendingSign = pendingNegative = comma = false;
            markAllowed = true;
            continue;
        }
        const Symbol *symbol = nullptr;
        for (const Symbol &s : kSymbols) {
            const std::string_view spelling(s.text);
            // The second half lets single ASCII letters match in upper case, so "H" reads as "h".
            // Other symbols must match byte for byte. The first match wins, hence the table's
            // order.
            if (text.substr(i, spelling.size()) == spelling
                || (s.kind == Symbol::MarkSymbol && spelling.size() == 1 && spelling[0] >= 'a'
                    && spelling[0] <= 'z' && text[i] == spelling[0] - 'a' + 'A')) {
                symbol = &s;
                break;
            }
        }
        if (!symbol)
            return std::nullopt;
        const std::size_t length = std::string_view(symbol->text).size();
        switch (symbol->kind) {
        case Symbol::Space:
            // A sign stands right before its number.
            if (pendingSign)
                return std::nullopt;
            break;
        case Symbol::Comma:
            // One comma at most between two numbers, none before the first and none after a sign.
            // A sign may follow a comma, as in "83.822, -5.391".
            if (pendingSign || comma || parts.empty())
                return std::nullopt;
            comma = true;
            markAllowed = false;
            break;
        case Symbol::Plus:
        case Symbol::Minus:
            if (pendingSign)
                return std::nullopt;
            pendingSign = true;
            pendingNegative = symbol->kind == Symbol::Minus;
            markAllowed = false;
            break;
        case Symbol::MarkSymbol:
            // A number takes one mark, with nothing but spaces between them. `markAllowed` is set
            // only after a number was pushed, so `parts.back()` exists here.
            if (!markAllowed || parts.back().mark != Mark::None)
                return std::nullopt;
            parts.back().mark = symbol->mark;
            markAllowed = false;
            break;
        }
        i += length;
    }
    // A sign or comma at the end of the text has no number to belong to. Empty or blank text does
    // get through, as an empty list, which the callers refuse.
    if (pendingSign || comma)
        return std::nullopt;
    return parts;
}

int64_t powerOfTen(int n)
{
    int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The parts [first, last) as one coordinate, or nothing when their shape
// is not one. `rightAscension` chooses the marks and the units.
std::optional<PastedCoordinate> coordinateOf(const std::vector<Part> &parts, std::size_t first,
                                             std::size_t last, bool rightAscension)
{
    const std::size_t count = last - first;
    if (count < 1 || count > 3)
        return std::nullopt;
    for (std::size_t k = first; k < last; ++k) {
        const Part &p = parts[k];
        // A sign or comma may stand before the first part only; further on it would begin another
        // coordinate.
        if (k > first && (p.signWritten || p.afterComma))
            return std::nullopt;
        // Decimals belong to the last part, so the one scale taken from the tail below holds for
        // the whole coordinate.
        if (k + 1 < last && p.point)
            return std::nullopt;
        if (k > first && p.wholeDigits > 2)
            return std::nullopt;
    }
    const Part &head = parts[first];
    // Refuses "-0" as well, as the written sign is tested and not the value.
    if (rightAscension && head.negative)
        return std::nullopt;
    const Mark wholeMark = rightAscension ? Mark::Hour : Mark::Degree;
    const Part &tail = parts[last - 1];
    const int64_t scale = powerOfTen(tail.fractionDigits);

    PastedCoordinate coordinate;
    int64_t scaled = 0;
    int64_t limit = 0; // the first value out of range, in the same scale
    bool partsInRange = true;
    if (count == 1) {
        // One number: degrees, or hours where marked so.
        const bool hours = rightAscension && head.mark == Mark::Hour;
        // A bare whole number such as "83" is too vague to accept; it needs a point or a mark.
        if (!(head.mark == Mark::Degree || hours || (head.mark == Mark::None && head.point)))
            return std::nullopt;
        // Right ascension counts seconds of time, and 86400 s over 360 degrees is 240 s a degree.
        // "83.822" gives 83822 * 240 = 20117280 with 3 decimals, that is 20117.28 s or
        // 5h35m17.28s.
        const int64_t secondsPerUnit = hours ? 3600 : rightAscension ? 240 : 3600;
        scaled = (head.whole * scale + head.fraction) * secondsPerUnit;
    } else {
        const Mark minuteMark = parts[first + 1].mark;
        if (!(head.mark == Mark::None || head.mark == wholeMark || head.mark == Mark::Colon))
            return std::nullopt;
        if (count == 2) {
            if (!(minuteMark == Mark::None || minuteMark == Mark::Minute))
                return std::nullopt;
            const Part &minutes = parts[first + 1];
            partsInRange = minutes.whole < 60;
            // The decimals are of a minute, hence the factor 60. "05 23.5" has scale 10 and gives
            // (18000 + 1380) * 10 + 300 = 194100, or 19410.0 s.
            scaled = (head.whole * 3600 + minutes.whole * 60) * scale + minutes.fraction * 60;
        } else {
            const Part &minutes = parts[first + 1];
            const Part &seconds = parts[first + 2];
            const bool colons = head.mark == Mark::Colon;
            // Colons come on both of the first two parts or on neither, so "05:35 17" is refused.
            if (colons != (minuteMark == Mark::Colon))
                return std::nullopt;
            if (!(minuteMark == Mark::None || minuteMark == Mark::Minute || minuteMark == Mark::Colon))
                return std::nullopt;
            if (!(seconds.mark == Mark::None || seconds.mark == Mark::Second))
                return std::nullopt;
            partsInRange = minutes.whole < 60 && seconds.whole < 60;
            scaled = (head.whole * 3600 + minutes.whole * 60 + seconds.whole) * scale + seconds.fraction;
        }
    }
    limit = (rightAscension ? 24 * 3600 : 90 * 3600) * scale;
    coordinate.value = {head.negative ? -scaled : scaled, tail.fractionDigits};
    // The magnitude is compared, so one limit serves both signs. Exactly 24 h is out of range,
    // while exactly 90 degrees is in. "05 60 00" keeps its value of 21600 s but is flagged through
    // `partsInRange`.
    coordinate.inRange = partsInRange && (rightAscension ? scaled < limit : scaled <= limit);
    return coordinate;
}

std::optional<PastedCoordinate> parseOne(std::string_view text, bool rightAscension)
{
    const std::optional<std::vector<Part>> parts = partsOf(text);
    if (!parts || parts->empty())
        return std::nullopt;
    for (const Part &p : *parts) {
        if (p.afterComma)
            return std::nullopt;
    }
    return coordinateOf(*parts, 0, parts->size(), rightAscension);
}

} // namespace

// Integer division cuts toward zero and leaves a remainder with the numerator's sign, so the
// correction moves away from zero. 17.35 s in tenths is 17350 / 100 = 173, remainder 50, giving
// 174; -17.35 s gives -174. The product of `scaled` and `stepsPerSecond` must fit an int64.
int64_t roundedSteps(ExactSeconds value, int64_t stepsPerSecond)
{
    const int64_t numerator = value.scaled * stepsPerSecond;
    const int64_t denominator = powerOfTen(value.decimals);
    int64_t quotient = numerator / denominator;
    const int64_t remainder = numerator % denominator;
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

// 86399.9996 s in milliseconds rounds to 86400000, a full day, and becomes 0. Values beyond a day
// are not wrapped.
int64_t roundedRightAscensionSteps(ExactSeconds value, int64_t stepsPerSecond)
{
    const int64_t steps = roundedSteps(value, stepsPerSecond);
    const int64_t day = 24 * 3600 * stepsPerSecond;
    return steps == day ? 0 : steps;
}

std::optional<PastedCoordinate> parseRightAscension(std::string_view text)
{
    return parseOne(text, true);
}

std::optional<PastedCoordinate> parseDeclination(std::string_view text)
{
    return parseOne(text, false);
}

std::optional<CoordinatePair> parseCoordinatePair(std::string_view text)
{
    const std::optional<std::vector<Part>> parts = partsOf(text);
    if (!parts || parts->size() < 2)
        return std::nullopt;
    const std::size_t n = parts->size();
    std::optional<CoordinatePair> found;
    for (std::size_t k = 1; k < n; ++k) {
        const Part &decHead = (*parts)[k];
        const Part &raTail = (*parts)[k - 1];
        // A colon joins its number to the next one, so unlike the other marks it does not close
        // the right ascension.
        const bool plainSplit = decHead.afterComma || decHead.signWritten
            || (raTail.mark != Mark::None && raTail.mark != Mark::Colon) || 2 * k == n;
        if (!plainSplit)
            continue;
        const std::optional<PastedCoordinate> ra = coordinateOf(*parts, 0, k, true);
        const std::optional<PastedCoordinate> dec = coordinateOf(*parts, k, n, false);
        // A split that fails on either side is merely passed over, since a later one may still
        // fit.
        if (!ra || !dec)
            continue;
        // "5h 35 10 20" reads both as 5h with 35 10 20 and as 5h 35 with 10 20, so it is refused.
        if (found)
            return std::nullopt; // two readings: neither is plain
        found = CoordinatePair{*ra, *dec};
    }
    return found;
}
