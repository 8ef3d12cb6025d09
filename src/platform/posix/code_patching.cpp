/*
 * Implements the page protection, module lookup and pinning calls with mprotect and the dl
 * functions, alongside the simulated system. The simulation can refuse a protection change
 * beforehand, and it is told of each change and pin only after that has succeeded. A failed call
 * therefore leaves no record there.
 */
#include "platform/code_patching.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/memory.h"
#include "sim/os/modules.h"

namespace rakoda::platform {
namespace {

int posix_protection(std::uint32_t protection) {
    switch (protection) {
        case kPageNoAccess:
            return PROT_NONE;
        case kPageReadOnly:
            return PROT_READ;
        case kPageReadWrite:
            return PROT_READ | PROT_WRITE;
        case kPageExecute:
            return PROT_EXEC;
        case kPageExecuteRead:
            return PROT_READ | PROT_EXEC;
        case kPageExecuteReadWrite:
            return PROT_READ | PROT_WRITE | PROT_EXEC;
        default:
            // PROT_NONE is a valid answer and is 0 on Linux, so failure needs a negative value.
            // Combined flags, such as kPageGuard with another, match no case and end here.
            return -1;
    }
}

}  // namespace

// The game's image is the stand-in system's main module.
std::uint64_t main_executable_base() {
    return vornsim::os::main_module();
}

bool change_protection(std::uint64_t address, std::size_t size, std::uint32_t protection,
                       std::uint32_t& old) {
    const int wanted = posix_protection(protection);
    if (wanted < 0 || size == 0 || vornsim::os::protection_change_refused(address, size))
        return false;
    MemoryRegion region;
    // Only the region holding the first byte is looked up, so `old` describes that region even
    // when the range runs on into another.
    if (!query_memory_region(address, region) || region.state != kMemCommit) return false;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mprotect works on whole pages. With 4096-byte pages, 8 bytes at 0x1FFC give first 0x1000 and
    // end 0x3000, so both touched pages change.
    const std::uint64_t first = address & ~(page - 1);
    const std::uint64_t end = (address + size + page - 1) & ~(page - 1);
    if (::mprotect(reinterpret_cast<void*>(first), end - first, wanted) != 0) return false;
    // Set only on success, from the lookup made before mprotect; on failure `old` keeps the
    // caller's value.
    old = region.protect;
    vornsim::os::take_rewrite(address, size);
    return true;
}

// dlopen with RTLD_NODELETE of the loaded module makes it stay when its last handle closes;
// the main program is never unloaded anyway.
bool pin_module_containing(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
    // RTLD_NOLOAD yields a handle only for a module already loaded, so this never brings in a new
    // one.
    void* handle = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle != nullptr) {
        ::dlclose(handle);
    } else {
        // Without a handle, only the main program's own file is accepted; the error_code overload
        // returns false where the other would throw.
        std::error_code error;
        if (!std::filesystem::equivalent(info.dli_fname, "/proc/self/exe", error)) return false;
    }
    vornsim::os::record_module_pin(reinterpret_cast<std::uint64_t>(address));
    return true;
}

}  // namespace rakoda::platform
