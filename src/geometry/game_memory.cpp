/*
 * Reads and writes game memory through the platform's guarded calls, so a bad address comes back
 * as false; GameObjectView serves many fields of one object from a single block read.
 */
#include "geometry/game_memory.h"

#include <cstring>

#include "platform/memory.h"

namespace rakoda {

namespace {
// A null object plus a small field offset, such as 0 + 0x1D0, falls below this and is refused.
constexpr std::uint64_t kLowestGameAddress = 0x10000;
}

bool read_game_memory(std::uint64_t address, void* buffer, std::size_t size) {
    if (address < kLowestGameAddress) return false;
    return platform::read_process_memory(address, buffer, size);
}

GameObjectView::GameObjectView(std::uint64_t object, std::uint64_t first, std::uint64_t end)
    : object_(object), first_(first), size_(end - first) {
    // The size test must come first: it keeps the read inside bytes_, and a larger range leaves
    // loaded_ false.
    loaded_ = size_ <= kCapacity && read_game_memory(object + first, bytes_.data(), size_);
}

bool GameObjectView::holds(std::uint64_t offset, std::size_t size) const {
    return loaded_ && offset >= first_ && offset + size <= first_ + size_;
}

bool GameObjectView::read_bytes(std::uint64_t offset, void* out, std::size_t size) const {
    if (holds(offset, size)) {
        // Offsets count from the object, not the block: with first_ 0x100, offset 0x110 is
        // bytes_[0x10].
        std::memcpy(out, bytes_.data() + (offset - first_), size);
        return true;
    }
    return read_game_memory(object_ + offset, out, size);
}

bool store_game_f32(std::uint64_t address, float value) {
    return platform::guarded_store_f32(address, value);
}

bool store_game_basis(std::uint64_t address, const Basis& basis) {
    std::array<std::uint32_t, 12> words;
    std::memcpy(words.data(), basis.data(), sizeof(words));
    return platform::guarded_store_words(address, words.data(), words.size());
}

bool or_game_byte(std::uint64_t address, std::uint8_t bits) {
    return platform::guarded_or_byte(address, bits);
}

}  // namespace rakoda
