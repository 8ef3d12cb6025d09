#pragma once
// How the game's natives name an entity: two opaque words, both 0 meaning none.

#include <concepts>
#include <cstdint>

namespace vornsim {

struct EntityRef {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    EntityRef() = default;
    EntityRef(std::uint64_t first_word, std::uint64_t second_word)
        : first(first_word), second(second_word) {}
    // The words cross a native call as two slots, so any two-word reference of a caller
    // converts both ways without either side sharing the other's declaration.
    template <typename Ref>
    requires(!std::same_as<Ref, EntityRef>) && requires(const Ref& r) {
        { r.first } -> std::convertible_to<std::uint64_t>;
        { r.second } -> std::convertible_to<std::uint64_t>;
    }
    EntityRef(const Ref& ref) : first(ref.first), second(ref.second) {}  // NOLINT
    template <typename Ref>
    requires(!std::same_as<Ref, EntityRef>) && requires { Ref{std::uint64_t{}, std::uint64_t{}}; }
    operator Ref() const {  // NOLINT
        return Ref{first, second};
    }

    bool is_none() const { return first == 0 && second == 0; }
    // Only between two of these: a caller's own comparison handles the mixed case.
    template <std::same_as<EntityRef> T>
    friend bool operator==(const T& a, const T& b) {
        return a.first == b.first && a.second == b.second;
    }
};
using VehicleRef = EntityRef;

}  // namespace vornsim
