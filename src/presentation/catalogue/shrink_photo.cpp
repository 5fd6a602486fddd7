/*
 * Turns picture bytes or a file into a small PNG: the size in the header is checked first, then
 * the picture is decoded at its reduced size, converted and encoded. Any step that fails gives
 * none. The two coroutines run this work on a Qt Concurrent worker and resume with its result.
 */
#include "presentation/catalogue/shrink_photo.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace norvan {
namespace {

constexpr int kPhotoSide = 320;
constexpr qint64 kPhotoFileLimit = 20 * 1024 * 1024;
constexpr qint64 kPhotoPixelLimit = 40'000'000;

std::optional<QByteArray> readAndShrinkPhoto(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kPhotoFileLimit)
        return std::nullopt;
    // Reads one byte past the limit, so a file that grew after the size check, or that reports no
    // size, is still caught.
    const QByteArray bytes = file.read(kPhotoFileLimit + 1);
    if (bytes.size() > kPhotoFileLimit)
        return std::nullopt;
    return shrinkPhotoBytes(bytes);
}

} // namespace

std::optional<QByteArray> shrinkPhotoBytes(const QByteArray& bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    const QSize size = reader.size();
    // Multiplied in 64 bits: 50000 by 50000 would overflow an int and could slip under the limit.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kPhotoPixelLimit)
        return std::nullopt;
    QSize target = size;
    // The longer side is cut to 320 and the other follows: 4000 by 3000 becomes 320 by 240. For
    // 5000 by 10 the division gives 0, raised to 1 because an empty size cannot be decoded. A
    // picture of 200 by 100 keeps its size.
    if (size.width() >= size.height()) {
        const int width = std::min(size.width(), kPhotoSide);
        target = QSize(width, std::max(1, int(qint64(size.height()) * width / size.width())));
    } else {
        const int height = std::min(size.height(), kPhotoSide);
        target = QSize(std::max(1, int(qint64(size.width()) * height / size.height())), height);
    }
    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read(); // the first frame of an animation
    if (image.isNull())
        return std::nullopt;
    // Eight bits a channel keeps the PNG within the store's limit.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    return png;
}

QCoro::Task<std::optional<QByteArray>> shrinkPhoto(QByteArray bytes) {
    // The worker gets its own copy of the bytes, so it does not depend on the coroutine's frame
    // while it runs.
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run([bytes] { return shrinkPhotoBytes(bytes); });
    const std::optional<QByteArray> shrunk = co_await work;
    co_return shrunk;
}

QCoro::Task<std::optional<QByteArray>> shrinkPhotoFile(QString path) {
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run([path] { return readAndShrinkPhoto(path); });
    const std::optional<QByteArray> shrunk = co_await work;
    co_return shrunk;
}

} // namespace norvan
