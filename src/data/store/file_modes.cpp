/*
 * Creates files and folders restricted to their owner, throwing PosException when one can't be
 * created.
 */
#include "data/store/file_modes.h"

#include "domain/pos_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norvan {

void createOwnerOnlyFile(const QString& path) {
    QFile file(path);
    // NewOnly makes an existing file an error, so its content is never truncated here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw PosException(QStringLiteral("No se ha podido crear el archivo de la base de datos."));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void ensureOwnerOnlyFolder(const QString& path) {
    // A folder already there keeps its permissions.
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path))
        throw PosException(QStringLiteral("No se ha podido crear la carpeta de datos."));
    // Without the execute bit the owner could not enter the folder.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace norvan
