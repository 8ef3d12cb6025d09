// The game's import slots on Windows, found in this program's own import directory as vorn-sim.exe
// finds them in its own: every slot the loader filled under a key of its own, a function imported
// twice with its second slot under "library!function@2".

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "check.h"
#include "sim/game/image_imports.h"
#include "sim/game/sim_image.h"
#include "sim/os/win32/module_imports.h"

namespace rakoda::wintest {

void check_game_import_slots() {
    vornsim::SimImage image;
    const vornsim::ImportSlots slots = vornsim::game_import_slots(image, {});
    std::map<std::uint64_t, std::string> key_of;
    for (const auto& [key, slot] : slots) key_of[slot] = key;
    const auto listed = vornsim::os::win32::import_slots(GetModuleHandleW(nullptr));
    CHECK(key_of.size() == listed.size());
    CHECK(slots.size() == listed.size());

    // How often each function was listed so far, the library's name in any case.
    std::map<std::string, int> seen;
    int second_slots = 0;
    for (const vornsim::os::win32::ImportSlot& s : listed) {
        std::string function = s.library;
        for (char& c : function) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        function += '!';
        function += s.function;
        const int n = ++seen[function];
        std::string expected = function.substr(function.find('!'));
        if (n > 1) expected += '@' + std::to_string(n);
        const auto it = key_of.find(reinterpret_cast<std::uint64_t>(s.slot));
        const bool found =
            it != key_of.end() && it->second.size() >= expected.size() &&
            it->second.compare(it->second.size() - expected.size(), expected.size(), expected) == 0;
        if (!CHECK(found)) std::printf("  slot %d of %s!%s\n", n, s.library, s.function);
        second_slots += n == 2;
    }
    // The mingw runtime linked in imports some functions twice; without one this checks nothing.
    if (!CHECK(second_slots > 0)) std::printf("  no function is imported twice here\n");
}

}  // namespace rakoda::wintest
