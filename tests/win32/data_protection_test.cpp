/*
 * Seals bytes for a Windows user and opens them again, checking that the round trip keeps each
 * byte and that a damaged, cut, empty or foreign blob is refused. The tests that seal do so
 * through protect(), then hand the blob to unprotectForUser. Both library calls return a success
 * flag and put their result in a string the caller supplies.
 */
#include "os/win32/data_protection_win.h"
#include "win32_test_support.h"

namespace norvan::win32 {
namespace {

std::string protect(const std::string& plain) {
    std::string sealed;
    EXPECT_TRUE(protectForUser(plain.data(), plain.size(), sealed)) << GetLastError();
    return sealed;
}

TEST(DataProtectionWin, RoundTripsBinaryDataAndHidesIt) {
    // The explicit length of 22 takes in the zero byte; without it the string would end after the
    // five bytes of "clave".
    const std::string plain("clave\0de\xff identidad \xc3\xb1", 22);
    const std::string sealed = protect(plain);
    EXPECT_GT(sealed.size(), plain.size());
    EXPECT_EQ(sealed.find("identidad"), std::string::npos);

    std::string opened = "basura previa";
    ASSERT_TRUE(unprotectForUser(sealed.data(), sealed.size(), opened)) << GetLastError();
    EXPECT_EQ(opened, plain);
}

TEST(DataProtectionWin, RefusesATamperedOrCutBlob) {
    const std::string sealed = protect(std::string(48, 'k'));
    // A change in the encrypted data or in the signature at the end is refused.
    for (const std::size_t at : {sealed.size() / 2, sealed.size() - 2}) {
        std::string tampered = sealed;
        // XOR with a nonzero value changes the byte whatever it was, so the blob is certain to
        // differ.
        tampered[at] = static_cast<char>(tampered[at] ^ 0x5a);
        std::string opened;
        EXPECT_FALSE(unprotectForUser(tampered.data(), tampered.size(), opened)) << "byte " << at;
    }
    std::string opened;
    EXPECT_FALSE(unprotectForUser(sealed.data(), sealed.size() / 2, opened));
}

TEST(DataProtectionWin, SealsAnEmptyInputButRefusesAnEmptyBlob) {
    const std::string sealed = protect("");
    EXPECT_FALSE(sealed.empty());
    // Starts filled, so the check below shows that opening replaces old content even when the
    // result has no bytes.
    std::string opened = "basura previa";
    ASSERT_TRUE(unprotectForUser(sealed.data(), sealed.size(), opened)) << GetLastError();
    EXPECT_EQ(opened, "");
    EXPECT_FALSE(unprotectForUser("", 0, opened));
}

TEST(DataProtectionWin, RefusesABlobOfAnotherUser) {
    SKIP_UNDER_WINE("CryptUnprotectData opens a blob made in another Wine prefix, where Windows refuses one "
                    "sealed for another user");
    // Sealed by CryptProtectData in another prefix (another user on another machine).
    const std::string foreign = {
#include "foreign_blob.inc"
    };
    std::string opened;
    EXPECT_FALSE(unprotectForUser(foreign.data(), foreign.size(), opened));
}

} // namespace
} // namespace norvan::win32
