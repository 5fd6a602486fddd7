/*
 * Draws the list of tariffs and turns clicks into actions of its model. The constructor builds a
 * bar that stays for the page's life, hands the model the sheets it may open, and then loads. From
 * there data flows one way: a click starts a model coroutine through startMainFlow, the model
 * emits changed, and redraw() replaces the whole area under the bar with a new body() read from
 * the model's state. Cards and their buttons hold no state, so no pointer to them survives a
 * change. The signal is connected before load(), which reports through it.
 */
#include "presentation/catalogue/tariffs_page.h"

#include "data/store/pos_store.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "presentation/catalogue/catalogue_config_dialog.h"
#include "presentation/catalogue/tariff_rule_dialog.h"
#include "presentation/catalogue/tariffs_page_model.h"
#include "presentation/prompts.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/local_load_error.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A tariff without an id yields the text form of a null Json instead of throwing. The id also goes
// into the object names of the card and its buttons.
QString idOf(const Json& tariff) {
    return jsonTextForm(tariff.value("id", Json()));
}

QString nameOf(const Json& tariff) {
    return jsonTextForm(tariff.value("name", Json()));
}

// Scales the label's own font, so the title follows the theme's size: 1.3 turns 10 pt into 13 pt.
QLabel* titled(const QString& text, QWidget* parent, qreal scale) {
    QLabel* label = sheetText(text, QString(), parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

// A round tag in the tariff's colour, for its card.
QLabel* colorTag(qint64 argb, QWidget* parent) {
    auto* tag = new QLabel(parent);
    // The radius in the style below is half of this side, which makes the square a circle; change
    // both together.
    tag->setFixedSize(28, 28);
    // The colour is cut to its low 32 bits, read as alpha, red, green and blue, and written as
    // #AARRGGBB, a form style sheets accept with its alpha.
    tag->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 14px; }")
                           .arg(QColor::fromRgba(quint32(argb)).name(QColor::HexArgb)));
    return tag;
}

QFrame* card(const QString& id, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(id);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

} // namespace

TariffsPage::TariffsPage(PosStore& store, Prompts& prompts, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("tariffs-page"));
    // The dialogs below are coroutines that may be reached when the page is already gone. The
    // guarded pointer turns null then, and they end without opening a sheet.
    const QPointer<QWidget> self(this);
    PosStore* shared = &store;
    Prompts* asked = &prompts;
    TariffsPageModel::Dialogs dialogs;
    dialogs.edit = [self, shared, asked](std::optional<Json> tariff) -> QCoro::Task<void> {
        TerminalWindow* window = self ? TerminalWindow::of(self) : nullptr;
        if (window)
            co_await showCatalogueConfig(window->navigator(), *shared, *asked, QStringLiteral("tariff"),
                                         std::move(tariff));
    };
    dialogs.rule = [self, shared, asked](Json tariff, QList<Json> tariffs) -> QCoro::Task<void> {
        TerminalWindow* window = self ? TerminalWindow::of(self) : nullptr;
        if (window)
            co_await showTariffRule(window->navigator(), *shared, *asked, std::move(tariff),
                                    std::move(tariffs));
    };
    // Asks which tariff takes over and answers with its id. The options are added in the order of
    // `others`, so the chosen index leads straight back to the tariff; filtering or sorting only
    // one of the two would retire onto the wrong one.
    dialogs.replacement = [asked](Json tariff, QList<Json> others) -> QCoro::Task<std::optional<QString>> {
        ChooseRequest request;
        request.title = QStringLiteral("Retirar «") + nameOf(tariff) + QStringLiteral("»");
        request.subtitle = QStringLiteral(
            "Se oculta de la venta. Sus precios y el historial se conservan y podrás recuperarla. Elige la "
            "tarifa para sus zonas y mesas. Las cuentas abiertas deben resolverse antes; no se recalcula "
            "ningún consumo.");
        for (const Json& other : others)
            request.options.append(QStringLiteral("Usar ") + nameOf(other));
        const std::optional<int> chosen = co_await asked->choose(std::move(request));
        // Cancelling and an index outside the list both count as no choice, and the model then
        // retires nothing.
        if (!chosen || *chosen < 0 || *chosen >= others.size())
            co_return std::nullopt;
        co_return idOf(others[*chosen]);
    };
    m_model = new TariffsPageModel(store, std::move(dialogs), this);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tariffs-app-bar"));
    bar->setMinimumHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 4);
    row->setSpacing(10);
    QToolButton* back = pageBackButton(QStringLiteral("tariffs-back"), bar);
    back->setIconSize(QSize(24, 24));
    connect(back, &QToolButton::clicked, this, [close] {
        if (close)
            close();
    });
    row->addWidget(back);
    row->addWidget(titled(QStringLiteral("Tarifas"), bar, 1.3), 1);
    m_add = filledSheetButton(QStringLiteral("Nueva tarifa"), QStringLiteral("tariff-new"), bar);
    m_add->setIcon(symbolIcon(Symbol::add, themeColor(Role::onFilled)));
    const QString path = store.databasePath();
    connect(m_add, &QPushButton::clicked, this,
            [this, path] { startMainFlow(m_model->edit(std::nullopt), path); });
    row->addWidget(m_add);
    row->addWidget(new FixedButtonsGap(bar));
    m_column->addWidget(bar);

    connect(m_model, &TariffsPageModel::changed, this, &TariffsPage::redraw);
    // The model starts out loading, so this first body is the loading panel; load() then replaces
    // it through changed.
    redraw();
    m_model->load();
}

