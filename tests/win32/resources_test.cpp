/*
 * Reads back the resources linked into the running test program: the DPI awareness its manifest
 * yields, its version block and its icons. The tests share no state, and each asks Windows for the
 * result instead of parsing the resource. A change of version or product text has to be made here
 * as well as in the resource.
 */
#include "win32_test_support.h"

#include <vector>

namespace norvan::win32 {
namespace {

// The test program carries the program's own resources, so Windows treats both alike.
TEST(ProgramResources, TheManifestAsksForPerMonitorDpiAwareness) {
    // Both per-monitor versions give this same value, so the next test has to tell them apart.
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(ProgramResources, ThePerMonitorAwarenessIsTheSecondVersion) {
    SKIP_UNDER_WINE("a manifest asking for PerMonitorV2 gives the first per-monitor context, not "
                    "DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2");
    // Context handles are opaque and may differ for equal contexts, so == would not do.
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(),
                                             DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
}

TEST(ProgramResources, TheVersionResourceNamesTheProgram) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    DWORD ignored = 0;
    // The size is 0 when there is no version resource, which leaves the vector empty for the next
    // check.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(program, &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(program, 0, static_cast<DWORD>(block.size()), block.data()));

    // VerQueryValueW returns pointers into block, so block must outlive them and nothing here is
    // freed.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first: (22, 0) is 0.22 and (101, 3) would read 3.101 only with
    // its words swapped, since its high word is 3 and its low word 101.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(22, 0));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(101, 3));

    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"ProductName", L"Norvan Vantela"},
        {L"FileDescription", L"Norvan Vantela Windows"},
        {L"FileVersion", L"0.22.3+101"},
        {L"OriginalFilename", L"norvan_vantela.exe"},
    };
    for (const auto& [name, expected] : texts) {
        wchar_t* value = nullptr;
        // The table name joins language 0409 (US English) and code page 04b0 (1200, Unicode) in
        // hexadecimal.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::wstring(value), expected);
    }
}

// The icon group 101, and the same under the name that Qt's window classes load, with each size
// drawn for itself.
TEST(ProgramResources, TheIconComesInEverySizeUnderBothNames) {
    // The cast gives both list elements one type. The first is a number packed into a pointer, so
    // it must not be read as text.
    for (const wchar_t* name : {static_cast<const wchar_t*>(MAKEINTRESOURCEW(101)), L"IDI_ICON1"}) {
        for (const int size : {16, 24, 32, 48, 64, 256}) {
            auto* icon =
                static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, size, size, 0));
            ASSERT_NE(icon, nullptr) << size << ", error " << GetLastError();
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP colour{};
            ASSERT_NE(GetObjectW(info.hbmColor, sizeof colour, &colour), 0);
            EXPECT_EQ(colour.bmWidth, size);
            EXPECT_EQ(colour.bmHeight, size);
            EXPECT_EQ(colour.bmBitsPixel, 32);
            // GetIconInfo makes new bitmaps that the caller owns, apart from the icon itself, so
            // all three are released.
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
            DestroyIcon(icon);
        }
    }
}

} // namespace
} // namespace norvan::win32
