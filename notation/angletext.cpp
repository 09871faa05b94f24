// The angle texts: reduction into range, cutting, rounding and the display's value of pi.
#include "notation/angletext.h"

#include "notation/textformat.h"

#include <cmath>
#include <cstdint>

using ext = long double;

namespace {

// The displays divide by 3.14159265359 rather than by pi; the reciprocal of
// that double is held in extended precision and applied as a product.
constexpr ext kInvDisplayPi = 1.0L / ext(3.14159265359);
constexpr ext kArcsecPerMas = 0.001L;

// Past this many hours the loops below would take too long (or forever once
// 24 is below the spacing of h); reduce such angles exactly first. Every
// angle the program makes is far inside it, so its text is unaffected.
constexpr ext kLoopLimitHours = 24.0L * 1024;

} // namespace

std::string FormatRA(double x)
{
    ext h = ext(x) * 12;
    h = h * kInvDisplayPi;
    if (!std::isfinite(h))
        return "--h--m--s";
    if (std::fabs(h) > kLoopLimitHours)
        h = std::fmod(h, 24.0L);
    while (h < 0)
        h = h + 24;
    while (h > 24)
        h = h - 24;
    const int H = static_cast<int>(h);
    const ext f = (h - H) * 60;
    const int Mi = static_cast<int>(f);
    // + 0.0f turns the negative zero of an input of -0 into a plain zero.
    const float S = static_cast<float>((f - Mi) * 60) + 0.0f;
    return textFormat("%02dh%02dm%02.0fs", H, Mi, static_cast<double>(S));
}

std::string FormatDec(double x)
{
    ext a = ext(x) * 648000000;
    a = a * kInvDisplayPi;
    // Milliarcseconds are counted in an int32, cut toward zero.
    if (!(a > -2147483648.0L && a < 2147483648.0L))
        return " --d--'--\"";
    int32_t mas = static_cast<int32_t>(a);
    char sign = ' ';
    if (mas < 0) {
        sign = '-';
        mas = -mas;
    } else if (mas > 0) {
        sign = '+';
    }
    const int32_t D = mas / 3600000;
    mas -= D * 3600000;
    const int32_t M = mas / 60000;
    const int32_t R = mas - M * 60000;
    const float S = static_cast<float>(R * kArcsecPerMas);
    return textFormat("%c%02dd%02d'%02.0f\"", sign, D, M, static_cast<double>(S));
}

namespace {

constexpr ext kTruePi = 3.141592653589793238462643383279502884L;
constexpr long long kMillisecondsPerDay = 24LL * 3600 * 1000;

} // namespace

std::string FormatRAPrecise(double rad)
{
    const ext hours = ext(rad) * 12 / kTruePi;
    if (!std::isfinite(hours))
        return "--h--m--.---s";
    ext h = std::fmod(hours, 24.0L);
    if (h < 0)
        h = h + 24;
    // Rounding to whole milliseconds first makes every carry exact; a value
    // just under 24 h rounds to the full day, which is 00h.
    long long ms = std::llround(h * 3600000);
    if (ms >= kMillisecondsPerDay)
        ms -= kMillisecondsPerDay;
    const long long H = ms / 3600000;
    const long long M = ms / 60000 % 60;
    const long long S = ms / 1000 % 60;
    const long long F = ms % 1000;
    return textFormat("%02lldh%02lldm%02lld.%03llds", H, M, S, F);
}

std::string FormatDecPrecise(double rad)
{
    const ext arcsec = ext(rad) * 648000 / kTruePi;
    if (!(std::fabs(arcsec) <= 3.6e12L))
        return "+--d--'--.--\"";
    const long long centi = std::llround(arcsec * 100);
    const char sign = centi < 0 ? '-' : '+';
    const long long c = centi < 0 ? -centi : centi;
    const long long D = c / 360000;
    const long long M = c / 6000 % 60;
    const long long S = c / 100 % 60;
    const long long F = c % 100;
    return textFormat("%c%02lldd%02lld'%02lld.%02lld\"", sign, D, M, S, F);
}
