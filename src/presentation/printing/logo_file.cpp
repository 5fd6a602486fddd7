/*
 * Decides whether a picked file can serve as a logo, going from cheap checks to costly ones: file
 * size, signature, pixel size, then a small trial decode. The first failed check ends the reading
 * with its sentence. The limits are the PDF renderer's own, so both sides agree on what fits.
 */
#include "presentation/printing/logo_file.h"

#include "services/printing/pdf_renderer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace norvan {
namespace {

const QString logoTooHeavy =
    QStringLiteral("El logo pesa más de 300 KB. Redúcelo (unos 600 px de ancho bastan).");
const QString logoTooLarge = QStringLiteral("El logo tiene demasiada resolución. Redúcelo a unos 600 px.");
const QString logoUnreadable = QStringLiteral("La imagen no se puede leer. Elige un PNG o JPG válido.");

// "png" or "jpeg" from the first bytes; empty for anything else.
QByteArray logoFormatOf(const QByteArray& bytes) {
    // The content decides, not the file's extension: a PNG named .jpg is read as PNG.
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return QByteArrayLiteral("png");
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return QByteArrayLiteral("jpeg");
    return {};
}

LogoFile refusedLogo(const QString& sentence) {
    LogoFile file;
    file.refusal = sentence;
    return file;
}

} // namespace

LogoFile readLogoFile(const QString& path) {
    const qint64 limit = PdfRenderer::maxLogoBytes;
    const QFileInfo info(path);
    if (!info.isFile())
        return refusedLogo(logoUnreadable);
    if (info.size() > limit)
        return refusedLogo(logoTooHeavy);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return refusedLogo(logoUnreadable);
    // A file that grew since its size was read is caught by the one byte over.
    const QByteArray bytes = source.read(limit + 1);
    if (bytes.size() > limit)
        return refusedLogo(logoTooHeavy);
    const QByteArray format = logoFormatOf(bytes);
    if (format.isEmpty())
        return refusedLogo(logoUnreadable);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Without this the reader could pick another format handler than the one the signature chose.
    reader.setAutoDetectImageFormat(false);
    // Asked before decoding, so an oversized picture is refused without unpacking its pixels. The
    // trial below scales from it: 600 by 200 becomes 160 by 53, and a very wide picture keeps a
    // height of at least 1.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refusedLogo(logoUnreadable);
    if (size.width() > PdfRenderer::maxLogoSide || size.height() > PdfRenderer::maxLogoSide)
        return refusedLogo(logoTooLarge);
    // The first frame at a small width proves the picture decodes.
    reader.setScaledSize(QSize(160, std::max(1, size.height() * 160 / size.width())));
    QImage proof;
    if (!reader.read(&proof) || proof.isNull())
        return refusedLogo(logoUnreadable);
    // The trial image is dropped; the result carries the original bytes.
    LogoFile file;
    file.bytes = bytes;
    return file;
}

// The path is copied into the task, so the caller's string may go away before the worker runs.
QFuture<LogoFile> readLogoFileOnWorker(const QString& path) {
    return QtConcurrent::run(readLogoFile, path);
}

} // namespace norvan
