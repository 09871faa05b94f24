// Taking back the last reference star: what comes back and what does not.
#include "plate/plate.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

struct Star
{
    int32_t x, y, raTenths, decSeconds;
};

const Star kStars[3] = {{100, 120, 216570, 72559}, {880, 200, 215460, 72399}, {450, 720, 216070, 71360}};

void add(Plate &plate, const Star &s)
{
    plate.addReference(s.x, s.y, s.raTenths, s.decSeconds);
}

TEST(PlateUndo, NothingToTakeBackOnAnEmptyPlate)
{
    Plate plate;
    EXPECT_FALSE(plate.canUndoLastReference());
    EXPECT_FALSE(plate.undoLastReference());
    EXPECT_EQ(plate.referenceCount(), 0);
}

TEST(PlateUndo, TheNextStarTakesTheNumberAgain)
{
    Plate plate;
    add(plate, kStars[0]);
    add(plate, kStars[1]);
    ASSERT_TRUE(plate.undoLastReference());
    EXPECT_EQ(plate.referenceCount(), 1);
    EXPECT_EQ(plate.addReference(7, 8, 0, 0).substr(0, 10), "参考星2");
}

TEST(PlateUndo, ACalibrationGoesBackToTwoStarsAndComesBackTheSame)
{
    Plate plate;
    for (const Star &s : kStars)
        add(plate, s);
    const std::optional<std::string> first = plate.solvePlate();
    ASSERT_TRUE(first);
    const sph before = plate.skyAt(500, 400);
    ASSERT_TRUE(plate.undoLastReference());
    EXPECT_FALSE(plate.isCalibrated());
    EXPECT_EQ(plate.referenceCount(), 2);
    EXPECT_THROW(plate.skyAt(0, 0), std::logic_error);
    add(plate, kStars[2]);
    EXPECT_EQ(plate.solvePlate(), first);
    EXPECT_EQ(plate.skyAt(500, 400), before);
}

TEST(PlateUndo, MeasurementsAreNotTakenBack)
{
    Plate plate;
    for (const Star &s : kStars)
        add(plate, s);
    ASSERT_TRUE(plate.solvePlate());
    plate.measureAt(500, 400);
    EXPECT_FALSE(plate.canUndoLastReference());
    EXPECT_FALSE(plate.undoLastReference());
    EXPECT_TRUE(plate.isCalibrated());
    EXPECT_EQ(plate.measurementCount(), 1);
}

// Two stars entered at one sky position make every third star fail; taking
// the second back is the way out.
TEST(PlateUndo, LeadsOutOfTheDuplicateStarDeadEnd)
{
    Plate plate;
    add(plate, kStars[0]);
    add(plate, kStars[0]);
    add(plate, kStars[2]);
    ASSERT_FALSE(plate.solvePlate());
    ASSERT_TRUE(plate.undoLastReference());
    add(plate, kStars[1]);
    add(plate, kStars[2]);
    EXPECT_EQ(plate.solvePlate(), "det: 0.000041 dis2tan: 0.000556");
}

} // namespace
