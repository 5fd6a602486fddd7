/*
 * Shows catalogue articles as a scrolling list of painted cards, each with a photo, three lines of
 * text and three action buttons. The buttons are not widgets: the delegate paints them, and finds
 * the one under a click or a tooltip request by computing the same rectangles again. A click
 * leaves through the list's actionTriggered signal with the row and the action. Texts and photos
 * come from the model through its roles, and actionRect gives the button positions to code outside
 * the delegate. Painting, clicks, tooltips and actionRect must all use the same card inset, 4 px
 * above and below, or the buttons would react beside where they are drawn.
 */
#include "presentation/catalogue/catalogue_article_list.h"

#include "presentation/catalogue/catalogue_article_model.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QApplication>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScroller>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace norvan {
namespace {

constexpr int kArticleRowHeight = 84;
constexpr int kArticleButtonSide = 48;
constexpr int kArticleMargin = 12;
constexpr int kMinFamily = 80; // less than that of a family name reads as nothing

using ArticleAction = CatalogueArticleList::Action;

// Counts the buttons from the right edge by the action's number, so the order of the enum is the
// order on screen: 0 is the leftmost and 2 the rightmost. The + 1 is there because QRect::right()
// is the last pixel inside. In a card from 0 to 599, action 2 starts at 599 - 12 - 48 + 1 = 540
// and ends at 587, which leaves the 12 px margin; action 0 starts at 444.
QRect articleActionRect(const QRect& row, ArticleAction action) {
    const int fromRight = 3 - int(action);
    const int left = row.right() - kArticleMargin - fromRight * kArticleButtonSide + 1;
    return QRect(left, row.top() + (row.height() - kArticleButtonSide) / 2, kArticleButtonSide,
                 kArticleButtonSide);
}

// Archive is answered after the switch, and so would be an action added to the enum without a case
// here. The same goes for articleActionSymbol.
QString articleActionTip(ArticleAction action) {
    switch (action) {
    case ArticleAction::edit:
        return QStringLiteral("Editar: foto, precios y variantes");
    case ArticleAction::options:
        return QStringLiteral("Más opciones: alérgenos, suplementos, cocina");
    case ArticleAction::archive:
        break;
    }
    return QStringLiteral("Archivar artículo");
}

Symbol articleActionSymbol(ArticleAction action) {
    switch (action) {
    case ArticleAction::edit:
        return Symbol::edit;
    case ArticleAction::options:
        return Symbol::more;
    case ArticleAction::archive:
        break;
    }
    return Symbol::archive;
}

constexpr int kArticleIconSide = 24;

// Paints the cards and handles the mouse for them. It is a child of the list it points to, so the
// list outlives it.
class CatalogueArticleDelegate : public QStyledItemDelegate {
public:
    explicit CatalogueArticleDelegate(CatalogueArticleList* list) : QStyledItemDelegate(list), m_list(list) {}

    // As wide as the viewport gives: the row never scrolls sideways.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The same height for every row is what setUniformItemSizes in the list relies on.
        return QSize(1, kArticleRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The inset leaves 8 px between neighbouring cards; an 84 px row gives a card of 76.
        const QRect card = option.rect.adjusted(0, 4, 0, -4);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(palette.color(QPalette::Mid), 1));
        painter->setBrush(palette.color(QPalette::Base));
        // The half pixel puts the 1 px border on pixel centres, which keeps its straight sides
        // sharp under antialiasing.
        painter->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter->restore();

