#pragma once

#include "runner/win32/windows_api.h"

#include <gtest/gtest.h>

#include <string>

namespace norvan::win32::testing {

// The Wine version when the program runs under Wine, null on Windows.
const char* wineVersion();
// Under Wine, unless NORVAN_WINE_NO_SKIP is set (to see whether a newer Wine honours a case).
bool skippingForWine();

// A case whose Windows behaviour Wine does not reproduce is skipped there, naming the reason.
#define SKIP_UNDER_WINE(reason)                                                                              \
    do {                                                                                                     \
        if (::norvan::win32::testing::skippingForWine())                                                     \
            GTEST_SKIP() << "Wine " << ::norvan::win32::testing::wineVersion() << ": " << reason;            \
    } while (false)

// An empty folder of its own under the user's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::wstring& path() const { return m_path; }
    std::wstring file(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

void writeFile(const std::wstring& path, const std::string& content);
// The whole file, or "<missing>" when it cannot be opened.
std::string readFile(const std::wstring& path);

struct ChildResult {
    DWORD exitCode = 0;
    std::string output;
};

// Runs this program again as a child in the given role (an environment variable names it), with
// the command line after the program's quoted path exactly as given, and collects its standard
// output. `creationFlags` go to CreateProcessW; with `debug` the parent acts as its debugger.
ChildResult runChild(const char* role, const std::wstring& arguments, DWORD creationFlags = 0,
                     bool debug = false);

// The role this process was started in, or null for the test run itself.
const char* childRole();

} // namespace norvan::win32::testing
