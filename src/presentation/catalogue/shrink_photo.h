#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace norvan {

// A picked picture as the store keeps it: a PNG whose longer side is at most 320 pixels. The bytes
// come from outside, so a header claiming more than 40 megapixels is refused before decoding.
// None when they are not a readable picture. Safe on any thread.
std::optional<QByteArray> shrinkPhotoBytes(const QByteArray& bytes);

// The same on a Qt Concurrent worker.
QCoro::Task<std::optional<QByteArray>> shrinkPhoto(QByteArray bytes);

// Reads the file (none above 20 MiB, refused before reading) and shrinks it, on a worker.
QCoro::Task<std::optional<QByteArray>> shrinkPhotoFile(QString path);

} // namespace norvan
