#pragma once

#include "domain/cash_ledger_entry.h"
#include "domain/cash_shift.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <functional>

namespace norvan {

// The cash ledger, newest first, as a list a view draws only where it shows: a year holds about a
// hundred thousand rows.
class CashLedgerModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CashLedgerModel(QObject* parent = nullptr);

    // Rows after the given one, newest first; an empty answer ends the ledger.
    using Fetch = std::function<QList<CashLedgerEntry>(const CashLedgerEntry& last)>;

    // The first page and how to read the next ones; a page shorter than `pageSize` is the last.
    // Employee names by id; an id without a name shows itself.
    void setEntries(QList<CashLedgerEntry> entries, QHash<QString, QString> names, Fetch fetch = {},
                    int pageSize = 0);
    // The open shift's float as a row in its place by time: the ledger has no row for it (a ledger
    // row would print a voucher of money that never moved). None for a closed drawer.
    void setOpening(const std::optional<CashShift>& shift);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The view reads further pages as it scrolls to the end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const CashLedgerEntry& entry(int row) const { return m_entries.at(row); }
    // Only ledger rows have a voucher; the float's row has none.
    bool printable(int row) const;
    // Whether a row has a voucher, for the delegate.
    static constexpr int printableRole = Qt::UserRole + 1;

    QString title(int row) const;
    QString subtitle(int row) const;

private:
    // Puts the float's row among the rows read so far once they reach back to its time.
    void placeOpening();
    // The newest-first position of the float among the ledger's rows read; none before they reach it.
    std::optional<int> openingPlace() const;

    QList<CashLedgerEntry> m_entries;
    std::optional<CashLedgerEntry> m_opening;
    bool m_openingPlaced = false; // the float's row is among m_entries
    QHash<QString, QString> m_names;
    Fetch m_fetch;
    int m_pageSize = 0;
    bool m_complete = true;
};

} // namespace norvan
