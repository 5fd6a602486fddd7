#include "presentation/cash/cash_ledger_model.h"

#include "domain/date_text.h"
#include "domain/labels.h"
#include "domain/money.h"

namespace norvan {

CashLedgerModel::CashLedgerModel(QObject* parent) : QAbstractListModel(parent) {}

void CashLedgerModel::setEntries(QList<CashLedgerEntry> entries, QHash<QString, QString> names) {
    beginResetModel();
    m_entries = std::move(entries);
    m_names = std::move(names);
    endResetModel();
}

int CashLedgerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString CashLedgerModel::title(int row) const {
    const CashLedgerEntry& entry = m_entries.at(row);
    return paymentMethodLabel(entry.method) + QStringLiteral(" · ") + money(entry.amount);
}

QString CashLedgerModel::subtitle(int row) const {
    const CashLedgerEntry& entry = m_entries.at(row);
    return cashKindLabel(entry.kind) + QStringLiteral(" · ") + entry.reference + QLatin1Char('\n') +
           formatLocalDateTime(entry.at) + QStringLiteral(" · ") +
           m_names.value(entry.employeeId, entry.employeeId);
}

QVariant CashLedgerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole)
        return QString(title(index.row()) + QLatin1Char('\n') + subtitle(index.row()));
    return {};
}

} // namespace norvan
