/*
 * Exercises replacing, hard-linking and flushing files on a real file system, through calls that
 * return 0 on success and the Windows error code otherwise. Each test works in the fixture's own
 * temporary folder, prepares files with writeFile, makes the call, then reads the files back.
 * Refusals are checked twice where files are at stake: by the exact code, and by the contents that
 * must have stayed as they were.
 */
#include "os/win32/durable_files_win.h"
#include "win32_test_support.h"

namespace norvan::win32 {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

class DurableFilesWin : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(DurableFilesWin, ReplaceTakesTheNameInOneStepAndLeavesNoSource) {
    // Spaces and accents as a shop's folder names have them.
    const std::wstring sub = folder.file(L"Copias de la caña Ñandú");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    const std::wstring from = sub + L"\\pos nueva.db.parcial";
    const std::wstring to = sub + L"\\pos año.db";
    writeFile(from, "nueva");
    writeFile(to, "vieja");

    EXPECT_EQ(replaceFile(from.c_str(), to.c_str()), 0u);
    EXPECT_EQ(readFile(to), "nueva");
    // Rules out a plain copy, which would pass the check above but leave the source behind.
    EXPECT_EQ(GetFileAttributesW(from.c_str()), INVALID_FILE_ATTRIBUTES);

    // Onto a name that does not exist yet as well.
    const std::wstring fresh = sub + L"\\otra.db";
    // The first replace used up this name, so the source has to be written again.
    writeFile(from, "segunda");
    EXPECT_EQ(replaceFile(from.c_str(), fresh.c_str()), 0u);
    EXPECT_EQ(readFile(fresh), "segunda");
}

TEST_F(DurableFilesWin, ReplaceRefusesWithTheSystemsErrors) {
    const std::wstring from = folder.file(L"nueva.db");
    const std::wstring to = folder.file(L"pos.db");

    EXPECT_EQ(replaceFile(folder.file(L"no-existe.db").c_str(), to.c_str()),
              static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));

    // A reader that does not share deletion keeps the target's name.
    writeFile(from, "nueva");
    writeFile(to, "vieja");
    // FILE_SHARE_DELETE is left out on purpose: replacing a file takes its name away, which
    // Windows treats like a deletion, so this open handle blocks it.
    HANDLE reader = CreateFileW(to.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(replaceFile(from.c_str(), to.c_str()), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    CloseHandle(reader);
    // A refused replace must change neither side: the old data stays under its name and the new
    // file is still there for another try.
    EXPECT_EQ(readFile(to), "vieja");
    EXPECT_EQ(readFile(from), "nueva");
}

TEST_F(DurableFilesWin, ReplaceRefusesAReadOnlyTarget) {
    SKIP_UNDER_WINE(
        "MoveFileExW replaces a read-only target, where Windows refuses with ERROR_ACCESS_DENIED");
    const std::wstring from = folder.file(L"nueva.db");
    const std::wstring to = folder.file(L"pos.db");
    writeFile(from, "nueva");
    writeFile(to, "vieja");
    ASSERT_TRUE(SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(replaceFile(from.c_str(), to.c_str()), static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readFile(to), "vieja");
}

TEST_F(DurableFilesWin, PathsOverTheOldLimitAreRefusedWithoutLongPathAwareness) {
    SKIP_UNDER_WINE(
        "MoveFileExW takes a path over MAX_PATH without the \\\\?\\ prefix, where Windows refuses it "
        "for a program whose manifest is not longPathAware");
    // The folder itself exists: only the length of the plain path stands in the way.
    std::wstring deep = folder.path();
    // Each round adds 31 characters, and the loop runs until the path has at least 280 (MAX_PATH
    // is 260). A temporary folder of 60 characters, for example, gets eight levels and ends at
    // 308. The margin keeps the target over the limit whatever the length of the starting folder.
    while (deep.size() < MAX_PATH + 20) {
        deep += L"\\carpeta-de-copias-del-terminal";
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring from = folder.file(L"nueva.db");
    writeFile(from, "nueva");
    const unsigned long error = replaceFile(from.c_str(), (deep + L"\\pos.db").c_str());
    // Either code counts as a refusal over the length; the source must survive in both cases.
    EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILENAME_EXCED_RANGE) << error;
    EXPECT_EQ(readFile(from), "nueva");
}

TEST_F(DurableFilesWin, LinkGivesASecondNameAndNeverOverwrites) {
    const std::wstring existing = folder.file(L"pos año.db");
    const std::wstring link = folder.file(L"copia de pos año.db");
    writeFile(existing, "datos");

    ASSERT_EQ(linkFile(existing.c_str(), link.c_str()), 0u);
    EXPECT_EQ(readFile(link), "datos");
    HANDLE file =
        CreateFileW(link.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(file, &info));
    CloseHandle(file);
    // Equal contents would also fit a copy. A count of 2 shows that both names belong to one file.
    EXPECT_EQ(info.nNumberOfLinks, 2u);

    writeFile(folder.file(L"otra.db"), "otra");
    // The source exists here, so the taken destination name is the only reason to refuse.
    EXPECT_EQ(linkFile(folder.file(L"otra.db").c_str(), link.c_str()),
              static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(readFile(link), "datos");
    EXPECT_EQ(linkFile(folder.file(L"no-existe.db").c_str(), folder.file(L"nombre.db").c_str()),
              static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DurableFilesWin, SyncWritesAnExistingFileAndNamesAMissingOne) {
    const std::wstring path = folder.file(L"pos.db");
    writeFile(path, "datos");
    EXPECT_EQ(syncFile(path.c_str()), 0u);
    EXPECT_EQ(syncFile(folder.file(L"no-existe.db").c_str()),
              static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

} // namespace
} // namespace norvan::win32
