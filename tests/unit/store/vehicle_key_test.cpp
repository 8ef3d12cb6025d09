/*
 * Checks how a vehicle key is brought to its normal form, how the profile file name follows from
 * it, and in which order unusable keys are refused.
 */
#include "store/vehicle_key.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace rakoda {
namespace {

TEST(NormalizeVehicleKey, UpperCasesAndTrimsThePlate) {
    const struct {
        const char* plate;
        // Blanks go at the ends only; the two inside "x  y" stay.
        const char* normalized;
    } cases[] = {{"ab 12 ", "AB 12"}, {"AB 12", "AB 12"}, {"  x  y ", "X  Y"}, {"Zz09", "ZZ09"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plate);
        EXPECT_EQ(normalize_vehicle_key({0x1234, c.plate}), (VehicleKey{0x1234, c.normalized}));
    }
    EXPECT_EQ(profile_file_name({0x1234, "ab 12 "}), "0000000000001234__4142203132.ini");
    EXPECT_EQ(profile_file_name({0x1234, "ab 12 "}), profile_file_name({0x1234, "AB 12"}));
    // The longest name: 16 digits of model, 2 underscores, 16 digits for 8 plate bytes and 4 for
    // ".ini" make 38.
    EXPECT_EQ(profile_file_name({0xFEDCBA9876543210, "ZZZZZZZZ"}).size(), 38u);
}

TEST(NormalizeVehicleKey, RefusesKeysWithoutAUsablePlate) {
    const std::string first =
        "A profile needs a nonzero model and a plate of at most 8 ASCII characters";
    // The order is model and length, then characters, then emptiness. Length is measured before
    // trimming: "ABCDEFGH " has 9 characters and fails although 8 would remain, and nine blanks
    // are too long rather than empty. A zero model outranks the bad "-".
    const struct {
        std::uint64_t model;
        std::string plate;
        std::string message;
    } cases[] = {
        {0, "AB 12", first},
        {0, "AB-12", first},
        {1, "ABCDEFGH ", first},
        {1, "         ", first},
        {1, "AB-12", "Plate contains unsupported characters"},
        {1, "AB\t12", "Plate contains unsupported characters"},
        {1, std::string("AB\0", 3), "Plate contains unsupported characters"},
        {1, "\xc3\xa9", "Plate contains unsupported characters"},
        {1, "   ", "Empty plate: no per-model fallback is permitted"},
        {1, "", "Empty plate: no per-model fallback is permitted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plate);
        try {
            normalize_vehicle_key({c.model, c.plate});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace rakoda
