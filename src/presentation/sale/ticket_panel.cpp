/*
 * Shows the current account as a ticket: a header with pills, an allergy line, a list of painted
 * rows and a footer with counts. The constructor builds the lasting widgets once; redraw() then
 * reads the account, has redrawHeader() renew the header, and turns the account into
 * TicketRowViews whose codes, statuses and colours are settled before painting. TicketListModel
 * holds those rows together with their order, and TicketDelegate measures and paints from them.
 * Taps do not edit the account here: they start a flow or select a line through the SaleModel.
 */
#include "presentation/sale/ticket_panel.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/painted_controls.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace norvan {
namespace {

constexpr int kHeading = 20;
// Column widths in pixels, shared by the heading labels and the painted rows so that both stay
// aligned. The four number columns take 44 + 72 + 62 + 84 = 262; the description gets whatever is
// left.
constexpr int kDot = 16, kCode = 44, kQuantity = 44, kPrice = 72, kDiscount = 62, kTotal = 84;
const QColor kPrimary = themeColor(Role::selection);

QFont sized(QFont font, double pixels, int weight) {
    font.setPixelSize(int(std::round(pixels)));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Rows are painted rather than built of widgets: a long account redraws at every tap.
class TicketDelegate : public QStyledItemDelegate {
public:
    explicit TicketDelegate(TicketListModel& model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    // The height has to leave room for what paint() draws, so both split the name with nameLines()
    // and take the sub lines from lineSubLines(). A change to the spacing in one of the two
    // methods has to be made in the other as well, or text runs into the next row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TicketRowView& view = m_model.at(index.row());
        // As wide as the view shows, its vertical bar taken off: a row wider than that scrolled
        // sideways and cut the amounts.
        const auto* list = qobject_cast<const QAbstractItemView*>(option.widget);
        const int width = list ? list->viewport()->width() : option.rect.width();
        if (view.row.header)
            return {width, kHeading};
        const bool compact = m_model.compact();
        const double text = compact ? 14 : 15.5;
        const int lines = int(lineSubLines(*view.row.line).size());
        // QRect::right() is left + width - 1, so 0 and width - 1 give the same room paint() gets
        // from the row's rectangle. With another width a name could wrap into more lines there
        // than are counted here.
        const int names = int(nameLines(option.font, view, describeWidth(view, 0, width - 1)).size());
        // A comfortable row with one name line and no sub lines is 20 + 14 + 8 = 42 high; a second
        // name line makes it 62. The 22 added hold the padding of 4 and the status line of 18; in
        // compact rows 14 + 4 = 18 hold 2 and 16.
        const int height = int(text * 1.35) * (names + lines) + 14 + (compact ? 4 : 8);
        return {width, std::max(compact ? 34 : 42, height)};
    }

    // Draws from the back forward: row background, state dot, code, name, numbers, sub lines and
    // last the status. Painter state is saved on entry and restored on both ways out, because the
    // view uses the same painter for the next row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const TicketRowView& view = m_model.at(index.row());
        const QRect rect = option.rect;
        painter->save();
        if (view.row.header) {
            painter->setFont(sized(option.font, 13, QFont::Bold));
            painter->setPen(kPrimary);
            const QRect text = rect.adjusted(8, 0, -8, 0);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, *view.row.header);
            const int end = text.left() + painter->fontMetrics().horizontalAdvance(*view.row.header) + 8;
            painter->setPen(QPen(kPrimary.lighter(160), 1));
            painter->drawLine(end, rect.center().y(), rect.right() - 8, rect.center().y());
            painter->restore();
            return;
        }
        const OrderLine& line = *view.row.line;
        if (view.selected) {
            painter->fillRect(rect, themeColor(Role::lineHighlight));
            painter->fillRect(QRect(rect.left(), rect.top(), 4, rect.height()), kPrimary);
        } else if (index.row() % 2 == 1) {
            painter->fillRect(rect, option.palette.color(QPalette::AlternateBase));
        }
        const bool compact = m_model.compact();
        const double size = compact ? 14 : 15.5;
        const int pad = compact ? 2 : 4;
        const QColor text = line.voided ? themeColor(Role::voidedInk) : option.palette.color(QPalette::Text);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(view.color));
        // The dot is centred on the first name line, not on the row: 4 + 20 / 2 = 14 pixels below
        // the top of a comfortable row, however many lines follow.
        const int firstLine = rect.top() + pad + int(size * 1.35) / 2;
        painter->drawEllipse(QPoint(rect.left() + 4 + kDot / 2, firstLine), 6, 6);

