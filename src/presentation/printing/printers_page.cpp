/*
 * Shows the configured printers and the printer each print target uses, and turns clicks into
 * tasks of a PrintersPageModel that the page owns. The model's changed signal leads to redraw(),
 * which discards the whole body and builds another from the model's current state, so the cards
 * keep no state of their own. The scroll position and the add button live on the page, outside
 * that body, because they must outlast it. When the model wants a printer edited it calls back
 * into openEditor(), which shows the sheet and returns its answer.
 */
#include "presentation/printing/printers_page.h"

#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "presentation/printing/printer_editor.h"
#include "presentation/printing/printers_page_model.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/local_load_error.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/painted_controls.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "services/printing/print_service.h"

#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* emphasised(const QString& text, QWidget* parent, qreal scale, int weight) {
    QLabel* label = sheetText(text, QString(), parent);
    QFont font = label->font();
    // Scales the size the label already has, so the texts stay in proportion to their base: a
    // 10-point label at 1.15 becomes 11.5 points.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

QFrame* cardFrame(const QString& id, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(id);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

// The editor as a sheet over the window; none when it closed without a printer.
QCoro::Task<std::optional<PrinterDevice>> openEditor(QPointer<QWidget> anchor, PosPrintService* printer,
                                                     Prompts* prompts, std::optional<PrinterDevice> device,
                                                     std::optional<QString> error) {
    // The anchor is a weak pointer because the page can be destroyed before this runs. Without a
    // page or a window the result is none, the same as a dismissed sheet, and the model's edit()
    // ends.
    TerminalWindow* window = anchor ? TerminalWindow::of(anchor) : nullptr;
    if (!window)
        co_return std::nullopt;
    // Shared with the sheet, which writes the edited printer into it. The value is read after
    // showSheet() finishes, so it must not depend on the sheet still existing.
    auto answer = std::make_shared<std::optional<PrinterDevice>>();
    // The captured printer pointer lives in this closure, not in the coroutine it starts, so
    // whoever awaits the task must keep the closure alive until the task ends.
    const PrinterEditor::Installed installed = [printer]() -> QCoro::Task<QStringList> {
        QStringList names;
        const QList<SystemPrinter> queues = co_await printer->driver().printers();
        for (const SystemPrinter& queue : queues)
            names.append(queue.displayName);
        co_return names;
    };
    auto* editor = new PrinterEditor(std::move(device), std::move(error), installed, answer, *prompts);
    co_await window->navigator()->showSheet(editor);
    const std::optional<PrinterDevice> edited = *answer;
    co_return edited;
}

} // namespace

