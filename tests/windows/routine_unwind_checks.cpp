// The Windows world's code behind the game routines: every routine whose entry bytes open a
// frame has unwind data the system finds, whatever order the game installs its routines in, so
// that a fault raised inside unwinds through the game's frame to the plugin's guard (found only
// by the luck of what lies on the stack otherwise).

#include <windows.h>

#include <cstdint>
#include <vector>

#include "check.h"
#include "sim/game/sim_image.h"
#include "sim/os/routine_code.h"

namespace rakoda::wintest {

void check_routine_unwind_data() {
    namespace rva = vornsim::game_rva;
    void* image = VirtualAlloc(nullptr, vornsim::kSizeOfImage, MEM_RESERVE, PAGE_NOACCESS);
    if (!CHECK(image != nullptr)) return;
    const auto base = reinterpret_cast<std::uint64_t>(image);
    {
        // Neither ascending nor descending: the lookup must not depend on the order given.
        const std::vector<std::uint64_t> routines = {
            rva::kVehicleFromRef,     rva::kSetWheelRadii,        rva::kApplySuspensionHeight,
            rva::kRefreshTireMesh,    rva::kRefreshRimMesh,       rva::kCollisionOwner,
            rva::kCloneCompositePart, rva::kRefitComposite,       rva::kSetWheelWidth};
        const vornsim::os::RoutineCode code(base, routines);
        // The ones whose entry bytes push and reserve stack before the call.
        for (std::uint64_t framed :
             {rva::kVehicleFromRef, rva::kApplySuspensionHeight, rva::kRefreshTireMesh,
              rva::kRefreshRimMesh, rva::kCollisionOwner, rva::kCloneCompositePart,
              rva::kRefitComposite}) {
            DWORD64 found_base = 0;
            const RUNTIME_FUNCTION* f = RtlLookupFunctionEntry(base + framed, &found_base, nullptr);
            CHECK(f != nullptr && found_base == base && f->BeginAddress == framed);
        }
    }
    VirtualFree(image, 0, MEM_RELEASE);
}

}  // namespace rakoda::wintest
