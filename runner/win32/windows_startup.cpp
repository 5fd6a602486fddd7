/*
 * Prepares the process for the application: a console for its output, the command line as UTF-8
 * arguments, and COM on the calling thread. These parts share no state.
 */
#include "runner/win32/windows_startup.h"

#include "runner/utf16_text.h"
#include "runner/win32/windows_api.h"

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <objbase.h>
#include <shellapi.h>

namespace norvan::win32 {
namespace {

void reopenOnConsole(FILE* stream, int descriptor) {
    if (!std::freopen("CONOUT$", "w", stream))
        _dup2(_fileno(stdout), descriptor);
}

void attachDebugConsole() {
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    // The C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio(true);
    // Output tried before there was a console may have left an error state, in which the streams
    // would drop everything written later.
    std::cout.clear();
    std::cerr.clear();
}

} // namespace

void attachConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (IsDebuggerPresent())
        attachDebugConsole();
}

std::string wideToUtf8(const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");
    if (!text)
        return {};
    // A cut that splits a surrogate pair leaves half of it at the end, and the whole argument then
    // becomes empty.
    const std::size_t length = wcsnlen(text, maxArgumentUnits);
    return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::vector<std::string> collectArguments() {
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(wideToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

ComApartment::ComApartment() : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

// Only a successful initialisation is balanced, which includes COM reporting that the thread was
// already initialised. The object must therefore end on the thread that created it.
ComApartment::~ComApartment() {
    if (m_initialised)
        CoUninitialize();
}

} // namespace norvan::win32
