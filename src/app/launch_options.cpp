/*
 * Picks the database file the program opens: the value of a --data= argument, or a fixed path
 * under the platform's shared data location.
 */
#include "app/launch_options.h"

#include <QDir>
#include <QStandardPaths>

namespace norvan {

QString defaultDataPath() {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(support).filePath(QStringLiteral("NorvanVantela/training/pos.sqlite"));
}

QString dataPathFrom(const QStringList& arguments) {
    static const QString prefix = QStringLiteral("--data=");
    for (const QString& argument : arguments) {
        // A bare --data= also matches and returns an empty path, not the default.
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return defaultDataPath();
}

} // namespace norvan