        const int side = CatalogueArticleModel::photoSide;
        const QRect photoBox(card.left() + kArticleMargin, card.top() + (card.height() - side) / 2, side,
                             side);
        const QPixmap photo = index.data(CatalogueArticleModel::photoRole).value<QPixmap>();
        // A null pixmap, which is also what the role gives when it holds no photo, is replaced by
        // a tinted box with a symbol of the same size, so the text starts at the same place in
        // each card.
        if (photo.isNull()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::AlternateBase));
            painter->drawRoundedRect(photoBox, 8, 8);
            painter->restore();
            drawSymbol(*painter, photoBox, Symbol::photo, palette.color(QPalette::PlaceholderText));
        } else {
            painter->drawPixmap(photoBox, photo);
        }

        const int textLeft = photoBox.right() + kArticleMargin + 1;
        // The text ends before the edit button, the leftmost of the three. On a very narrow card
        // the width below is held at 0 instead of going negative.
        const int textRight = articleActionRect(card, ArticleAction::edit).left() - kArticleMargin;
        const QRect text(textLeft, card.top() + 8, std::max(0, textRight - textLeft), card.height() - 16);
        QFont titleFont = option.font;
        titleFont.setBold(true);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics metrics(option.font);
        // A 76 px card leaves 60 px for text, so each of the three lines gets 20.
        const int lineHeight = text.height() / 3;
        painter->setFont(titleFont);
        painter->setPen(palette.color(QPalette::Text));
        const QString notice = index.data(CatalogueArticleModel::noticeRole).toString();
        // The title keeps at least half the line; the notice follows it in the error colour.
        const QString title =
            titleMetrics.elidedText(index.data(CatalogueArticleModel::titleRole).toString(), Qt::ElideRight,
                                    notice.isEmpty() ? text.width() : text.width() / 2);
        painter->drawText(QRect(text.left(), text.top(), text.width(), lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, title);
        if (!notice.isEmpty()) {
            // Measured from the title as drawn, after eliding and in bold, so the notice follows a
            // short title closely and may take all the room left over.
            const int noticeLeft = text.left() + titleMetrics.horizontalAdvance(title) + kArticleMargin;
            const int noticeWidth = std::max(0, text.right() - noticeLeft);
            painter->setFont(option.font);
            painter->setPen(themeColor(Role::danger));
            painter->drawText(QRect(noticeLeft, text.top(), noticeWidth, lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(notice, Qt::ElideRight, noticeWidth));
        }
        painter->setFont(option.font);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        // Draws one of the three lines, counted from 0, in the pen that is set at the time, and
        // answers the width really used, so that the next text can follow it.
        const auto line = [&](int at, int left, int width, const QString& words) {
            const QString shown = metrics.elidedText(words, Qt::ElideRight, width);
            painter->drawText(QRect(left, text.top() + at * lineHeight, width, lineHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, shown);
            return metrics.horizontalAdvance(shown);
        };
        // What a band does to the prices goes in the accent after the family, the shorter line, and
        // is read whole before the family: the family gives way to it, and goes when the band needs
        // the whole line (at 1024 px «…precio normal: Barra 2,30 €, Saló…» was cut beside it). The
        // prices below keep their whole line.
        const QString family = index.data(CatalogueArticleModel::familyRole).toString();
        const QString band = index.data(CatalogueArticleModel::bandRole).toString();
        // With 400 px of text and a band of 250, 138 px remain and the family may use up to that.
        // With a band of 320 only 68 remain, less than kMinFamily, so the family is dropped and
        // the band starts at the left.
        const int bandRoom = text.width() - kArticleMargin - metrics.horizontalAdvance(band);
        const int familyWidth = band.isEmpty() ? text.width()
                                : bandRoom >= kMinFamily
                                    ? std::min(metrics.horizontalAdvance(family), bandRoom)
                                    : 0;
        // Computing this also draws the family, so it has to come before the pen turns to the
        // brand colour, as do the prices. An empty family name has width 0 and leaves no gap
        // before the band.
        const int bandLeft = familyWidth > 0
                                 ? text.left() + line(1, text.left(), familyWidth, family) + kArticleMargin
                                 : text.left();
        line(2, text.left(), text.width(), index.data(CatalogueArticleModel::pricesRole).toString());
        if (!band.isEmpty()) {
            painter->setPen(themeColor(Role::brand));
            line(1, bandLeft, std::max(0, text.right() - bandLeft), band);
        }
        for (const ArticleAction action :
             {ArticleAction::edit, ArticleAction::options, ArticleAction::archive})
            drawSymbol(*painter, articleActionRect(card, action), articleActionSymbol(action),
                       palette.color(QPalette::Text));
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Only the release counts; other events are reported as not handled.
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QRect card = option.rect.adjusted(0, 4, 0, -4);
        for (const ArticleAction action :
             {ArticleAction::edit, ArticleAction::options, ArticleAction::archive}) {
            if (articleActionRect(card, action).contains(at)) {
                // The delegate does not touch the index after this signal, so a slot may change
                // the model.
                Q_EMIT m_list->actionTriggered(index.row(), action);
                return true;
            }
        }
        return false;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        const QRect card = option.rect.adjusted(0, 4, 0, -4);
        for (const ArticleAction action :
             {ArticleAction::edit, ArticleAction::options, ArticleAction::archive}) {
            if (articleActionRect(card, action).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), articleActionTip(action), view);
                return true;
            }
        }
        // Away from the buttons the default handling applies, which shows the model's own tooltip
        // if it has one.
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // Tinting is done once per symbol and ink, not at every row painted.
    void drawSymbol(QPainter& painter, const QRect& box, Symbol symbol, const QColor& ink) const {
        // The ink is part of the key, alpha included, so a changed palette gets new pixmaps
        // instead of old tints. The cache is mutable because painting is const.
        const QString key = QString::number(int(symbol)) + QLatin1Char('/') + ink.name(QColor::HexArgb);
        auto found = m_symbols.constFind(key);
        if (found == m_symbols.constEnd())
            found = m_symbols.insert(key, symbolIcon(symbol, ink).pixmap(kArticleIconSide, kArticleIconSide));
        const QSize side(kArticleIconSide, kArticleIconSide);
        QRect at(QPoint(), side);
        // Centres the 24 px symbol in whatever box it gets: a 48 px button or the photo's place.
        at.moveCenter(box.center());
        painter.drawPixmap(at, *found);
    }

    CatalogueArticleList* m_list;
    mutable QHash<QString, QPixmap> m_symbols;
};

} // namespace

CatalogueArticleList::CatalogueArticleList(CatalogueArticleModel* model, QWidget* parent)
    : QListView(parent) {
    setObjectName(QStringLiteral("catalogue-list"));
    setModel(model);
    setItemDelegate(new CatalogueArticleDelegate(this));
    // Lets the view measure one row instead of all; it holds only while the delegate's sizeHint
    // stays constant.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the list is resized, so the buttons follow the right edge.
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    // Lets the background behind the list show through the gaps between the cards.
    viewport()->setAutoFillBackground(false);
    // Dragging with the left button scrolls the list, which goes with the scrolling by pixel set
    // above.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
}

QRect CatalogueArticleList::actionRect(int row, Action action) const {
    // The result is in viewport coordinates, the same ones in which the delegate compares mouse
    // positions, and it moves as the list scrolls.
    const QRect rowRect = visualRect(model()->index(row, 0));
    return articleActionRect(rowRect.adjusted(0, 4, 0, -4), action);
}

} // namespace norvan
