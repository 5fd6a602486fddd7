#include "data/pos_cash.h"

#include "data/pos_store.h"

namespace norvan {

namespace {

QString cashPermissionKey(const QString& operation) {
    if (operation == QLatin1String("open"))
        return QStringLiteral("cashOpen");
    if (operation == QLatin1String("close"))
        return QStringLiteral("cashClose");
    if (operation == QLatin1String("move"))
        return QStringLiteral("cashMove");
    if (operation == QLatin1String("reports"))
        return QStringLiteral("cashReports");
    throw std::invalid_argument("unknown cash operation");
}

} // namespace

void CashOperations::requireCashPermission(const QString& operation, const OneOffAuthorization* authorization) {
    const QString key = cashPermissionKey(operation);
    const Employee actor = m_store.requireActor();
    if (m_store.can(key))
        return;
    if (authorization && authorization->actor == actor.id && authorization->permissions.contains(key))
        return;
    throw PermissionDenied(key);
}

} // namespace norvan
