/*
 * Turns the image base into the routine table by adding each routine's offset. The array is filled
 * by position, so the order here must match the slot constants.
 */
#include "geometry/dimension_routines.h"

#include "geometry/game_routines.h"

namespace rakoda {

DimensionRoutines make_dimension_routines(std::uint64_t image_base) {
    return {image_base,
            image_base + rva::kSetWheelRadii,
            image_base + rva::kSetWheelWidth,
            image_base + rva::kRefreshTireMesh,
            image_base + rva::kRefreshRimMesh,
            image_base + rva::kRefreshWheelContact,
            image_base,
            image_base + rva::kCollisionOwner,
            image_base + rva::kCloneCompositePart,
            image_base + rva::kSetCylinderRadius,
            image_base + rva::kRefitComposite};
}

}  // namespace rakoda
