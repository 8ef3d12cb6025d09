// The player's hands on the stand-in desktop: keys with their modifiers, the mouse and its
// wheel, the pads, another program in front, the game recreating its window; and what the game
// saw of it all beside what the player did.

#include <sstream>

#include "scenario_runner.h"
#include "sim/host/host_frame.h"
#include "sim/os/desktop.h"

namespace vornsim {
namespace {

// How long a key or button stays down when the player taps it.
constexpr int kTapFrames = 6;

// Used in both directions: virtual_key() goes from name to code for a step's text, key_name() from
// code to name for the printed report.
struct KeyName {
    const char* name;
    int vk;
};
// Names match with exact case. key_chord() raises only the first letter, so "ctrl" finds "Ctrl",
// while "LButton" and "PageUp" need their inner capital written out.
constexpr KeyName kNamedKeys[] = {
    {"Esc", 0x1B},  {"Enter", 0x0D},   {"Space", 0x20},   {"Tab", 0x09},    {"Shift", 0x10},
    {"Ctrl", 0x11}, {"Alt", 0x12},     {"Left", 0x25},    {"Up", 0x26},     {"Right", 0x27},
    {"Down", 0x28}, {"LButton", 0x01}, {"RButton", 0x02}, {"PageUp", 0x21}, {"PageDown", 0x22},
};

// The table goes first, then the ranges that follow a pattern: 0x70 less 0x6F gives "F1" and 0x87
// gives "F24", while letters and digits are their own character codes. A code that fits none of
// these prints in hex, so 0xA0 becomes "0xa0".
std::string key_name(int vk) {
    for (const KeyName& k : kNamedKeys)
        if (k.vk == vk) return k.name;
    if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x6F);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, char(vk));
    std::ostringstream hex;
    hex << "0x" << std::hex << vk;
    return hex.str();
}

// "ctrl+shift+F1": the modifiers in order, then the key.
std::vector<int> key_chord(const ScenarioStep& step, const std::string& text) {
    // Kept in the order written, because callers press from the front and release from the back.
    std::vector<int> keys;
    std::size_t from = 0;
    for (;;) {
        const std::size_t plus = text.find('+', from);
        std::string part = text.substr(from, plus == std::string::npos ? plus : plus - from);
        // Lets a step write "ctrl+a" or "f1": the table, the F keys and the single letters then
        // match as "Ctrl", "A" and "F1".
        if (!part.empty()) part[0] = static_cast<char>(std::toupper(part[0]));
        // An empty part, as in "ctrl+", is handed on too and raises there as not a key name.
        keys.push_back(virtual_key(step, part));
        if (plus == std::string::npos) return keys;
        from = plus + 1;
    }
}

// A missing word means the left button, so "mouse down" alone is enough. The codes are those of
// LButton and RButton in kNamedKeys.
int button(const ScenarioStep& step, std::size_t word) {
    const std::string name = step.words.size() > word ? step.words[word] : "left";
    if (name == "left") return 0x01;
    if (name == "right") return 0x02;
    throw ScenarioError(step.line, "not a mouse button: " + name);
}

// XInput's button bits by the names a scenario gives them.
struct PadButtonName {
    std::uint16_t bit;
    const char* name;
};
// pad_text() walks this table from the start, so its order is the order in which held buttons
// print.
constexpr PadButtonName kPadButtonNames[] = {
    {0x0001, "Up"},   {0x0002, "Down"}, {0x0004, "Left"}, {0x0008, "Right"}, {0x0010, "Start"},
    {0x0020, "Back"}, {0x0040, "L3"},   {0x0080, "R3"},   {0x0100, "LB"},    {0x0200, "RB"},
    {0x1000, "A"},    {0x2000, "B"},    {0x4000, "X"},    {0x8000, "Y"},
};

// "A+LB", "none", or bits as 0x hex (also those no pad has).
std::uint16_t pad_buttons(const ScenarioStep& step, const std::string& text) {
    if (text == "none") return 0;
    std::uint16_t buttons = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t plus = text.find('+', from);
        const std::string part = text.substr(from, plus == std::string::npos ? plus : plus - from);
        bool known = false;
        for (const auto& [bit, name] : kPadButtonNames) {
            if (part != name) continue;
            buttons |= bit;
            known = true;
        }
        // Bits given in hex join the named ones: "A+0x0400" is 0x1000 | 0x0400 = 0x1400. Text that
        // cannot be converted leaves `known` false and ends in the error below, which names the
        // step's line.
        if (!known && part.rfind("0x", 0) == 0) {
            try {
                buttons |= static_cast<std::uint16_t>(std::stoul(part, nullptr, 16));
                known = true;
            } catch (const std::exception&) {
            }
        }
        if (!known) throw ScenarioError(step.line, "not a pad button: " + part);
        if (plus == std::string::npos) return buttons;
        from = plus + 1;
    }
}

