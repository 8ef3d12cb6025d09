/*
 * Lists the by-name import slots of a loaded 64-bit image by walking its headers in memory, and
 * rewrites single slots. A redirect takes that list once, when built, remembers the old pointer of
 * each slot it managed to change, and writes those back when destroyed.
 */
#include "sim/os/win32/module_imports.h"

#include <cstring>

namespace vornsim::os::win32 {

std::vector<ImportSlot> import_slots(HMODULE module) {
    const auto base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<ImportSlot> slots;
    if (directory.VirtualAddress == 0) return slots;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         d->Name != 0; ++d) {
        const auto* library = reinterpret_cast<const char*>(base + d->Name);
        // The loader overwrites the FirstThunk table with addresses, so names are read from the
        // original table where there is one. Both tables run in parallel: name i belongs to slot
        // i, and a skipped ordinal still advances i.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(
            base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        auto** slot = reinterpret_cast<void**>(base + d->FirstThunk);
        for (std::size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
            if (IMAGE_SNAP_BY_ORDINAL64(names[i].u1.Ordinal)) continue;
            const auto* hint =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            slots.push_back({library, reinterpret_cast<const char*>(hint->Name), slot + i});
        }
    }
    return slots;
}

// Import address tables may lie on read-only pages.
bool store_slot(void** slot, void* value) {
    DWORD previous = 0;
    if (VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &previous) == 0) return false;
    *slot = value;
    // The call needs somewhere to write the old protection, so the same variable serves for both.
    VirtualProtect(slot, sizeof(*slot), previous, &previous);
    return true;
}

ImportRedirect::ImportRedirect(HMODULE module, const char* function, void* replacement) {
    for (const ImportSlot& s : import_slots(module)) {
        if (std::strcmp(s.function, function) != 0) continue;
        void* const held = *s.slot;
        if (store_slot(s.slot, replacement)) saved_.emplace_back(s.slot, held);
    }
}

ImportRedirect::~ImportRedirect() {
    // Last changed goes back first, so a slot listed twice would end with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) store_slot(it->first, it->second);
}

}  // namespace vornsim::os::win32
