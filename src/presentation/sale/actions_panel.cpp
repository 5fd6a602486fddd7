/*
 * Shows the column computed by action_column as push buttons inside a scroll area. A redraw reads
 * the current account, the settings and the session, rebuilds the buttons only when their keys or
 * the employee's colour change, and refreshes texts and enabled states each time. It then calls
 * place, which sets geometry and fits the labels; a resize calls place alone, from the stored
 * flexes and texts. A click looks its key up in the action registry and starts the action found as
 * a main flow. The button, flex and text lists share one index and must stay in step.
 */
#include "presentation/sale/actions_panel.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/action_column.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/theme.h"

#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

// One line broken at its spaces into lines of at most `room` pixels where the words allow.
QStringList wordLines(const QFontMetrics& metrics, const QString& line, int room) {
    // Words are added greedily while they fit. A single word wider than the room gets a line of
    // its own and stays too wide, which place later cuts. A line with no words comes back as it
    // was, so the result is never empty.
    QStringList lines;
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= room)
            lines.last() += QLatin1Char(' ') + word;
        else
            lines.append(word);
    }
    return lines.isEmpty() ? QStringList{line} : lines;
}

QString buttonStyle(const QString& key) {
    Role background = Role::actionKey;
    if (key == QStringLiteral("checkout"))
        background = Role::actionGreen;
    else if (key == QStringLiteral("send"))
        background = Role::actionOrange;
    else if (key == QStringLiteral("employee"))
        background = Role::chip;
    const Role ink = key == QStringLiteral("employee") ? Role::onChosenContainer : Role::onFilled;
    // The role names are filled in before themed runs, so it handles them together with the tokens
    // already written in the sheet.
    return themed(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 10px; font-weight: bold; "
                       "font-size: %3px; padding: 2px; } QPushButton:disabled { background: {keyOutline}; "
                       "color: {disabledActionInk}; }")
            .arg(roleName(background), roleName(ink),
                 key == QStringLiteral("checkout")   ? QStringLiteral("17")
                 : key == QStringLiteral("employee") ? QStringLiteral("12")
                                                     : QStringLiteral("14")));
}

// The signed-in employee's initial in a circle of their colour.
QIcon employeeIcon(const QString& name, qint64 color) {
    // The colour is stored as a 64-bit number and narrowed to 32-bit ARGB. An empty name shows "?"
    // in place of an initial.
    return paintedIcon(QSize(38, 38), 1, [&](QPainter& painter) {
        painter.setBrush(QColor::fromRgba(quint32(color)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, 38, 38);
        painter.setPen(themeColor(Role::onFilled));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 38, 38), Qt::AlignCenter,
                         name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
    });
}

} // namespace