// Names come out in table order, not as the step wrote them: "A+LB" prints as "LB+A". Bits without
// a name in the table add nothing to the text.
std::string pad_text(std::uint16_t buttons) {
    std::string text;
    for (const auto& [bit, name] : kPadButtonNames)
        if (buttons & bit) text += (text.empty() ? "" : "+") + std::string(name);
    return text.empty() ? "none" : text;
}

// An option of the pad step: a trigger (0 to 255) or a stick's axis (-32768 to 32767).
int pad_axis(const ScenarioStep& step, const std::string& key, int low, int high, int now) {
    // The present value is the fallback, so an axis the step does not mention stays where it is.
    // The range is checked here, before the caller narrows the result: a trigger of 300 would
    // otherwise wrap to 44 in eight bits.
    const int value = whole_number(step, step.option(key, std::to_string(now)));
    if (value < low || value > high)
        throw ScenarioError(
            step.line, key + " lies in " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// The window procedure of the other program's window; it answers 0 to every message, as that
// window only has to exist and take the foreground.
std::intptr_t other_program(os::HWND, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

}  // namespace

// Raises ScenarioError rather than returning a code for "no key", so callers can use the result
// unchecked. Single lower-case letters are refused here; key_chord() has already raised them.
int virtual_key(const ScenarioStep& step, const std::string& name) {
    for (const KeyName& k : kNamedKeys)
        if (name == k.name) return k.vk;
    // At least two characters, so that a lone "F" stays the letter key. "F5" gives 0x6F + 5 =
    // 0x74; "F25" is out of range and falls through to the error.
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        try {
            const int n = std::stoi(name.substr(1));
            if (n >= 1 && n <= 24) return 0x6F + n;
        } catch (const std::exception&) {
        }
    }
    if (name.size() == 1 &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return name[0];
    throw ScenarioError(step.line, "not a key name: " + name);
}

// The whole chord is parsed before any key goes down, so a misspelt name leaves nothing held.
// Modifiers go down before the key and come up after it, as a hand does it, and the last two ticks
// give the game frames in which the keys are up again.
void ScenarioRunner::press_key(const ScenarioStep& step) {
    const std::vector<int> chord = key_chord(step, step.word(0, "a key"));
    for (int key : chord) os::press_key(key);
    ticks(kTapFrames, kFrameSeconds);
    for (auto it = chord.rbegin(); it != chord.rend(); ++it) os::release_key(*it);
    ticks(2, kFrameSeconds);
}

// Except for a pad tap, these steps only change the desktop's state and run no ticks themselves;
// the game meets the change in the ticks of a later step. That lets several be combined, such as
// holding a key while the mouse moves.
void ScenarioRunner::play_input(const ScenarioStep& step) {
    const std::string& verb = step.verb;
    if (verb == "hold") {
        for (int key : key_chord(step, step.word(0, "a key"))) os::press_key(key);
    } else if (verb == "release") {
        const std::vector<int> chord = key_chord(step, step.word(0, "a key"));
        for (auto it = chord.rbegin(); it != chord.rend(); ++it) os::release_key(*it);
    } else if (verb == "mouse") {
        const std::string& what = step.word(0, "move, down or up");
        if (what == "move") {
            // The step counts from the corner of the game's client area while the cursor is set on
            // the desktop: with the area's left edge at 100, x 20 becomes 120.
            const ClientArea area = game_client_area(*game_);
            os::move_cursor(area.left + whole_number(step, step.word(1, "x")),
                            area.top + whole_number(step, step.word(2, "y")));
        } else if (what == "down") {
            os::press_button(button(step, 1));
        } else if (what == "up") {
            os::release_button(button(step, 1));
        } else {
            throw ScenarioError(step.line, "mouse " + what + "?");
        }
    } else if (verb == "pad") {
        const int index = whole_number(step, step.word(0, "a pad number"));
        if (index < 0 || index > 3) throw ScenarioError(step.line, "pads are 0 to 3");
        // Starts from what the pad holds now, so triggers and sticks not named in the step keep
        // their values. The buttons are replaced as a whole.
        os::PadInput input = os::pad(static_cast<std::uint32_t>(index));
        const std::string& what = step.word(1, "buttons, none or unplugged");
        if (what == "unplugged") {
            // Built anew instead of edited, so nothing held before the unplugging is carried over.
            input = os::PadInput{false};
        } else {
            input.connected = true;
            input.buttons = pad_buttons(step, what);
            input.left_trigger =
                static_cast<std::uint8_t>(pad_axis(step, "lt", 0, 255, input.left_trigger));
            input.right_trigger =
                static_cast<std::uint8_t>(pad_axis(step, "rt", 0, 255, input.right_trigger));
            const auto axis = [&](const char* key, std::int16_t now) {
                return static_cast<std::int16_t>(pad_axis(step, key, -32768, 32767, now));
            };
            input.left_x = axis("lx", input.left_x);
            input.left_y = axis("ly", input.left_y);
            input.right_x = axis("rx", input.right_x);
            input.right_y = axis("ry", input.right_y);
        }
        // Must be read before set_pad() overwrites it. A tap puts all of it back, the connection
        // included, so tapping an unplugged pad leaves it unplugged.
        const os::PadInput before = os::pad(static_cast<std::uint32_t>(index));
        os::set_pad(static_cast<std::uint32_t>(index), input);
        // tapped: down as long as a tapped key, then as before
        if (step.words.size() > 2 && step.words[2] == "tap") {
            ticks(kTapFrames, kFrameSeconds);
            os::set_pad(static_cast<std::uint32_t>(index), before);
            ticks(2, kFrameSeconds);
        }
    } else if (verb == "foreground") {
        const std::string& who = step.word(0, "game or other");
        if (who == "game") {
            os::set_foreground_window(game_->input().window());
        } else if (who == "other") {
            // Created at the first use and kept, so later steps bring the same window to the
            // front.
            if (other_window_ == nullptr)
                other_window_ = os::create_window({os::other_process_id(), &other_program});
            os::set_foreground_window(other_window_);
        } else {
            throw ScenarioError(step.line, "foreground " + who + "?");
        }
    } else if (verb == "recreate-window") {
        game_->input().recreate_window();
    }
}

// What the player holds and where, beside what the game's reads and window procedure got since
// the last print.
void ScenarioRunner::print_input() {
    // A copy, which the report below reads from start to end.
    const GameSaw saw = game_->input().saw();
    std::string held, game_held;
    for (int vk = 1; vk < 256; ++vk) {
        if (os::key_down(vk)) held += " " + key_name(vk);
        // The game counts a key as held if either of its ways of reading says so: the asynchronous
        // read, or the high bit of the keyboard state. That array's low bit is the toggle state,
        // hence the mask.
        if (saw.async_down[vk] || (saw.keyboard[vk] & 0x80) != 0) game_held += " " + key_name(vk);
    }
    const os::user32::POINT cursor = os::cursor();
    const ClientArea area = game_client_area(*game_);
    // Both cursors print relative to the client area, in the same coordinates that "mouse move"
    // takes, so the two lines can be compared directly.
    out_ << "input: the player holds" << (held.empty() ? " nothing" : held) << "; cursor at "
         << cursor.x - area.left << "," << cursor.y - area.top << " in the game window; pad 0 "
         << pad_text(os::pad(0).buttons) << '\n';
    out_ << "  the game reads as held" << (game_held.empty() ? " nothing" : game_held)
         << "; the cursor at " << saw.cursor.x - area.left << "," << saw.cursor.y - area.top
         << "; pad 0 "
         << (saw.pad_result[0] == 0 ? pad_text(saw.pads[0].Gamepad.wButtons) : "absent") << '\n';
    std::string keys;
    // Windows numbers its key messages in pairs, down even and up odd: 0x0100 and 0x0101, with
    // 0x0104 and 0x0105 for the system keys. The lowest bit therefore tells up from down for both.
    for (const auto& [message, vk] : saw.key_messages)
        keys += " " + key_name(static_cast<int>(vk)) + ((message & 1) ? " up" : " down");
    // Looks the message up without adding an entry; one that never arrived counts as 0.
    const auto count = [&](std::uint32_t message) {
        const auto it = saw.messages.find(message);
        return it == saw.messages.end() ? std::size_t{0} : it->second;
    };
    out_ << "  its window got:" << (keys.empty() ? " no keys" : keys) << "; " << count(0x0201)
         << " left and " << count(0x0204) << " right clicks, wheel " << saw.wheel << ", "
         << count(0x0200) << " moves\n";
    out_ << "  its raw input: motion " << saw.raw_dx << "," << saw.raw_dy << ", "
         << saw.raw_keys.size() << " key records";
    std::size_t blank = 0;
    // A record whose key code is 0 still arrived but names no key; these are counted apart from
    // the total.
    for (const auto& [vk, flags] : saw.raw_keys) blank += vk == 0 ? 1 : 0;
    if (blank != 0) out_ << " (" << blank << " blanked)";
    out_ << ", cursor moves refused " << saw.cursor_moves_refused << '\n';
    game_->input().clear_saw();
}

}  // namespace vornsim
