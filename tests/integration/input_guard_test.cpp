// The game's input imports rewritten: which slots are patched for which images, what the game
// reads through them while the menu holds input and after it closed, and the slots put back.

#include "input/input_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/entry_points.h"
#include "input/input_replacements.h"
#include "sim/game/image_imports.h"
#include "sim/game/sim_memory.h"
#include "sim/os/modules.h"
#include "sim/os/xinput.h"
#include "support/input_fixture.h"

namespace rakoda::test {
namespace {

namespace os = vornsim::os;
namespace u = os::user32;
using vornsim::ImportedLibrary;
using vornsim::peek;
using vornsim::poke;

// Finds the address an import has before hooking, by "library!name", or by "library!#ordinal" if
// it has no name. Slot keys may end in "@2" for a second slot of the same function; that suffix is
// unknown here, so callers cut the key at '@' first. An unknown key fails the test and gives 0.
std::uintptr_t original(const std::string& key) {
    for (const ImportedLibrary& lib : vornsim::game_imports())
        for (const auto& f : lib.functions)
            if (key == lib.name + "!" + (f.name.empty() ? "#" + std::to_string(f.ordinal) : f.name))
                return f.address;
    ADD_FAILURE() << "no import " << key;
    return 0;
}

// A small image of its own: MZ and PE32+ headers at a chosen offset, the import directory on
// its second page, SizeOfImage the whole block (eight pages, or more to hold far headers).
class TestImage {
  public:
    static constexpr std::int32_t kNtOffset = 0x118;

    // The block is asked for as the larger of eight pages and nt_offset + 0x200. With 4 KiB pages
    // the default offset 0x118 gives 0x8000 bytes, while 0x100000 gives 0x100200, enough for the
    // header fields written below.
    explicit TestImage(const std::vector<ImportedLibrary>& libraries,
                       std::int32_t nt_offset = kNtOffset)
        : block_(std::max<std::uint64_t>(8 * vornsim::page_size(),
                                         static_cast<std::uint64_t>(nt_offset) + 0x200)),
          nt_(static_cast<std::uint64_t>(nt_offset)) {
        poke<std::uint16_t>(base(), 0x5A4D);
        poke<std::int32_t>(base() + 0x3C, nt_offset);
        poke<std::uint32_t>(base() + nt_, 0x00004550);
        // The optional header starts 24 bytes into the PE header, after 4 bytes of signature and
        // 20 of file header. Its magic comes first and SizeOfImage lies 56 bytes in; the damage
        // cases below poke these same offsets.
        poke<std::uint16_t>(base() + nt_ + 24, 0x20B);
        poke<std::uint32_t>(base() + nt_ + 24 + 56, static_cast<std::uint32_t>(size()));
        const auto regions =
            vornsim::plan_import_regions(libraries, vornsim::page_size(), vornsim::page_size());
        // The directory's RVA and size, at nt + 144 and nt + 148, are not among the fields set
        // above; they come from this call, and descriptor() depends on them.
        slots_ = vornsim::write_import_directory(base(), regions, libraries);
    }

    std::uint64_t base() const { return block_.address(); }
    std::uint64_t size() const { return block_.size(); }
    std::uint64_t nt() const { return base() + nt_; }
    std::uint64_t slot(const std::string& key) const { return slots_.at(key); }
    std::uintptr_t content(const std::string& key) const { return peek<std::uintptr_t>(slot(key)); }
    // The descriptor of library d (in the order given).
    std::uint64_t descriptor(std::size_t d) const {
        // In a PE32+ optional header the import directory's RVA is at 120: 112 bytes of fields,
        // then 8 for the export entry. A descriptor takes 20 bytes, with the name table's RVA at
        // 0, the library name's at 12 and the address table's at 16. Nothing checks d against the
        // number of libraries.
        return base() + peek<std::uint32_t>(nt() + 24 + 120) + 20 * d;
    }
    vornsim::SimBlock& block() { return block_; }

