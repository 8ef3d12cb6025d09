// Another program's window is the window of a real other process, other-program.exe beside this
// program; that process ends when its standard input does.
#include "sim/os/win32/other_program.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vornsim::os::win32 {
namespace {

// An entry owns both handles. The input is the write end of the child's standard input, and
// closing it is the request to end.
struct OtherProgram {
    HANDLE process;
    HANDLE input;
};
// Held only while the map is read or changed, not while a process is waited for, which can take
// ten seconds.
std::mutex g_others_mutex;
std::map<HWND, OtherProgram> g_others;

std::wstring beside_this_program(const wchar_t* file) {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut short and reported with the buffer's full size, so a count
    // that reaches it is a failure as much as 0 is.
    if (n == 0 || n >= path.size()) throw std::runtime_error("GetModuleFileNameW failed");
    path.resize(n);
    // The text up to and including the last backslash is kept; with no backslash, npos + 1 wraps
    // to 0 and the file name stands alone.
    return path.substr(0, path.find_last_of(L'\\') + 1) + file;
}

// One pipe end for the child, inherited; the other kept here.
void child_pipe(HANDLE& read, HANDLE& write, bool child_reads) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherited, 0))
        throw std::runtime_error("CreatePipe failed: " + std::to_string(GetLastError()));
    // A child that inherited the write end of its own input would keep that pipe open itself and
    // never see it end.
    SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
}

void end(const OtherProgram& other) {
    // Must come before the wait, since the child runs until its input ends.
    CloseHandle(other.input);
    if (WaitForSingleObject(other.process, 10000) != WAIT_OBJECT_0)
        TerminateProcess(other.process, 1);
    CloseHandle(other.process);
}

}  // namespace

// Waits for the line that names its window.
::HWND start_other_program() {
    HANDLE input_read = nullptr, input_write = nullptr, output_read = nullptr,
           output_write = nullptr;
    child_pipe(input_read, input_write, true);
    child_pipe(output_read, output_write, false);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = output_write;
    const std::wstring program = beside_this_program(L"other-program.exe");
    // The quotes keep a path with spaces as one argument. The string is not const because
    // CreateProcessW may write to it.
    std::wstring command = L"\"" + program + L"\"";
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &startup, &started);
    // Read before the handles are closed, as those calls may change it.
    const DWORD error = GetLastError();
    CloseHandle(input_read);
    // While this end stayed open here, the read loop below would not see the pipe end if the child
    // exited without a newline.
    CloseHandle(output_write);
    if (!ok) {
        CloseHandle(input_write);
        CloseHandle(output_read);
        throw std::runtime_error("the other program did not start: error " + std::to_string(error));
    }
    CloseHandle(started.hThread);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(output_read, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    CloseHandle(output_read);
    // The line is the handle in decimal, so "1312" becomes 0x520; text with no leading number
    // gives 0 and fails the check below.
    const auto window = reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(std::strtoull(line.c_str(), nullptr, 10)));
    if (window == nullptr || !IsWindow(window)) {
        CloseHandle(input_write);
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hProcess);
        throw std::runtime_error("the other program showed no window: " + line);
    }
    std::lock_guard lock(g_others_mutex);
    g_others[window] = {started.hProcess, input_write};
    return window;
}

bool end_other_program(::HWND window) {
    OtherProgram other{};
    {
        std::lock_guard lock(g_others_mutex);
        const auto it = g_others.find(window);
        if (it == g_others.end()) return false;
        other = it->second;
        // Once off the list, the entry cannot be found by a second call, so its handles are closed
        // once.
        g_others.erase(it);
    }
    end(other);
    return true;
}

void end_other_programs() {
    std::map<HWND, OtherProgram> others;
    {
        std::lock_guard lock(g_others_mutex);
        others.swap(g_others);
    }
    for (const auto& [window, other] : others) end(other);
}

}  // namespace vornsim::os::win32