ActionsPanel::ActionsPanel(SaleModel& sale, QWidget* parent) : QWidget(parent), m_sale(sale) {
    setObjectName(QStringLiteral("sale-actions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sale-actions-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The inner widget is sized by hand in place, so the scroll area must not resize it to the
    // viewport; that would squeeze the buttons and stop the scrolling.
    m_scroll->setWidgetResizable(false);
    m_inner = new QWidget(m_scroll);
    m_scroll->setWidget(m_inner);
    layout->addWidget(m_scroll);
}

void ActionsPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// Does nothing when signed out, which is also what allows the session's actor to be dereferenced
// below.
void ActionsPanel::redraw() {
    MainContext& context = m_sale.context();
    if (!context.signedIn())
        return;
    const std::optional<TabOrder> order = m_sale.host().current();
    const TpvOperations tpv(context.store());
    const QStringList keys = columnKeys(tpv.saleActionsFor(barProfile(order)),
                                        tpv.tpvBool(QString::fromLatin1(option::comandasOrdenador)));
    const Employee& actor = *context.store().session().actor;
    const bool lineSelected =
        selectedLine(order ? &*order : nullptr, m_sale.tactil().selectedLineId).has_value();
    const QList<SaleActionButton> buttons =
        saleActionButtons(order, keys, lineSelected, context.busy(), actor.shortName());
    QStringList signature;
    for (const SaleActionButton& button : buttons)
        signature.append(button.key);
    // Only what needs new widgets goes into this signature: which buttons there are, their order
    // and the avatar's colour. A changed amount or a busy toggle keeps the same buttons.
    const QString built = signature.join(QLatin1Char(',')) + QString::number(actor.color);
    if (built != m_built) {
        m_built = built;
        // The click being handled may come from one of these buttons, so they are hidden now and
        // deleted once control is back in the event loop.
        for (QPushButton* old : std::as_const(m_buttons)) {
            old->hide();
            old->deleteLater();
        }
        m_buttons.clear();
        m_flex.clear();
        for (const SaleActionButton& button : buttons) {
            auto* shown = new QPushButton(m_inner);
            shown->setObjectName(button.key == QStringLiteral("checkout")   ? QStringLiteral("sale-checkout")
                                 : button.key == QStringLiteral("employee") ? QStringLiteral("sale-employee")
                                 : button.key == QStringLiteral("utilities")
                                     ? QStringLiteral("sale-utilities")
                                     : QStringLiteral("sale-action-") + button.key);
            shown->setStyleSheet(buttonStyle(button.key));
            if (button.key == QStringLiteral("employee")) {
                shown->setIcon(employeeIcon(actor.shortName(), actor.color));
                shown->setIconSize(QSize(38, 38));
            }
            connect(shown, &QPushButton::clicked, this, [this, key = button.key] { run(key); });
            shown->show();
            m_buttons.append(shown);
            m_flex.append(button.flex);
        }
    }
    // The texts must be replaced before place reads them. The indices match because the signature
    // covers the keys, so an unchanged one means the same buttons in the same order.
    m_texts.clear();
    for (int i = 0; i < buttons.size(); ++i) {
        m_texts.append(buttons.at(i).text);
        m_buttons.at(i)->setEnabled(buttons.at(i).enabled);
    }
    place();
}

// Before the first redraw there are no flexes, so an early resize ends here without touching
// anything.
void ActionsPanel::place() {
    int flex = 0;
    for (int part : std::as_const(m_flex))
        flex += part;
    if (flex == 0)
        return;
    const int available = m_scroll->height();
    const QList<int> heights = columnHeights(available, m_flex);
    int height = 0;
    for (int part : heights)
        height += part;
    // The bar's width is taken off only when the column is taller than the view, so the buttons do
    // not run underneath it.
    const int width =
        m_scroll->width() - (height > available ? m_scroll->verticalScrollBar()->sizeHint().width() : 0);
    m_inner->resize(width, height);
    int top = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons.at(i);
        // The gap comes out of the button's own share, 3 px above and 3 below: a share of 62 px
        // gives a button 56 px high.
        button->setGeometry(0, top + 3, width, heights.at(i) - 6);
        // A one-line label too wide for a narrow column breaks at its first space.
        QString text = m_texts.value(i);
        QFont font = button->font();
        font.setBold(true);
        font.setPixelSize(14);
        const qsizetype space = text.indexOf(QLatin1Char(' '));
        if (space > 0 && !text.contains(QLatin1Char('\n')) &&
            QFontMetrics(font).horizontalAdvance(text) > width - 12)
            text[space] = QLatin1Char('\n');
        // Lines still too wide (a long name beside the employee's avatar) break at their spaces
        // while the key has the height; only then are they cut with "…", never past its edge.
        const int room = width - 8 - (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        const QFontMetrics metrics = button->fontMetrics();
        QStringList lines;
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines += wordLines(metrics, line, room);
        // At least one line is allowed even on a very low key. With 56 px of height and a line
        // spacing of 17, 52 / 17 gives three lines.
        const int most = std::max(1, (button->height() - 4) / std::max(1, metrics.lineSpacing()));
        // Beyond what the key holds, the lines join again before the last one ("cambiar" stays).
        while (lines.size() > most && lines.size() > 1) {
            // With three or more lines the second last joins the one before it, so "Ana", "María",
            // "López", "cambiar" becomes "Ana", "María López", "cambiar". With only two lines
            // left, the last joins the first.
            const qsizetype into = lines.size() - (lines.size() >= 3 ? 3 : 2);
            const QString joined = lines.takeAt(into + 1);
            lines[into] += QLatin1Char(' ') + joined;
        }
        for (QString& line : lines) {
            if (metrics.horizontalAdvance(line) > room)
                line = metrics.elidedText(line, Qt::ElideRight, room);
        }
        const QString fitted = lines.join(QLatin1Char('\n'));
        const QString whole = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Line breaks are turned back into spaces before comparing, so a label that is only
        // wrapped gets no tooltip. One cut with "…" differs and shows its whole text there.
        button->setToolTip(QString(fitted).replace(QLatin1Char('\n'), QLatin1Char(' ')) == whole ? QString()
                                                                                                 : whole);
        button->setText(fitted);
        top += heights.at(i);
    }
}

// A key with no registered action ends in notYet. Otherwise the task runs as a main flow with the
// store's database path.
void ActionsPanel::run(const QString& key) {
    MainContext& context = m_sale.context();
    const std::optional<RegisteredAction> action =
        ActionRegistry::instance().find(ActionSection::saleColumn, key);
    if (!action) {
        m_sale.notYet();
        return;
    }
    startMainFlow(action->run(context), context.store().databasePath());
}

} // namespace norvan