        QFont body = sized(option.font, size, QFont::Normal);
        body.setStrikeOut(line.voided);
        int x = rect.left() + 4 + kDot;
        const int lineHeight = int(size * 1.35);
        const QRect top(x, rect.top() + pad, rect.width(), lineHeight);
        painter->setPen(text);
        painter->setFont(body);
        if (!view.row.modifier)
            painter->drawText(QRect(x, top.top(), kCode, lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                              view.code);
        // Advanced for modifiers too, although they show no code, so their names start from the
        // description column and are then set in by 14.
        x += kCode;
        const int right = rect.right() - 6;
        const int numbers = kQuantity + kPrice + kDiscount + kTotal;
        const int describe = describeWidth(view, rect.left(), rect.right());
        const int describeLeft = x + (view.row.modifier ? 14 : 0);
        painter->setFont(nameFont(body, view));
        const QStringList names = nameLines(option.font, view, describe);
        for (int i = 0; i < names.size(); ++i)
            painter->drawText(QRect(describeLeft, top.top() + i * lineHeight, describe, lineHeight),
                              Qt::AlignVCenter | Qt::AlignLeft, names.at(i));
        painter->setFont(body);
        int column = right - numbers;
        // Each call moves column on by its width, so the calls below have to keep the order of the
        // headings: quantity, price, discount, total. An empty discount is still drawn, as
        // skipping it would shift the total.
        const auto number = [&](int width, const QString& value, bool heavy = false) {
            QFont font = body;
            if (heavy)
                font.setWeight(QFont::Black);
            painter->setFont(font);
            painter->drawText(QRect(column, top.top(), width, lineHeight), Qt::AlignVCenter | Qt::AlignRight,
                              value);
            column += width;
        };
        number(kQuantity, line.negative() ? QStringLiteral("-") + QString::number(line.quantity)
                                          : QString::number(line.quantity));
        number(kPrice, money(line.unitCents));
        number(kDiscount, line.discount >= 1 ? QStringLiteral("-") + money(line.discount) : QString());
        number(kTotal, money(line.total()), true);

        QFont small = sized(option.font, size - 3, QFont::Normal);
        painter->setFont(small);
        // bottom() is the last pixel inside a QRect, hence the + 1. Each further name line pushes
        // the start down by one line: with two names in a comfortable row it lies 4 + 20 + 20 = 44
        // pixels below the row's top.
        int y = top.bottom() + 1 + int(names.size() - 1) * lineHeight;
        const int subHeight = int((size - 3) * 1.35) + 2;
        // The warning sign at the start of the text is what selects the danger colour. Each sub
        // line is cut to one line, since sizeHint() counts it as one.
        for (const QString& sub : lineSubLines(line)) {
            painter->setPen(sub.startsWith(QStringLiteral("⚠")) ? themeColor(Role::saleDanger)
                                                                : themeColor(Role::pending));
            painter->drawText(QRect(describeLeft, y, describe, subHeight), Qt::AlignVCenter | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(sub, Qt::ElideRight, describe));
            y += subHeight;
        }
        // Zero means redraw() gave the status no ink of its own, and it is then muted. Otherwise
        // it is bold in that colour; the font has to be set before the text is cut below, as the
        // cut is measured with it.
        if (view.statusInk) {
            QFont loud = small;
            loud.setBold(true);
            painter->setFont(loud);
            painter->setPen(QColor::fromRgba(view.statusInk));
        } else {
            painter->setPen(themeColor(Role::mutedInk));
        }
        painter->drawText(QRect(describeLeft, y, describe, subHeight), Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(view.status, Qt::ElideRight, describe));
        painter->restore();
    }

private:
    // The line's name on up to three lines of the row: a long article name cut after a few letters
    // in a narrow ticket told the waiter nothing.
    static QFont nameFont(QFont body, const TicketRowView& view) {
        body.setWeight(view.row.modifier ? QFont::Medium : QFont::Bold);
        return body;
    }
    // Breaks the name with the metrics of the font it is painted in: bold is usually wider than
    // normal, so measuring with a lighter weight could let lines overrun their column. sizeHint()
    // and paint() both pass option.font, not a font already sized, so they get the same answer.
    QStringList nameLines(const QFont& base, const TicketRowView& view, int width) const {
        const QFontMetricsF metrics(
            nameFont(sized(base, m_model.compact() ? 14 : 15.5, QFont::Normal), view));
        QStringList lines = tileNameLines(view.row.line->name, width, 3, [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text);
        });
        // A blank name still takes one line. Without it names.size() - 1 in paint() would be -1
        // and the sub lines would be drawn over the first line.
        if (lines.isEmpty())
            lines.append(QString());
        return lines;
    }
    // What is left between the code and the numbers: a row 500 wide, with left 0 and right 499,
    // gives 499 - 6 - 262 - 64 = 167, and a modifier 14 less, 153, for its indent. The floor of 40
    // keeps the width positive in a very narrow list.
    static int describeWidth(const TicketRowView& view, int left, int right) {
        const int numbers = kQuantity + kPrice + kDiscount + kTotal;
        return std::max(40, right - 6 - numbers - (left + 4 + kDot + kCode) - (view.row.modifier ? 14 : 0));
    }

    TicketListModel& m_model;
};

