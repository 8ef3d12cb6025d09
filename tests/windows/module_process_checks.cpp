// The module path and plugin folder, the process id and the tick clock.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "host/plugin_directory.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/process.h"

namespace rakoda::wintest {

void check_module_and_process() {
    // Linked into this program, the plugin's code lies in the exe itself.
    std::vector<wchar_t> exe(32768);
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    std::filesystem::path own;
    CHECK(platform::own_module_file(own) == platform::ModulePathStatus::ok);
    CHECK(own == std::filesystem::path(std::wstring(exe.data(), length)));

    const std::filesystem::path plugin = locate_plugin_directory();
    CHECK(plugin.native().ends_with(L"\\rakoda"));
    CHECK(plugin.parent_path() == own.parent_path());

    struct Case {
        const wchar_t* file;
        const wchar_t* parent;
    };
    for (const Case& c :
         {Case{L"C:\\game\\plugins\\x.asi", L"C:\\game\\plugins"},
          Case{L"C:/game/plugins//x.asi", L"C:/game/plugins"}, Case{L"C:\\x.asi", L"C:\\"}})
        CHECK(parent_directory(c.file).native() == c.parent);

    CHECK(platform::process_id() == GetCurrentProcessId());

    // The system's tick count, moving forward; Wine updates it in coarse steps, so wait for it.
    const ULONGLONG before = GetTickCount64();
    const std::uint64_t first = platform::tick_count_ms();
    std::uint64_t second = first;
    for (int i = 0; i < 400 && second == first; ++i) {
        Sleep(5);
        second = platform::tick_count_ms();
    }
    const ULONGLONG after = GetTickCount64();
    CHECK(before <= first && first < second && second <= after);
}

}  // namespace rakoda::wintest
