// Reading back "HHhMMmSSs" and "SDDdMMmSSs" and their forms with decimals; their range checks and texts.
#include "notation/entrytext.h"

#include "notation/textformat.h"

#include <cstdio>

namespace {

// The numbers of a field text: an optional sign character, then digit
// groups separated by one literal each, decimals after a '.'.
struct FieldParts
{
    bool south = false;
    int64_t whole = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    // The decimals of the seconds, as a count of 1/10^fractionDigits.
    int64_t fraction = 0;
    int fractionDigits = 0;
};

// Walks the text by position: the separators are skipped without looking at which character they
// are. The index may run past the end of a short text, but it is checked before each read, so
// missing groups stay 0.
FieldParts fieldParts(const std::string &text, bool withSign)
{
    FieldParts parts;
    std::size_t i = 0;
    if (withSign && i < text.size()) {
        // The first character is used up whatever it is; only '-' means south.
        parts.south = text[i] == '-';
        ++i;
    }
    const auto digits = [&](int64_t &value, int *count) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + (text[i] - '0');
            if (count)
                ++*count;
            ++i;
        }
    };
    digits(parts.whole, nullptr);
    ++i; // "h" or "d"
    digits(parts.minutes, nullptr);
    ++i; // "m"
    digits(parts.seconds, nullptr);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits(parts.fraction, &parts.fractionDigits);
    }
    return parts;
}

// The seconds' decimals as a count of 1/10^digits, cut to that many.
int64_t fractionIn(const FieldParts &parts, int digits)
{
    // At most one of the two loops runs. For 3 digits, ".5" goes from 5 to 500, while ".7894" is
    // cut to 789 and not rounded.
    int64_t value = parts.fraction;
    for (int d = parts.fractionDigits; d < digits; ++d)
        value *= 10;
    for (int d = parts.fractionDigits; d > digits; --d)
        value /= 10;
    return value;
}

int64_t totalSeconds(const FieldParts &parts)
{
    return parts.whole * 3600 + parts.minutes * 60 + parts.seconds;
}

} // namespace

int32_t raTenthsFromText(const std::string &text)
{
    int h = 0;
    int m = 0;
    int s = 0;
    // Fields that sscanf does not reach keep their 0, so "12h" alone gives 432000.
    std::sscanf(text.c_str(), "%02dh%02dm%02ds", &h, &m, &s);
    return (h * 3600 + m * 60 + s) * 10;
}

DecEntry decEntryFromText(const std::string &text)
{
    char c = 0;
    int d = 0;
    int m = 0;
    int s = 0;
    // "%c" does not skip blanks, so a space in the sign position lands in `c` and the degrees
    // still line up.
    std::sscanf(text.c_str(), "%c%02dd%02dm%02ds", &c, &d, &m, &s);
    DecEntry entry;
    entry.decSeconds = d * 3600 + m * 60 + s;
    if (c == '-') {
        // The sign comes from the character, as the 0 degrees of "-00d30m00s" could not carry it.
        entry.decSeconds = -entry.decSeconds;
        entry.shownText = text;
    } else if (c == '+') {
        entry.shownText = text;
    } else {
        // A digit, a space or an empty sign position means north.
        entry.shownText = textFormat("%c%02dd%02dm%02ds", '+', d, m, s);
    }
    return entry;
}

int64_t raMillisecondsFromText(const std::string &text)
{
    const FieldParts parts = fieldParts(text, false);
    return totalSeconds(parts) * 1000 + fractionIn(parts, 3);
}

int64_t decCentiarcsecondsFromText(const std::string &text)
{
    const FieldParts parts = fieldParts(text, true);
    const int64_t value = totalSeconds(parts) * 100 + fractionIn(parts, 2);
    // Negating the finished sum makes minutes, seconds and decimals follow the sign too.
    return parts.south ? -value : value;
}

bool raTextInRange(const std::string &text)
{
    const FieldParts parts = fieldParts(text, false);
    // The decimals need no check: 23h59m59.999s is still below 24 h.
    return parts.whole < 24 && parts.minutes < 60 && parts.seconds < 60;
}

bool decTextInRange(const std::string &text)
{
    const FieldParts parts = fieldParts(text, true);
    // Tested first, so that "89d60m00s" fails although it adds up to 90 degrees.
    if (parts.minutes >= 60 || parts.seconds >= 60)
        return false;
    // The raw fraction is tested, not one cut to hundredths, so any nonzero decimal read past 90
    // degrees fails.
    return parts.whole < 90 || (parts.whole == 90 && totalSeconds(parts) == 90 * 3600 && parts.fraction == 0);
}

// Expects a value that is not negative. Hours are not wrapped: 86400000 gives "24h00m00s".
std::string raFieldText(int64_t raMilliseconds, bool precise)
{
    const long long seconds = raMilliseconds / 1000;
    const int h = static_cast<int>(seconds / 3600);
    const int m = static_cast<int>(seconds / 60 % 60);
    const int s = static_cast<int>(seconds % 60);
    if (!precise)
        return textFormat("%02dh%02dm%02ds", h, m, s);
    return textFormat("%02dh%02dm%02d.%03ds", h, m, s, static_cast<int>(raMilliseconds % 1000));
}

std::string decFieldText(int64_t decCentiarcseconds, bool precise)
{
    // The sign is taken before the cut to whole seconds, so -50 without decimals shows
    // "-00d00m00s".
    const char sign = decCentiarcseconds < 0 ? '-' : '+';
    const int64_t magnitude = decCentiarcseconds < 0 ? -decCentiarcseconds : decCentiarcseconds;
    const long long seconds = magnitude / 100;
    const int d = static_cast<int>(seconds / 3600);
    const int m = static_cast<int>(seconds / 60 % 60);
    const int s = static_cast<int>(seconds % 60);
    if (!precise)
        return textFormat("%c%02dd%02dm%02ds", sign, d, m, s);
    return textFormat("%c%02dd%02dm%02d.%02ds", sign, d, m, s, static_cast<int>(magnitude % 100));
}