PrintersPage::PrintersPage(PosStore& store, PosPrintService& printer, Prompts& prompts,
                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(store) {
    setObjectName(QStringLiteral("printers-page"));
    // The opener below is stored in the model and used from a coroutine, so it holds the page
    // weakly instead of through a bare this.
    const QPointer<QWidget> self(this);
    PosPrintService* service = &printer;
    // As a child of the page the model is destroyed with it; its suspended tasks notice this
    // through their own weak pointers.
    m_model = new PrintersPageModel(
        store, printer, prompts,
        [self, service, answers = &prompts](std::optional<PrinterDevice> device,
                                            std::optional<QString> error) {
            return openEditor(self, service, answers, std::move(device), std::move(error));
        },
        this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    QToolButton* back = nullptr;
    m_column->addWidget(editorTopBar(QStringLiteral("printers"), QStringLiteral("Impresoras"),
                                     QStringLiteral("Tickets, comandas y cajón · Fiscal no conectado"), this,
                                     &back, nullptr));
    connect(back, &QToolButton::clicked, this, [close] {
        // The callback may be empty, and calling an empty std::function throws.
        if (close)
            close();
    });
    // Beneath the bar: beside the fixed buttons it left the title a hundred pixels at 1024, in four
    // lines.
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(16, 8, 16, 0);
    actions->addStretch(1);
    auto* add = filledSheetButton(QStringLiteral("Añadir impresora"), QStringLiteral("printer-add"), this);
    add->setIcon(symbolIcon(Symbol::add, themeColor(Role::onFilled)));
    const QString path = store.databasePath();
    connect(add, &QPushButton::clicked, this,
            [this, path] { startMainFlow(m_model->edit(std::nullopt), path); });
    actions->addWidget(add);
    m_add = add;
    m_column->addLayout(actions);

    connect(m_model, &PrintersPageModel::changed, this, &PrintersPage::redraw);
    connect(m_model, &PrintersPageModel::notice, this, &PrintersPage::showNotice);
    // Has to come last. load() emits changed() twice before it returns, and redraw() then uses
    // m_add and m_column, so the widgets and connections must already exist. Those two signals
    // also build the first body, which the constructor does not do itself.
    m_model->load();
}

void PrintersPage::showNotice(const QString& text, bool failed) {
    // A page that is not inside a terminal window has nowhere to show the notice, so it is
    // dropped.
    if (TerminalWindow* window = TerminalWindow::of(this))
        Q_EMIT window->notices().snackBarNotice(Notice{text, failed, 4000});
}

void PrintersPage::redraw() {
    // The add button is not part of the body and is not rebuilt, so its enabled state has to be
    // brought up to date by hand.
    m_add->setEnabled(!m_model->busy());
    if (m_body) {
        // When the old body is not a scroll area, m_scrolled keeps the last list's value. That
        // carries the position over a reload, where the loading panel stands between the old list
        // and the new one.
        if (auto* list = qobject_cast<QScrollArea*>(m_body))
            m_scrolled = list->verticalScrollBar()->value();
        m_column->removeWidget(m_body);
        // A redraw can be running inside the click of a button that belongs to this body: the
        // click starts a task, the task sets busy, and that emits changed(). Deleting the body at
        // once would destroy the button while its signal is still being delivered.
        m_body->deleteLater();
    }
    m_body = body();
    m_column->addWidget(m_body, 1);
    // Every choice redraws the page: the new list opens where the old one was.
    if (auto* list = qobject_cast<QScrollArea*>(m_body))
        keepScrolled(list->verticalScrollBar(), m_scrolled);
}

QWidget* PrintersPage::body() {
    if (m_model->loading()) {
        return loadingPanel(this);
    }
    // Retrying starts load() again, whose first signal replaces this panel. The callback can
    // capture the page directly because the page is the panel's parent and outlives it.
    if (m_model->failed())
        return new LocalLoadError([this] { m_model->load(); }, this);

    auto* scroll = touchList(QStringLiteral("printers-list"), this);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(sheetText(platformSentence(PlatformSentence::deliveryProvesNoPaper), QString(), list));
    // The card for an empty list is an addition, not a replacement: the assignments further down
    // are drawn even when there are no printers.
    if (m_model->devices().isEmpty()) {
        QFrame* empty = cardFrame(QStringLiteral("printers-empty"), list);
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(16, 12, 16, 12);
        auto* icon = new QLabel(empty);
        icon->setPixmap(symbolIcon(Symbol::warning, themeColor(Role::warningIcon)).pixmap(32, 32));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->addWidget(emphasised(QStringLiteral("Aún no hay impresoras"), empty, 1.1, QFont::DemiBold));
        texts->addWidget(sheetText(platformSentence(PlatformSentence::noPrinterYet), QString(), empty));
        row->addLayout(texts, 1);
        column->addWidget(empty);
    }
    for (const PrinterDevice& device : m_model->devices())
        column->addWidget(deviceCard(device, list));
    column->addSpacing(8);
    column->addWidget(emphasised(QStringLiteral("Qué imprime cada una"), list, 1.2, QFont::Bold));
    column->addWidget(
        sheetText(QStringLiteral("El respaldo solo se usa si en la principal no ha salido nada (no "
                                 "conecta, sin papel o tapa abierta). Si una impresión queda a medias, "
                                 "no se repite sola."),
                  QString(), list));
    // The text follows the option as load() last read it. Actions end in a reload, so a "Sí" given
    // while assigning a printer shows here without further wiring.
    QLabel* sending = emphasised(PrintersPageModel::preparationSendingText(m_model->sendsPreparation()), list,
                                 1.0, QFont::DemiBold);
    sending->setObjectName(QStringLiteral("printers-preparation-sending"));
    // The notice of a save (test the printer) must not hide what the page says is sent.
    keepNoticesOff(sending);
    column->addWidget(sending);
    for (const PrintTarget& target : m_model->targets())
        column->addWidget(assignmentCard(target, list));
    // Takes up the spare height, so a short list stays at the top instead of spreading its cards
    // out.
    column->addStretch();
    // Called once the layout is in place, as QScrollArea requires for its content to show; the
    // scroll area then owns the list.
    scroll->setWidget(list);
    return scroll;
}

QWidget* PrintersPage::deviceCard(const PrinterDevice& device, QWidget* parent) {
    const QString id = device.id();
    QFrame* card = cardFrame(QStringLiteral("printer-") + id, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(card);
    icon->setPixmap(symbolIcon(Symbol::printing, palette().color(QPalette::Text)).pixmap(28, 28));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(emphasised(device.name(), card, 1.15, QFont::Bold));
    texts->addWidget(sheetText(device.summary(), QString(), card));
    // There is a status only after checkStatus() has stored one for this id. The model holds it,
    // so it survives the rebuilding of the card.
    if (m_model->statuses().contains(id)) {
        QLabel* status = emphasised(m_model->statuses().value(id), card, 1.0, QFont::DemiBold);
        status->setObjectName(QStringLiteral("printer-status-") + id);
        texts->addWidget(status);
    }
    head->addLayout(texts, 1);
    column->addLayout(head);

    auto* row = new QWidget(card);
    auto* flow = new FlowLayout(row, 8);
    // Read once for the whole card. A change of the busy flag emits changed(), which builds new
    // cards, so the buttons need no later update.
    const bool idle = !m_model->busy();
    const QString path = m_store.databasePath();
    // The helper captures by reference because it is used only within this function. The click
    // handler outlives the function, so it takes copies of the task and the path.
    const auto add = [&](const QString& text, const QString& key, std::optional<Symbol> symbol, bool flat,
                         std::function<QCoro::Task<void>()> run) {
        QPushButton* button = sheetButton(text, key, row);
        if (flat)
            button->setFlat(true);
        else if (symbol)
            button->setIcon(symbolIcon(*symbol, palette().color(QPalette::ButtonText)));
        button->setEnabled(idle);
        connect(button, &QPushButton::clicked, this, [run, path] { startMainFlow(run(), path); });
        flow->addWidget(button);
    };
    PrintersPageModel* model = m_model;
    add(QStringLiteral("Página de prueba"), QStringLiteral("printer-test-") + id, Symbol::printing, false,
        [model, device] { return model->testPage(device); });
    // The buttons depend on the device: an ESC/POS printer with a drawer gets all five, while a
    // PDF one without a drawer gets test, edit and archive.
    if (device.mode() == QLatin1String("escpos"))
        add(QStringLiteral("Comprobar estado"), QStringLiteral("printer-status-button-") + id, Symbol::reload,
            false, [model, device] { return model->checkStatus(device); });
    if (device.drawer())
        add(QStringLiteral("Probar cajón"), QStringLiteral("printer-drawer-") + id, Symbol::cash, false,
            [model, device] { return model->testDrawer(device); });
    add(QStringLiteral("Editar"), QStringLiteral("printer-edit-") + id, std::nullopt, true,
        [model, device] { return model->edit(device); });
    add(QStringLiteral("Archivar"), QStringLiteral("printer-archive-") + id, std::nullopt, true,
        [model, id] { return model->archive(id); });
    column->addWidget(row);
    return card;
}

QWidget* PrintersPage::assignmentCard(const PrintTarget& target, QWidget* parent) {
    QFrame* card = cardFrame(QStringLiteral("assign-") + target.id, parent);
    auto* flow = new FlowLayout(card, 12);
    card->setContentsMargins(16, 12, 16, 12);
    QLabel* name = emphasised(target.label, card, 1.0, QFont::DemiBold);
    name->setFixedWidth(260);
    flow->addWidget(name);
    const PrinterAssignment assigned = m_model->assignment(target.id);
    const QString path = m_store.databasePath();
    // Two pickers for each target, the primary first and then the backup.
    for (const bool backup : {false, true}) {
        const std::optional<QString>& current = backup ? assigned.backup : assigned.primary;
        QPushButton* menu =
            pickerButton(QStringLiteral("assign-") + target.id +
                             (backup ? QStringLiteral("-backup-") : QStringLiteral("-primary-")) +
                             current.value_or(QStringLiteral("null")),
                         card);
        menu->setText(m_model->assignedLabel(target.id, backup));
        // A backup can be picked only once there is a primary. This matches assignmentAfter(),
        // which clears the backup together with the primary.
        menu->setEnabled(!m_model->busy() && (!backup || assigned.primary));
        PrintersPageModel* model = m_model;
        // target refers to an element of the model's list, which load() replaces, so the handler
        // keeps its own copy of the id.
        const QString targetId = target.id;
        connect(menu, &QPushButton::clicked, this, [model, targetId, backup, path] {
            startMainFlow(model->pickAssignment(targetId, backup), path);
        });
        auto* labelled = new QWidget(card);
        labelled->setFixedWidth(260); // on the holder: the theme's polish resets a button's own minimum
        auto* stack = new QVBoxLayout(labelled);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        auto* caption =
            new QLabel(backup ? QStringLiteral("Respaldo") : QStringLiteral("Principal"), labelled);
        caption->setBuddy(menu); // a notice keeps off it as off the picker
        stack->addWidget(caption);
        menu->setParent(labelled);
        stack->addWidget(menu);
        flow->addWidget(labelled);
    }
    return card;
}

} // namespace norvan
