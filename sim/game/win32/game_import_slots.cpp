#include <windows.h>

#include <cctype>

#include "sim/game/image_imports.h"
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

// The loader bound the pad slot to the system's XInput, which finds no pad on the virtual
// display; the pads the player holds are the world's, so the slot is bound to the world's XInput,
// before any plugin looks at it.
void bind_pad_slot(std::uint64_t slot) {
    auto* const content = reinterpret_cast<void**>(slot);
    DWORD was = 0;
    if (!VirtualProtect(content, sizeof(void*), PAGE_READWRITE, &was)) return;
    *content = reinterpret_cast<void*>(&vornsim::os::xinput1_4::XInputGetState);
    VirtualProtect(content, sizeof(void*), was, &was);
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
    const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ImportSlots slots;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         d->Name != 0; ++d) {
        const std::string library = library_key(reinterpret_cast<const char*>(base + d->Name));
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        const auto slot = reinterpret_cast<std::uint64_t>(base + d->FirstThunk);
        for (std::size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
            if (IMAGE_SNAP_BY_ORDINAL64(names[i].u1.Ordinal)) continue;
            const auto* hint = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                base + names[i].u1.AddressOfData);
            slots.emplace(library + "!" + reinterpret_cast<const char*>(hint->Name),
                          slot + 8 * i);
        }
    }
    bind_pad_slot(slots.at("XINPUT1_4.dll!XInputGetState"));
    return slots;
}

}  // namespace vornsim
