#include <windows.h>

#include <cctype>
#include <stdexcept>

#include "sim/game/image_imports.h"
#include "sim/os/win32/module_imports.h"
#include "sim/os/xinput.h"

// mingw names each import slot __imp_<function>: naming them here makes this program import
// every function the game's frame calls through its slots.
extern "C" {
extern void* __imp_PeekMessageW;
extern void* __imp_DispatchMessageW;
extern void* __imp_DispatchMessageA;
extern void* __imp_GetAsyncKeyState;
extern void* __imp_GetKeyState;
extern void* __imp_GetKeyboardState;
extern void* __imp_GetRawInputData;
extern void* __imp_DefWindowProcW;
extern void* __imp_SetCursorPos;
extern void* __imp_GetCursorPos;
extern void* __imp_XInputGetState;
}

namespace vornsim {
namespace {

// "user32.dll" and "USER32.dll" are one library: keys spell it as the game's imports do.
std::string library_key(const char* name) {
    std::string key(name);
    const std::size_t dot = key.rfind('.');
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<char>(i < dot ? std::toupper(static_cast<unsigned char>(key[i]))
                                           : std::tolower(static_cast<unsigned char>(key[i])));
    return key;
}

}  // namespace

// The import directory of this program's image, as the loader left it, but for the pad slot.
ImportSlots game_import_slots(SimImage&, const std::vector<ImportedLibrary>&) {
    void* const volatile used[] = {&__imp_PeekMessageW,    &__imp_DispatchMessageW,
                                   &__imp_DispatchMessageA, &__imp_GetAsyncKeyState,
                                   &__imp_GetKeyState,      &__imp_GetKeyboardState,
                                   &__imp_GetRawInputData,  &__imp_DefWindowProcW,
                                   &__imp_SetCursorPos,     &__imp_GetCursorPos,
                                   &__imp_XInputGetState};
    (void)used;
    ImportSlots slots;
    for (const os::win32::ImportSlot& s : os::win32::import_slots(GetModuleHandleW(nullptr))) {
        const std::string name = library_key(s.library) + "!" + s.function;
        // The loader bound the pad slot to the system's XInput, which finds no pad on the
        // virtual display; the pads the player holds are the world's, so the slot is bound to
        // the world's XInput, before any plugin looks at it.
        if (name == "XINPUT1_4.dll!XInputGetState" &&
            !os::win32::store_slot(s.slot, reinterpret_cast<void*>(&os::xinput1_4::XInputGetState)))
            throw std::runtime_error("the game's pad slot cannot be bound");
        slots.emplace(name, reinterpret_cast<std::uint64_t>(s.slot));
    }
    return slots;
}

}  // namespace vornsim