  private:
    vornsim::SimBlock block_;
    std::uint64_t nt_;
    vornsim::ImportSlots slots_;
};

// The change works on a copy of the game's list, so one case cannot affect the next.
std::vector<ImportedLibrary> imports_where(
    const std::function<void(std::vector<ImportedLibrary>&)>& change) {
    std::vector<ImportedLibrary> libraries = vornsim::game_imports();
    change(libraries);
    return libraries;
}

// The comparison is case-sensitive, and the callers use the result at once, so the name must be
// spelled just as in game_imports(). The pointer goes into the vector and is good only until an
// element is added or erased.
ImportedLibrary* library(std::vector<ImportedLibrary>& libraries, const std::string& name) {
    for (ImportedLibrary& lib : libraries)
        if (lib.name == name) return &lib;
    return nullptr;
}

// Installs on the image, checks, and always removes again.
std::uint32_t coverage_of(TestImage& image) {
    InputGuard guard;
    const std::uint32_t coverage = install_input_guard(guard, image.base());
    // The patches refer to slots inside the image, which the caller destroys at the end of its
    // case, so the guard has to let go of them first.
    remove_input_guard(guard);
    return coverage;
}

TEST(InputGuardImages, CoverageFollowsWhatTheImageImportsByName) {
    struct Case {
        const char* what;
        std::function<void(std::vector<ImportedLibrary>&)> change;
        // A bit stands for one hooked function. XInputGetState is 0x10, so 0xEF means all but
        // XInput, and 0x10 alone is what remains when user32 is not recognised.
        std::uint32_t coverage;
    };
    const std::vector<Case> cases = {
        {"the game's imports", [](auto&) {}, 0xFF},
        {"no XInput",
         [](auto& l) {
             // Both spellings are needed because starts_with is case-sensitive and the game
             // imports XINPUT1_4.dll as well as xinput9_1_0.dll. If one of them stayed, its
             // XInputGetState would be hooked and bit 0x10 set.
             std::erase_if(l, [](const auto& lib) {
                 return lib.name.starts_with("XINPUT") || lib.name.starts_with("xinput");
             });
         },
         0xEF},
        {"USER32.DLL in capitals", [](auto& l) { library(l, "USER32.dll")->name = "USER32.DLL"; },
         0xFF},
        {"user32 without the extension only",
         [](auto& l) { library(l, "USER32.dll")->name = "user32"; }, 0x10},
        {"user32.dl", [](auto& l) { library(l, "USER32.dll")->name = "user32.dl"; }, 0x10},
        {"an XInput name of any version and length",
         [](auto& l) { library(l, "XINPUT1_4.dll")->name = "XInput_some_future_version_2_0.dll"; },
         0xFF},
        {"XInputGetState only by ordinal",
         [](auto& l) {
             // An empty name turns the import into one by ordinal, here 2. The loop runs over all
             // libraries because a named XInputGetState left in the other XInput library would
             // still be hooked.
             for (auto& lib : l)
                 for (auto& f : lib.functions)
                     if (f.name == "XInputGetState") f = {"", 2, f.address};
         },
         0xEF},
    };
    for (const Case& c : cases) {
        TestImage image(imports_where(c.change));
        EXPECT_EQ(coverage_of(image), c.coverage) << c.what;
    }
}

TEST(InputGuardImages, PatchesTheGamesSlotsOnlyAndHooksTheFirstXInputFound) {
    TestImage image(imports_where([](auto& l) {
        // The older library first: its XInputGetState is the one hooked.
        std::swap(*library(l, "XINPUT1_4.dll"), *library(l, "xinput9_1_0.dll"));
    }));
    InputGuard guard;
    ASSERT_EQ(install_input_guard(guard, image.base()), 0xFFu);
    EXPECT_EQ(image.content("xinput9_1_0.dll!XInputGetState"),
              hooked_imports()[kXInputGetStateImport].replacement);
    EXPECT_EQ(image.content("XINPUT1_4.dll!XInputGetState"),
              original("XINPUT1_4.dll!XInputGetState"));
    // Both slots of the same function are hooked; ordinal imports, other names and the
    // descriptor without extension are not.
    EXPECT_EQ(image.content("USER32.dll!GetAsyncKeyState"), hooked_imports()[0].replacement);
    EXPECT_EQ(image.content("USER32.dll!GetAsyncKeyState@2"), hooked_imports()[0].replacement);
    EXPECT_EQ(image.content("USER32.dll!#2345"), original("USER32.dll!#2345"));
    EXPECT_EQ(image.content("USER32.dll!PeekMessageW"), original("USER32.dll!PeekMessageW"));
    EXPECT_EQ(image.content("user32!GetAsyncKeyState"), original("user32!GetAsyncKeyState"));
    // Eight coverage bits but nine patches, since GetAsyncKeyState has two slots and both are
    // rewritten.
    EXPECT_EQ(guard.patches.size(), 9u);
    // A second installation changes nothing.
    EXPECT_EQ(install_input_guard(guard, image.base()), 0xFFu);
    EXPECT_EQ(guard.patches.size(), 9u);
    remove_input_guard(guard);
    for (const std::string key : {"USER32.dll!GetAsyncKeyState", "USER32.dll!GetAsyncKeyState@2",
                                  "USER32.dll!SetCursorPos", "xinput9_1_0.dll!XInputGetState"})
        EXPECT_EQ(image.content(key), original(key.substr(0, key.find('@')))) << key;
    EXPECT_EQ(guard.coverage, 0u);
    EXPECT_TRUE(guard.patches.empty());
}

TEST(InputGuardImages, ADamagedImageIsLeftAloneWithoutACrash) {
    struct Case {
        const char* what;
        std::function<void(TestImage&)> damage;
        std::uint32_t coverage;
        // Handed to the TestImage constructor instead of being poked in by the damage, because the
        // block must be made large enough for a header that far out.
        std::int32_t nt_offset = TestImage::kNtOffset;
    };
    const auto intact = [](TestImage&) {};
    const std::vector<Case> cases = {
        {"no MZ", [](TestImage& i) { poke<std::uint16_t>(i.base(), 0x4D5A); }, 0},
        {"e_lfanew 0", [](TestImage& i) { poke<std::int32_t>(i.base() + 0x3C, 0); }, 0},
        {"e_lfanew at 1 MiB, the last offset allowed", intact, 0xFF, 0x100000},
        {"e_lfanew beyond 1 MiB at a valid header", intact, 0, 0x100001},
        {"e_lfanew negative", [](TestImage& i) { poke<std::int32_t>(i.base() + 0x3C, -8); }, 0},
        {"no PE signature", [](TestImage& i) { poke<std::uint32_t>(i.nt(), 0x00014550); }, 0},
        {"a 32-bit image", [](TestImage& i) { poke<std::uint16_t>(i.nt() + 24, 0x10B); }, 0},
        {"no import directory", [](TestImage& i) { poke<std::uint32_t>(i.nt() + 144, 0); }, 0},
        {"directory beyond the image",
         [](TestImage& i) {
             // RVAs run from 0 to size - 1, so the size itself is the first one outside the image.
             poke<std::uint32_t>(i.nt() + 144, static_cast<std::uint32_t>(i.size()));
         },
         0},
        {"directory size beyond the image",
         [](TestImage& i) {
             // The directory starts one page in, so size - page is the longest that fits. With 4
             // KiB pages and an image of 0x8000 bytes that is 0x7000, and the 0x7001 written here
             // ends one byte outside.
             poke<std::uint32_t>(i.nt() + 148,
                                 static_cast<std::uint32_t>(i.size() - vornsim::page_size() + 1));
         },
         0},
        {"only the first two descriptors in the size",
         [](TestImage& i) { poke<std::uint32_t>(i.nt() + 148, 40); }, 0x10},
        {"user32's name beyond the image",
         [](TestImage& i) {
             // The descriptors used in these cases are 1 for XINPUT1_4.dll, 2 for USER32.dll and 3
             // for xinput9_1_0.dll. A bad field in user32's costs only user32's bits: the walk
             // goes on or has already found XInput, and 0x10 remains.
             poke<std::uint32_t>(i.descriptor(2) + 12, static_cast<std::uint32_t>(i.size()));
         },
         0x10},
        {"user32's name table missing",
         [](TestImage& i) { poke<std::uint32_t>(i.descriptor(2), 0); }, 0x10},
        {"user32's name table beyond the image",
         [](TestImage& i) {
             poke<std::uint32_t>(i.descriptor(2), static_cast<std::uint32_t>(i.size() + 8));
         },
         0x10},
        {"user32's address table beyond the image",
         [](TestImage& i) {
             // The names are still readable here, but there is no slot inside the image to patch,
             // so the functions must not count as covered.
             poke<std::uint32_t>(i.descriptor(2) + 16, static_cast<std::uint32_t>(i.size()));
         },
         0x10},
        {"an address table running past the image end",
         [](TestImage& i) {
             // The image ends a page before the block, so what lies beyond is writable. user32's
             // address table starts in the image's last 8 bytes: its first slot, GetKeyState,
             // is inside, its second, GetAsyncKeyState, is not.
             const std::uint64_t size = i.size() - vornsim::page_size();
             poke<std::uint32_t>(i.nt() + 24 + 56, static_cast<std::uint32_t>(size));
             const std::uint64_t names = i.base() + peek<std::uint32_t>(i.descriptor(2));
             // Name entries are 8 bytes each. The fourth, GetKeyState, is copied over the first so
             // that the one slot left inside the image belongs to a function the guard hooks.
             poke<std::uint64_t>(names, peek<std::uint64_t>(names + 8 * 3));
             poke<std::uint32_t>(i.descriptor(2) + 16, static_cast<std::uint32_t>(size - 8));
             poke<std::uintptr_t>(i.base() + size - 8, original("USER32.dll!GetKeyState"));
             // Filled although it lies outside, so that a walk ignoring SizeOfImage would find a
             // complete import and report more than 0x14, which is XInput's 0x10 plus
             // GetKeyState's 0x04.
             poke<std::uintptr_t>(i.base() + size, original("USER32.dll!GetAsyncKeyState"));
         },
         0x14},
        {"a name entry beyond the image",
         [](TestImage& i) {
             // SetCursorPos is user32's eleventh thunk.
             const std::uint64_t names = i.base() + peek<std::uint32_t>(i.descriptor(2));
             // A name entry points at a two-byte hint followed by the name. From size - 3 the hint
             // still fits and just one byte of the name does, so SetCursorPos loses its bit 0x80
             // and the other functions keep theirs.
             poke<std::uint64_t>(names + 8 * 10, i.size() - 3);
         },
         0x7F},
        {"a name table running to the image end",
         [](TestImage& i) {
             // The XInput table moved to the last 8 bytes, with no room for its terminator.
             poke<std::uint32_t>(i.descriptor(1), static_cast<std::uint32_t>(i.size() - 8));
             const std::uint64_t entry = peek<std::uint64_t>(
                 i.base() + peek<std::uint32_t>(i.descriptor(3)));  // xinput9's name entry
             // The entry's last byte is the image's last byte, so it still counts as inside. The
             // walk has to end there by the image size, as no zero entry follows to stop it.
             poke<std::uint64_t>(i.base() + i.size() - 8, entry);
         },
         0xFF},
        {"user32.dll cut off by the image end",
         [](TestImage& i) {
             const std::string name = "user32.dll";
             // The ten characters fill the image's last ten bytes and leave no room for the
             // terminating zero. All letters match, yet the name must be refused because its end
             // lies outside.
             const std::uint64_t at = i.size() - name.size();
             std::memcpy(reinterpret_cast<char*>(i.base() + at), name.data(), name.size());
             poke<std::uint32_t>(i.descriptor(2) + 12, static_cast<std::uint32_t>(at));
         },
         0x10},
        {"the directory page unreadable",
         [](TestImage& i) {
             // The headers are on the first page and stay readable, so the guard gets as far as
             // the directory and meets the fault only when it reads the descriptors.
             i.block().set_page_access(i.base() + vornsim::page_size(), vornsim::PageAccess::none);
         },
         0},
        {"the terminating descriptor first",
         [](TestImage& i) { poke<std::uint32_t>(i.descriptor(0) + 12, 0); }, 0},
    };
    for (const Case& c : cases) {
        TestImage image(vornsim::game_imports(), c.nt_offset);
        c.damage(image);
        EXPECT_EQ(coverage_of(image), c.coverage) << c.what;
        if (c.coverage == 0) {
            EXPECT_FALSE(menu_input_state().guard_installed.load()) << c.what;
        }
    }
}

TEST(InputGuardImages, NoThunkBeyondTheImageSizeIsRead) {
    TestImage image(vornsim::game_imports());
    // The image ends a page before the block: what lies beyond is readable but not the image's.
    const std::uint64_t size = image.size() - vornsim::page_size();
    poke<std::uint32_t>(image.nt() + 24 + 56, static_cast<std::uint32_t>(size));
    const auto name_table = [&](std::size_t d) {
        return image.base() + peek<std::uint32_t>(image.descriptor(d));
    };
    // XInput's name table now ends at the image end; its XInputGetState entry lies beyond.
    poke<std::uint64_t>(image.base() + size - 8, peek<std::uint64_t>(name_table(0)));  // "Sleep"
    // Copied before descriptor 1 is redirected below; after that, name_table(1) would give the new
    // table and no longer the original entry.
    poke<std::uint64_t>(image.base() + size, peek<std::uint64_t>(name_table(1)));
    poke<std::uint32_t>(image.descriptor(1), static_cast<std::uint32_t>(size - 8));
    // In the moved table "Sleep" is the first thunk and XInputGetState the second, which pairs
    // with the second address slot, 8 bytes on. That slot gets the function's address so that a
    // walk past the end would find something to hook and show up in the coverage.
    poke<std::uintptr_t>(image.slot("XINPUT1_4.dll!XInputGetState") + 8,
                         original("XINPUT1_4.dll!XInputGetState"));
    // The other XInput library is renamed out of the way.
    poke<char>(image.base() + peek<std::uint32_t>(image.descriptor(3) + 12), 'z');
    // With the other library's name now starting with 'z', bit 0x10 could only come from the entry
    // past the image end.
    EXPECT_EQ(coverage_of(image), 0xEFu);
}

TEST(InputGuardImages, ASlotThatCannotBeUnprotectedKeepsItsFunctionAndItsBitClear) {
    TestImage image(vornsim::game_imports());
    // GetKeyState is bit 0x04, so the expected coverage is 0xFF - 0x04 = 0xFB: one slot that
    // cannot be written does not stop the others from being patched.
    os::refuse_protection_change(image.slot("USER32.dll!GetKeyState"), true);
    InputGuard guard;
    EXPECT_EQ(install_input_guard(guard, image.base()), 0xFBu);
    EXPECT_EQ(image.content("USER32.dll!GetKeyState"), original("USER32.dll!GetKeyState"));
    remove_input_guard(guard);
    // The refusal is set by address in the simulated system and not on the image, so the test
    // takes it back itself.
    os::refuse_protection_change(image.slot("USER32.dll!GetKeyState"), false);
}

TEST(InputGuardImages, ASlotRewrittenBetweenReadAndSwapIsLeftToItsWriter) {
    TestImage image(vornsim::game_imports());
    const std::uint64_t slot = image.slot("USER32.dll!SetCursorPos");
    const std::uintptr_t theirs = 0x7FF0'0000'4321;
    // The foreign value lands when the guard changes the slot's protection, which is after it read
    // the old function and before it swaps in its own. A plain store would overwrite it, so the
    // swap must notice that the slot has changed.
    os::rewrite_after_protection_change(slot, theirs);
    InputGuard guard;
    EXPECT_EQ(install_input_guard(guard, image.base()), 0x7Fu);
    EXPECT_EQ(image.content("USER32.dll!SetCursorPos"), theirs);
    // A slot the guard did not win must not be recorded either, or removal would write the game's
    // old function over the other writer's value.
    for (const ImportPatch& patch : guard.patches) EXPECT_NE(patch.slot, slot);
    remove_input_guard(guard);
    EXPECT_EQ(image.content("USER32.dll!SetCursorPos"), theirs);
}

using InputGuardWorld = InputWorld;

TEST_F(InputGuardWorld, TheGameImageIsFullyCoveredAtStartUp) {
    EXPECT_EQ(host().count(2, "Rakoda host input guard import coverage=255"), 1u);
    EXPECT_EQ(state().input_guard.coverage, 0xFFu);
    EXPECT_TRUE(menu_input_state().guard_installed.load());
}

TEST_F(InputGuardWorld, DuringTheHoldEveryKeyReadsUp) {
    for (std::int32_t key : {vk::kA, vk::kEscape, vk::kF1, vk::kControl}) os::press_key(key);
    os::press_button(vk::kLeftButton);
    ui_open();
    vornsim::GameSaw saw = frame();
    EXPECT_EQ(std::count(saw.async_down.begin(), saw.async_down.end(), true), 0);
    EXPECT_EQ(std::count(saw.keyboard.begin(), saw.keyboard.end(), 0), 256);
    EXPECT_EQ(std::count(saw.key_state.begin(), saw.key_state.end(), 0), 256);
    // No ui_close is sent. The hold runs out by itself once the menu has been silent this long, so
    // a menu that dies cannot keep the game's input for good.
    advance_ms(1250);
    saw = frame();
    EXPECT_TRUE(saw.async_down[vk::kA]);
    // GetKeyboardState marks a key that is down with the high bit of its byte; the low bit is the
    // toggle state and is masked off here.
    EXPECT_EQ(saw.keyboard[vk::kA] & 0x80, 0x80);
    EXPECT_TRUE(saw.async_down[vk::kEscape]);  // never closed: nothing to hide
}

TEST_F(InputGuardWorld, KeysHeldWhenTheMenuClosesStayHiddenUntilSeenUp) {
    os::press_key(vk::kEscape);
    os::press_key(vk::kA);
    ui_open();
    ui_close();
    // Several frames, because reading a hidden key must not use up the hiding: only seeing it
    // released does.
    for (int i = 0; i < 3; ++i) {
        const vornsim::GameSaw saw = frame();
        EXPECT_FALSE(saw.async_down[vk::kEscape]);
        EXPECT_EQ(saw.keyboard[vk::kEscape], 0);
        EXPECT_EQ(saw.key_state[vk::kEscape], 0);
        EXPECT_TRUE(saw.async_down[vk::kA]);  // not one of the closing keys
    }
    os::release_key(vk::kEscape);
    // The result is not needed, but the game has to read its input once while Escape is up. That
    // reading ends the hiding, so the next press gets through.
    frame();
    os::press_key(vk::kEscape);
    EXPECT_TRUE(frame().async_down[vk::kEscape]);
}

TEST_F(InputGuardWorld, RawInputDuringTheHoldCarriesNoKeysButtonsOrMotion) {
    ui_open();
    os::press_key(vk::kA);
    os::move_cursor(40, 30);
    os::press_button(vk::kLeftButton);
    os::turn_wheel(120, false);
    vornsim::GameSaw saw = frame();
    ASSERT_EQ(saw.raw_keys.size(), 1u);
    // The record is blanked and not withheld: the game still gets one key record for its message,
    // with flag 1, the break flag, and virtual key 0.
    EXPECT_EQ(saw.raw_keys[0], (std::pair<std::uint16_t, std::uint16_t>{0, 1}));  // a key-up of 0
    EXPECT_EQ(saw.raw_dx, 0);
    EXPECT_EQ(saw.raw_dy, 0);
    EXPECT_EQ(saw.raw_mouse_buttons, 0u);

    // Ctrl held over the game: look mode lets the motion through, never the buttons.
    os::press_key(vk::kControl);
    // Look mode reaches the guard with the snapshot, so this has to come after Ctrl is pressed and
    // before the frame that is checked.
    snapshot();
    ui_open();
    os::move_cursor(50, 50);
    os::release_button(vk::kLeftButton);
    saw = frame();
    // The first frame already consumed the move to (40, 30), so what is left is the step from
    // there to (50, 50): 10 across and 20 down.
    EXPECT_EQ(saw.raw_dx, 10);
    EXPECT_EQ(saw.raw_dy, 20);
    EXPECT_EQ(saw.raw_mouse_buttons, 0u);
}

TEST_F(InputGuardWorld, RawInputTheReplacementLeavesAlone) {
    // Calling through the game's slot reaches the replacement directly, with records the simulated
    // devices would not produce.
    const auto read =
        reinterpret_cast<decltype(&u::GetRawInputData)>(slot_content("USER32.dll!GetRawInputData"));
    ui_open();
    struct Case {
        const char* what;
        u::RAWINPUT record;
        bool valid_handle;
    };
    u::RAWINPUT hid{};
    // The sizes are counted from the 24-byte header. HID here is 24 + 8 for its two counts + 8
    // data bytes = 40. A keyboard record needs 24 + 16 = 40, so the 36 below is too short to be
    // blanked, and 20 does not even hold a header.
    hid.header = {u::RIM_TYPEHID, 40, nullptr, 0};
    hid.data.hid = {8, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    u::RAWINPUT short_mouse{};
    short_mouse.header = {u::RIM_TYPEMOUSE, 20, nullptr, 0};
    u::RAWINPUT short_keyboard{};
    short_keyboard.header = {u::RIM_TYPEKEYBOARD, 36, nullptr, 0};
    short_keyboard.data.keyboard = {30, 0, 0, vk::kA, wm::kKeyDown, 0};
    const std::vector<Case> cases = {{"HID", hid, true},
                                     {"shorter than a header", short_mouse, true},
                                     {"keyboard shorter than its record", short_keyboard, true},
                                     {"unknown handle", hid, false}};
    for (const Case& c : cases) {
        void* handle = c.valid_handle ? os::post_raw_input(c.record) : reinterpret_cast<void*>(1);
        u::RAWINPUT buffer;
        // The pattern makes stray writes visible. The expected buffer is the same pattern with the
        // record's own bytes laid over it, so the comparison fails if the replacement blanks a
        // field or touches anything past the returned size.
        std::memset(&buffer, 0xAB, sizeof(buffer));
        u::RAWINPUT expected = buffer;
        std::uint32_t size = sizeof(buffer);
        const std::uint32_t got = read(handle, u::RID_INPUT, &buffer, &size, 24);
        if (c.valid_handle) {
            EXPECT_EQ(got, c.record.header.dwSize) << c.what;
            std::memcpy(&expected, &c.record, got);
        } else {
            EXPECT_EQ(got, 0xFFFFFFFFu) << c.what;
        }
        EXPECT_EQ(std::memcmp(&buffer, &expected, sizeof(buffer)), 0) << c.what;
    }
}

TEST_F(InputGuardWorld, PadsReadNeutralDuringTheHoldAndClosingButtonsStayHidden) {
    os::PadInput pad;
    pad.buttons = os::XINPUT_GAMEPAD_A | os::XINPUT_GAMEPAD_X;
    pad.left_trigger = 200;
    pad.right_trigger = 100;
    pad.left_x = 3000;
    pad.right_x = -4000;
    pad.right_y = 5000;
    os::set_pad(0, pad);
    const std::uint32_t packet = frame().pads[0].dwPacketNumber;
    ui_open();
    vornsim::GameSaw saw = frame();
    ASSERT_EQ(saw.pad_result[0], 0u);
    // XInput callers may skip a state whose packet number has not changed. The pad itself did not
    // move, so the guard flips the top bit to make the neutral state count as new; after closing
    // it flips 0x40000000 instead, which differs from both.
    EXPECT_EQ(saw.pads[0].dwPacketNumber, packet ^ 0x80000000u);
    const os::XINPUT_GAMEPAD& g = saw.pads[0].Gamepad;
    // Joined with OR, the fields give 0 only if each of them is 0; a sum could hide two sticks
    // that cancel out.
    EXPECT_EQ(g.wButtons | g.bLeftTrigger | g.bRightTrigger | g.sThumbLX | g.sThumbLY, 0);
    EXPECT_EQ(g.sThumbRX | g.sThumbRY, 0);
    EXPECT_EQ(saw.pad_result[1], os::kErrorDeviceNotConnected);

    os::press_key(vk::kControl);
    snapshot();
    saw = frame();
    EXPECT_EQ(saw.pads[0].Gamepad.sThumbRX, -4000);  // look mode keeps the right stick
    EXPECT_EQ(saw.pads[0].Gamepad.sThumbRY, 5000);
    EXPECT_EQ(saw.pads[0].Gamepad.wButtons, 0);
    os::release_key(vk::kControl);

    // Every button still held when the menu closes is hidden until released once, each on its
    // own: the pad drives the menu, so any of them may have closed it. So are the triggers
    // (the menu's ten steps), down past XInput's threshold; the sticks reach the game.
    ui_close();
    saw = frame();
    EXPECT_EQ(saw.pads[0].Gamepad.wButtons, 0);
    EXPECT_EQ(saw.pads[0].dwPacketNumber, packet ^ 0x40000000u);
    EXPECT_EQ(saw.pads[0].Gamepad.bLeftTrigger | saw.pads[0].Gamepad.bRightTrigger, 0);
    EXPECT_EQ(saw.pads[0].Gamepad.sThumbLX, 3000);
    pad.left_trigger = 30;  // at the threshold: let go
    os::set_pad(0, pad);
    // The right trigger is still at 100, above the threshold, so letting go of the left one must
    // not uncover it.
    EXPECT_EQ(frame().pads[0].Gamepad.bRightTrigger, 0);  // still held
    pad.left_trigger = 200;
    os::set_pad(0, pad);
    EXPECT_EQ(frame().pads[0].Gamepad.bLeftTrigger, 200);
    pad.buttons = os::XINPUT_GAMEPAD_X;  // A let go, X still down
    os::set_pad(0, pad);
    // This frame sees A up and X down, which ends the hiding for A alone. When both are pressed
    // next, A shows and X is still masked.
    EXPECT_EQ(frame().pads[0].Gamepad.wButtons, 0);
    pad.buttons = os::XINPUT_GAMEPAD_A | os::XINPUT_GAMEPAD_X;
    os::set_pad(0, pad);
    EXPECT_EQ(frame().pads[0].Gamepad.wButtons, os::XINPUT_GAMEPAD_A);
    pad.buttons = 0;
    os::set_pad(0, pad);
    // The game has to read the pad once with nothing pressed, which ends the hiding for X too;
    // after that the full button mask passes unchanged.
    frame();
    pad.buttons = os::XINPUT_GAMEPAD_A | os::XINPUT_GAMEPAD_X | 0x0C0F;  // the D-pad and more
    os::set_pad(0, pad);
    EXPECT_EQ(frame().pads[0].Gamepad.wButtons, pad.buttons);
}

TEST_F(InputGuardWorld, TheGameCannotMoveTheCursorDuringTheHoldUnlessInLookMode) {
    os::move_cursor(10, 10);
    ui_open();
    game_input().recenter_cursor();
    EXPECT_EQ(os::cursor().x, 10);
    EXPECT_EQ(game_input().saw().cursor_moves_refused, 1u);
    os::press_key(vk::kControl);
    snapshot();
    game_input().recenter_cursor();
    EXPECT_EQ(os::cursor().x, 160 + 800);
    os::release_key(vk::kControl);
    snapshot();
    advance_ms(1250);
    // The look-mode call left the cursor at 960 already, so it is moved away first; otherwise the
    // last check would pass even if the call were refused.
    os::move_cursor(10, 10);
    game_input().recenter_cursor();
    EXPECT_EQ(os::cursor().x, 960);
}

TEST_F(InputGuardWorld, DispatchThroughEitherSlotDropsWhatTheWindowMustNotSee) {
    for (const char* name : {"USER32.dll!DispatchMessageW", "USER32.dll!DispatchMessageA"}) {
        const auto dispatch = reinterpret_cast<decltype(&u::DispatchMessageW)>(slot_content(name));
        // Cleared for each slot, so that the count of 1 for A belongs to this round and not to the
        // one before.
        game_input().clear_saw();
        // The menu is not opened in this test: F6 is kept from the game without a hold, while A
        // passes through.
        u::MSG f6{game_window(), wm::kKeyDown, static_cast<std::uintptr_t>(vk::kF6), 0, 0, {}, 0};
        u::MSG a{game_window(), wm::kKeyDown, static_cast<std::uintptr_t>(vk::kA), 0, 0, {}, 0};
        EXPECT_EQ(dispatch(&f6), 0);
        dispatch(&a);
        // A null message must return 0 without being read.
        EXPECT_EQ(dispatch(nullptr), 0);
        EXPECT_EQ(key_messages(game_input().saw(), vk::kA), 1u) << name;
    }
    // The window procedure never sees F6 either way (it is filtered twice).
    EXPECT_EQ(key_messages(game_input().saw(), vk::kF6), 0u);
}

TEST_F(InputGuardWorld, RemovalPutsEverySlotBackAndPinsWhereSomeoneWroteOverUs) {
    const std::uint64_t taken = game_input().slot("USER32.dll!GetKeyboardState");
    const std::uintptr_t foreign = 0x7FF0'1234'5670;
    // Another hook writes the slot after us.
    vornsim::SimImage& image = game().image();
    // The slot lies on a read-only page, so the test opens it for the write and closes it again,
    // as another hook would. set_page_access takes an offset into the image, hence the
    // subtraction.
    image.set_page_access(taken - image.base(), vornsim::PageAccess::read_write);
    poke<std::uintptr_t>(taken, foreign);
    image.set_page_access(taken - image.base(), vornsim::PageAccess::read_only);
    vorn_plugin_shutdown(plugin_api(host()));
    for (const auto& [key, slot] : game().import_slots()) {
        if (slot == taken) continue;
        EXPECT_EQ(slot_content(key), original(key.substr(0, key.find('@')))) << key;
    }
    // Removal restores a slot only while it still holds our replacement. Writing the old function
    // here would cut the other hook out.
    EXPECT_EQ(slot_content("USER32.dll!GetKeyboardState"), foreign);
    const auto pins = os::pinned_addresses();
    // The other hook may have kept our replacement as the next function to call, so that code must
    // stay loaded after shutdown. Entry 1 of hooked_imports() is GetKeyboardState, the slot taken
    // above.
    EXPECT_NE(std::find(pins.begin(), pins.end(), hooked_imports()[1].replacement), pins.end());
    EXPECT_FALSE(menu_input_state().guard_installed.load());
}

}  // namespace
}  // namespace rakoda::test
