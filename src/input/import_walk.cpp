/*
 * Finds the address-table slots through which a loaded PE32+ image calls functions imported by
 * name from user32 and XInput. The headers are checked first and yield the bounds that later steps
 * test their offsets against. Then each import descriptor is matched by library name, and for a
 * match its name table and address table are walked in step, with the visitor called for each
 * complete name. Table and name positions are offsets from the image base, not file positions.
 */
#include "input/import_walk.h"

#include <cstring>
#include <optional>

#include "platform/memory.h"

namespace rakoda {
namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::int32_t kMaxNtHeaderOffset = 0x100000;
// The 4-byte signature and the 20-byte file header come first: 4 + 20 = 24.
constexpr std::uint64_t kOptionalHeaderOffset = 24;
constexpr std::uint64_t kSizeOfImageOffset = kOptionalHeaderOffset + 56;
// In a PE32+ optional header the data directories start at 112 with 8 bytes each, and imports are
// the second: 24 + 112 + 8 = 144.
constexpr std::uint64_t kImportDirectoryOffset = kOptionalHeaderOffset + 112 + 8;
constexpr std::uint64_t kDescriptorSize = 20;
// The top bit of a 64-bit entry marks an import by number, which has no name to read.
constexpr std::uint64_t kOrdinalFlag = 1ull << 63;
// Longer than any name either side compares, with room for its terminator.
constexpr std::size_t kNameRead = 24;

template <typename T>
bool read_value(std::uint64_t address, T& out) {
    return platform::read_process_memory(address, &out, sizeof(T));
}

// The text at rva up to its terminator; `complete` is false when no terminator came within
// kNameRead bytes, the image end or readable memory, and the text is then what was read.
struct Name {
    std::string_view text;
    bool complete = false;
};

Name read_name(std::uint64_t base, std::uint64_t rva, std::uint64_t image_size,
               char (&buffer)[kNameRead]) {
    // The empty, incomplete name returned here matches no module and is skipped as a function
    // name.
    if (rva >= image_size) return {};
    // Never reads past the image: with a size of 0x1000 and an rva of 0xFF0, room is 16 instead of
    // 24.
    const std::size_t room =
        static_cast<std::size_t>(image_size - rva < kNameRead ? image_size - rva : kNameRead);
    std::size_t got = room;
    if (!platform::read_process_memory(base + rva, buffer, room)) {
        // Near the end of readable memory: byte by byte up to the first unreadable one.
        for (got = 0; got < room; ++got)
            if (!read_value(base + rva + got, buffer[got])) break;
    }
    // Searches only the bytes that were read, as the rest of the buffer may be uninitialised. With
    // 24 bytes, the longest name that can be complete has 23 characters.
    const void* end = std::memchr(buffer, '\0', got);
    if (end == nullptr) return Name{std::string_view(buffer, got), false};
    return Name{
        std::string_view(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer)),
        true};
}

// Only text is folded, and only A to Z, so lower must already be in lower case. 'U' is 85, and 85
// + 32 = 117 is 'u'.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// user32 by its full name, XInput by its first six characters, both without regard to case.
std::optional<ImportModule> module_kind(const Name& name) {
    if (name.complete && equals_ignoring_case(name.text, "user32.dll")) return ImportModule::user32;
    // A prefix is enough for names such as xinput1_4.dll and xinput9_1_0.dll, so this test does
    // not need a complete name.
    if (name.text.size() >= 6 && equals_ignoring_case(name.text.substr(0, 6), "xinput"))
        return ImportModule::xinput;
    return std::nullopt;
}

struct ImageBounds {
    std::uint64_t size = 0;
    std::uint64_t directory = 0;
    std::uint64_t directory_size = 0;
};

