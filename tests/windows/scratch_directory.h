/*
 * Each instance owns one folder for its whole life: the constructor empties and creates it,
 * callers work under its path, and the destructor deletes it.
 */
#pragma once
// A fresh directory under the system's temporary folder, removed with all it holds.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace rakoda::wintest {

class ScratchDirectory {
  public:
    explicit ScratchDirectory(const wchar_t* name) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps concurrent runs apart. Within one process, live instances need
        // different names, or the second would empty the first one's folder.
        path_ = std::filesystem::path(std::wstring(temp, length)) /
                (std::wstring(name) + L"-" + std::to_wstring(GetCurrentProcessId()));
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace rakoda::wintest
