// The pad chords polled with the preset keys through the stand-in pads: a chord fires once per
// press of its second button while its first is held, a capture takes the next chord, and the
// pads are read one per poll, only while a chord is bound or a capture is armed.

#include "input/pad_chords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/preset_keys.h"
#include "loftra/loftra_commands.h"
#include "support/input_fixture.h"
#include "support/loftra_fixture.h"
#include "support/scratch_directory.h"
#include "ui/ui_publish.h"
#include "ui/ui_state_block.h"

namespace rakoda::test {
namespace {

namespace os = vornsim::os;
namespace b = pad_button;

using Words = std::vector<std::string>;

constexpr const char* kPressKey = "Press a preset key (Ctrl/Shift/Alt allowed); Esc cancels.";
constexpr const char* kChordSaved = "Loftra preset pad chord saved.";
// Enough polls for a pad plugged in at any index to be found, and for every known pad to be read
// at least twice.
constexpr int kSettle = static_cast<int>(kPadCount * (kPollsBetweenProbes + 2));

std::intptr_t other_program(os::HWND, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

class PadChordsPolled : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        enter();
        ASSERT_TRUE(state().tracked_key);
    }
    void polls(int count = kSettle) {
        for (int i = 0; i < count; ++i) poll_preset_keys();
    }
    // Pad `index` connected, holding `buttons`, the triggers and sticks as a driver holds them;
    // then every pad is read.
    void hold(std::uint32_t index, std::uint16_t buttons) {
        os::set_pad(index, os::PadInput{true, buttons, 200, 255, -32768, 9000, 0, 0});
        polls();
    }
    void unplug(std::uint32_t index) {
        os::set_pad(index, os::PadInput{false});
        polls();
    }
    Words queued() {
        Words words;
        for (const LoftraAction& a : state().loftra_actions) words.push_back(a.command);
        return words;
    }
    std::filesystem::path chord_file() { return airlift() / "pad_chords.ini"; }
    std::filesystem::path key_file() { return airlift() / "bindings.ini"; }
};

TEST_F(PadChordsPolled, AChordFiresOncePerPressOfItsSecondButtonWhileTheFirstIsHeld) {
    state().pad_chords = {{{}, {b::kLeftShoulder, b::kA}, {}}};
    hold(2, 0);
    hold(2, b::kA);                     // the second button alone
    hold(2, b::kA | b::kLeftShoulder);  // the first pressed after it
    EXPECT_EQ(queued(), Words{});
    hold(2, b::kLeftShoulder);
    hold(2, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{"air_apply_2"});
    hold(2, b::kLeftShoulder | b::kA | b::kB | b::kDpadUp);  // held, other buttons pressed
    EXPECT_EQ(queued(), Words{"air_apply_2"});
    // The first released and pressed again while the second stays down: nothing.
    hold(2, b::kA);
    hold(2, b::kA | b::kLeftShoulder);
    EXPECT_EQ(queued(), Words{"air_apply_2"});
    hold(2, b::kLeftShoulder);
    hold(2, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), (Words{"air_apply_2", "air_apply_2"}));
}

// Bits no pad has (0x0400, 0x0800) are neither a button held nor one pressed.
TEST_F(PadChordsPolled, BitsNoPadHasAreIgnored) {
    state().pad_chords = {{{b::kY, b::kX}, {}, {}}};
    hold(0, 0x0C00);
    hold(0, 0x0C00 | b::kY);
    hold(0, 0x0400 | b::kY | b::kX);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    hold(0, 0x0800 | b::kY | b::kX);  // only a stray bit changed
    EXPECT_EQ(queued(), Words{"air_apply_1"});

    ASSERT_TRUE(run_key_capture_command("air_bind_2"));
    hold(0, 0);
    hold(0, 0x0400);
    hold(0, 0x0400 | b::kLeftShoulder);
    EXPECT_EQ(state().status_text, kPressKey);
    hold(0, 0x0C00 | b::kLeftShoulder | b::kA);
    EXPECT_EQ(state().status_text, kChordSaved);
    EXPECT_EQ(state().pad_chords[1], (PadChord{b::kLeftShoulder, b::kA}));
}

