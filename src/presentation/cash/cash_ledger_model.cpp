#include "presentation/cash/cash_ledger_model.h"

#include "domain/audit_text.h"
#include "domain/date_text.h"
#include "domain/labels.h"
#include "domain/money.h"

namespace norvan {
namespace {

bool isOpening(const CashLedgerEntry& entry) {
    return entry.kind == QLatin1String("shiftOpening") || entry.kind == QLatin1String("shiftHandover");
}

} // namespace

CashLedgerModel::CashLedgerModel(QObject* parent) : QAbstractListModel(parent) {}

void CashLedgerModel::setEntries(QList<CashLedgerEntry> entries, QHash<QString, QString> names, Fetch fetch,
                                 int pageSize) {
    beginResetModel();
    m_complete = !fetch || entries.isEmpty() || entries.size() < pageSize;
    m_entries = std::move(entries);
    m_names = std::move(names);
    m_fetch = std::move(fetch);
    m_pageSize = pageSize;
    endResetModel();
}

bool CashLedgerModel::printable(int row) const {
    return !isOpening(m_entries.at(row));
}

bool CashLedgerModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_complete;
}

void CashLedgerModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_complete)
        return;
    // Ended before the read: a refusal that reaches a dialog must not bring this back in.
    m_complete = true;
    QList<CashLedgerEntry> page = m_fetch(m_entries.last());
    if (!page.isEmpty()) {
        m_complete = page.size() < m_pageSize;
        const int first = int(m_entries.size());
        beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
        m_entries.append(std::move(page));
        endInsertRows();
    }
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
    // A handover's shift starts from the cash its count found, not from a fund declared.
    if (isOpening(entry))
        return (entry.kind == QLatin1String("shiftHandover")
                    ? QStringLiteral("Relevo de caja · efectivo contado que recibe")
                    : QStringLiteral("Fondo inicial · Apertura de caja")) +
               QLatin1Char('\n') + localTime(entry.at) + QStringLiteral(" · ") +
               m_names.value(entry.employeeId, entry.employeeId);
    // A move says which way the money went.
    const QString kind = entry.kind != QStringLiteral("cashMove") ? cashKindLabel(entry.kind)
                         : entry.amount < 0                       ? QStringLiteral("Retirada")
                                                                  : QStringLiteral("Entrada");
    QString people = m_names.value(entry.employeeId, entry.employeeId);
    if (!entry.authorisedBy.isEmpty())
        people +=
            QStringLiteral(" · autorizado por ") + m_names.value(entry.authorisedBy, entry.authorisedBy);
    return kind + QStringLiteral(" · ") + entry.reference + QLatin1Char('\n') + localTime(entry.at) +
           QStringLiteral(" · ") + people;
}

QVariant CashLedgerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole)
        return QString(title(index.row()) + QLatin1Char('\n') + subtitle(index.row()));
    if (role == printableRole)
        return printable(index.row());
    return {};
}

} // namespace norvan
