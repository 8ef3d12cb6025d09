// What the state block shows of input: the pointer snapshot at offsets 392 to 428, the input
// hold in bit 4 of the state flags, the preset keys and the capture slot.

#include <gtest/gtest.h>

#include <cstring>

#include "host/entry_points.h"
#include "support/input_fixture.h"
#include "ui/ui_publish.h"

namespace rakoda::test {
namespace {

namespace os = vornsim::os;

// Tests read the published block by byte offset instead of by member, so a field that moves or
// changes size fails here.
class InputStateBlock : public InputWorld {
  protected:
    template <typename T = std::int32_t>
    T at(std::size_t offset) {
        T value;
        // Copying the bytes out avoids an aliasing or misaligned read; the offset is not checked,
        // so it must leave room for T inside the block.
        std::memcpy(&value,
                    reinterpret_cast<const unsigned char*>(&state().ui_bridge.block) + offset,
                    sizeof(T));
        return value;
    }
    void publish() { publish_ui_state(true); }
};

TEST_F(InputStateBlock, ThePointerSnapshotLiesAtItsOffsets) {
    os::move_cursor(1000, 500);
    os::press_button(vk::kLeftButton);
    os::turn_wheel(-240, false);
    ui_open();
    game_input().frame();
    publish();
    EXPECT_EQ(at<std::uint32_t>(392), 1u | 2u | 8u);  // complete guard, valid cursor, press held
    // The screen position (1000, 500) comes out as (840, 410), 160 and 90 less, next to the 1600
    // and 900 at the following offsets.
    EXPECT_EQ(at(396), 840);
    EXPECT_EQ(at(400), 410);
    EXPECT_EQ(at(404), 1600);
    EXPECT_EQ(at(408), 900);
    EXPECT_EQ(at<std::uint32_t>(412), 1u);
    EXPECT_EQ(at<std::uint32_t>(416), 0u);
    EXPECT_EQ(at(420), 840);
    EXPECT_EQ(at(424), 410);
    EXPECT_EQ(at(428), -240);
    os::release_button(vk::kLeftButton);
    os::press_key(vk::kControl);
    // No frame runs in between, so publishing alone must pick up the released button and the Ctrl
    // key.
    publish();
    EXPECT_EQ(at<std::uint32_t>(392), 1u | 2u | 4u);
    EXPECT_EQ(at<std::uint32_t>(416), 0u);  // Ctrl interrupted nothing: the press had ended
}

TEST_F(InputStateBlock, BitFourShowsTheHoldOnlyWhileItLasts) {
    publish();
    EXPECT_EQ(at<std::uint32_t>(12) & 16u, 0u);
    ui_open();
    publish();
    EXPECT_EQ(at<std::uint32_t>(12) & 16u, 16u);
    // Nothing closes the menu or ticks here: the hold must lapse by time alone, within 1250 ms.
    advance_ms(1250);
    publish();
    EXPECT_EQ(at<std::uint32_t>(12) & 16u, 0u);
}

TEST_F(InputStateBlock, PresetKeysAndTheCaptureSlot) {
    state().preset_bindings = {{{0x70, 1}, {0, 0}, {0x41, 6}}};
    state().capture_slot = 1;
    publish();
    const std::uint32_t expected[6] = {0x70, 1, 0, 0, 0x41, 6};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(at<std::uint32_t>(368 + 4 * i), expected[i]);
    // The slot counts from 0 in the state and from 1 in the block.
    EXPECT_EQ(at(284), 2);
}

// Bit 8: the game's XInput can be read, so chords can be bound; bit 9: the chord file was
// unreadable at start-up.
TEST_F(InputStateBlock, PadChordsAndTheirFlags) {
    state().pad_chords = {{{0x0100, 0x1000}, {}, {0x8000, 0x0002}}};
    publish();
    EXPECT_EQ(at<std::uint32_t>(440), 0x1000'0100u);
    EXPECT_EQ(at<std::uint32_t>(444), 0u);
    EXPECT_EQ(at<std::uint32_t>(448), 0x0002'8000u);
    EXPECT_EQ(at<std::uint32_t>(12) & 0x300u, 0x100u);
    state().pad_chords_unreadable = true;
    publish();
    EXPECT_EQ(at<std::uint32_t>(12) & 0x300u, 0x300u);
}

TEST_F(InputStateBlock, TheLastPublicationAtShutdownShowsNoGuard) {
    state().preset_bindings = {{{0x70, 1}, {0, 0}, {0, 0}}};
    ui_open();
    // Shutdown has to publish by itself, since the test never calls publish().
    vorn_plugin_shutdown(plugin_api(host()));
    EXPECT_EQ(at<std::uint32_t>(12), 0u);
    EXPECT_EQ(at<std::uint32_t>(392) & 1u, 0u);
    EXPECT_EQ(at<std::uint32_t>(368), 0u);
}

}  // namespace
}  // namespace rakoda::test
