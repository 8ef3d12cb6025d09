#include "store/vehicle_key.h"

#include <stdexcept>

#include "store/hex_text.h"

namespace rakoda {
namespace {

constexpr std::size_t kMaxPlateBytes = 8;

bool is_plate_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

}  // namespace

VehicleKey normalize_vehicle_key(const VehicleKey& key) {
    if (key.model == 0 || key.plate.size() > kMaxPlateBytes)
        throw std::invalid_argument(
            "A profile needs a nonzero model and a plate of at most 8 ASCII characters");
    std::string plate = key.plate;
    for (char& c : plate) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!is_plate_character(c))
            throw std::invalid_argument("Plate contains unsupported characters");
    }
    const std::size_t first = plate.find_first_not_of(' ');
    if (first == std::string::npos)
        throw std::invalid_argument("Empty plate: no per-model fallback is permitted");
    plate = plate.substr(first, plate.find_last_not_of(' ') - first + 1);
    return VehicleKey{key.model, plate};
}

std::string profile_file_name(const VehicleKey& key) {
    const VehicleKey normalized = normalize_vehicle_key(key);
    return model_hex(normalized.model) + "__" + bytes_hex(normalized.plate) + ".ini";
}

}  // namespace rakoda
