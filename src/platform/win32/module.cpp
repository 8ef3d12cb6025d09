/*
 * Finds the path of the module that contains this code.
 */
#include "platform/module.h"

#include <windows.h>

#include <vector>

namespace rakoda::platform {

ModulePathStatus own_module_file(std::filesystem::path& out) {
    HMODULE module = nullptr;
    // The function's own address selects the module, and the unchanged reference count means there
    // is nothing to release.
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&own_module_file), &module))
        return ModulePathStatus::no_module;
    constexpr DWORD kBufferChars = 32768;
    std::vector<wchar_t> buffer(kBufferChars);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), kBufferChars);
    // A truncated path returns the full buffer size, so that length counts as failure.
    if (length == 0 || length == kBufferChars) return ModulePathStatus::no_path;
    out = std::filesystem::path(std::wstring(buffer.data(), length));
    return ModulePathStatus::ok;
}

}  // namespace rakoda::platform
