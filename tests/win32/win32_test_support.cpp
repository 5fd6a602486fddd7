/*
 * Runs the test program again as a child process and collects its output, and gives tests
 * throwaway folders, whole-file reads and writes and a check for Wine. A child's role travels in
 * an environment variable: runChild sets it just before creating the child and clears it right
 * after, and childRole reads it on the other side. The variable belongs to the whole process, so
 * calls to runChild must not overlap on several threads. A pipe, child or folder that cannot be
 * created is recorded as a test failure.
 */
#include "win32_test_support.h"

#include <cstdlib>
#include <cstring>

namespace norvan::win32::testing {

namespace {

// childRole spells this name again in narrow characters. If the two differed, a child would find
// no role and start the whole test run again.
constexpr wchar_t roleVariable[] = L"NORVAN_WIN32_TEST_ROLE";

// Takes the \\?\ form of the folder, so that paths over MAX_PATH go as well.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Following these two entries would recurse without end or climb out of the folder.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // Removes only an empty folder, hence the contents first. A folder that does not exist fails
    // here without harm.
    RemoveDirectoryW(folder.c_str());
}

} // namespace

const char* wineVersion() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const FARPROC found = ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr;
    if (!found)
        return nullptr;
    return reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(found))();
}

bool skippingForWine() {
    return wineVersion() && !std::getenv("NORVAN_WINE_NO_SKIP");
}

TemporaryFolder::TemporaryFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    // The counter separates folders within one run and the process id separates runs: the second
    // folder of process 4120 ends in norvan-win32-4120-2.
    static unsigned counter = 0;
    m_path = std::wstring(base, length) + L"norvan-win32-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter);
    // Process ids are reused, so an earlier run may have left a folder of this name, and
    // CreateDirectoryW fails on an existing one.
    removeTree(L"\\\\?\\" + m_path);
    if (!CreateDirectoryW(m_path.c_str(), nullptr))
        ADD_FAILURE() << "no temporary folder, error " << GetLastError();
}

TemporaryFolder::~TemporaryFolder() {
    removeTree(L"\\\\?\\" + m_path);
}

void writeFile(const std::wstring& path, const std::string& content) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD written = 0;
    const BOOL done = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    // Closed before the check, because a failed ASSERT returns at once and would leak the handle.
    CloseHandle(file);
    ASSERT_TRUE(done && written == content.size());
}

std::string readFile(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.append(buffer, read);
    CloseHandle(file);
    return content;
}

const char* childRole() {
    return std::getenv("NORVAN_WIN32_TEST_ROLE");
}

ChildResult runChild(const char* role, const std::wstring& arguments, DWORD creationFlags, bool debug) {
    ChildResult result;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "no pipe, error " << GetLastError();
        return result;
    }
    // Both ends were created inheritable; the child should receive only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring wideRole(role, role + std::strlen(role));
    SetEnvironmentVariableW(roleVariable, wideRole.c_str());
    // CreateProcessW may write into the command line, so it gets the string's own buffer.
    const BOOL started = CreateProcessW(program, line.data(), nullptr, nullptr, TRUE,
                                        creationFlags | (debug ? DEBUG_ONLY_THIS_PROCESS : 0), nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(roleVariable, nullptr);
    // The read loop below ends when the last write handle closes. With this copy open it would
    // wait forever, even after the child's exit.
    CloseHandle(writeEnd);
    if (!started) {
        ADD_FAILURE() << "child not started, error " << GetLastError();
        CloseHandle(readEnd);
        return result;
    }
    if (debug) {
        DEBUG_EVENT event;
        for (bool running = true; running && WaitForDebugEvent(&event, 30000);) {
            if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            running = event.dwDebugEventCode != EXIT_PROCESS_DEBUG_EVENT;
            // The breakpoint raised at a debugged start is swallowed; other exceptions go back to
            // the child's own handlers.
            const DWORD status =
                event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                        event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT
                    ? DBG_EXCEPTION_NOT_HANDLED
                    : DBG_CONTINUE;
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        }
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        result.output.append(buffer, read);
    CloseHandle(readEnd);
    // The pipe can close before the process has ended, and an exit code read too early would be
    // STILL_ACTIVE (259).
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

} // namespace norvan::win32::testing