std::optional<ImageBounds> check_headers(std::uint64_t base) {
    std::uint16_t dos_magic = 0;
    std::int32_t nt_offset = 0;
    if (!read_value(base, dos_magic) || dos_magic != kDosMagic) return std::nullopt;
    // The offset is signed, so negative values must be refused before the cast below, which would
    // turn -1 into a huge unsigned number.
    if (!read_value(base + 0x3C, nt_offset) || nt_offset < 1 || nt_offset > kMaxNtHeaderOffset)
        return std::nullopt;
    const std::uint64_t nt = base + static_cast<std::uint64_t>(nt_offset);
    std::uint32_t signature = 0;
    std::uint16_t magic = 0;
    std::uint32_t image_size = 0, directory = 0, directory_size = 0;
    if (!read_value(nt, signature) || signature != kPeSignature) return std::nullopt;
    // The field offsets used below hold only for the 64-bit header layout, so the magic is checked
    // before they are read.
    if (!read_value(nt + kOptionalHeaderOffset, magic) || magic != kPe32PlusMagic)
        return std::nullopt;
    if (!read_value(nt + kSizeOfImageOffset, image_size) ||
        !read_value(nt + kImportDirectoryOffset, directory) ||
        !read_value(nt + kImportDirectoryOffset + 4, directory_size))
        return std::nullopt;
    // The directory is known to start inside the image before the subtraction, which therefore
    // cannot wrap. With an image of 0x5000 and a directory at 0x4000, at most 0x1000 bytes are
    // accepted.
    if (directory == 0 || directory >= image_size || directory_size > image_size - directory)
        return std::nullopt;
    return ImageBounds{image_size, directory, directory_size};
}

// Entry i of the name table tells which function slot i of the address table belongs to. Both
// table offsets must be below image.size on entry, or the subtractions in the bound check wrap.
void walk_thunks(std::uint64_t base, const ImageBounds& image, ImportModule module,
                 std::uint64_t name_table, std::uint64_t address_table, ImportVisitor& visitor) {
    for (std::uint64_t i = 0;; ++i) {
        // Entry i must fit whole in both tables: with 24 bytes left, i = 2 needs 24 and passes,
        // while i = 3 needs 32 and ends the walk.
        if (8 * i + 8 > image.size - name_table || 8 * i + 8 > image.size - address_table) return;
        std::uint64_t entry = 0;
        // A zero entry is the end of the table.
        if (!read_value(base + name_table + 8 * i, entry) || entry == 0) return;
        // Skips the entry but still advances i, which keeps the two tables aligned. With the top
        // bit clear, entry + 4 cannot overflow.
        if ((entry & kOrdinalFlag) != 0 || entry + 4 >= image.size) continue;
        char buffer[kNameRead];
        // The name follows a 2-byte hint.
        const Name name = read_name(base, entry + 2, image.size, buffer);
        // A name cut short could be mistaken for a shorter one, so it is not reported.
        if (!name.complete) continue;
        visitor.visit(NamedImport{module, name.text, base + address_table + 8 * i});
    }
}

}  // namespace

bool walk_input_imports(std::uint64_t base, ImportVisitor& visitor) {
    const std::optional<ImageBounds> image = check_headers(base);
    if (!image) return false;
    // The division drops a partial descriptor at the end: 50 bytes give 2.
    const std::uint64_t count = image->directory_size / kDescriptorSize;
    for (std::uint64_t d = 0; d < count; ++d) {
        std::uint32_t fields[5];  // name table, time stamp, forwarder chain, name, address table
        // An unreadable descriptor ends the walk but still returns true, since the headers were
        // usable and slots may already have been visited.
        if (!platform::read_process_memory(base + image->directory + d * kDescriptorSize, fields,
                                           sizeof(fields)))
            return true;
        const std::uint64_t name_table = fields[0], name = fields[3], address_table = fields[4];
        // A descriptor without a library name ends the list, even when the directory size would
        // allow more.
        if (name == 0) return true;
        // Without a name table the functions cannot be identified, because in a loaded image the
        // address table holds addresses. Such a descriptor is skipped and the next one is tried.
        if (name >= image->size || name_table == 0 || name_table >= image->size ||
            address_table >= image->size)
            continue;
        char buffer[kNameRead];
        const std::optional<ImportModule> module =
            module_kind(read_name(base, name, image->size, buffer));
        if (!module) continue;
        walk_thunks(base, *image, *module, name_table, address_table, visitor);
    }
    return true;
}

}  // namespace rakoda
