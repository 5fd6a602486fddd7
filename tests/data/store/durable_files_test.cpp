#include "data/store/durable_files.h"
#include "support/temp_database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <gmock/gmock.h>

using namespace norvan;

// The digest recorded beside every copy so far was Qt's SHA-256: the file's own must still match
// it, whatever its size against the blocks it is read in.
TEST(FileDigest, IsTheSha256EveryRecordedDigestWasWrittenWith) {
    test::TempDatabase temp;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(1) << 20, (qsizetype(3) << 20) + 7}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7919 + i / 4093) & 0xff);
        const QString path = temp.filePath(QStringLiteral("f%1").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), size);
        file.close();

        QList<double> heard;
        EXPECT_EQ(fileDigest(path, [&heard](double share) { heard.append(share); }),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256))
            << size;
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end())) << size;
        if (size > 0) {
            EXPECT_EQ(heard.last(), 1.0) << size;
        }
    }
    // A failure to open says what it was: a folder is not reported as a missing file.
    ASSERT_TRUE(QDir(temp.dir()).mkdir(QStringLiteral("carpeta")));
    for (const auto& [name, code] : {std::pair{"ninguno", ENOENT}, {"carpeta", EISDIR}}) {
        try {
            fileDigest(temp.filePath(QString::fromLatin1(name)));
            ADD_FAILURE() << name << " gave a digest";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), code) << name << ": " << error.what();
        }
    }
}
