/*
 * Checks that user data protection seals and opens bytes with a key file kept in a folder, and
 * that it refuses whatever it can't trust. Each test gets a new temporary folder and looks at the
 * key file directly, replacing it where a case needs a bad one. Refusals are compared with one
 * expected value, so every cause must look the same to the caller.
 */
#include "os/data_protection.h"

#include "domain/pos_exception.h"
#include "support/refusal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class DataProtectionTest : public testing::Test {
protected:
    QString keyPath() const { return dir.filePath(QStringLiteral("clave.bin")); }
    // Empty when the file can't be opened, which no expected key equals.
    QByteArray keyBytes() const {
        QFile file(keyPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The old file is removed first, so a link or a narrower permission left there does not affect
    // the write. Permissions are set last, once the bytes are in.
    void writeKey(const QByteArray& bytes, QFileDevice::Permissions permissions) {
        QFile::remove(keyPath());
        QFile file(keyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        file.setPermissions(permissions);
    }

    // Must stay above protection: members are built in this order, and the next one needs the
    // folder's path.
    QTemporaryDir dir;
    std::shared_ptr<const DataProtection> protection = userDataProtection(dir.path());
};

TEST_F(DataProtectionTest, RoundTripsUnderAKeyOnlyTheUserReads) {
    const QByteArray secret = QByteArrayLiteral("{\"seed\":\"secreto\"}");
    const QByteArray sealed = protection->protect(secret);
    // Sealing adds 12 + 16 = 28 bytes to any text.
    EXPECT_EQ(sealed.size(), 12 + secret.size() + 16);
    EXPECT_FALSE(sealed.contains("secreto"));
    EXPECT_EQ(protection->unprotect(sealed), secret);
    EXPECT_NE(protection->protect(secret), sealed); // a fresh nonce each time

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(keyPath()).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    // A second protection over the same folder uses the key made by the first.
    EXPECT_EQ(userDataProtection(dir.path())->unprotect(sealed), secret);
    // The key is the only file left; making it leaves no temporary one behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("clave.bin")});
}

TEST_F(DataProtectionTest, RefusesDamagedTextsAndKeysThatAreNotTheUsersOwn) {
    const QByteArray sealed = protection->protect(QByteArrayLiteral("contenido"));
    // Kept in memory because the cases below overwrite or move the file.
    const QByteArray key = keyBytes();
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    QByteArray flipped = sealed;
    // Changes a single bit; the sealed text has 12 + 9 + 16 = 37 bytes, so index 14 is inside it.
    flipped[14] = static_cast<char>(flipped[14] ^ 1);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QByteArray input;
    };
    // Each case spoils one thing. 27 bytes is one less than an empty text would take when sealed.
    // The linked key has the right bytes and permissions, so only the link can be the cause, and
    // the other key has the right length and permissions but different bytes.
    const QList<Case> cases = {
        {"a flipped byte", [] {}, flipped},
        {"too short", [] {}, sealed.left(27)},
        {"a key of 31 bytes", [&] { writeKey(key.left(31), owner); }, sealed},
        {"a key others may read", [&] { writeKey(key, owner | QFileDevice::ReadGroup); }, sealed},
        {"a link to the key",
         [&] {
             writeKey(key, owner);
             QFile::rename(keyPath(), dir.filePath(QStringLiteral("real")));
             QFile::link(dir.filePath(QStringLiteral("real")), keyPath());
         },
         sealed},
        {"another key", [&] { writeKey(QByteArray(32, 'k'), owner); }, sealed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(refusalOf([&] { protection->unprotect(c.input); }), dataProtectionRefusal());
        // Puts the good key back after each case, so that no case depends on the one before.
        QFile::remove(keyPath());
        QFile::remove(dir.filePath(QStringLiteral("real")));
        writeKey(key, owner);
    }
    // The same text still opens, so the refusals came from what each case arranged.
    EXPECT_EQ(protection->unprotect(sealed), QByteArrayLiteral("contenido"));
}

TEST_F(DataProtectionTest, OnlyAWriteMakesAKey) {
    QTemporaryDir other;
    const QByteArray sealed = protection->protect(QByteArrayLiteral("x"));
    // The other folder has no key; opening a text there must be refused without creating one.
    EXPECT_EQ(refusalOf([&] { userDataProtection(other.path())->unprotect(sealed); }),
              dataProtectionRefusal());
    EXPECT_FALSE(QFile::exists(other.filePath(QStringLiteral("clave.bin"))));

    // A key file that is there but wrong is never replaced.
    writeKey(QByteArray(31, 'k'), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // This protection has already sealed a text with a good key, so the refusal also shows that
    // the file is read again for a later write.
    EXPECT_EQ(refusalOf([&] { protection->protect(QByteArrayLiteral("x")); }), dataProtectionRefusal());
    EXPECT_EQ(keyBytes(), QByteArray(31, 'k'));
}

} // namespace
