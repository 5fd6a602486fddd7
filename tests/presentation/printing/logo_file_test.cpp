/*
 * Writes files of known size, resolution and format to a temporary directory and checks whether
 * readLogoFile takes their bytes unchanged or answers with one of three refusals. Helpers build
 * the pictures in memory, so cases can sit exactly on a limit or just past it. A last test covers
 * a file far over the size limit and one that does not exist.
 */
#include "presentation/printing/logo_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

const QString heavyLogo =
    QStringLiteral("El logo pesa más de 300 KB. Redúcelo (unos 600 px de ancho bastan).");
const QString largeLogo = QStringLiteral("El logo tiene demasiada resolución. Redúcelo a unos 600 px.");
const QString unreadableLogo = QStringLiteral("La imagen no se puede leer. Elige un PNG o JPG válido.");

// One bit per pixel and a single fill keep even the 4096 × 4096 picture below the byte limit, so
// its resolution alone is tested.
QByteArray encodedPicture(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG grown to `size` bytes with data after its end, which readers skip.
QByteArray paddedPng(qint64 size) {
    QByteArray png = encodedPicture(60, 30, "PNG");
    // size has to be at least the encoded length; a smaller one would append nothing and return
    // more bytes than asked for.
    png.append(QByteArray(size - png.size(), '\0'));
    return png;
}

} // namespace

TEST(LogoFileTest, SizesResolutionsAndFormatsAreCheckedBeforeTheBytesAreTaken) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: taken
    };
    // The byte limit is inclusive: 300 × 1024 = 307200 is taken and one byte more is refused. A
    // side of 4096 passes and 4097 does not, even with a height of 1. The 40 bytes of broken.png
    // hold the PNG signature and size header (8 + 25 = 33) but no picture, so a readable header is
    // not enough.
    const QList<Case> cases{
        {"limit.png", paddedPng(307200), QString()},
        {"over.png", paddedPng(307201), heavyLogo},
        {"wide.png", encodedPicture(4097, 1, "PNG"), largeLogo},
        {"square.png", encodedPicture(4096, 4096, "PNG"), QString()},
        {"photo.jpg", encodedPicture(80, 40, "JPEG"), QString()},
        {"notes.png", QByteArray("Esto no es una imagen."), unreadableLogo},
        {"animated.png", QByteArray(QByteArray("GIF89a") + QByteArray(13, '\0')), unreadableLogo},
        {"broken.png", encodedPicture(60, 30, "PNG").left(40), unreadableLogo},
    };
    QTemporaryDir dir;
    for (const Case& each : cases) {
        const QString path = dir.filePath(QString::fromLatin1(each.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(each.bytes);
        file.close();
        const LogoFile read = readLogoFile(path);
        EXPECT_EQ(read.refusal, each.refusal) << each.name;
        if (each.refusal.isEmpty()) {
            ASSERT_TRUE(read.bytes) << each.name;
            EXPECT_EQ(*read.bytes, each.bytes) << each.name << ": the bytes as read";
        } else {
            EXPECT_FALSE(read.bytes) << each.name;
        }
    }
}

TEST(LogoFileTest, AHugeFileIsRefusedUnread) {
    QTemporaryDir dir;
    QFile sparse(dir.filePath(QStringLiteral("grande.png")));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(2) << 30));
    sparse.close();
    EXPECT_EQ(readLogoFile(sparse.fileName()).refusal, heavyLogo);
    EXPECT_EQ(readLogoFile(dir.filePath(QStringLiteral("falta.png"))).refusal, unreadableLogo);
}
