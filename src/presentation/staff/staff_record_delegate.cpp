/*
 * Paints a list row as a bold title over smaller detail lines, with an optional button at the
 * right that is a drawing and not a widget. Since nothing real receives the click, editorEvent()
 * compares the mouse position with the rectangle paint() used and emits correctRequested() with
 * the row. Both take it from correctRect(), so what is seen and what reacts stay in the same
 * place.
 */
#include "presentation/staff/staff_record_delegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace norvan {
namespace {

constexpr int correctButtonHeight = 44;
constexpr int correctButtonWidth = 112;

} // namespace

// Centres the button vertically. A row at 0,0 of 400 by 60 has its right edge at 399, so the
// button starts at 399 - 112 - 8 = 279 and at (60 - 44) / 2 = 8.
QRect StaffRecordDelegate::correctRect(const QRect& row) {
    return {row.right() - correctButtonWidth - 8, row.top() + (row.height() - correctButtonHeight) / 2,
            correctButtonWidth, correctButtonHeight};
}

void StaffRecordDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    painter->save();
    QRect area = option.rect.adjusted(12, 6, -12, -6);
    // Ends the text before the button, so long names are elided instead of running under it.
    if (m_correctShown)
        area.setRight(correctRect(option.rect).left() - 8);
    QFont bold = text.font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(bold);
    painter->drawText(
        QRect(area.left(), area.top(), area.width(), boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        boldMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width()));
    painter->setFont(text.font);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    const QFontMetrics metrics(text.font);
    int top = area.top() + boldMetrics.height() + 2;
    for (const QString& line : index.data(Qt::UserRole).toString().split(QLatin1Char('\n'))) {
        painter->drawText(QRect(area.left(), top, area.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(line, Qt::ElideRight, area.width()));
        top += metrics.height();
    }
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // Restored before the button is drawn, so the style starts from the painter's original font
    // and pen.
    painter->restore();
    if (m_correctShown) {
        QStyleOptionButton button;
        button.rect = correctRect(option.rect);
        button.text = QStringLiteral("Corregir");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }
}

QSize StaffRecordDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(index);
    QFont bold = option.font;
    bold.setBold(true);
    // One bold line, two detail lines and 16 pixels for margins and gap; the minimum of 44 + 12 =
    // 56 keeps the button inside the row.
    const int height = QFontMetrics(bold).height() + 2 * QFontMetrics(option.font).height() + 16;
    return {option.rect.width(), std::max(height, correctButtonHeight + 12)};
}

bool StaffRecordDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (m_correctShown && event->type() == QEvent::MouseButtonRelease &&
        correctRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Q_EMIT correctRequested(index.row());
        // True marks the release as handled, so the base class does not process it as well.
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace norvan
