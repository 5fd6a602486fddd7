/*
 * Exchanges two database files through hard links and renames, and repairs the folder at start
 * when an exchange was cut short. A swap records its progress in two flags, which rollBack reads
 * to decide how much to undo. After a stop those flags are gone, so recoverAtStart judges by file
 * names alone: the .retencion- and .restaurada- parts it looks for must match the names callers
 * pass in as retained and incoming.
 */
#include "services/backup/database_swap.h"

#include "data/store/durable_files.h"
#include "domain/pos_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <stdexcept>
#include <utility>

namespace norvan {
namespace {

// For bar.sqlite and .retencion- this finds bar.sqlite.retencion-1.sqlite, but not
// bar.sqlite.retencion-1.sqlite-wal, since the name has to end in .sqlite.
QFileInfoList sideFiles(const QFileInfo& live, const char* kind) {
    const QString pattern = live.fileName() + QLatin1String(kind) + QStringLiteral("*.sqlite");
    return QDir(live.absolutePath())
        .entryInfoList({pattern}, QDir::Files | QDir::Hidden, QDir::Time); // newest first
}

} // namespace

DatabaseSwap::DatabaseSwap(RestoreFiles& files, QString live, QString incoming, QString retained)
    : m_files(files), m_live(std::move(live)), m_incoming(std::move(incoming)),
      m_retained(std::move(retained)) {}

void DatabaseSwap::requireWhole(RestoreFiles& files, const QString& path) {
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        if (files.exists(path + QLatin1String(companion)))
            throw std::runtime_error("database companion file present");
    }
}

void DatabaseSwap::swap() {
    // Both checks come before the first change, so a refusal leaves both flags false and rollBack
    // has nothing to undo.
    requireWhole(m_files, m_live);
    requireWhole(m_files, m_incoming);
    // Without this second name the old database would have none left once the replace takes the
    // live path.
    m_files.link(m_live, m_retained);
    m_linked = true;
    killPoint("swap-linked");
    m_files.replace(m_incoming, m_live);
    m_replaced = true;
    killPoint("swap-replaced");
}

void DatabaseSwap::rollBack() {
    if (m_replaced) {
        try {
            // Has to precede the replace below, which takes away the live name, the only one the
            // new file still has.
            m_files.link(m_live, m_live + QStringLiteral(".incompleta-") +
                                     QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                     QStringLiteral(".sqlite"));
        } catch (...) {
            // Keeping the incomplete file is a courtesy; the live database comes first.
        }
        m_files.replace(m_retained, m_live);
    } else if (m_linked) {
        // The live path still names the old database here, so dropping the extra link loses no
        // data.
        m_files.remove(m_retained);
    }
    m_linked = false;
    m_replaced = false;
}

void DatabaseSwap::recoverAtStart(const QString& live) {
    const QFileInfo file(live);
    if (live.isEmpty() || live == QLatin1String(":memory:") || !file.absoluteDir().exists())
        return;
    RestoreFiles files;
    const QString path = file.absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        const QFileInfoList retained = sideFiles(file, ".retencion-");
        const bool restored = !sideFiles(file, ".restaurada-").isEmpty();
        if (retained.isEmpty() && restored)
            throw PosException(QStringLiteral(
                "Falta la base de datos y junto a ella hay una restauración sin terminar: no se ha "
                "creado una base nueva; pide ayuda antes de continuar."));
        // With neither kind of side file nothing is thrown or linked, and the next existence check
        // returns, as on a first start.
        if (!retained.isEmpty()) {
            const QString newest = retained.first().absoluteFilePath();
            try {
                requireWhole(files, newest);
            } catch (const std::runtime_error&) {
                throw PosException(QStringLiteral(
                    "Falta la base de datos y la retenida no está completa: no se ha creado una base "
                    "nueva; pide ayuda antes de continuar."));
            }
            // The restore never finished: the database it was replacing takes its place back.
            linkFile(newest, path);
        }
    }
    if (!QFileInfo::exists(path))
        return;
    for (const QFileInfo& restored : sideFiles(file, ".restaurada-")) {
        // The empty suffix stands for the restored file itself.
        for (const char* companion : {"", "-journal", "-wal", "-shm"})
            files.remove(restored.absoluteFilePath() + QLatin1String(companion));
    }
    for (const QFileInfo& folder : QDir(file.absolutePath())
                                       .entryInfoList({QStringLiteral("norvan-restore-*")},
                                                      QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        files.removeFolder(folder.absoluteFilePath());
    removePartialCopies(file.absolutePath());
}

} // namespace norvan
