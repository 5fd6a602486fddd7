#pragma once

#include "domain/cash_ledger_entry.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace norvan {

// The cash ledger, newest first, as a list a view draws only where it shows: a year holds about a
// hundred thousand rows.
class CashLedgerModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CashLedgerModel(QObject* parent = nullptr);

    // Employee names by id; an id without a name shows itself.
    void setEntries(QList<CashLedgerEntry> entries, QHash<QString, QString> names);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    QString title(int row) const;
    QString subtitle(int row) const;

private:
    QList<CashLedgerEntry> m_entries;
    QHash<QString, QString> m_names;
};

} // namespace norvan
