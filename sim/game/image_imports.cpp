/*
 * Builds a PE import directory inside the game image and reports the address of each slot.
 * game_imports() supplies the list, plan_import_regions() computes the room, and
 * write_import_directory() fills it; install_imports() runs these steps around committing the
 * memory and then protects the address tables. Planner and writer walk the same list with matching
 * rounding. The writer checks no bounds, so a change to the layout in one must be made in the
 * other.
 */
#include "sim/game/image_imports.h"

#include "sim/game/sim_image.h"
#include "sim/game/sim_memory.h"
#include "sim/os/user32.h"
#include "sim/os/xinput.h"

namespace vornsim {
namespace {

// Five 32-bit fields, written at offsets 0 to 16 below.
constexpr std::uint64_t kDescriptorSize = 20;
// The top bit of a 64-bit name table entry marks an import by ordinal.
constexpr std::uint64_t kOrdinalFlag = 1ull << 63;
// Signature and file header take 24 bytes, the data directories start 112 bytes into the 64-bit
// optional header, and 8 more skip entry 0.
constexpr std::uint64_t kImportDirectoryEntry = 24 + 112 + 8;  // from the NT header

// 13 rounded to 8 gives 16, while 16 stays 16. The unit must not be zero.
std::uint64_t round_up(std::uint64_t value, std::uint64_t unit) {
    return (value + unit - 1) / unit * unit;
}

template <typename Fn>
std::uintptr_t address_of(Fn fn) {
    return reinterpret_cast<std::uintptr_t>(fn);
}

// An upper bound on what the writer uses after the descriptors: library names, name tables and
// hint/name entries.
std::uint64_t names_size(const std::vector<ImportedLibrary>& libraries) {
    std::uint64_t size = 0;
    for (const ImportedLibrary& lib : libraries) {
        size += round_up(lib.name.size() + 1, 2) + 8;  // with the alignment of the name table
        size += 8 * (lib.functions.size() + 1);
        // Two bytes of hint, the name and its zero byte, kept even: "Sleep" takes 8,
        // "DefWindowProcW" 17 rounded to 18. Ordinal imports need no such entry.
        for (const ImportedFunction& f : lib.functions)
            if (!f.name.empty()) size += round_up(2 + f.name.size() + 1, 2);
    }
    return size;
}

std::uint64_t address_tables_size(const std::vector<ImportedLibrary>& libraries) {
    std::uint64_t size = 0;
    // The extra slot per library is the zero that ends its table.
    for (const ImportedLibrary& lib : libraries) size += 8 * (lib.functions.size() + 1);
    return size;
}

// Writes one byte more than the text's length, for the terminator.
void write_text(std::uint64_t address, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) poke<char>(address + i, text[i]);
    poke<char>(address + text.size(), '\0');
}

}  // namespace

std::vector<ImportedLibrary> game_imports() {
    namespace u = os::user32;
    // GetAsyncKeyState stands twice under USER32.dll, so its second slot gets the key
    // "USER32.dll!GetAsyncKeyState@2"; the nameless entry becomes "USER32.dll!#2345".
    return {
        {"KERNEL32.dll", {{"Sleep", 0, 0x7FF0'0000'1000}, {"GetTickCount64", 0, 0x7FF0'0000'1010}}},
        {"XINPUT1_4.dll", {{"XInputGetState", 0, address_of(&os::xinput1_4::XInputGetState)}}},
        {"USER32.dll",
         {{"PeekMessageW", 0, address_of(&u::PeekMessageW)},
          {"GetAsyncKeyState", 0, address_of(&u::GetAsyncKeyState)},
          {"", 2345, address_of(&u::GetKeyState)},
          {"GetKeyState", 0, address_of(&u::GetKeyState)},
          {"GetKeyboardState", 0, address_of(&u::GetKeyboardState)},
          {"DefWindowProcW", 0, address_of(&u::DefWindowProcW)},
          {"GetRawInputData", 0, address_of(&u::GetRawInputData)},
          {"DispatchMessageW", 0, address_of(&u::DispatchMessageW)},
          {"DispatchMessageA", 0, address_of(&u::DispatchMessageA)},
          {"GetCursorPos", 0, address_of(&u::GetCursorPos)},
          {"SetCursorPos", 0, address_of(&u::SetCursorPos)},
          {"GetAsyncKeyState", 0, address_of(&u::GetAsyncKeyState)}}},
        {"xinput9_1_0.dll", {{"XInputGetState", 0, address_of(&os::xinput9_1_0::XInputGetState)}}},
        {"user32", {{"GetAsyncKeyState", 0, address_of(&u::GetAsyncKeyState)}}},
    };
}

