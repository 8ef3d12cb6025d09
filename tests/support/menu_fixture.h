#pragma once
// The plugin started in-process with its menu script installed and run by the stand-in script
// runtime, one UI poll and publication and one script frame per host frame. The pointer the
// script sees, and whether pad chords are offered and their file was read, are set by the test
// and written over what was published before each frame.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "sim/host/menu_script_host.h"
#include "sim/os/clock.h"
#include "support/ui_fixture.h"
#include "ui/ui_state_block.h"
#include "ui/ui_poll.h"
#include "ui/ui_publish.h"

namespace rakoda::test {

inline constexpr int kF6 = 0x75;

struct TestPointer {
    std::uint32_t flags = 3;  // guard complete, cursor valid
    int x = 0, y = 0;
    int width = 1280, height = 720;
    std::uint32_t presses = 0, releases = 0;
    int press_x = 0, press_y = 0;
    int wheel = 0;
};

inline constexpr std::uint32_t kPadChordFlags =
    ui_state_flag::kPadChordsOffered | ui_state_flag::kPadChordsUnreadable;

class MenuFixture : public UiFixture {
  protected:
    void SetUp() override {
        UiFixture::SetUp();
        publish_ui_state(true);  // the block carries the session just installed
        menu_ = std::make_unique<vornsim::MenuScriptHost>(
            scripts(), [this](int key) { return keys_.count(key) > 0; });
        ASSERT_TRUE(menu_->load());
    }
    void TearDown() override {
        menu_.reset();
        UiFixture::TearDown();
    }

    // A host frame of 1/60 s. The plugin's side is its UI poll and publication only, so that
    // what the menu asked for stays queued for the test to see.
    void frame() {
        vornsim::os::advance_ms(17);
        poll_ui_commands();
        publish_ui_state(true);
        show_pointer();
        menu_->frame();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    void show_pointer() {
        UiStateBlock& b = state().ui_bridge.block;
        b.pointer_flags = pointer_.flags;
        b.cursor_x = pointer_.x;
        b.cursor_y = pointer_.y;
        b.client_width = pointer_.width;
        b.client_height = pointer_.height;
        b.press_count = pointer_.presses;
        b.release_count = pointer_.releases;
        b.press_x = pointer_.press_x;
        b.press_y = pointer_.press_y;
        b.wheel = pointer_.wheel;
        b.state_flags = (b.state_flags & ~kPadChordFlags) | pad_chord_flags_;
    }
    void press_f6() {
        keys_.insert(kF6);
        frames(3);
        keys_.erase(kF6);
        frames(2);
    }
    // The pointer over the centre of the button the last frame drew with `label`, not pressed.
    void point_at(const std::string& label) {
        const std::optional<vornsim::MenuPoint> at = menu_->last_frame().button_center(label);
        ASSERT_TRUE(at) << "no button " << label;
        pointer_.x = at->x;
        pointer_.y = at->y;
    }
    // A press and release there.
    void click(const std::string& label) {
        point_at(label);
        if (!::testing::Test::HasFatalFailure()) click_at(pointer_.x, pointer_.y);
    }
    void click_at(int x, int y) {
        pointer_.x = pointer_.press_x = x;
        pointer_.y = pointer_.press_y = y;
        ++pointer_.presses;
        frame();
        pointer_.releases = pointer_.presses;
        frames(3);
    }
    bool shows(const std::string& text) const { return menu_->last_frame().shows(text); }
    std::string command_file_text() const {
        std::ifstream in(command_file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<vornsim::MenuScriptHost> menu_;
    std::set<int> keys_;
    TestPointer pointer_;
    std::uint32_t pad_chord_flags_ = ui_state_flag::kPadChordsOffered;
};

}  // namespace rakoda::test
