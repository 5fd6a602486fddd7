#include "services/backup/database_swap.h"

#include <QUuid>
#include <stdexcept>
#include <utility>

namespace norvan {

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
    requireWhole(m_files, m_live);
    requireWhole(m_files, m_incoming);
    m_files.rename(m_live, m_retained);
    m_liveMoved = true;
    m_files.rename(m_incoming, m_live);
}

void DatabaseSwap::rollBack() {
    if (!m_liveMoved)
        return;
    if (m_files.exists(m_live))
        m_files.rename(m_live, m_live + QStringLiteral(".incompleta-") +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                   QStringLiteral(".sqlite"));
    m_files.rename(m_retained, m_live);
    m_liveMoved = false;
}

} // namespace norvan
