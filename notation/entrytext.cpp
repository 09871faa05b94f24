// Reading back "HHhMMmSSs" and "SDDdMMmSSs".
#include "notation/entrytext.h"

#include "notation/textformat.h"

#include <cstdio>

int32_t raTenthsFromText(const std::string &text)
{
    int h = 0;
    int m = 0;
    int s = 0;
    std::sscanf(text.c_str(), "%02dh%02dm%02ds", &h, &m, &s);
    return (h * 3600 + m * 60 + s) * 10;
}

DecEntry decEntryFromText(const std::string &text)
{
    char c = 0;
    int d = 0;
    int m = 0;
    int s = 0;
    std::sscanf(text.c_str(), "%c%02dd%02dm%02ds", &c, &d, &m, &s);
    DecEntry entry;
    entry.decSeconds = d * 3600 + m * 60 + s;
    if (c == '-') {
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
