#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace norvan {

class DataProtection;

// The identity file of a database in the identity folder: the instance id (a UUID, or "demo-local"
// for a public demo) + ".bin". Any other id is refused before a path is built, with "No se ha
// podido abrir la identidad protegida. No se cambia el enlace ni se borran datos.".
QString platformIdentityFile(const QString& identityFolder, const QString& instanceId);
// The identity folder of this user: "NorvanVantela-identidad" in the user's data folder.
QString platformIdentityFolder();

// Where the terminal keeps its secret map; the controller knows only this.
class PlatformSecretStore {
public:
    virtual ~PlatformSecretStore() = default;
    // The map, or none when there is no identity yet.
    virtual QCoro::Task<std::optional<Json>> read() = 0;
    // Completes once the map is in place; the map is taken as it is at the call.
    virtual QCoro::Task<void> write(Json secret) = 0;
};

// One protected file per database, replaced only by a rename: the version before the last write
// stays as "<file>.previous" (read when the file is missing), a write goes through
// "<file>.<uuid>.tmp". Reads and writes run one at a time, in call order, on a worker of their
// own; a failure of one does not stop the next.
class FilePlatformSecretStore final : public PlatformSecretStore {
public:
    FilePlatformSecretStore(QString file, std::shared_ptr<const DataProtection> protection);
    ~FilePlatformSecretStore() override;

    QCoro::Task<std::optional<Json>> read() override;
    QCoro::Task<void> write(Json secret) override;

private:
    QString m_file;
    std::shared_ptr<const DataProtection> m_protection;
    // One thread: the queue of operations.
    QThreadPool m_queue;
};

} // namespace norvan
