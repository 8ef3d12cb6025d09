/*
 * Locates the main executable, changes page protection and pins modules in memory.
 */
#include "platform/code_patching.h"

#include <windows.h>

namespace rakoda::platform {

std::uint64_t main_executable_base() {
    return reinterpret_cast<std::uint64_t>(GetModuleHandleW(nullptr));
}

bool change_protection(std::uint64_t address, std::size_t size, std::uint32_t protection,
                       std::uint32_t& old) {
    DWORD previous = 0;
    // Protection applies to whole pages, so neighbouring bytes change too; previous receives the
    // first page's old value.
    if (!VirtualProtect(reinterpret_cast<LPVOID>(address), size, protection, &previous))
        return false;
    old = previous;
    return true;
}

bool pin_module_containing(const void* address) {
    HMODULE module = nullptr;
    // A pinned module stays loaded until the process ends, whatever FreeLibrary calls follow.
    return GetModuleHandleExW(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               static_cast<LPCWSTR>(address), &module) != FALSE;
}

}  // namespace rakoda::platform
