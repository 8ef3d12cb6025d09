/*
 * Copies the float's bits unconverted: 1.0f answers 0x3F800000, not 1.
 */
#include "sim/game/driving.h"

#include <cstring>

namespace vornsim {

std::uint32_t speed_answer(const Driving& driving) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &driving.speed_mps, sizeof(bits));
    return bits;
}

}  // namespace vornsim
