#include "presentation/cash/cash_ledger_delegate.h"

#include "presentation/cash/cash_ledger_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace norvan {
namespace {

constexpr int buttonHeight = 44; // a finger's width
constexpr int buttonWidth = 88;
const QString printTip = QStringLiteral("Imprimir justificante de movimiento");

bool hasVoucher(const QModelIndex& index) {
    return index.data(CashLedgerModel::printableRole).toBool();
}

} // namespace

QRect CashLedgerDelegate::buttonRect(const QRect& row) {
    return {row.right() - buttonWidth - 4, row.top() + (row.height() - buttonHeight) / 2, buttonWidth,
            buttonHeight};
}

void CashLedgerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    text.rect.setRight(buttonRect(option.rect).left() - 4);
    text.features |= QStyleOptionViewItem::WrapText;
    QStyledItemDelegate::paint(painter, text, index);
    if (!hasVoucher(index))
        return;
    QStyleOptionButton button;
    button.rect = buttonRect(option.rect);
    button.text = QStringLiteral("Imprimir");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

// A reason or a reference is read whole: a row wraps onto as many lines as its width needs.
QSize CashLedgerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    text.features |= QStyleOptionViewItem::WrapText;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(parent())) {
        const int width = view->viewport()->width() - buttonWidth - 12;
        text.rect = QRect(0, 0, std::max(1, width), 1);
    }
    QSize size = QStyledItemDelegate::sizeHint(text, index);
    size.setHeight(std::max(size.height(), buttonHeight + 8));
    return size;
}

bool CashLedgerDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease && hasVoucher(index) &&
        buttonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Q_EMIT printRequested(index.row());
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CashLedgerDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && hasVoucher(index) &&
        buttonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), printTip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace norvan
