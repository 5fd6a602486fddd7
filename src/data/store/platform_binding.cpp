/*
 * Reads the settings afresh in the caller's transaction on each call and throws unless every
 * condition for synchronising holds.
 */
#include "data/store/platform_binding_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan {

void PlatformBindingInternal::checkPlatformBinding(SQLite::Database& transaction,
                                                   const QString& establishmentId) {
    const auto setting = [&](const char* key) {
        return sql::text(transaction, "SELECT value FROM settings WHERE key = ?", key).value_or(QString());
    };
    // A missing row reads as empty text, so without the isEmpty test an empty id would equal an
    // establishment that was never stored.
    if (setting("platform.enabled") != QLatin1String("1") || establishmentId.isEmpty() ||
        setting("platform.establishmentId") != establishmentId ||
        setting("trainingMode") == QLatin1String("true") || m_store.session().inTraining())
        throw PosException(QStringLiteral("Sincronización no autorizada para esta base."));
}

} // namespace norvan
