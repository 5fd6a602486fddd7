/*
 * Replaces, links and flushes files through Win32 calls, turning each outcome into 0 or the error
 * code.
 */
#include "os/win32/durable_files_win.h"

#include <windows.h>

namespace norvan::win32 {

unsigned long replaceFile(const wchar_t* from, const wchar_t* to) {
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return GetLastError();
}

unsigned long linkFile(const wchar_t* existing, const wchar_t* to) {
    // The system call takes the new name first, the reverse of this function's order.
    if (CreateHardLinkW(to, existing, nullptr))
        return 0;
    return GetLastError();
}

unsigned long syncFile(const wchar_t* path) {
    // Flushing needs write access; the sharing flags admit other open handles.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    // The error is taken before CloseHandle can change it.
    const unsigned long error = FlushFileBuffers(file) ? 0 : GetLastError();
    CloseHandle(file);
    return error;
}

} // namespace norvan::win32
