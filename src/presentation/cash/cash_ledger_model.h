#pragma once

#include "domain/cash_ledger_entry.h"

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
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The view reads further pages as it scrolls to the end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    const CashLedgerEntry& entry(int row) const { return m_entries.at(row); }
    // Money that moved has a voucher; a shift's opening has none.
    bool printable(int row) const;
    // Whether a row has a voucher, for the delegate.
    static constexpr int printableRole = Qt::UserRole + 1;

    QString title(int row) const;
    QString subtitle(int row) const;

private:
    QList<CashLedgerEntry> m_entries;
    QHash<QString, QString> m_names;
    Fetch m_fetch;
    int m_pageSize = 0;
    bool m_complete = true;
};

} // namespace norvan
