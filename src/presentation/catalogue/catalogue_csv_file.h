#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace norvan {

// The terminal's catalogue CSV on disk.
class CatalogueCsvFile {
public:
    // Larger files are refused before a byte is read.
    static constexpr qint64 maxBytes = 30 * 1024 * 1024;

    // The file's text; none when it is too large, unreadable or not UTF-8.
    static std::optional<QString> read(const QString& path);
    // The same on a worker thread.
    static QCoro::Task<std::optional<QString>> readLater(QString path);
    // Replaces the file whole or leaves the old one as it was; throws std::runtime_error on failure.
    static void write(const QString& path, const QString& text);
};

} // namespace norvan
