#include "runner/win32/windows_startup.h"
#include "win32_test_support.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace norvan::win32;

// Each argument as hexadecimal UTF-8 on a line of its own, so that nothing on the way recodes it.
int echoArguments() {
    std::string out;
    for (const std::string& argument : collectArguments()) {
        for (const unsigned char byte : argument) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", byte);
            out += pair;
        }
        out += '\n';
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    return 0;
}

// 1 when the process has a console after the host's decision, 0 when it has none.
int reportConsole() {
    attachConsole();
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(console);
    return 1;
}

// Runs the console report as the child of a process that has a console of its own, or none.
int reportConsoleOfChild(bool withConsole) {
    FreeConsole();
    if (withConsole && !AllocConsole())
        return 90;
    return static_cast<int>(norvan::win32::testing::runChild("console", L"", DETACHED_PROCESS).exitCode);
}

} // namespace

int main(int argc, char** argv) {
    if (const char* role = norvan::win32::testing::childRole()) {
        if (std::strcmp(role, "arguments") == 0)
            return echoArguments();
        if (std::strcmp(role, "console") == 0)
            return reportConsole();
        if (std::strcmp(role, "console-from-console") == 0)
            return reportConsoleOfChild(true);
        if (std::strcmp(role, "console-from-none") == 0)
            return reportConsoleOfChild(false);
        return 99;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
