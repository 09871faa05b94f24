// The zoom steps and the zoom that fits a picture into the view.
#include "widgets/zoomsteps.h"

#include "widgets/pixelgrid.h"

#include <algorithm>
#include <iterator>

const QList<double> &zoomSteps()
{
    // Keep these in ascending order, because both lookups below binary-search the list.
    static const QList<double> steps
        = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5,
           2.0,      3.0,      4.0,     6.0,     8.0,     12.0,    16.0,    24.0,    32.0};
    return steps;
}

std::optional<double> zoomStepAbove(double zoom)
{
    const QList<double> &steps = zoomSteps();
    // The tolerance makes a zoom a hair under a step count as being on it: just below 1.0 the
    // answer is 1.5, not 1.0. From 32 up there is none.
    const auto next = std::upper_bound(steps.begin(), steps.end(), zoom * (1 + kGridTolerance));
    return next == steps.end() ? std::nullopt : std::optional<double>(*next);
}

std::optional<double> zoomStepBelow(double zoom)
{
    const QList<double> &steps = zoomSteps();
    // Finds the first step not below the slightly lowered zoom, so the one before it is truly
    // smaller: 1.0 gives 2/3.
    const auto next = std::lower_bound(steps.begin(), steps.end(), zoom * (1 - kGridTolerance));
    return next == steps.begin() ? std::nullopt : std::optional<double>(*std::prev(next));
}

double fittingZoom(QSize pictureSize, QSize area, double ratio)
{
    // The tighter axis wins: 4000x1000 in 1000x1000 at ratio 2 gives min(0.125, 0.5) = 0.125.
    double factor = std::min({area.width() / (pictureSize.width() * ratio),
                              area.height() / (pictureSize.height() * ratio), kMaximumZoom});
    // The division may land a hair above the fit.
    const auto fits = [&](double f) {
        const PixelGrid g(f * ratio);
        return g.firstDevicePixel(pictureSize.width()) <= area.width()
            && g.firstDevicePixel(pictureSize.height()) <= area.height();
    };
    // The lower bound ends the loop even if fits() keeps failing.
    while (factor > kMinimumZoom && !fits(factor))
        factor *= 1 - 1e-9;
    return factor;
}
