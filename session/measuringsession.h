#pragma once

// MeasuringSession: one picture's reference stars, calibration, measurements, marks and report lines.

#include "geometry/sph.h"
#include "plate/calibration.h"
#include "plate/referencestar.h"

#include <memory>
#include <string>
#include <vector>

// A star the picture shows as clicked: a reference star or a measurement,
// with the number its report line gives it.
struct SessionMark
{
    enum class Kind { Reference, Measurement };

    // Picture position in pixels, centres at whole numbers.
    double x = 0;
    double y = 0;
    int number = 0;
    Kind kind = Kind::Measurement;

    bool operator==(const SessionMark &) const = default;
};

// What one step did to the report: lines to append at its end, then lines
// to take out again, each named by its text (the last line reading exactly
// that; a line the user has changed since is left alone).
struct ReportChange
{
    std::vector<std::string> added;
    std::vector<std::string> removed;

    bool operator==(const ReportChange &) const = default;
};

// The measuring session of one picture. Reference stars come in one by one
// until the calibration method has what it needs; it then calibrates, or
// rejects the last star. From then on every measurement is numbered from 1.
// Every report line the session writes, it returns as a ReportChange; the
// report itself belongs to whoever shows it.
//
// Pixel positions: picture pixels, x from the left edge and y from the top,
// pixel centres at whole numbers. Angles: radians.
class MeasuringSession
{
public:
    // A session calibrating with `method` (the flat three-star plate when
    // none is given).
    explicit MeasuringSession(std::shared_ptr<const CalibrationMethod> method = nullptr);

    // A new picture: no star, no calibration, no mark. Returns the lines the
    // new report starts with.
    std::vector<std::string> startPicture(const std::string &pictureFileName);

    bool isCalibrated() const { return m_calibration != nullptr; }
    const Calibration *calibration() const { return m_calibration.get(); }
    // Reference stars held, in the order of entry.
    const std::vector<ReferenceStar> &referenceStars() const { return m_stars; }
    int referenceCount() const { return static_cast<int>(m_stars.size()); }
    // Measurements since the calibration.
    int measurementCount() const { return m_measurementCount; }
    // The reference stars held, then the measurements, in the order made.
    const std::vector<SessionMark> &marks() const { return m_marks; }

    struct ReferenceOutcome
    {
        ReportChange report;
        // The star completed a set the method could not solve for (stars on
        // one great circle): it was dropped again. Its line is both added and
        // removed, so that it can be seen while the rejection is told.
        bool rejected = false;
    };
    // The next reference star, at picture position (x, y) and sky position
    // `sky`. Only while not calibrated (std::logic_error otherwise). The star
    // completing the method's set calibrates at once.
    ReferenceOutcome addReference(double x, double y, const sph &sky);

    // Whether the last reference star can be taken back: one is held and no
    // measurement has been made since the calibration.
    bool canUndoLastReference() const;
    // Takes it back, with its line and the calibration line; the next star
    // takes its number again. Nothing happens when it cannot be taken back.
    ReportChange undoLastReference();

    // Sky position of (x, y); only when calibrated (std::logic_error
    // otherwise). Changes nothing.
    sph skyAt(double x, double y) const;

    struct Measurement
    {
        sph position;
        std::string line;
    };
    // skyAt() plus one more measurement, numbered, marked and with its line.
    Measurement measureAt(double x, double y);

private:
    std::shared_ptr<const CalibrationMethod> m_method;
    std::vector<ReferenceStar> m_stars;
    // The lines written for the reference stars held.
    std::vector<std::string> m_referenceLines;
    std::unique_ptr<Calibration> m_calibration;
    std::string m_calibrationLine;
    int m_measurementCount = 0;
    std::vector<SessionMark> m_marks;
};
