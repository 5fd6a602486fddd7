#pragma once

#include <QStyledItemDelegate>

namespace norvan {

// A time record's two lines, with the owner's "Corregir" at the right end when it is shown.
class StaffRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setCorrectShown(bool shown) { m_correctShown = shown; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the button of a row drawn in `row` sits.
    static QRect correctRect(const QRect& row);

Q_SIGNALS:
    void correctRequested(int row);

private:
    bool m_correctShown = false;
};

} // namespace norvan
