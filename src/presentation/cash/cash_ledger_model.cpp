#include "presentation/cash/cash_ledger_model.h"

#include "domain/audit_text.h"
#include "domain/date_text.h"
#include "domain/labels.h"
#include "domain/money.h"

namespace norvan {
namespace {

const QString openingKind = QStringLiteral("shiftOpening");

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
    m_openingPlaced = false; // the rows read again start without it
    endResetModel();
    placeOpening();
}

void CashLedgerModel::setOpening(const std::optional<CashShift>& shift) {
    std::optional<CashLedgerEntry> opening;
    if (shift && shift->isOpen())
        opening = CashLedgerEntry{
            QStringLiteral("opening-") + shift->id, openingKind,       QStringLiteral("cash"), shift->opening,
            QStringLiteral("Apertura de caja"),     shift->employeeId, shift->openedAt};
    if (m_openingPlaced) {
        for (int row = 0; row < m_entries.size(); ++row) {
            if (m_entries.at(row).kind == openingKind) {
                beginRemoveRows(QModelIndex(), row, row);
                m_entries.removeAt(row);
                endRemoveRows();
                break;
            }
        }
    }
    m_openingPlaced = false;
    m_opening = std::move(opening);
    placeOpening();
}

std::optional<int> CashLedgerModel::openingPlace() const {
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).at < m_opening->at)
            return row;
    }
    // Older than every row read: its place is known only once the ledger has no more.
    return m_complete ? std::optional<int>(int(m_entries.size())) : std::nullopt;
}

void CashLedgerModel::placeOpening() {
    if (!m_opening || m_openingPlaced)
        return;
    const std::optional<int> row = openingPlace();
    if (!row)
        return;
    beginInsertRows(QModelIndex(), *row, *row);
    m_entries.insert(*row, *m_opening);
    m_openingPlaced = true;
    endInsertRows();
}

bool CashLedgerModel::printable(int row) const {
    return m_entries.at(row).kind != openingKind;
}

bool CashLedgerModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_complete;
}

void CashLedgerModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_complete)
        return;
    // Ended before the read: a refusal that reaches a dialog must not bring this back in.
    m_complete = true;
    // The float's row is never the last one while more can be read: it is placed before older rows.
    QList<CashLedgerEntry> page = m_fetch(m_entries.last());
    if (!page.isEmpty()) {
        m_complete = page.size() < m_pageSize;
        const int first = int(m_entries.size());
        beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
        m_entries.append(std::move(page));
        endInsertRows();
    }
    placeOpening();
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
    if (entry.kind == openingKind)
        return QStringLiteral("Fondo inicial · ") + entry.reference + QLatin1Char('\n') +
               localTime(entry.at) + QStringLiteral(" · ") +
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