// The order's room is all in use, its empty rows too: the next tap's lines come there, and a notice
// placed on them came back over the order after a move or a change of table.
class TicketViewport : public QWidget, public PaintedControls {
public:
    using QWidget::QWidget;
    QList<QRect> paintedControls() const override { return {rect()}; }
};

// A header pill: the window's style sheet would give it a key's height when it polishes it.
class Pill : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The base class goes first: by then the style is in place, so sizeHint() counts its padding
    // and the fixed height of 32 is set last.
    bool event(QEvent* event) override {
        const bool handled = QPushButton::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
            setFixedHeight(32);
            setMinimumWidth(sizeHint().width());
        }
        return handled;
    }
};

QLabel* heading(const QString& text, int width, Qt::Alignment align, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    font.setCapitalization(QFont::AllUppercase);
    label->setFont(font);
    label->setStyleSheet(themed(QStringLiteral("color: {mutedInk};")));
    label->setAlignment(align | Qt::AlignVCenter);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

} // namespace

// Order, rows and density change together inside one reset, so the view never lays out new rows
// with the old density. The order is held here for as long as its rows, which keeps valid whatever
// in them refers to it.
void TicketListModel::setRows(std::shared_ptr<const TabOrder> order, QList<TicketRowView> rows,
                              bool compact) {
    beginResetModel();
    m_order = std::move(order);
    m_rows = std::move(rows);
    m_compact = compact;
    endResetModel();
}

int TicketListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TicketListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TicketRowView& view = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return view.row.header ? *view.row.header : view.row.line->name;
    return {};
}