void TariffsPage::redraw() {
    // The add button sits in the bar and outlives the redraws, so its state is set here; the
    // buttons in the body get theirs when they are built.
    m_add->setEnabled(!m_model->busy());
    // The old body may hold the very button whose click led here, because the model emits changed
    // as soon as an action starts. It is therefore hidden and taken out of the layout now, but
    // deleted only once control is back in the event loop.
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body();
    m_column->addWidget(m_body, 1);
}

// Builds one of three views for the model's present state: loading, failed, or the list. A failed
// reload shows the error panel with its retry in place of the cards, even though the model still
// has the earlier lists.
QWidget* TariffsPage::body() {
    if (m_model->loading()) {
        return loadingPanel(this);
    }
    if (m_model->failed())
        return new LocalLoadError([this] { m_model->load(); }, this);

    auto* scroll = touchList(QStringLiteral("tariffs-list"), this);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(sheetText(QStringLiteral("Fiscal no conectado"), QString(), list));
    column->addWidget(sheetText(
        QStringLiteral("Una tarifa para cada ocasión. Cambiar la tarifa de venta solo afecta a lo que "
                       "añadas después: un ticket puede conservar consumos de barra, salón y terraza."),
        QString(), list));
    // The sentence of the last refused action. The model drops it when the next action starts, so
    // it disappears with that redraw.
    if (const std::optional<QString>& message = m_model->message()) {
        QLabel* error = sheetError(QStringLiteral("tariff-error"), list);
        error->setText(*message);
        error->show();
        column->addWidget(error);
    }
    for (const Json& tariff : m_model->tariffs())
        column->addWidget(activeCard(tariff, list));
    if (!m_model->retired().isEmpty()) {
        column->addSpacing(8);
        column->addWidget(titled(QStringLiteral("Retiradas · historial conservado"), list, 1.1));
        for (const Json& tariff : m_model->retired())
            column->addWidget(retiredCard(tariff, list));
    }
    // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
    column->addStretch();
    scroll->setWidget(list);
    return scroll;
}

// A button that starts a model action. Its enabled state is fixed when it is built, which is
// enough because the model emits changed whenever busy flips and the button is then built anew.
QPushButton* TariffsPage::action(const QString& text, const QString& key, QWidget* parent,
                                 std::function<QCoro::Task<void>()> run) {
    QPushButton* button = sheetButton(text, key, parent);
    button->setEnabled(!m_model->busy());
    const QString path = m_store.databasePath();
    connect(button, &QPushButton::clicked, this, [run, path] { startMainFlow(run(), path); });
    return button;
}

QWidget* TariffsPage::activeCard(const Json& tariff, QWidget* parent) {
    const QString id = idOf(tariff);
    QFrame* frame = card(QStringLiteral("tariff-") + id, parent);
    // The flow has no margins of its own: a column around it keeps the card's.
    auto* framed = new QVBoxLayout(frame);
    framed->setContentsMargins(16, 12, 16, 12);
    auto* inner = new QWidget(frame);
    framed->addWidget(inner);
    auto* flow = new FlowLayout(inner, 10);
    auto* head = new QWidget(inner);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(colorTag(tariffColor(tariff), head), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titled(nameOf(tariff), head, 1.1));
    texts->addWidget(sheetText(m_model->summary(tariff), QStringLiteral("tariff-summary-") + id, head));
    row->addLayout(texts, 1);
    // The limits keep the name and summary readable while the action buttons flow around them.
    head->setMinimumWidth(360);
    head->setMaximumWidth(560);
    flow->addWidget(head);
    // The handlers copy the tariff: `tariff` refers to an element of the model's list, which
    // load() replaces while the click's action is still running.
    TariffsPageModel* model = m_model;
    flow->addWidget(action(QStringLiteral("Regla de precio"), QStringLiteral("tariff-rule-") + id, inner,
                           [model, tariff] { return model->rule(tariff); }));
    flow->addWidget(action(QStringLiteral("Editar"), QStringLiteral("tariff-edit-") + id, inner,
                           [model, tariff] { return model->edit(tariff); }));
    // The base tariff, the one with id "barra", gets no such button.
    if (TariffsPageModel::canRetire(tariff))
        flow->addWidget(action(QStringLiteral("Retirar"), QStringLiteral("tariff-retire-") + id, inner,
                               [model, tariff] { return model->retire(tariff); }));
    return frame;
}

// Same frame as an active card, but with a plain row, since there is a single action. Restoring
// needs only the id, so the handler does not copy the whole tariff.
QWidget* TariffsPage::retiredCard(const Json& tariff, QWidget* parent) {
    const QString id = idOf(tariff);
    QFrame* frame = card(QStringLiteral("tariff-retired-") + id, parent);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 16, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(titled(nameOf(tariff), frame, 1.0));
    texts->addWidget(
        sheetText(QStringLiteral("No aparece al vender. Recuperarla no cambia la tarifa de ninguna mesa."),
                  QString(), frame));
    row->addLayout(texts, 1);
    TariffsPageModel* model = m_model;
    row->addWidget(action(QStringLiteral("Recuperar"), QStringLiteral("tariff-restore-") + id, frame,
                          [model, id] { return model->restore(id); }));
    return frame;
}

} // namespace norvan
