#include "runner/win32/windows_startup.h"
#include "win32_test_support.h"

#include <objbase.h>
#include <thread>
#include <vector>

namespace norvan::win32 {
namespace {

using testing::runChild;

std::vector<std::string> decodeLines(const std::string& output) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\n') {
            lines.push_back(current);
            current.clear();
        } else if (i + 1 < output.size()) {
            current += static_cast<char>(std::stoi(output.substr(i, 2), nullptr, 16));
            ++i;
        }
    }
    return lines;
}

struct SplitCase {
    const wchar_t* commandLine;
    std::vector<std::string> arguments;
};

TEST(WindowsStartup, ArgumentsAreSplitByTheWindowsRulesAndArriveAsUtf8) {
    const SplitCase cases[] = {
        {L"", {}},
        {L"--data=C:\\caña\\pos.db --teclado-windows-automatico",
         {"--data=C:\\ca\xc3\xb1"
          "a\\pos.db",
          "--teclado-windows-automatico"}},
        // Backslashes are literal unless a quote follows them; an even run before a quote halves.
        {L"\"C:\\Mis datos\\año 2024\\\\\" a\\\\b", {"C:\\Mis datos\\a\xc3\xb1o 2024\\", "a\\\\b"}},
        // An odd run before a quote halves and keeps the quote as text.
        {L"di\\\"hola\\\" \"dijo \\\"adiós\\\"\"", {"di\"hola\"", "dijo \"adi\xc3\xb3s\""}},
        {L"\"\" \t cerveza\U0001F37A", {"", "cerveza\xf0\x9f\x8d\xba"}},
        // A lone surrogate is no text: the argument stays in its place, empty.
        {L"uno \xD83C dos", {"uno", "", "dos"}},
    };
    for (const SplitCase& c : cases) {
        const auto child = runChild("arguments", c.commandLine);
        EXPECT_EQ(child.exitCode, 0u);
        EXPECT_EQ(decodeLines(child.output), c.arguments)
            << "command line of " << wcslen(c.commandLine) << " units";
    }
}

struct ConsoleCase {
    const char* name;
    const char* role;
    bool debugged;
    DWORD console;
};

TEST(WindowsStartup, AConsoleOnlyFromTheParentOrForADebugger) {
    const ConsoleCase cases[] = {
        {"started from a console", "console-from-console", false, 1},
        {"started with no console around", "console-from-none", false, 0},
        {"under a debugger with no console around", "console", true, 1},
    };
    for (const ConsoleCase& c : cases) {
        const auto child = runChild(c.role, L"", DETACHED_PROCESS, c.debugged);
        EXPECT_EQ(child.exitCode, c.console) << c.name << ": " << child.output;
    }
}

TEST(WindowsStartup, TheMainThreadIsASingleThreadedApartmentWhileTheObjectLives) {
    std::thread([] {
        APTTYPE type{};
        APTTYPEQUALIFIER qualifier{};
        {
            ComApartment apartment;
            ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
            // The first one of the process is its main one.
            EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        }
        EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);

        // A thread already in the multi-threaded apartment keeps it: a refused start is not undone.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        { ComApartment apartment; }
        ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_EQ(type, APTTYPE_MTA);
        CoUninitialize();
    }).join();
}

} // namespace
} // namespace norvan::win32