// What a pad holds when it is first read, or read again after it was away, counts as held.
TEST_F(PadChordsPolled, APadThatComesAndGoesFiresNothingByComingBack) {
    state().pad_chords = {{{b::kLeftShoulder, b::kA}, {}, {}}};
    hold(3, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{});
    unplug(3);
    hold(3, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{});
    hold(3, b::kLeftShoulder);
    unplug(3);  // unplugged with the first button held: it is released with the pad
    hold(3, b::kLeftShoulder);
    EXPECT_EQ(queued(), Words{});
    hold(3, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
}

TEST_F(PadChordsPolled, AChordHeldOnOnePadDoesNotFireAgainFromASecond) {
    state().pad_chords = {{{b::kLeftShoulder, b::kA}, {}, {}}};
    hold(0, b::kLeftShoulder);
    hold(1, b::kLeftShoulder);
    hold(0, b::kLeftShoulder | b::kA);
    hold(1, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    hold(0, 0);
    hold(1, b::kLeftShoulder);
    hold(1, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), (Words{"air_apply_1", "air_apply_1"}));
}

// A bound key and a chord going down in the same poll: the key's preset alone. With the chord
// on all four pads, whichever the poll reads sees it go down.
TEST_F(PadChordsPolled, OnePresetAPollForKeysAndChordsTogether) {
    state().preset_bindings = {{{vk::kF1, 0}, {}, {}}};
    state().pad_chords = {{{}, {b::kLeftShoulder, b::kA}, {}}};
    for (std::uint32_t pad = 0; pad < kPadCount; ++pad) hold(pad, b::kLeftShoulder);
    for (const PadTrack& pad : state().pad_reading.pads) ASSERT_TRUE(pad.known);
    for (std::uint32_t pad = 0; pad < kPadCount; ++pad)
        os::set_pad(pad, os::PadInput{true, b::kLeftShoulder | b::kA});
    os::press_key(vk::kF1);
    polls(1);
    EXPECT_EQ(queued(), Words{"air_apply_1"});

    // One button going down completes two chords, both first buttons held: the first slot's alone.
    state().loftra_actions.clear();
    state().pad_chords = {{{b::kRightShoulder, b::kA}, {b::kLeftShoulder, b::kA}, {}}};
    for (std::uint32_t pad = 1; pad < kPadCount; ++pad) os::set_pad(pad, os::PadInput{false});
    hold(0, b::kLeftShoulder | b::kRightShoulder);
    hold(0, b::kLeftShoulder | b::kRightShoulder | b::kA);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
}

TEST_F(PadChordsPolled, NothingFiresWithTheMenuOpenAnotherProgramInFrontOrWithoutAVehicle) {
    state().pad_chords = {{{b::kLeftShoulder, b::kA}, {}, {}}};
    hold(0, b::kLeftShoulder);
    ui_open();
    hold(0, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{});
    hold(0, b::kLeftShoulder);
    advance_ms(1250);
    hold(0, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{"air_apply_1"});

    const os::HWND other = os::create_window({os::other_process_id(), &other_program});
    os::set_foreground_window(other);
    const std::size_t reads = os::pad_reads();
    hold(0, b::kLeftShoulder);
    hold(0, b::kLeftShoulder | b::kA);
    EXPECT_EQ(os::pad_reads(), reads);
    EXPECT_EQ(queued(), Words{"air_apply_1"});
    // Back in the game with the chord held: leaving cleared what was held, as for keys, so it
    // counts as pressed anew, once.
    os::set_foreground_window(game_window());
    polls();
    EXPECT_EQ(queued(), (Words{"air_apply_1", "air_apply_1"}));

    hold(0, b::kLeftShoulder);
    game().leave_vehicle();
    heavy_tick();
    ASSERT_FALSE(state().tracked_key);
    state().loftra_actions.clear();
    hold(0, b::kLeftShoulder | b::kA);
    EXPECT_EQ(queued(), Words{});
    // A capture needs no vehicle.
    ASSERT_TRUE(run_key_capture_command("air_bind_2"));
    hold(0, 0);
    hold(0, b::kY);
    hold(0, b::kY | b::kX);
    EXPECT_EQ(state().pad_chords[1], (PadChord{b::kY, b::kX}));
}

// One XInputGetState call a poll at most, and none while nothing needs it; an index where no pad
// is known (slow to ask on Windows) only every so many polls unless a capture waits; a pad
// plugged in at any index is found.
TEST_F(PadChordsPolled, APollReadsOnePadAtMostAndNoneWhileNothingNeedsThem) {
    struct Row {
        const char* what;
        PadChords chords;
        std::int32_t capture_slot;
        std::vector<std::uint32_t> connected;
        std::size_t fewest, most;  // reads in kSettle polls
    };
    const PadChords one = {{{b::kLeftShoulder, b::kA}, {}, {}}};
    const std::size_t every = kSettle;
    const std::size_t slow = kSettle / kPollsBetweenProbes;
    const std::size_t fast = kSettle / kPollsBetweenProbesCapturing;
    const std::vector<Row> rows = {
        {"nothing bound, a pad connected", {}, -1, {0}, 0, 0},
        {"a chord, no pad", one, -1, {}, slow, slow + 1},
        {"a chord, one pad", one, -1, {2}, every, every},
        {"a chord, four pads", one, -1, {0, 1, 2, 3}, every, every},
        {"a capture, nothing bound", {}, 0, {1}, every, every},
        {"a capture, no pad", {}, 0, {}, fast, fast + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (std::uint32_t pad = 0; pad < kPadCount; ++pad)
            os::set_pad(pad, os::PadInput{
                                 std::count(row.connected.begin(), row.connected.end(), pad) != 0});
        state().pad_chords = row.chords;
        state().capture_slot = row.capture_slot;
        polls();  // every connected pad found
        for (const std::uint32_t pad : row.connected)
            EXPECT_EQ(state().pad_reading.pads[pad].known, row.most != 0) << pad;
        const std::size_t before = os::pad_reads();
        polls();
        EXPECT_GE(os::pad_reads() - before, row.fewest);
        EXPECT_LE(os::pad_reads() - before, row.most);
    }
}

TEST_F(PadChordsPolled, ACaptureTakesAChordPressedAfterTheArmingAndKeepsTheKey) {
    state().preset_bindings = {{{}, {vk::kF2, 0}, {}}};
    state().pad_chords = {{{b::kY, b::kX}, {}, {}}};
    hold(0, 0);
    hold(0, b::kA);  // the button that pressed Bind in the menu
    ASSERT_TRUE(run_key_capture_command("air_bind_2"));
    ui_open();  // the menu holds the game's pads; the capture reads them as they are
    hold(0, b::kA);
    hold(0, b::kA | b::kB);  // A was down at the arming: B pressed while it is held is no chord
    EXPECT_EQ(state().status_text, kPressKey);
    hold(0, 0);
    hold(0, b::kX);  // a button alone is no chord
    hold(0, 0);
    EXPECT_EQ(state().status_text, kPressKey);
    hold(0, b::kLeftShoulder);
    hold(0, b::kLeftShoulder | b::kB);
    EXPECT_EQ(state().capture_slot, -1);
    EXPECT_EQ(state().status_text, kChordSaved);
    EXPECT_EQ(state().pad_chords, (PadChords{{{b::kY, b::kX}, {b::kLeftShoulder, b::kB}, {}}}));
    EXPECT_EQ(state().preset_bindings[1], (PresetBinding{vk::kF2, 0}));
    EXPECT_EQ(read_file(chord_file()),
              "schema=1\nhold_1=32768\npress_1=16384\nhold_2=256\npress_2=8192\nhold_3=0\n"
              "press_3=0\n");
    EXPECT_FALSE(std::filesystem::exists(key_file()));
    EXPECT_EQ(queued(), Words{});
}

// The pad that pressed Bind may not have been read since: its button still counts as held.
TEST_F(PadChordsPolled, AButtonNotYetReadWhenTheCaptureIsArmedIsNoFirstButton) {
    state().pad_chords = {{{b::kY, b::kX}, {}, {}}};
    hold(0, 0);
    os::set_pad(0, os::PadInput{true, b::kA});
    ASSERT_TRUE(run_key_capture_command("air_bind_2"));
    hold(0, b::kA);
    hold(0, b::kA | b::kB);
    EXPECT_EQ(state().status_text, kPressKey);
    EXPECT_EQ(state().pad_chords[1], PadChord{});
}

// Every index is looked at in the first polls whenever reading starts; a pad plugged in while
// it runs is looked for within a few polls once a capture waits for a chord.
TEST_F(PadChordsPolled, PadsAreLookedForAtOnceWhenReadingStartsAndOftenDuringACapture) {
    const PadChords one = {{{b::kLeftShoulder, b::kA}, {}, {}}};
    const auto& pads = state().pad_reading.pads;
    os::set_pad(1, os::PadInput{true});
    state().pad_chords = one;
    polls(kPadCount);
    EXPECT_TRUE(pads[1].known);
    state().pad_chords = {};
    polls(1);
    os::set_pad(3, os::PadInput{true});
    state().pad_chords = one;
    polls(kPadCount);
    EXPECT_TRUE(pads[1].known);
    EXPECT_TRUE(pads[3].known);
    os::set_pad(0, os::PadInput{true});
    polls(1);
    ASSERT_TRUE(run_key_capture_command("air_bind_2"));
    polls(kPadCount * kPollsBetweenProbesCapturing);
    EXPECT_TRUE(pads[0].known);
}

TEST_F(PadChordsPolled, ARefusedChordKeepsTheCaptureArmedAndAnUnpluggedPadToo) {
    state().pad_chords = {{{b::kY, b::kX}, {}, {}}};
    const PadChords bound = state().pad_chords;
    ASSERT_TRUE(run_key_capture_command("air_bind_3"));
    hold(1, 0);
    struct Step {
        std::uint16_t first, second;
        const char* status;
    };
    const Step refused[] = {
        {b::kLeftThumb, b::kRightThumb, "Invalid or reserved pad chord"},
        {b::kRightThumb, b::kLeftThumb, "Invalid or reserved pad chord"},
        {b::kX, b::kY, "Pad chords must be different"},
    };
    for (const Step& s : refused) {
        hold(1, s.first);
        hold(1, s.first | s.second);
        EXPECT_EQ(state().status_text, s.status);
        EXPECT_EQ(state().capture_slot, 2);
        EXPECT_EQ(state().pad_chords, bound);
        hold(1, 0);
    }
    // Two buttons held before the press: which one is the first is not known.
    state().status_text = kPressKey;
    hold(1, b::kLeftShoulder | b::kRightShoulder);  // both in one read: no chord either
    hold(1, b::kLeftShoulder | b::kRightShoulder | b::kA);
    EXPECT_EQ(state().status_text, kPressKey);
    // The first button released in the read that sees the second go down: no chord.
    hold(1, 0);
    hold(1, b::kLeftShoulder);
    hold(1, b::kA);
    EXPECT_EQ(state().status_text, kPressKey);
    unplug(1);
    EXPECT_EQ(state().capture_slot, 2);
    EXPECT_FALSE(std::filesystem::exists(chord_file()));
    // The pad back with its first button held: that one was not pressed since it came back.
    hold(1, b::kBack);
    hold(1, b::kBack | b::kStart);
    EXPECT_EQ(state().status_text, kPressKey);
    hold(3, 0);
    hold(3, b::kBack);
    hold(3, b::kBack | b::kStart);
    EXPECT_EQ(state().status_text, kChordSaved);
    EXPECT_EQ(state().pad_chords[2], (PadChord{b::kBack, b::kStart}));
}

TEST_F(PadChordsPolled, AKeyEndsTheCaptureBeforeAChordAndUnbindClearsBoth) {
    state().pad_chords = {{{b::kY, b::kX}, {b::kLeftShoulder, b::kA}, {}}};
    ASSERT_TRUE(run_key_capture_command("air_bind_1"));
    hold(0, b::kRightShoulder);
    os::press_key(vk::kF1);
    hold(0, b::kRightShoulder | b::kDpadUp);
    EXPECT_EQ(state().status_text, "Loftra preset key saved.");
    EXPECT_EQ(state().pad_chords[0], (PadChord{b::kY, b::kX}));
    EXPECT_FALSE(std::filesystem::exists(chord_file()));
    os::release_key(vk::kF1);

    ASSERT_TRUE(run_key_capture_command("air_unbind_1"));
    EXPECT_EQ(state().status_text, "Preset key cleared.");
    EXPECT_EQ(state().preset_bindings[0], PresetBinding{});
    EXPECT_EQ(state().pad_chords, (PadChords{{{}, {b::kLeftShoulder, b::kA}, {}}}));
    EXPECT_EQ(read_file(key_file()),
              "schema=1\nkey_1=0\nmod_1=0\nkey_2=0\nmod_2=0\nkey_3=0\nmod_3=0\n");
    EXPECT_EQ(read_file(chord_file()),
              "schema=1\nhold_1=0\npress_1=0\nhold_2=256\npress_2=4096\nhold_3=0\npress_3=0\n");
    ASSERT_TRUE(run_key_capture_command("air_unbind_2"));
    EXPECT_EQ(state().pad_chords, PadChords{});
}

// A chord file that could not be read is left as it is: an Unbind of a slot without a chord
// in memory writes only the key file, and the first chord bound replaces it.
TEST_F(PadChordsPolled, AnUnreadableChordFileIsRewrittenOnlyByABind) {
    const std::string damaged = "schema=2\nhold_1=256\npress_1=4096\n";
    std::filesystem::create_directories(airlift());
    write_file(chord_file(), damaged);
    state().pad_chords_unreadable = true;
    ASSERT_TRUE(run_key_capture_command("air_unbind_1"));
    EXPECT_EQ(read_file(chord_file()), damaged);
    EXPECT_TRUE(std::filesystem::exists(key_file()));
    EXPECT_TRUE(state().pad_chords_unreadable);

    ASSERT_TRUE(run_key_capture_command("air_bind_1"));
    hold(0, 0);
    hold(0, b::kLeftShoulder);
    hold(0, b::kLeftShoulder | b::kDpadDown);
    EXPECT_EQ(state().status_text, kChordSaved);
    EXPECT_FALSE(state().pad_chords_unreadable);
    EXPECT_EQ(read_file(chord_file()),
              "schema=1\nhold_1=256\npress_1=2\nhold_2=0\npress_2=0\nhold_3=0\npress_3=0\n");
}

// The game's XInput is not assumed: without one nothing is read and nothing offered; through
// the other library the chords work as they do through XInput 1.4.
class PadChordsWithImports : public PadChordsPolled,
                             public ::testing::WithParamInterface<const char*> {
  protected:
    vornsim::SimGame::Options game_options() const override {
        vornsim::SimGame::Options options;
        std::erase_if(options.imports, [](const vornsim::ImportedLibrary& library) {
            return library.name.starts_with("XINPUT") || library.name.starts_with("xinput")
                       ? library.name != GetParam()
                       : false;
        });
        return options;
    }
};

TEST_P(PadChordsWithImports, ChordsNeedTheGamesOwnXInput) {
    const bool offered = std::string(GetParam()) != "none";
    EXPECT_EQ((state().input_guard.coverage & 0x10) != 0, offered);
    publish_ui_state(true);
    EXPECT_EQ((state().ui_bridge.block.state_flags & ui_state_flag::kPadChordsOffered) != 0,
              offered);
    state().pad_chords = {{{b::kLeftShoulder, b::kA}, {}, {}}};
    const std::size_t reads = os::pad_reads();
    hold(1, b::kLeftShoulder);
    hold(1, b::kLeftShoulder | b::kA);
    EXPECT_EQ(os::pad_reads() - reads, offered ? 2u * kSettle : 0u);
    EXPECT_EQ(queued(), offered ? Words{"air_apply_1"} : Words{});
}

INSTANTIATE_TEST_SUITE_P(Libraries, PadChordsWithImports,
                         ::testing::Values("XINPUT1_4.dll", "xinput9_1_0.dll", "none"));

// The whole road: a chord pressed while driving glides the car to its stored preset.
class PadChordRoad : public LoftraFixture {};

TEST_F(PadChordRoad, AChordMovesTheCarToItsPreset) {
    save_preset(3, 4);
    state().pad_chords = {{{}, {}, {b::kRightShoulder, b::kDpadDown}}};
    command(*stance_command_id("front_height_reset"));
    os::set_pad(1, os::PadInput{true, b::kRightShoulder, 0, 255});
    ticks(kSettle, 0.01);
    os::set_pad(1, os::PadInput{true, b::kRightShoulder | b::kDpadDown, 0, 255});
    ticks(8, 0.01);  // a known pad is read at nearly every tick
    EXPECT_EQ(state().status_text, "Moving to Loftra preset 3.");
    EXPECT_EQ(state().settings.front_height_mm, -20);
}

}  // namespace
}  // namespace rakoda::test
