#pragma once
// The import directory of the game executable: descriptors naming each library, name tables
// with hint/name entries (or ordinals), and address tables whose slots the game calls through.
// Written into any memory laid out like an image, so tests can also build damaged ones.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vornsim {

struct ImportedFunction {
    std::string name;            // empty: imported by ordinal
    std::uint16_t ordinal = 0;   // for an ordinal import
    std::uintptr_t address = 0;  // what the loader put into the slot
};

struct ImportedLibrary {
    std::string name;
    std::vector<ImportedFunction> functions;
};

// What the game imports: USER32.dll and XINPUT1_4.dll by name (with decoys the input guard must
// leave alone: an ordinal import, unrelated functions, a second XInput library with its own
// XInputGetState, and a "user32" descriptor without the extension), pointing at the stand-in
// system's functions.
std::vector<ImportedLibrary> game_imports();

// Where each slot lies: "library!function" (or "library!#ordinal") to its address. A function
// imported twice has its later slots under "library!function@2" and so on.
using ImportSlots = std::map<std::string, std::uint64_t>;

// Adds `slot` under `key`, or under "key@2", "key@3"... when the function has a slot there
// already.
inline void add_import_slot(ImportSlots& slots, const std::string& key, std::uint64_t slot) {
    std::string free_key = key;
    for (int n = 2; slots.count(free_key) != 0; ++n) free_key = key + "@" + std::to_string(n);
    slots.emplace(free_key, slot);
}

// The regions an import directory occupies, relative to the image base.
struct ImportRegions {
    std::uint64_t directory_rva = 0;   // descriptors, name tables, hint/names, library names
    std::uint64_t address_rva = 0;     // the address tables, on pages of their own
    std::uint64_t directory_size = 0;  // bytes of descriptors, the terminator included
    std::uint64_t address_size = 0;
};

// Room needed for `libraries` (each region rounded to whole pages).
ImportRegions plan_import_regions(const std::vector<ImportedLibrary>& libraries,
                                  std::uint64_t directory_rva, std::uint64_t page);

// Writes the directory into committed, writable memory at base + the planned regions and points
// data directory 1 of the image's optional header at it.
ImportSlots write_import_directory(std::uint64_t base, const ImportRegions& regions,
                                   const std::vector<ImportedLibrary>& libraries);

class SimImage;

inline constexpr std::uint64_t kGameImportsRva = 0x0A000000;

// The game's imports in its image, the address tables read-only as a loader leaves them.
ImportSlots install_imports(SimImage& image, const std::vector<ImportedLibrary>& libraries);

// The slots the game calls its imports through, those a plugin finds in the main executable:
// on Linux the directory install_imports() writes into its image (the stand-in system's main
// module); on Windows this program's own, filled by the loader with the system's functions
// (`libraries` is then what the program imports, not a choice).
ImportSlots game_import_slots(SimImage& image, const std::vector<ImportedLibrary>& libraries);

}  // namespace vornsim
