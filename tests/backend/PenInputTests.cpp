// What XInput2 valuators mean for a stylus (the X side itself needs a tablet).
#include <gtest/gtest.h>

#include <cmath>

#include "platform/backend/sdl/PenInput.h"

TEST(PenInput, ValuatorsClassifyPensAndScalePressure) {
    // The three lists run in parallel: label, minimum and maximum of each valuator. The fields
    // checked below are positions in them.
    auto pen = ui::classifyValuators({"Abs X", "Abs Y", "Abs Pressure", "Abs Tilt X", "Abs Tilt Y"}, {0, 0, 0, -64, -64},
                                     {30000, 20000, 8191, 63, 63});
    ASSERT_TRUE(pen.isPen());
    EXPECT_EQ(pen.pressure, 2);
    EXPECT_EQ(pen.tiltX, 3);
    EXPECT_EQ(pen.tiltY, 4);
    struct Case {
        double raw, expected;
    };
    // The pressure is the raw value's place in the valuator's range, held between 0 and 1: 4095.5
    // of 8191 gives 0.5, -5 gives 0 and 9000 gives 1.
    for (auto c : std::vector<Case>{{0, 0}, {8191, 1}, {8191.0 / 2, 0.5}, {-5, 0}, {9000, 1}})
        EXPECT_NEAR(ui::normalisedPressure(pen, c.raw), c.expected, 1e-9) << c.raw;
    // Position axes without a pressure axis do not make a pen, and the range lists may be empty.
    EXPECT_FALSE(ui::classifyValuators({"Abs X", "Abs Y", "Rel Vert Wheel"}, {}, {}).isPen());
    // A degenerate range never divides by zero.
    auto flat = ui::classifyValuators({"Abs Pressure"}, {5}, {5});
    // With no width to divide by, a value at the minimum counts as no pressure and one above it as
    // full.
    EXPECT_EQ(ui::normalisedPressure(flat, 5), 0);
    EXPECT_EQ(ui::normalisedPressure(flat, 6), 1);
}

TEST(PenInput, TiltGivesTheAltitude) {
    auto pen = ui::classifyValuators({"Abs Pressure", "Abs Tilt X", "Abs Tilt Y"}, {0, -64, -64}, {1, 63, 63});
    EXPECT_NEAR(ui::altitudeFromTilt(pen, 0, 0), M_PI / 2, 1e-12);
    // Tilt is read in degrees away from upright, so 30 leaves an altitude of 60 degrees.
    EXPECT_NEAR(ui::altitudeFromTilt(pen, 30, 0), M_PI / 2 - M_PI / 6, 1e-9);
    EXPECT_NEAR(ui::altitudeFromTilt(pen, 0, -45), M_PI / 4, 1e-9);
    // Without tilt axes the pen counts as upright, and the tilt values passed in are ignored.
    auto noTilt = ui::classifyValuators({"Abs Pressure"}, {0}, {1});
    EXPECT_NEAR(ui::altitudeFromTilt(noTilt, 40, 40), M_PI / 2, 1e-12);
}

TEST(PenInput, TiltGivesTheAzimuthTheLeanPointsTo) {
    auto pen = ui::classifyValuators({"Abs Pressure", "Abs Tilt X", "Abs Tilt Y"}, {0, -64, -64}, {1, 63, 63});
    struct Case {
        double tiltX, tiltY, azimuth;
    } cases[] = {
        {0, 0, 0}, {30, 0, 0}, {-30, 0, M_PI}, {0, 40, M_PI / 2}, {0, -40, -M_PI / 2}, {20, 20, M_PI / 4},
    };
    // The angle runs from positive x towards positive y and keeps its sign: a tilt of -40 in y
    // alone gives -90 degrees, not 270. An upright pen gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tiltX << ", " << c.tiltY);
        EXPECT_NEAR(ui::azimuthFromTilt(pen, c.tiltX, c.tiltY), c.azimuth, 1e-9);
    }
    auto noTilt = ui::classifyValuators({"Abs Pressure"}, {0}, {1});
    EXPECT_EQ(ui::azimuthFromTilt(noTilt, 40, 40), 0);
}
