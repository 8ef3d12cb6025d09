/*
 * Checks the limits of StanceSettings and its conversion to and from the six floating-point
 * working values. The bounds tests change a default object and compare the exact exception text.
 * The conversion tests go both ways; the wheel sizes have no place among the working values, so
 * the way back takes them from a second StanceSettings.
 */
#include "stance/stance_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace rakoda {
namespace {

// One change to default settings and the message it must cause. mutate is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct BoundsCase {
    const char* name;
    void (*mutate)(StanceSettings&);
    const char* message;  // nullptr: accepted
};

TEST(StanceBounds, FirstFailingGroupNamesTheMessage) {
    const BoundsCase cases[] = {
        {"defaults", [](StanceSettings&) {}, nullptr},
        {"edges",
         [](StanceSettings& s) {
             // The limits themselves are accepted. Camber is stored in tenths of a degree, so -150
             // means -15.0 degrees.
             s.front_height_mm = -200;
             s.rear_track_width_mm = 200;
             s.front_camber_tenths = -150;
             s.rear_camber_tenths = 150;
             s.front_wheel_diameter_percent = 75;
             s.rear_wheel_diameter_percent = 120;
             s.front_wheel_width_percent = 75;
             s.rear_wheel_width_percent = 150;
         },
         nullptr},
        {"track 201", [](StanceSettings& s) { s.rear_track_width_mm = 201; },
         "Profile axle adjustment outside -200..200 mm"},
        {"camber -151", [](StanceSettings& s) { s.front_camber_tenths = -151; },
         "Profile camber outside -15..15 degrees"},
        {"diameter 121", [](StanceSettings& s) { s.rear_wheel_diameter_percent = 121; },
         "Profile wheel diameter outside 75..120 percent"},
        {"width 74", [](StanceSettings& s) { s.front_wheel_width_percent = 74; },
         "Profile wheel width outside 75..150 percent"},
        {"camber before width",
         [](StanceSettings& s) {
             // Both values are out of range, and the camber message must win because that group is
             // checked before the wheel widths.
             s.rear_camber_tenths = 151;
             s.rear_wheel_width_percent = 151;
         },
         "Profile camber outside -15..15 degrees"},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        StanceSettings s;
        c.mutate(s);
        if (c.message == nullptr) {
            EXPECT_NO_THROW(check_stance_bounds(s));
            continue;
        }
        // The text is compared as well as the type, since every group throws the same
        // std::invalid_argument.
        try {
            check_stance_bounds(s);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(WorkingValues, OrderAndRoundTrip) {
    StanceSettings s;
    s.front_height_mm = -30;
    s.rear_height_mm = 20;
    s.front_track_width_mm = 100;
    s.rear_track_width_mm = -50;
    s.front_camber_tenths = -35;
    s.rear_camber_tenths = 12;
    s.front_wheel_diameter_percent = 110;
    const StanceWorkingValues w = to_working_values(s);
    // Each axle lists height, camber, track, front before rear. Camber stays in tenths, so -35
    // becomes -35.0 and not -3.5 degrees.
    const StanceWorkingValues expected{{-30.0, -35.0, 100.0, 20.0, 12.0, -50.0}};
    EXPECT_EQ(w, expected);
    // The 110 percent wheel diameter is not in w; the objects are equal only because s also
    // supplies the wheels.
    EXPECT_EQ(from_working_values(w, s), s);
}

TEST(WorkingValues, BackConversionRoundsClampsAndKeepsWheels) {
    StanceSettings wheels;
    wheels.front_wheel_diameter_percent = 90;
    wheels.rear_wheel_width_percent = 140;
    // Halves round away from zero: 12.5 gives 13, -0.5 gives -1 and -2.5 gives -3. Values beyond a
    // limit are clamped, 250 to 200 and -151.2 to -150, and NaN becomes 0 because it has no
    // integer value.
    const StanceWorkingValues w{{12.5, -0.5, 250.0, -2.5, -151.2, std::nan("")}};
    const StanceSettings s = from_working_values(w, wheels);
    EXPECT_EQ(s.front_height_mm, 13);
    EXPECT_EQ(s.front_camber_tenths, -1);
    EXPECT_EQ(s.front_track_width_mm, 200);
    EXPECT_EQ(s.rear_height_mm, -3);
    EXPECT_EQ(s.rear_camber_tenths, -150);
    EXPECT_EQ(s.rear_track_width_mm, 0);
    EXPECT_EQ(s.front_wheel_diameter_percent, 90);
    EXPECT_EQ(s.rear_wheel_width_percent, 140);
}

}  // namespace
}  // namespace rakoda
