#pragma once

// The zoom levels of the picture view: its steps and the fit.

#include <QList>
#include <QSize>

#include <optional>

constexpr double kMaximumZoom = 32;
// The smallest zoom the fit may choose, so that a zoom is never 0.
constexpr double kMinimumZoom = 1.0 / 4096;

// The steps zooming in and out go through, smallest first.
const QList<double> &zoomSteps();

// The zoom step after or before `zoom`, if there is one.
std::optional<double> zoomStepAbove(double zoom);
std::optional<double> zoomStepBelow(double zoom);

// The largest zoom (up to kMaximumZoom) at which a picture of `pictureSize`
// fits in `area` device pixels at `ratio` device pixels per logical pixel.
double fittingZoom(QSize pictureSize, QSize area, double ratio);
