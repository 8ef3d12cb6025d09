/*
 * Reduces a vehicle key to one spelling, so that " ab 12 " and "AB 12" name the same car, and
 * raises for keys that have none.
 */
#include "store/vehicle_key.h"

#include <stdexcept>

namespace rakoda {

VehicleKey normalize_vehicle_key(const VehicleKey& key) {
    // Length is measured before trimming, so nine bytes are refused even when some are outer
    // spaces.
    if (key.model == 0 || key.plate.size() > 8)
        throw std::invalid_argument(
            "A profile needs a nonzero model and a plate of at most 8 ASCII characters");
    std::string plate = key.plate;
    for (char& c : plate) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
        if (!allowed) throw std::invalid_argument("Plate contains unsupported characters");
    }
    // Only outer spaces go; those inside the plate remain part of the key.
    const std::size_t first = plate.find_first_not_of(' ');
    if (first == std::string::npos)
        throw std::invalid_argument("Empty plate: no per-model fallback is permitted");
    const std::size_t last = plate.find_last_not_of(' ');
    return VehicleKey{key.model, plate.substr(first, last - first + 1)};
}

}  // namespace rakoda