// Builds the widgets without reading an account. The menu and allergy handlers ask the host for
// the current account when they run, since the widgets stay while accounts change; with none at
// that moment the tap does nothing.
TicketPanel::TicketPanel(SaleModel& sale, QWidget* parent) : QWidget(parent), m_sale(sale) {
    setObjectName(QStringLiteral("sale-ticket"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sale-ticket { background: palette(base); border-radius: 10px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 6);
    column->setSpacing(2);

    // The pills wrap onto a second row rather than run under the menu: in a row that scrolled,
    // whatever did not fit was cut at its edge (two «Marchar pase» at 1024 px), and a header that
    // scrolled showed a bar no finger could take. Where and since when go under the name, so two
    // rows hold the pills at 1024 px.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("ticket-header"));
    header->setMinimumHeight(48);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    auto* named = new QVBoxLayout;
    named->setContentsMargins(0, 0, 0, 0);
    named->setSpacing(0);
    m_label = new QLabel(header);
    m_label->setObjectName(QStringLiteral("ticket-label"));
    m_label->setTextFormat(Qt::PlainText);
    QFont bold = m_label->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    m_label->setFont(bold);
    m_label->setMaximumWidth(160);
    named->addWidget(m_label);
    m_where = new QLabel(header);
    m_where->setObjectName(QStringLiteral("ticket-where"));
    m_where->setTextFormat(Qt::PlainText);
    QFont small = m_where->font();
    small.setPixelSize(12);
    m_where->setFont(small);
    m_where->setStyleSheet(themed(QStringLiteral("color: {mutedInk};")));
    m_where->setMaximumWidth(160);
    named->addWidget(m_where);
    headerRow->addLayout(named);
    m_pills = new QWidget(header);
    m_pills->setObjectName(QStringLiteral("ticket-pills"));
    m_pillRow = new FlowLayout(m_pills, 5);
    m_pills->setContentsMargins(0, 1, 0, 1);
    m_pills->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerRow->addWidget(m_pills, 1, Qt::AlignVCenter);
    m_namedBar = new QPushButton(QStringLiteral("Cuenta de barra con nombre"), header);
    m_namedBar->setObjectName(QStringLiteral("ticket-named-bar"));
    m_namedBar->setFlat(true);
    m_namedBar->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    connect(m_namedBar, &QPushButton::clicked, this,
            [this] { startMainFlow(m_sale.host().newBar(), m_sale.context().store().databasePath()); });
    headerRow->addWidget(m_namedBar);
    m_menu = new QToolButton(header);
    m_menu->setObjectName(QStringLiteral("ticket-options"));
    m_menu->setText(QStringLiteral("⋮"));
    m_menu->setToolTip(QStringLiteral("Opciones de cuenta"));
    m_menu->setMinimumSize(44, 44);
    connect(m_menu, &QToolButton::clicked, this, [this] {
        if (const std::optional<TabOrder> current = m_sale.host().current())
            startMainFlow(m_sale.accounts().chooseOption(*current, accountMenu(*current)),
                          m_sale.context().store().databasePath());
    });
    headerRow->addWidget(m_menu, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // A recorded allergy has a line of its own, whole however long it is and whatever the row
    // holds: as a pill of the row it was cut under the menu or scrolled out of sight.
    m_allergy = new TapFrame(this);
    m_allergy->setObjectName(QStringLiteral("ticket-allergy"));
    m_allergy->setFrameShape(QFrame::NoFrame);
    m_allergy->setAttribute(Qt::WA_StyledBackground);
    m_allergy->setStyleSheet(
        themed(QStringLiteral("#ticket-allergy { background: {saleDanger}; border-radius: 8px; }"
                              "#ticket-allergy QLabel { color: {onFilled}; font-weight: bold; }")));
    auto* allergyRow = new QHBoxLayout(m_allergy);
    allergyRow->setContentsMargins(10, 2, 10, 2);
    m_allergyText = new QLabel(m_allergy);
    m_allergyText->setObjectName(QStringLiteral("ticket-allergy-text"));
    m_allergyText->setTextFormat(Qt::PlainText);
    m_allergyText->setWordWrap(true);
    QFont warning = m_allergyText->font();
    warning.setPixelSize(13);
    m_allergyText->setFont(warning);
    allergyRow->addWidget(m_allergyText);
    m_allergy->onTap = [this] {
        if (const std::optional<TabOrder> current = m_sale.host().current())
            startMainFlow(m_sale.accounts().orderAction(*current, QStringLiteral("allergy")),
                          m_sale.context().store().databasePath());
    };
    m_allergy->hide();
    column->addWidget(m_allergy);

    // The columns' names go at 1024 px, where their row is worth more as a part of an order line.
    m_headings = new QWidget(this);
    m_headings->setObjectName(QStringLiteral("ticket-headings"));
    auto* headings = new QHBoxLayout(m_headings);
    // The margins of 4 and 6 and the kDot gap repeat the offsets paint() uses, left + 4 + kDot and
    // right - 6. Changing them in one place moves the headings off their columns.
    headings->setContentsMargins(4, 0, 6, 0);
    headings->setSpacing(0);
    headings->addSpacing(kDot);
    headings->addWidget(heading(QStringLiteral("Cód."), kCode, Qt::AlignLeft, this));
    headings->addWidget(heading(QStringLiteral("Descripción / notas"), 0, Qt::AlignLeft, this), 1);
    headings->addWidget(heading(QStringLiteral("Cant."), kQuantity, Qt::AlignRight, this));
    headings->addWidget(heading(QStringLiteral("Precio"), kPrice, Qt::AlignRight, this));
    headings->addWidget(heading(QStringLiteral("Dto."), kDiscount, Qt::AlignRight, this));
    headings->addWidget(heading(QStringLiteral("Importe"), kTotal, Qt::AlignRight, this));
    column->addWidget(m_headings);

    m_model = new TicketListModel(this);
    m_list = new QListView(this);
    // Replacing the viewport comes before the event filter is installed below: a filter set on the
    // former viewport would be lost with it, and resizes would go unseen.
    m_list->setViewport(new TicketViewport);
    m_list->setObjectName(QStringLiteral("sale-ticket-lines"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TicketDelegate(*m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The selected line belongs to TactilState and is painted from the row's own flag; the view's
    // selection would be a second one beside it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Laid out again when its vertical bar comes or goes, so rows keep to the width shown.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->installEventFilter(this);
    // Headings, voided lines and taps during an operation leave the selection as it is.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const TicketRowView& view = m_model->at(index.row());
        if (view.row.line && !view.row.line->voided && !m_sale.context().busy())
            m_sale.selectLine(view.row.line->id);
    });
    column->addWidget(m_list, 1);
    m_hint = new QLabel(
        QStringLiteral(
            "Toca un artículo para añadirlo.\nEscribe un número antes para añadir varias unidades."),
        this);
    m_hint->setObjectName(QStringLiteral("ticket-hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(themed(QStringLiteral("color: {mutedInk};")));
    column->addWidget(m_hint, 1);

    // The count and what it adds in one row: a second one cost the order a line at 1024 px.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("item-count"));
    QFont large = m_count->font();
    large.setBold(true);
    large.setPixelSize(16);
    m_count->setFont(large);
    footer->addWidget(m_count);
    // Cut at the width it has once laid out: cut at the redraw, it read the width of a layout not
    // yet settled and lost its end with room to spare.
    m_detail = new ElidedLabel(this);
    m_detail->setObjectName(QStringLiteral("ticket-detail"));
    m_detail->setStyleSheet(themed(QStringLiteral("color: {mutedInk};")));
    footer->addWidget(m_detail, 1);
    m_legend =
        new QLabel(themed(QStringLiteral("<span style='color:{unsent}'>●</span> Sin enviar &nbsp; "
                                         "<span style='color:{served}'>●</span> Atendido / enviado &nbsp; "
                                         "<span style='color:{held}'>●</span> En espera")),
                   this);
    footer->addWidget(m_legend);
    column->addLayout(footer);
}

// Makes a pill and appends it to the wrapping row, so pills stand in the order of the calls.
// Padding and enabled state are read once, here, which is why the narrow width and busy() are part
// of the key in redrawHeader(): a change of either builds the pills again.
QPushButton* TicketPanel::pill(const QString& id, const QString& text, const QString& style) {
    auto* button = new Pill(text, m_pills);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setObjectName(id);
    // Focus would scroll the row to the pill that took it when the tapped one goes.
    button->setFocusPolicy(Qt::NoFocus);
    const QString padding = window()->width() < 1100 ? QStringLiteral("2px 9px") : QStringLiteral("2px 12px");
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: 14px; padding: ") + padding +
                          QStringLiteral("; ") + style + QStringLiteral(" }"));
    button->setEnabled(!m_sale.context().busy());
    m_pillRow->addWidget(button);
    return button;
}

// Works in two stages. Label, menu, named bar button and allergy line are refreshed at each call;
// the pills are rebuilt only when the key worked out below changes. Anything that has to follow
// each redraw therefore goes before the comparison of signatures.
void TicketPanel::redrawHeader(const std::optional<TabOrder>& order) {
    MainContext& context = m_sale.context();
    const MainScreenData& data = context.data();
    m_namedBar->setVisible(!order);
    m_namedBar->setEnabled(!context.busy());
    m_menu->setVisible(order && !order->id.isEmpty());
    m_menu->setEnabled(!context.busy());
    const int labelWidth = order ? 160 : std::max(60, width() - m_namedBar->sizeHint().width() - 40);
    // The hint without an account takes two lines of the header, in a lighter letter, rather than
    // losing its end.
    QFont font = m_label->font();
    font.setBold(order.has_value());
    font.setPixelSize(order ? 17 : 14);
    m_label->setFont(font);
    m_label->setWordWrap(!order);
    m_label->setText(order
                         ? m_label->fontMetrics().elidedText(order->label, Qt::ElideRight, labelWidth)
                         : QStringLiteral("Sin cuenta abierta · toca un artículo para una cuenta de barra"));
    m_label->setMaximumWidth(labelWidth);
    m_pills->setVisible(order.has_value());
    // Only hidden here; the rebuild below shows it again. Going through no account empties the
    // key, so even the same account coming back is rebuilt.
    if (!order)
        m_where->hide();
    m_label->setToolTip(order ? order->label : QString());
    const bool allergy = order && !order->allergy.isEmpty();
    m_allergy->setVisible(allergy);
    m_allergy->setEnabled(!context.busy());
    m_allergyText->setText(allergy ? QStringLiteral("⚠ Alergia: ") + order->allergy : QString());

    // With no account the key is empty. Notes are joined with one control character and the fields
    // with another, so two notes "A" and "B" differ from a single "AB". A value that a new pill
    // shows has to be added here, or the pill keeps its old text until something else changes.
    QStringList key;
    if (order) {
        key << order->id << order->label << order->allergy << order->notes.join(QChar(0x1f))
            << QString::number(order->guests) << QString::number(m_sale.pendingGuests())
            << QString::number(order->paid) << QString::number(order->total())
            << QString::number(context.busy()) << QString::number(window()->width() < 1100);
        if (order->createdAt)
            key << order->createdAt->toString(Qt::ISODate);
        for (const qint64 course : marchableCourses(
                 *order,
                 TpvOperations(context.store()).tpvBool(QString::fromLatin1(option::comandasOrdenador))))
            key << QString::number(course);
        if (order->partAmount)
            key << QStringLiteral("plan");
    }
    const QString signature = key.join(QChar(0x1e));
    // Leaving the pills alone keeps a button alive between press and release when a redraw brings
    // nothing new.
    if (signature == m_builtHeader)
        return;
    m_builtHeader = signature;
    // takeAt() hands over the layout item but does not delete the widget. The pill may be the one
    // whose click led here, so it is hidden at once and deleted only when control is back in the
    // event loop.
    while (QLayoutItem* item = m_pillRow->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (!order)
        return;
    // Until the account has an id, its guests are read from pendingGuests() and the pills for
    // allergy and a first note are left out.
    const bool stored = !order->id.isEmpty();
    // Builds a click handler for one action. The key is captured by value, as the parameter is
    // gone when the tap comes. This local name does not disturb option::comandasOrdenador further
    // down, since variables are ignored when a name before a double colon is looked up.
    const auto option = [this](const QString& key) {
        return [this, key] {
            if (const std::optional<TabOrder> current = m_sale.host().current())
                startMainFlow(m_sale.accounts().orderAction(*current, key),
                              m_sale.context().store().databasePath());
        };
    };
    const auto notes = [this] {
        if (const std::optional<TabOrder> current = m_sale.host().current())
            startMainFlow(m_sale.flows().accountNotes(*current), m_sale.context().store().databasePath());
    };
    const bool narrow = window()->width() < 1100;
    QStringList where;
    QStringList tables = order->tables;
    if (order->tableId)
        tables.prepend(*order->tableId);
    // Names one room only: the first in the order of data.rooms that holds one of the account's
    // tables, even when they lie in several. With a room called Terraza and an opening at 13:05
    // the line reads Terraza · Abierta 13:05.
    for (const Room& room : data.rooms) {
        const bool holds = std::any_of(data.tables.begin(), data.tables.end(), [&](const DiningTable& table) {
            return table.roomId == room.id && tables.contains(table.id);
        });
        if (holds) {
            where.append(room.name);
            break;
        }
    }
    if (order->createdAt)
        where.append(QStringLiteral("Abierta ") + order->createdAt->toString(QStringLiteral("HH:mm")));
    m_where->setText(where.join(QStringLiteral(" · ")));
    m_where->setToolTip(m_where->text());
    m_where->setVisible(!where.isEmpty());
    connect(pill(QStringLiteral("ticket-guests"),
                 guestsLabel(stored ? order->guests : m_sale.pendingGuests()),
                 themed(QStringLiteral("background: {chip};"))),
            &QPushButton::clicked, this, option(QStringLiteral("guests")));
    // Recorded or not, the pill keeps its words and its place: turned into the red line, it let
    // «+ Nota» slide under the finger that had just used it.
    if (stored)
        connect(pill(QStringLiteral("ticket-add-allergy"), QStringLiteral("Alergia"),
                     order->allergy.isEmpty()
                         ? themed(QStringLiteral("background: {chip};"))
                         : themed(QStringLiteral("background: {saleDanger}; color: {onFilled};"))),
                &QPushButton::clicked, this, option(QStringLiteral("allergy")));
    for (const QString& note : order->notes) {
        // A long note is cut to a pill that fits any row; its sheet shows it whole.
        QFont bold = m_pills->font();
        // The style sheet makes this pill bold, so the cut is measured in bold; a lighter font
        // could let through a text wider than the 130 or 240 pixels meant.
        bold.setBold(true);
        QPushButton* button =
            pill(QStringLiteral("ticket-note"),
                 QFontMetrics(bold).elidedText(note, Qt::ElideRight, narrow ? 130 : 240),
                 themed(QStringLiteral("background: {note}; color: {onFilled}; font-weight: bold;")));
        button->setToolTip(note);
        button->setAccessibleName(note);
        connect(button, &QPushButton::clicked, this, notes);
    }
    if (stored && order->notes.isEmpty()) {
        // At 1024 px the full caption ran under the account menu; the short one keeps it whole.
        const QString caption = QStringLiteral("+ Nota de cuenta");
        QPushButton* add =
            pill(QStringLiteral("ticket-add-note"), narrow ? QStringLiteral("+ Nota") : caption,
                 themed(QStringLiteral("background: {chip};")));
        add->setAccessibleName(caption);
        add->setToolTip(caption);
        connect(add, &QPushButton::clicked, this, notes);
    }
    // The held courses last, as the row wraps: a course added or marched moves no other pill
    // from under the finger («Alergia» once went to the next row and the tap opened «Comensales»).
    const bool sends = TpvOperations(context.store()).tpvBool(QString::fromLatin1(option::comandasOrdenador));
    // After the first, a held course's pill names the course alone: the row keeps to two.
    bool first = true;
    // Courses 2 and 3 give Marchar pase 2 and then Pase 3; the tooltip and the accessible name
    // keep the full words for both.
    for (const qint64 course : marchableCourses(*order, sends)) {
        const QString words = QStringLiteral("Marchar pase ") + QString::number(course);
        QPushButton* march =
            pill(QStringLiteral("march-course-") + QString::number(course),
                 first ? words : QStringLiteral("Pase ") + QString::number(course),
                 themed(QStringLiteral("background: {held}; color: {onFilled}; font-weight: bold;")));
        march->setToolTip(words);
        march->setAccessibleName(words);
        first = false;
        // Unlike the other pills, this one keeps the account's id and the course it was built for,
        // so it asks for the course it names even if the current account has changed.
        connect(march, &QPushButton::clicked, this, [this, id = order->id, course] {
            startMainFlow(m_sale.flows().marchCourse(id, course), m_sale.context().store().databasePath());
        });
    }
}

// Reads the account and the options afresh and compares three things with the redraw before: the
// header key, followEnd and the shown selection, each acting on a change alone. The scrolls are
// put off to the event loop, so that they meet the new rows once laid out.
void TicketPanel::redraw() {
    MainContext& context = m_sale.context();
    SaleHost& host = m_sale.host();
    const std::optional<TabOrder> current = host.current();
    redrawHeader(current);
    // The rows are made from this shared order and the model then holds the same one. With no
    // account it is null, the views stay empty and the hint takes the list's place.
    const auto order = current ? std::make_shared<const TabOrder>(std::move(*current)) : nullptr;
    const TpvOperations options(context.store());
    const bool compact = options.tpvText(QString::fromLatin1(option::densidad)) == QStringLiteral("compacta");
    QList<TicketRowView> views;
    if (order) {
        const std::optional<OrderLine> selected = selectedLine(order.get(), m_sale.tactil().selectedLineId);
        const QList<Product>& products = context.data().products;
        for (const TicketRow& row : ticketRows(*order)) {
            TicketRowView view{row, {}, {}, 0, 0, false};
            if (row.line) {
                view.code = row.modifier ? QString() : lineCode(*row.line, products);
                view.status = lineStatus(*order, *row.line);
                // The tariff is named only when the details hold it as text; asking for a string
                // from another JSON type would throw.
                const Json* tariff = jsonField(row.line->details, "tariffName");
                if (tariff && tariff->is_string())
                    view.status += QStringLiteral(" · ") + QString::fromStdString(tariff->get<std::string>());
                view.color = lineStatusColor(*order, *row.line);
                // A ticket that did not print is read in the notice's colour, not in the muted one.
                if (lineUnprinted(*order, *row.line))
                    view.statusInk = view.color;
                view.selected = selected && selected->id == row.line->id;
            }
            views.append(std::move(view));
        }
    }
    const bool lines = !views.isEmpty();
    // Found before the rows are moved into the model, as views must not be read for them after
    // that.
    std::optional<int> selectedRow;
    for (int i = 0; i < views.size(); ++i)
        if (views.at(i).selected)
            selectedRow = i;
    m_model->setRows(order, std::move(views), compact);
    // Four lines of the order and a round's heading whatever the header holds.
    m_list->setMinimumHeight(4 * (compact ? 34 : 42) + kHeading + 2);
    m_list->setVisible(lines);
    m_hint->setVisible(!lines);
    m_count->setText(itemCountLabel(order ? order->itemCount() : 0));
    QStringList detail;
    if (order && options.tpvBool(QString::fromLatin1(option::recuentoPorFamilia))) {
        QStringList families;
        for (const FamilyCount& count : order->itemCountByFamily())
            families.append(count.family + QLatin1Char(' ') + QString::number(count.count));
        if (!families.isEmpty())
            detail.append(families.join(QStringLiteral(" · ")));
    }
    if (order && order->paid > 0)
        detail.append(QStringLiteral("Cobrado ") + money(order->paid));
    m_detail->setFullText(detail.join(QStringLiteral(" · ")));
    // The legend goes below 1200 and the headings below 1100, so a window 1150 wide shows headings
    // without a legend.
    m_legend->setVisible(window()->width() >= 1200);
    m_headings->setVisible(window()->width() >= 1100);
    // followEnd is a counter, so it need not be cleared after use: several bumps before a redraw
    // make one scroll to the end, and a redraw without a bump asks for none.
    if (m_followed != m_sale.tactil().followEnd) {
        m_followed = m_sale.tactil().followEnd;
        // After the rows are laid out, so the end is the new end.
        QTimer::singleShot(0, m_list, [list = m_list] { list->scrollToBottom(); });
    }
    // The selected line, which «+1», «−1» and NOTAS act on, comes into view when it changes, and
    // when the order's room shrinks under it; a scroll of the waiter's own is left alone otherwise.
    const QString shown = selectedRow ? m_model->at(*selectedRow).row.line->id + QLatin1Char('/') +
                                            QString::number(m_model->rowCount())
                                      : QString();
    // The row count is part of the mark: a selected line L5 goes from L5/7 to L5/8 when a row is
    // added, and is brought back into view although the selection itself is the same.
    if (shown != m_shownSelection) {
        m_shownSelection = shown;
        QTimer::singleShot(0, m_list, [this] { showSelected(); });
    }
}

// When called from the timer it runs later than the redraw that asked for it, so it looks the row
// up again instead of taking an index that might have moved. EnsureVisible leaves the list still
// when the row is already in view; without a selection nothing happens.
void TicketPanel::showSelected() {
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->at(i).selected)
            m_list->scrollTo(m_model->index(i), QAbstractItemView::EnsureVisible);
}

// Only a lower viewport matters, as when pills wrap onto another row and take height from the
// list. The event is watched, not consumed: the base class gives the answer, so the viewport still
// handles its own resize.
bool TicketPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->size().height() <
            static_cast<QResizeEvent*>(event)->oldSize().height())
        showSelected();
    return QWidget::eventFilter(watched, event);
}

} // namespace norvan
