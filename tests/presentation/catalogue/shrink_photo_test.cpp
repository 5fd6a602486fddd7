/*
 * Checks that a photo, given as bytes or as a file, becomes a PNG of at most 320 pixels on its
 * longer side, or an empty optional when it is refused. The helpers encode plain pictures in
 * memory, forge a header and decode the result again, so sizes are compared on what a reader
 * really sees. Calls that return a task are awaited in place.
 */
#include "presentation/catalogue/shrink_photo.h"

#include "support/await_task.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

QByteArray encodedPicture(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QSize pngSize(const QByteArray& bytes) {
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    return QImage::fromData(bytes, "PNG").size();
}

// A 1 × 1 PNG whose header claims another size.
QByteArray pngClaiming(QSize size) {
    // A PNG opens with an 8-byte signature, then 4 bytes of chunk length and 4 of chunk type, so
    // the width starts at byte 16 and the height at byte 20, both big-endian: 20000 is written as
    // 00 00 4E 20.
    QByteArray bytes = encodedPicture(QSize(1, 1), "PNG");
    for (int at = 0; at < 4; ++at) {
        bytes[16 + at] = char((size.width() >> (24 - 8 * at)) & 0xff);
        bytes[20 + at] = char((size.height() >> (24 - 8 * at)) & 0xff);
    }
    return bytes;
}

} // namespace

TEST(ShrinkPhoto, TheLongerSideBecomesAtMost320AndTheResultIsAPng) {
    // 4000 × 3000 is scaled by 320 / 4000 = 0.08 to 320 × 240; for 600 × 900 the height rules and
    // the width, 213.3, becomes 213. 100 × 50 already fits and must not be enlarged.
    const struct {
        QSize from;
        const char* format;
        QSize to;
    } cases[] = {{{4000, 3000}, "JPG", {320, 240}},
                 {{600, 900}, "PNG", {213, 320}},
                 {{1000, 1000}, "BMP", {320, 320}},
                 {{100, 50}, "JPG", {100, 50}}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.from.width());
        const std::optional<QByteArray> shrunk =
            test::awaitTask(shrinkPhoto(encodedPicture(each.from, each.format)));
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(pngSize(*shrunk), each.to);
        EXPECT_LE(shrunk->size(), 614400);
    }
}

TEST(ShrinkPhoto, AnAnimationGivesItsFirstFrame) {
    if (!QImageReader::supportedImageFormats().contains("gif"))
        GTEST_SKIP() << "no GIF reader";
    // Two 1 × 1 frames, white then black, written by hand (Qt has no GIF writer).
    const QByteArray frame = QByteArray::fromHex("21f904000a0000002c00000000010001000002024401");
    const QByteArray second = QByteArray::fromHex("21f904000a0000002c0000000001000100000202") + "\x4c\x01";
    // The zero byte after each frame ends its image data, and the semicolon ends the file.
    const QByteArray gif = QByteArray::fromHex("474946383961010001008000"
                                               "00ffffff000000") +
                           frame + QByteArray(1, '\0') + second + QByteArray(1, '\0') + ";";
    const std::optional<QByteArray> shrunk = shrinkPhotoBytes(gif);
    ASSERT_TRUE(shrunk);
    const QImage first = QImage::fromData(*shrunk, "PNG");
    EXPECT_EQ(first.size(), QSize(1, 1));
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::white));
}

TEST(ShrinkPhoto, UntrustedBytesAreRefusedBeforeDecoding) {
    EXPECT_FALSE(shrinkPhotoBytes("not a picture"));
    // The data is tiny but claims 400 million pixels, so the refusal has to come from the size in
    // the header.
    EXPECT_FALSE(shrinkPhotoBytes(pngClaiming(QSize(20000, 20000))));

    QTemporaryDir folder;
    const QString large = folder.filePath(QStringLiteral("large.png"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodedPicture(QSize(10, 10), "PNG"));
    // The padding leaves a valid picture at the front, so it is the length that gets the file
    // refused; cut to 2000 bytes, the same file is accepted below.
    ASSERT_TRUE(file.resize(30 * 1024 * 1024));
    file.close();
    EXPECT_FALSE(test::awaitTask(shrinkPhotoFile(large)));
    EXPECT_FALSE(test::awaitTask(shrinkPhotoFile(folder.filePath(QStringLiteral("missing.png")))));
    ASSERT_TRUE(QFile::resize(large, 2000));
    EXPECT_TRUE(test::awaitTask(shrinkPhotoFile(large)));
}
