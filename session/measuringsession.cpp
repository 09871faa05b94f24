// MeasuringSession: the steps of reference entry, calibration, measurement and undo.
#include "session/measuringsession.h"

#include "notation/reportlines.h"
#include "plate/flatplate.h"

#include <stdexcept>

namespace {

// Designed report lines carry whole pixels; a click always is one.
int32_t wholePixel(double v)
{
    return static_cast<int32_t>(v);
}

} // namespace

MeasuringSession::MeasuringSession(std::shared_ptr<const CalibrationMethod> method)
    : m_method(method ? std::move(method) : std::make_shared<FlatPlateMethod>())
{ }

std::vector<std::string> MeasuringSession::startPicture(const std::string &pictureFileName)
{
    m_stars.clear();
    m_referenceLines.clear();
    m_calibration.reset();
    m_calibrationLine.clear();
    m_measurementCount = 0;
    m_marks.clear();
    return reportHeaderLines(pictureFileName);
}

MeasuringSession::ReferenceOutcome MeasuringSession::addReference(double x, double y, const sph &sky)
{
    if (isCalibrated())
        throw std::logic_error("MeasuringSession::addReference: the picture is calibrated already");
    m_stars.push_back({x, y, sky});
    const int number = referenceCount();
    m_referenceLines.push_back(referenceLine(number, wholePixel(x), wholePixel(y), sky.lon, sky.lat));
    m_marks.push_back({x, y, number, SessionMark::Kind::Reference});

    ReferenceOutcome outcome;
    outcome.report.added.push_back(m_referenceLines.back());
    if (number < m_method->requiredStars())
        return outcome;

    try {
        m_calibration = m_method->calibrate(m_stars);
    } catch (...) {
        // A fault inside the model leaves the session as it was before the star.
        m_stars.pop_back();
        m_referenceLines.pop_back();
        m_marks.pop_back();
        throw;
    }
    if (m_calibration) {
        m_calibrationLine = m_calibration->reportLine();
        outcome.report.added.push_back(m_calibrationLine);
        return outcome;
    }
    outcome.rejected = true;
    outcome.report.removed.push_back(m_referenceLines.back());
    m_stars.pop_back();
    m_referenceLines.pop_back();
    m_marks.pop_back();
    return outcome;
}

bool MeasuringSession::canUndoLastReference() const
{
    return !m_stars.empty() && m_measurementCount == 0;
}

ReportChange MeasuringSession::undoLastReference()
{
    ReportChange change;
    if (!canUndoLastReference())
        return change;
    if (m_calibration) {
        change.removed.push_back(m_calibrationLine);
        m_calibration.reset();
        m_calibrationLine.clear();
    }
    change.removed.push_back(m_referenceLines.back());
    m_stars.pop_back();
    m_referenceLines.pop_back();
    m_marks.pop_back();
    return change;
}

sph MeasuringSession::skyAt(double x, double y) const
{
    if (!m_calibration)
        throw std::logic_error("MeasuringSession::skyAt: the picture is not calibrated");
    return m_calibration->skyAt(x, y);
}

MeasuringSession::Measurement MeasuringSession::measureAt(double x, double y)
{
    Measurement m{skyAt(x, y), {}};
    m_measurementCount = m_measurementCount + 1;
    m.line
        = measurementLine(m_measurementCount, wholePixel(x), wholePixel(y), m.position.lon, m.position.lat);
    m_marks.push_back({x, y, m_measurementCount, SessionMark::Kind::Measurement});
    return m;
}
