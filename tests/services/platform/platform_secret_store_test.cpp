/*
 * Exercises the file-backed store for the identity secret on a real temporary folder: protection
 * of the content, file permissions, the kept earlier version and the order of queued operations.
 * The tests go through the store's asynchronous read and write, then look at or damage the files
 * directly to see how the next read reacts. The key lies beside the identity file, so removing
 * either one is a separate case. The last test covers how an instance id becomes a file path.
 */
#include "services/platform/platform_secret_store.h"

#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "os/data_protection.h"
#include "support/await_task.h"
#include "support/refusal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class SecretStoreTest : public testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("NorvanVantela-identidad")); }
    QString file() const { return folder() + QStringLiteral("/instancia.bin"); }
    std::optional<Json> read() { return awaitTask(store.read()); }
    void write(const Json& secret) { awaitTask(store.write(secret)); }
    QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Catches both refusal types, since a failed unprotect and a badly shaped map are reported by
    // different exceptions.
    template <typename Call> QString failureOf(Call&& call) {
        try {
            call();
        } catch (const PosException& refused) {
            return refused.message();
        } catch (const FormatError& error) {
            return error.message();
        }
        return QStringLiteral("<passed>");
    }

    // Must be declared before the store, whose initialiser already builds its paths from this
    // folder.
    QTemporaryDir dir;
    FilePlatformSecretStore store{
        file(), userDataProtection(dir.filePath(QStringLiteral("NorvanVantela-identidad")))};
};

TEST_F(SecretStoreTest, AFirstStartFindsNothingAndAWriteKeepsTheVersionBefore) {
    EXPECT_EQ(read(), std::nullopt);
    // Reading must leave no trace; the folder appears with the first write.
    EXPECT_FALSE(QFileInfo::exists(folder()));

    const Json first = {{"v", 1}, {"terminalId", "uno"}};
    const Json second = {{"v", 1}, {"terminalId", "dos"}, {"extra", "se conserva"}};
    Json changing = first;
    auto pending = store.write(changing);
    // Changed after write() was called but before it is awaited. The write must hold its own copy:
    // the earlier version read back below still says "uno".
    changing["terminalId"] = "cambiado";
    awaitTask(std::move(pending));
    write(second);
    EXPECT_EQ(read(), second);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    // The mask drops the file type bits that stat puts in the same field, leaving the permissions:
    // owner access alone, for the folder and the file.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The terminal id just written must not appear as readable text in the file.
    EXPECT_FALSE(bytesOf(file()).contains("dos"));
    EXPECT_THAT(QDir(folder()).entryList(QDir::Files),
                testing::UnorderedElementsAre(QStringLiteral("clave.bin"), QStringLiteral("instancia.bin"),
                                              QStringLiteral("instancia.bin.previous")));

    // The file gone: the version before comes back into place.
    QFile::remove(file());
    EXPECT_EQ(read(), first);
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral(".previous")));
}

TEST_F(SecretStoreTest, AFileThatCannotBeOpenedFailsAndTheNextOperationStillRuns) {
    write(Json{{"v", 1}});
    QByteArray damaged = bytesOf(file());
    // One flipped bit is enough for the read to be refused.
    damaged[20] = static_cast<char>(damaged[20] ^ 1);
    {
        // The inner scope closes the file, so the damaged bytes are on disk before the store reads
        // them.
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    // Queued back to back: the failing read does not stop the write behind it.
    auto failing = store.read();
    auto next = store.write(Json{{"v", 2}});
    EXPECT_EQ(failureOf([&] { awaitTask(std::move(failing)); }), dataProtectionRefusal());
    awaitTask(std::move(next));
    EXPECT_EQ(read(), (Json{{"v", 2}}));

    // A key that is gone: the file stays as it is and no key is made.
    const QByteArray kept = bytesOf(file());
    QFile::remove(folder() + QStringLiteral("/clave.bin"));
    EXPECT_EQ(failureOf([&] { read(); }), dataProtectionRefusal());
    EXPECT_EQ(bytesOf(file()), kept);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/clave.bin")));
}

TEST_F(SecretStoreTest, ProtectedTextThatIsNotAMapIsAFormatError) {
    // No write has gone through the store here, so the folder has to be made by hand.
    QDir().mkpath(folder());
    const auto protection = userDataProtection(folder());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Protected with the key of the same folder, so the store can open it and the JSON parses.
    // What remains to refuse is the shape, an array instead of a map.
    f.write(protection->protect(QByteArrayLiteral("[1,2]")));
    f.close();
    EXPECT_EQ(failureOf([&] { read(); }), QStringLiteral("Identidad no válida."));
}

TEST(PlatformIdentityFileTest, OnlyAnInstanceIdNamesAFile) {
    const QString refusal = QStringLiteral(
        "No se ha podido abrir la identidad protegida. No se cambia el enlace ni se borran datos.");
    const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(platformIdentityFile(QStringLiteral("/d"), uuid),
              QStringLiteral("/d/") + uuid + QStringLiteral(".bin"));
    // Upper case is accepted and kept as given, not folded to lower case.
    EXPECT_EQ(platformIdentityFile(QStringLiteral("/d"), uuid.toUpper()),
              QStringLiteral("/d/") + uuid.toUpper() + QStringLiteral(".bin"));
    EXPECT_EQ(platformIdentityFile(QStringLiteral("/d"), QStringLiteral("demo-local")),
              QStringLiteral("/d/demo-local.bin"));
    // The id becomes part of a path, so separators and parent steps are refused even in front of a
    // valid id. "clave" would give clave.bin, the name of the key file, and the trailing newline
    // catches a pattern whose end anchor also matches before a final line break.
    for (const QString& id :
         QStringList{QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("clave"),
                     QStringLiteral("{") + uuid + QStringLiteral("}"), uuid + QStringLiteral("\n"),
                     QStringLiteral("../") + uuid})
        EXPECT_EQ(refusalOf([&] { platformIdentityFile(QStringLiteral("/d"), id); }), refusal)
            << id.toStdString();
    EXPECT_TRUE(platformIdentityFolder().endsWith(QStringLiteral("/NorvanVantela-identidad")));
}

} // namespace
