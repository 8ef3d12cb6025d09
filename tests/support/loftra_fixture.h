#pragma once
// A tracked car in the simulated game with its air suspension loaded, and the Loftra words sent
// as the menu sends them.

#include <gtest/gtest.h>

#include <string>

#include "loftra/loftra_settings.h"
#include "stance/stance_command_ids.h"
#include "support/world_fixture.h"

namespace rakoda::test {

class LoftraFixture : public WorldFixture {
  protected:
    void SetUp() override {
        WorldFixture::SetUp();
        car_ = enter({0x5EDA, "LOW 1", 4});
        ASSERT_TRUE(state().geometry_applied);
        ASSERT_TRUE(loftra().loaded);
    }

    // One word queued for the current selection and run by the next tick, which lasts `dt`.
    void air(const std::string& word, double dt = 0.0) {
        state().loftra_actions.push_back({word, state().generation()});
        host().tick(dt);
    }
    // The stance commands that shape a preset, then the save.
    void save_preset(int slot, int front_steps_down, int rear_steps_down = 0) {
        command(*stance_command_id("front_height_reset"));
        command(*stance_command_id("rear_height_reset"));
        if (front_steps_down > 0)
            command(*stance_command_id("front_height_down"), front_steps_down);
        if (rear_steps_down > 0) command(*stance_command_id("rear_height_down"), rear_steps_down);
        air("air_save_" + std::to_string(slot));
        ASSERT_EQ(state().status_text, "Loftra preset " + std::to_string(slot) + " saved.");
    }
    void ticks(int count, double dt) {
        for (int i = 0; i < count; ++i) host().tick(dt);
    }

    LoftraState& loftra() { return state().loftra; }
    LoftraSettings& loftra_settings() { return state().loftra.settings; }
    float front_height_offset() { return game().report(car_).wheels[0].height_offset_m; }
    float rear_height_offset() { return game().report(car_).wheels[2].height_offset_m; }

    VehicleRef car_;
};

}  // namespace rakoda::test
