// The progress and cancel flag of a picture read, and the reading thread's current one.
#include "imageio/base/loadcontrol.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The read running on this thread and the span its reports fall in.
struct CurrentRead
{
    LoadControl *control = nullptr;
    double start = 0;
    double scale = 1;
};

thread_local CurrentRead tl_read;

} // namespace

LoadControl::LoadControl(ProgressHandler onProgress)
    : m_onProgress(std::move(onProgress))
{ }

void LoadControl::advance(double fraction)
{
    if (isCancelled())
        throw LoadCancelled();
    setProgress(fraction);
}

void LoadControl::setProgress(double fraction)
{
    const int percent = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
    if (percent > m_percent) {
        m_percent = percent;
        if (m_onProgress)
            m_onProgress(percent);
    }
}

LoadControlScope::LoadControlScope(LoadControl &control)
    : m_previous(tl_read.control)
{
    tl_read = CurrentRead{&control, 0, 1};
}

LoadControlScope::~LoadControlScope()
{
    tl_read = CurrentRead{m_previous, 0, 1};
}

LoadProgressSpan::LoadProgressSpan(double start, double end)
    : m_previousStart(tl_read.start)
    , m_previousScale(tl_read.scale)
{
    tl_read.start = m_previousStart + start * m_previousScale;
    tl_read.scale = (end - start) * m_previousScale;
}

LoadProgressSpan::~LoadProgressSpan()
{
    tl_read.start = m_previousStart;
    tl_read.scale = m_previousScale;
}

void reportLoadProgress(double done, double total)
{
    if (!tl_read.control)
        return;
    const double part = total > 0 ? done / total : 1;
    tl_read.control->advance(tl_read.start + part * tl_read.scale);
}

void noteLoadProgress(double done, double total)
{
    if (!tl_read.control)
        return;
    const double part = total > 0 ? done / total : 1;
    tl_read.control->setProgress(tl_read.start + part * tl_read.scale);
}

bool loadCancelled() noexcept
{
    return tl_read.control && tl_read.control->isCancelled();
}
