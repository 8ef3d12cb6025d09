#pragma once
// Game memory is outside input: every read is a guarded read, every store a guarded step.

#include <array>
#include <cstddef>
#include <cstdint>

namespace rakoda {

// False for an address below 0x10000 (without a system call) and for any partial copy.
bool read_game_memory(std::uint64_t address, void* buffer, std::size_t size);

template <typename T>
bool read_game_value(std::uint64_t address, T& out) {
    return read_game_memory(address, &out, sizeof(T));
}

// Adjacent fields of one game object, read with one guarded read where it succeeds. When it
// fails, every field falls back to its own guarded read, so each failure stays where it was.
class GameObjectView {
  public:
    static constexpr std::size_t kCapacity = 2048;

    // Covers the object's bytes [first, end); at most kCapacity of them.
    GameObjectView(std::uint64_t object, std::uint64_t first, std::uint64_t end);

    bool read_bytes(std::uint64_t offset, void* out, std::size_t size) const;
    // True when the one read succeeded and covers these bytes: reading them costs no read.
    bool holds(std::uint64_t offset, std::size_t size) const;
    template <typename T>
    bool read(std::uint64_t offset, T& out) const {
        return read_bytes(offset, &out, sizeof(T));
    }

  private:
    std::uint64_t object_;
    std::uint64_t first_;
    std::uint64_t size_;
    bool loaded_ = false;
    std::array<std::uint8_t, kCapacity> bytes_;
};

// A wheel pose basis: three rows of (x, y, z, w).
using Basis = std::array<float, 12>;

// Stores inside the fault guard; a fault makes them false.
bool store_game_f32(std::uint64_t address, float value);
bool store_game_basis(std::uint64_t address, const Basis& basis);
bool or_game_byte(std::uint64_t address, std::uint8_t bits);

}  // namespace rakoda