ImportRegions plan_import_regions(const std::vector<ImportedLibrary>& libraries,
                                  std::uint64_t directory_rva, std::uint64_t page) {
    ImportRegions r;
    r.directory_rva = directory_rva;
    // Five libraries give 20 * 6 = 120 bytes.
    r.directory_size = kDescriptorSize * (libraries.size() + 1);
    const std::uint64_t directory_bytes = round_up(r.directory_size, 8) + names_size(libraries);
    // Rounding to whole pages keeps the address tables apart from the names, so they can be made
    // read-only alone. This relies on directory_rva being page aligned.
    r.address_rva = directory_rva + round_up(directory_bytes, page);
    r.address_size = round_up(address_tables_size(libraries), page);
    return r;
}

ImportSlots write_import_directory(std::uint64_t base, const ImportRegions& regions,
                                   const std::vector<ImportedLibrary>& libraries) {
    ImportSlots slots;
    // Two cursors advance separately: this one through names and name tables, the other through
    // the address tables.
    std::uint64_t cursor = regions.directory_rva + round_up(regions.directory_size, 8);
    std::uint64_t address_cursor = regions.address_rva;
    for (std::size_t d = 0; d < libraries.size(); ++d) {
        const ImportedLibrary& lib = libraries[d];
        const std::uint64_t name_rva = cursor;
        write_text(base + name_rva, lib.name);
        cursor += round_up(lib.name.size() + 1, 2);
        // Name table entries are 8 bytes wide and aligned to that; the gap is paid for by the
        // extra 8 in names_size().
        cursor = round_up(cursor, 8);
        const std::uint64_t name_table = cursor;
        cursor += 8 * (lib.functions.size() + 1);
        const std::uint64_t address_table = address_cursor;
        address_cursor += 8 * (lib.functions.size() + 1);
        for (std::size_t i = 0; i < lib.functions.size(); ++i) {
            const ImportedFunction& f = lib.functions[i];
            std::uint64_t entry = 0;
            std::string key = lib.name + "!";
            if (f.name.empty()) {
                // Ordinal 2345 is 0x929, so the entry becomes 0x8000000000000929.
                entry = kOrdinalFlag | f.ordinal;
                key += "#" + std::to_string(f.ordinal);
            } else {
                // The entry holds an offset from the image base, not an address; base is added
                // only for writing.
                entry = cursor;
                poke<std::uint16_t>(base + cursor, static_cast<std::uint16_t>(i));  // hint
                write_text(base + cursor + 2, f.name);
                cursor += round_up(2 + f.name.size() + 1, 2);
                key += f.name;
            }
            // Both tables use the same index, so slot i belongs to name i. The name table keeps
            // the name after the slot has been filled with an address.
            poke<std::uint64_t>(base + name_table + 8 * i, entry);
            poke<std::uint64_t>(base + address_table + 8 * i, f.address);
            add_import_slot(slots, key, base + address_table + 8 * i);
        }
        // A reader walking either table stops at this zero.
        poke<std::uint64_t>(base + name_table + 8 * lib.functions.size(), 0);
        poke<std::uint64_t>(base + address_table + 8 * lib.functions.size(), 0);
        const std::uint64_t descriptor = base + regions.directory_rva + kDescriptorSize * d;
        // Offset 0 locates the name table and offset 16 the address table, both relative to the
        // base; the zeros between them mean no binding and no forwarders.
        poke<std::uint32_t>(descriptor + 0, static_cast<std::uint32_t>(name_table));
        poke<std::uint32_t>(descriptor + 4, 0);
        poke<std::uint32_t>(descriptor + 8, 0);
        poke<std::uint32_t>(descriptor + 12, static_cast<std::uint32_t>(name_rva));
        poke<std::uint32_t>(descriptor + 16, static_cast<std::uint32_t>(address_table));
    }
    // An all-zero descriptor after the last library ends the list.
    for (std::uint64_t i = 0; i < kDescriptorSize; ++i)
        poke<std::uint8_t>(base + regions.directory_rva + kDescriptorSize * libraries.size() + i,
                           0);
    // The field at 0x3C gives the offset of the NT header, so the image's headers must be in place
    // and writable by now.
    const auto nt = static_cast<std::uint64_t>(peek<std::int32_t>(base + 0x3C));
    poke<std::uint32_t>(base + nt + kImportDirectoryEntry,
                        static_cast<std::uint32_t>(regions.directory_rva));
    poke<std::uint32_t>(base + nt + kImportDirectoryEntry + 4,
                        static_cast<std::uint32_t>(regions.directory_size));
    return slots;
}

ImportSlots install_imports(SimImage& image, const std::vector<ImportedLibrary>& libraries) {
    const ImportRegions regions = plan_import_regions(libraries, kGameImportsRva, page_size());
    // Both regions must be committed before anything is written; this one runs up to the first
    // address table page.
    image.commit(regions.directory_rva, regions.address_rva - regions.directory_rva);
    image.commit(regions.address_rva, regions.address_size);
    ImportSlots slots = write_import_directory(image.base(), regions, libraries);
    // The loader leaves the address tables read-only once it has filled them.
    for (std::uint64_t offset = 0; offset < regions.address_size; offset += page_size())
        image.set_page_access(regions.address_rva + offset, PageAccess::read_only);
    return slots;
}

}  // namespace vornsim
