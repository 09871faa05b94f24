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
