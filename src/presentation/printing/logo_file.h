#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace norvan {

// A logo picked from disk as the designer takes it: the file's bytes, untouched, or the sentence
// that refuses it.
struct LogoFile {
    std::optional<QByteArray> bytes;
    QString refusal;
};

// Checks and reads the file at `path` on the calling thread: the size comes from the file system
// before anything is read, at most one byte past the limit is read, and only the PNG or JPEG reader
// chosen by the file's own signature ever parses it.
LogoFile readLogoFile(const QString& path);
// The same on a worker.
QFuture<LogoFile> readLogoFileOnWorker(const QString& path);

} // namespace norvan
