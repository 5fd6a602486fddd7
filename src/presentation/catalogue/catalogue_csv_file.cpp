#include "presentation/catalogue/catalogue_csv_file.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace norvan {

std::optional<QString> CatalogueCsvFile::read(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was measured.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<QString>> CatalogueCsvFile::readLater(QString path) {
    QFuture<std::optional<QString>> work = QtConcurrent::run([path] { return read(path); });
    const std::optional<QString> text = co_await work;
    co_return text;
}

void CatalogueCsvFile::write(const QString& path, const QString& text) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("the catalogue file could not be created");
    // A full disk can cut the buffered write short without the commit noticing: what reached the
    // disk is measured before the old file is replaced.
    const bool whole = file.write(bytes) == bytes.size() && file.flush() && file.size() == bytes.size();
    if (!whole)
        file.cancelWriting();
    if (!whole || !file.commit())
        throw std::runtime_error("the catalogue file could not be written");
}

} // namespace norvan
