#pragma once

#include <QStyledItemDelegate>

namespace norvan {

// A ledger row with its voucher's print button at the right end.
class CashLedgerDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the print button of a row drawn in `row` sits.
    static QRect buttonRect(const QRect& row);

Q_SIGNALS:
    void printRequested(int row);
};

} // namespace norvan
