/*
 * Builds the widget page of one stored document and runs the actions its bottom bar offers. The
 * model loads the detail and signals each change of state, upon which redraw throws away the body
 * and the bar and makes them again from what the model now holds. A bar button goes through run,
 * which holds the model's busy flag for the length of the action, and start, which hands the
 * coroutine to the main flow. The page can be destroyed while an action waits, so actions copy
 * what they need first and test a QPointer before they touch the page again. Those that save
 * something call changed, which tells the opener and reloads.
 */
#include "presentation/documents/document_detail_page.h"

#include "data/sale/write_off_recoveries.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/documents/document_parts.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/prompts.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "services/printing/print_service.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

namespace {

QLabel* detailLabel(const QString& text, QWidget* parent, bool bold = false, qreal pixelSize = 0) {
    auto* label = new QLabel(text, parent);
    // Names, legends and notes come from stored data, so they are shown as typed: with the default
    // format Qt would guess, and text that looks like HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    if (bold)
        font.setWeight(QFont::ExtraBold);
    // Pixels become points at 96 dpi, where one pixel is 0.75 points: 18 gives 13.5 and 12.5 gives
    // 9.375. The default of 0 leaves the size the label already has.
    if (pixelSize > 0)
        font.setPointSizeF(pixelSize * 0.75);
    label->setFont(font);
    return label;
}

QWidget* detailPairRow(const DetailItem& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    if (!item.key.isEmpty())
        row->setObjectName(item.key);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    // The caption keeps its one line and the value takes the rest of the row, wrapping only beyond
    // it: with both wrapping, a shift or a legend broke in two beside half a row of space.
    QLabel* caption = detailLabel(item.label, row);
    caption->setWordWrap(false);
    line->addWidget(caption, 0);
    QLabel* value = detailLabel(item.value, row, item.bold);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value, 1);
    return row;
}

// Every line is a widget with a layout of its own, so nothing aligns one row with the next except
// the fixed widths of quantity, unit and total. The names column takes what is left and wraps
// inside it; a second line is added under the name only when there is one.
QWidget* detailLineRow(const DetailItem& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    QLabel* quantity = detailLabel(item.quantity, row, true);
    quantity->setFixedWidth(44);
    line->addWidget(quantity, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(detailLabel(item.label, row));
    if (!item.value.isEmpty())
        names->addWidget(detailLabel(item.value, row, false, 12.5));
    line->addLayout(names, 1);
    QLabel* unit = detailLabel(item.unit, row);
    unit->setFixedWidth(90);
    unit->setAlignment(Qt::AlignRight | Qt::AlignTop);
    line->addWidget(unit, 0, Qt::AlignTop);
    QLabel* total = detailLabel(item.total, row, true);
    total->setFixedWidth(100);
    total->setAlignment(Qt::AlignRight | Qt::AlignTop);
    line->addWidget(total, 0, Qt::AlignTop);
    return row;
}

QPushButton* detailLinkRow(const DetailItem& item, QWidget* parent) {
    auto* link = new QPushButton(parent);
    link->setObjectName(item.key.isEmpty() ? QStringLiteral("detail-link") : item.key);
    link->setFlat(true);
    // A push button hints its size from its own text and icon and not from a layout placed in it,
    // so this minimum is what gives the two lines of text their room.
    link->setMinimumHeight(56);
    auto* line = new QHBoxLayout(link);
    line->setContentsMargins(8, 4, 8, 4);
    auto* icon = new QLabel(link);
    icon->setPixmap(symbolIcon(documentSymbol(item.icon), item.color).pixmap(24, 24));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(detailLabel(item.label, link, true));
    if (!item.value.isEmpty())
        texts->addWidget(detailLabel(item.value, link, false, 12.5));
    line->addLayout(texts, 1);
    line->addWidget(new QLabel(QStringLiteral("›"), link));
    // The labels cover the button, so they let the mouse through and press and hover land on the
    // button itself. This has to come after the last label is made, as it only reaches those that
    // exist by now.
    for (QLabel* label : link->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return link;
}

QFrame* detailDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// What is still to be collected of a written-off document, read from writeOffRecovery.remaining. A
// missing object, a missing field or a value that is not a number all give 0 instead of throwing.
qint64 recoveryRemaining(const Json& map) {
    const Json* recovery = jsonField(map, "writeOffRecovery");
    const Json* remaining = recovery ? jsonField(*recovery, "remaining") : nullptr;
    return remaining && remaining->is_number() ? remaining->get<qint64>() : 0;
}

// The drawer's pulse after cash changed hands on a document (paid back on a refund, else taken):
// none when the terminal does not open it for cash or has none, true when the pulse went out, false
// (and `troubled` said) when it failed or may not have.
QCoro::Task<std::optional<bool>> cashDrawer(MainContext& context, QString orderId, QString troubled,
                                            bool refund = false) {
    // The context may be torn down while the pulse is awaited; the guard is checked before the
    // message, the only use of the context after that wait.
    const QPointer<QObject> self(context.lifetime());
    std::optional<bool> opened = false;
    try {
        PosStore& store = context.store();
        PosPrintService& printing = context.printService();
        std::optional<QString> pulse;
        if (refund)
            pulse = co_await printing.cashRefundDrawer(store, orderId);
        else
            pulse = co_await printing.cashSaleDrawer(store, orderId);
        // The answer is told by its beginning, so any detail after the word does not matter:
        // nothing or "noDrawer…" empties the result, "failed…" and "uncertain…" leave false, and
        // any other text counts as a pulse sent.
        if (!pulse || pulse->startsWith(QStringLiteral("noDrawer")))
            opened.reset();
        else
            opened = !pulse->startsWith(QStringLiteral("failed")) &&
                     !pulse->startsWith(QStringLiteral("uncertain"));
    } catch (...) {
        // An exception is turned into a failed pulse and goes no further: the money is already
        // recorded by the time this runs, and the caller still has its remaining steps to do.
        opened = false;
    }
    // Only a definite false is reported. An empty result means there was no drawer to open, which
    // is no trouble to tell the cashier about.
    if (self && opened && !*opened)
        context.message(troubled, true);
    co_return opened;
}

} // namespace

DocumentDetailPage::DocumentDetailPage(MainContext& context, QString documentId,
                                       std::function<void()> changed, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent), m_context(context), m_changed(std::move(changed)), m_close(std::move(close)) {
    setObjectName(QStringLiteral("document-detail-page"));
    setAutoFillBackground(true);
    m_model = new DocumentDetailModel(context.store(), std::move(documentId), this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    QWidget* bar = documentTopBar(
        m_model->title(), QStringLiteral("detail-back"),
        [this] {
            // While an action runs the back button does nothing, so the page is not closed from
            // here under a running coroutine.
            if (!m_model->busy() && m_close)
                m_close();
        },
        &m_title, this);
    m_column->addWidget(bar);
    // The notice is a fixed part of the column, outside the body and bar that redraw replaces.
    // That is why a text set just before a reload is still on screen after it.
    m_notice = detailLabel(QString(), this, true);
    m_notice->setObjectName(QStringLiteral("detail-notice"));
    m_notice->setContentsMargins(16, 8, 16, 8);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->hide();
    m_column->addWidget(m_notice);
    // Connected before the load starts, so a change signalled from within load is not missed. The
    // direct redraw below gives the page its first body whether or not load has signalled anything
    // yet.
    connect(m_model, &DocumentDetailModel::stateChanged, this, &DocumentDetailPage::redraw);
    m_model->load();
    redraw();
}

void DocumentDetailPage::showNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->show();
}

// A click handler cannot await, so the task is handed to the main flow, together with the path of
// the database it belongs to.
void DocumentDetailPage::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_context.store().databasePath());
}

void DocumentDetailPage::redraw() {
    m_title->setText(m_model->title());
    // The old widgets go by deleteLater because redraw can be reached from a click on one of their
    // own buttons (retry, or an action setting the busy flag), and deleting that button while it
    // is still emitting would crash. The pointers are cleared at once, so when no new bar is made
    // the next redraw does not meet a dead one.
    for (QWidget** old : {&m_body, &m_bar}) {
        if (*old) {
            m_column->removeWidget(*old);
            (*old)->deleteLater();
            *old = nullptr;
        }
    }
    // Body first, then bar: both are appended to the column, so this order is what puts the bar at
    // the bottom.
    m_body = body();
    m_column->addWidget(m_body, 1);
    // actionsBar reads the detail without testing it, so it may be called only once there is one.
    if (m_model->detail()) {
        m_bar = actionsBar();
        m_column->addWidget(m_bar);
    }
}

QWidget* DocumentDetailPage::body() {
    // The error is tested before the detail, so if both are set the body shows the error with its
    // retry button, not the sections.
    if (m_model->error()) {
        auto* panel = new QWidget(this);
        auto* column = new QVBoxLayout(panel);
        column->addStretch();
        QLabel* error = sheetText(*m_model->error(), QStringLiteral("detail-error"), panel);
        error->setAlignment(Qt::AlignCenter);
        column->addWidget(error);
        column->addSpacing(12);
        QPushButton* retry =
            filledSheetButton(QStringLiteral("Reintentar"), QStringLiteral("detail-retry"), panel);
        connect(retry, &QPushButton::clicked, this, [this] { m_model->load(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch();
        return panel;
    }
    if (!m_model->detail())
        return loadingPanel(this);
    QScrollArea* scroll = touchList(QStringLiteral("document-detail"), this);
    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    for (const DetailSection& section : detailSections(*m_model->detail()))
        column->addWidget(sectionCard(section, content));
    column->addStretch();
    auto* holder = new QWidget(content);
    holder->setLayout(column);
    // The holder alone has a stretch factor, so it takes all the width up to 980 and the side
    // stretches share the rest. Margins aside, 900 goes wholly to the holder, while 1380 leaves
    // 400, 200 on each side.
    holder->setMaximumWidth(980);
    // Centred by the stretches beside it, not by an alignment: an aligned holder took the width its
    // wrapped values hinted at (half the page, the shift and the legend on two lines) and its
    // height was measured at the full width, which cut their second lines.
    outer->addStretch();
    outer->addWidget(holder, 1);
    outer->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget* DocumentDetailPage::sectionCard(const DetailSection& section, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setFrameShape(QFrame::StyledPanel);
    if (!section.key.isEmpty())
        card->setObjectName(section.key);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    QLabel* title = detailLabel(section.title, card, true, 18);
    column->addWidget(title);
    column->addSpacing(6);
    for (const DetailItem& item : section.items) {
        switch (item.kind) {
        case DetailItem::Kind::pair:
            column->addWidget(detailPairRow(item, card));
            break;
        case DetailItem::Kind::line:
            column->addWidget(detailLineRow(item, card));
            break;
        case DetailItem::Kind::text:
        // Both kinds are one wrapped label; the small one is set at 12.5 pixels and indented by
        // 16, which makes it read as belonging to the text above it.
        case DetailItem::Kind::smallText: {
            QLabel* text =
                detailLabel(item.label, card, item.bold, item.kind == DetailItem::Kind::smallText ? 12.5 : 0);
            if (!item.key.isEmpty())
                text->setObjectName(item.key);
            if (item.kind == DetailItem::Kind::smallText)
                text->setContentsMargins(16, 0, 0, 0);
            column->addWidget(text);
            break;
        }
        case DetailItem::Kind::divider:
            column->addWidget(detailDivider(card));
            break;
        case DetailItem::Kind::tags: {
            auto* tags = new QWidget(card);
            auto* flow = new FlowLayout(tags, 8);
            flow->setContentsMargins(0, 0, 0, 6);
            for (const DocumentTag& tag : item.tags)
                flow->addWidget(documentTagLabel(tag, tags));
            column->addWidget(tags);
            break;
        }
        case DetailItem::Kind::link:
        // Link and button do the same thing, opening the document named by the item's id. They
        // differ in looks: the link is a full-width row with its own icon label, the button keeps
        // its natural width at the left and carries the icon itself.
        case DetailItem::Kind::button: {
            QPushButton* link = item.kind == DetailItem::Kind::link ? detailLinkRow(item, card)
                                                                    : sheetButton(item.label, item.key, card);
            if (item.kind == DetailItem::Kind::button)
                link->setIcon(symbolIcon(documentSymbol(item.icon), palette().color(QPalette::ButtonText)));
            // Copied for the handler, since the item belongs to a temporary list that is gone as
            // soon as body returns, long before a click.
            const QString id = item.id;
            // Opening goes directly to start and not through run, so the busy flag is not held for
            // as long as the other document is open.
            connect(link, &QPushButton::clicked, this, [this, id] { start(openOther(id)); });
            column->addWidget(link, 0,
                              item.kind == DetailItem::Kind::button ? Qt::AlignLeft : Qt::Alignment());
            break;
        }
        }
    }
    return card;
}

// Turns the document's actions into buttons by matching their keys. An action whose key has no
// branch here gets no button, so a new action needs its branch as well as its entry in
// documentActions.
QWidget* DocumentDetailPage::actionsBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("detail-actions"));
    bar->setFrameShape(QFrame::NoFrame);
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(QStringLiteral("#detail-actions { border-top: 1px solid palette(mid); }"));
    auto* flow = new FlowLayout(bar, 8);
    flow->setContentsMargins(16, 8, 16, 8);
    const QColor ink = palette().color(QPalette::ButtonText);
    for (const DocumentAction& action : documentActions(*m_model->detail())) {
        // A function that makes the task, not the task itself: a QCoro task starts running when it
        // is created, so it must be created at the click, and anew for each click.
        std::function<QCoro::Task<void>()> body;
        if (action.key == QStringLiteral("detail-reprint"))
            body = [this] { return reprint(); };
        else if (action.key == QStringLiteral("detail-pdf"))
            body = [this] { return exportPdf(); };
        else if (action.key == QStringLiteral("detail-correct"))
            body = [this] { return correctPayment(); };
        else if (action.key == QStringLiteral("detail-recover-writeoff") && m_model->detail()->document)
            body = [this, document = *m_model->detail()->document,
                    remaining = recoveryRemaining(m_model->detail()->map)] {
                // This lambda is not a coroutine; it passes its captures by value into the one it
                // calls. The running task thus owns its copies and does not depend on the button,
                // which a redraw may delete meanwhile.
                return recoverWriteOff(document, remaining);
            };
        else if (action.key == QStringLiteral("detail-refund"))
            body = [this] { return refund(); };
        else if (action.key == QStringLiteral("detail-albaran"))
            body = [this] { return customerDocument(QStringLiteral("albaran")); };
        else if (action.key == QStringLiteral("detail-factura"))
            body = [this] { return customerDocument(QStringLiteral("factura")); };
        else
            continue;
        QPushButton* button = sheetButton(action.label, action.key, bar);
        if (action.key == QStringLiteral("detail-reprint"))
            button->setIcon(symbolIcon(Symbol::print, ink));
        button->setMinimumHeight(56);
        // The enabled state is set only here, so a change of the busy flag shows on the buttons
        // through a redraw.
        button->setEnabled(!m_model->busy());
        connect(button, &QPushButton::clicked, this, [this, body] { start(run(body)); });
        flow->addWidget(button);
    }
    return bar;
}

// For use after something was saved: the opener's callback runs first, then this page reads its
// document again.
void DocumentDetailPage::changed() {
    if (m_changed)
        m_changed();
    m_model->load();
}

QCoro::Task<void> DocumentDetailPage::openOther(QString id, QString notice) {
    // Everything the call needs is taken from the page before the wait, and no member is used
    // after it, so this page may go away while the other one is open. The callback is a copy for
    // the same reason.
    MainContext* state = &m_context;
    std::function<void()> changed = m_changed;
    co_await openDocument(*state, std::move(id), std::move(changed), std::move(notice));
}

QCoro::Task<void> DocumentDetailPage::run(std::function<QCoro::Task<void>()> body) {
    // Nothing is awaited between this test and setting the flag, so of two clicks in quick
    // succession only the first gets through, even if the second was queued before the buttons
    // were disabled.
    if (m_model->busy())
        co_return;
    // The model is a child of the page and dies with it, which can happen while the action waits.
    const QPointer<DocumentDetailModel> model(m_model);
    m_model->setBusy(true);
    // The exception is held back until the flag is released; otherwise one failed action would
    // leave the page busy, with its buttons disabled and the back button dead. It is then rethrown
    // for the main flow to deal with.
    std::exception_ptr failure;
    try {
        co_await body();
    } catch (...) {
        failure = std::current_exception();
    }
    if (model)
        model->setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DocumentDetailPage::reprint() {
    const QPointer<DocumentDetailPage> self(this);
    MainContext* state = &m_context;
    // A copy, as a reload during the waits can replace the model's detail.
    const DocumentDetail detail = *m_model->detail();
    if (jsonTextForm(detail.map.value("kind", Json(""))) == QStringLiteral("invoice")) {
        const Json invoice = detail.map.value("invoice", Json::object());
        const QString number = jsonTextForm(detail.map.value("number", Json("")));
        // The outcome is shared between the operation, which act takes over, and this coroutine,
        // which reads it afterwards. It stays empty if the print never completed, and then no
        // notice is given.
        auto print = std::make_shared<std::optional<DesignedPrint>>();
        MainContext::Operation printing =
            [state, invoice, print](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            *print = co_await state->printService().printInvoice(state->store(), invoice, std::nullopt,
                                                                 authorization);
        };
        ActOptions options;
        co_await state->act(std::move(printing), std::move(options));
        // This print's own outcome, never an earlier one's.
        if (*print)
            state->message(
                invoicePrintNotice(number, (*print)->printed, (*print)->label, (*print)->delivery));
    } else if (detail.document) {
        const Receipt receipt = *detail.document;
        MainContext::Operation printing =
            [state, receipt](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            // Receipts are reprinted by a feature that may not be set; in that case the operation
            // ends without printing.
            if (state->features().reprintReceipt)
                co_await state->features().reprintReceipt(receipt, authorization);
        };
        ActOptions options;
        co_await state->act(std::move(printing), std::move(options));
    }
    if (self)
        self->m_model->load();
}

QCoro::Task<void> DocumentDetailPage::exportPdf() {
    const QPointer<DocumentDetailPage> self(this);
    MainContext* state = &m_context;
    const DocumentDetail detail = *m_model->detail();
    const QString number = jsonTextForm(detail.map.value("number", Json("")));
    FileRequest request;
    request.title = QStringLiteral("Exportar PDF");
    // A document numbered A-12 is offered as Norvan-A-12.pdf.
    request.suggestedName = QStringLiteral("Norvan-") + number + QStringLiteral(".pdf");
    request.types = {FileTypeGroup{QStringLiteral("PDF"), {QStringLiteral("pdf")}}};
    const std::optional<QString> path = co_await state->prompts().saveFile(std::move(request));
    // No path means the file dialog was cancelled, and nothing is written.
    if (!path || !self)
        co_return;
    const QString chosen = *path;
    const bool invoice = jsonTextForm(detail.map.value("kind", Json(""))) == QStringLiteral("invoice");
    const Json invoiceMap = detail.map.value("invoice", Json::object());
    const std::optional<Receipt> receipt = detail.document;
    // Captured by value, since act keeps the operation and may run it a second time once it has
    // been authorised. An invoice is exported from its JSON, anything else from the stored
    // receipt.
    MainContext::Operation exporting = [state, chosen, invoice, invoiceMap, receipt](
                                           const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        if (invoice)
            co_await state->printService().exportStoredInvoice(
                state->store(), invoiceMap, PosPrintService::saveToFile(chosen), authorization);
        else if (receipt)
            co_await state->printService().exportStoredReceipt(
                state->store(), *receipt, PosPrintService::saveToFile(chosen), authorization);
    };
    ActOptions options;
    options.success = QStringLiteral("PDF guardado: ") + chosen;
    co_await state->act(std::move(exporting), std::move(options));
    if (self)
        self->m_model->load();
}

QCoro::Task<void> DocumentDetailPage::refund() {
    const QPointer<DocumentDetailPage> self(this);
    MainContext* state = &m_context;
    const std::optional<Receipt> receipt = m_model->detail()->document;
    if (!receipt)
        co_return;
    const std::optional<Receipt> refund = co_await refundForm(*state, *receipt);
    if (!refund || !self)
        co_return;
    const bool cash = jsonTextForm(refund->snapshot.value("method", Json(""))) == QStringLiteral("cash");
    QString said = QStringLiteral("Devolución ") + refund->number + QStringLiteral(" guardada: ") +
                   money(-refund->total) + (cash ? QStringLiteral(" en efectivo.") : QStringLiteral("."));
    // Comes before the drawer, so the opener and this page already reflect the saved refund
    // whatever happens with the pulse or the confirmation.
    self->changed();
    // The money goes back from the drawer: it opens as for a cash charge, when the terminal is set so,
    // and only then is its handing over confirmed.
    if (cash) {
        const QString orderId = jsonTextForm(refund->snapshot.value("orderId", Json("")));
        const QString troubled = QStringLiteral(
            "La devolución está guardada, pero no se pudo confirmar el cajón. Compruébalo antes de repetir.");
        const std::optional<bool> opened = co_await cashDrawer(*state, orderId, troubled, true);
        if (!self)
            co_return;
        // No drawer and a failed pulse come to the same here: the texts claim an open drawer only
        // when the pulse is known to have gone out.
        const bool pulsed = opened && *opened;
        ConfirmRequest handed;
        handed.title = QStringLiteral("Entrega el dinero");
        handed.text = money(-refund->total) + QStringLiteral(" · ") + refund->number + QLatin1Char('\n') +
                      (pulsed ? QStringLiteral("Cajón abierto. ") : QString()) +
                      QStringLiteral("Confirma que has devuelto el dinero al cliente.");
        handed.noLabel = QStringLiteral("Dinero entregado");
        // The refund is saved: there is nothing to cancel, only the handing over to confirm.
        handed.dismissible = false;
        co_await state->prompts().confirm(std::move(handed));
        if (!self)
            co_return;
        said += pulsed ? QStringLiteral(" Cajón abierto; dinero entregado al cliente.")
                       : QStringLiteral(" Dinero entregado al cliente.");
    }
    // Said on the refund's own page, which opens over this one.
    const QString refundId = refund->id;
    // Started as a task of its own and not awaited, so this action can end and run can release the
    // busy flag without waiting for the refund's page.
    self->start(self->openOther(refundId, said));
}

// Makes an "albaran" or a "factura" from the receipt, depending on kind. The page is reloaded only
// if invoiceFor reports that one was made.
QCoro::Task<void> DocumentDetailPage::customerDocument(QString kind) {
    const QPointer<DocumentDetailPage> self(this);
    MainContext* state = &m_context;
    const std::optional<Receipt> receipt = m_model->detail()->document;
    if (!receipt)
        co_return;
    const bool made = co_await invoiceFor(*state, *receipt, std::move(kind));
    if (made && self)
        self->changed();
}

QCoro::Task<void> DocumentDetailPage::correctPayment() {
    const QPointer<DocumentDetailPage> self(this);
    MainFeatures& features = m_context.features();
    const std::optional<Receipt> receipt = m_model->detail()->document;
    // Without a receipt there is no order to correct, and the feature may not be set; calling an
    // empty std::function would throw.
    if (!receipt || !features.correctPayment)
        co_return;
    const QString orderId = jsonTextForm(receipt->snapshot.value("orderId", Json("")));
    const bool saved = co_await features.correctPayment(orderId);
    if (saved && self) {
        // The notice can be set before the reload because redraw leaves it alone.
        self->showNotice(QStringLiteral("Corrección guardada; el cobro original se conserva."));
        self->changed();
    }
}

QCoro::Task<void> DocumentDetailPage::recoverWriteOff(Receipt document, qint64 remaining) {
    const QPointer<DocumentDetailPage> self(this);
    MainContext* state = &m_context;
    PosStore* store = &m_context.store();
    // The terminal's settings prepare the payment dialog: the default payment method, whether to
    // ask for the amount handed over, and whether that starts equal to the total. The amount to
    // pay is what remains of the write-off.
    TpvOperations options(*store);
    const PaymentDialogInputs inputs = paymentDialogInputs(
        remaining, std::nullopt, QStringLiteral("Impago ") + document.number, false,
        state->data().paymentMethods, options.tpvText(QString::fromLatin1(option::formaPagoDefecto)),
        options.tpvBool(QString::fromLatin1(option::pedirEntregado)),
        options.tpvBool(QString::fromLatin1(option::entregadoIgualTotal)));
    const std::optional<PaymentInput> input = co_await state->prompts().payment(inputs);
    if (!self || !input)
        co_return;
    // Made once per confirmation, so an authorised rerun replays instead of collecting twice.
    const WriteOffCollection collection{document.id,       input->cash(),  input->card(),
                                        input->tendered(), input->bizum(), newId()};
    // Filled only when the collection went through. Empty after act, it stops everything below: no
    // notice, no drawer, no proof of payment.
    auto result = std::make_shared<std::optional<Json>>();
    MainContext::Operation collect = [store, collection,
                                      result](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *result = WriteOffRecoveries(*store).collectWriteOff(collection, authorization);
        co_return;
    };
    ActOptions collectOptions;
    collectOptions.action = QStringLiteral("Recuperar impago");
    co_await state->act(std::move(collect), std::move(collectOptions));
    if (!*result || !self)
        co_return;
    const Json collected = **result;
    self->showNotice(writeOffRecoveredNotice(collected));
    self->changed();
    // Cash taken opens the drawer as a charge does, when the terminal is set so.
    if (input->cash() > 0) {
        const QString orderId = jsonTextForm(collected.value("orderId", Json("")));
        const QString troubled = QStringLiteral(
            "El cobro está guardado, pero no se pudo confirmar el cajón. Compruébalo antes de repetir.");
        co_await cashDrawer(*state, orderId, troubled);
        if (!self)
            co_return;
    }
    if (!input->printReceipt())
        co_return;
    const QString proof = writeOffProofText(collected);
    // The proof is printed in an act of its own, after the collection has finished, so a print
    // that fails or is run again does not touch the money.
    MainContext::Operation print = [state, store, proof](const OneOffAuthorization*) -> QCoro::Task<void> {
        const DesignedPrint printed = co_await state->printService().printConfigured(
            *store, QStringLiteral("COBRO DE IMPAGO"), proof, 1);
        // A print that did not happen is thrown as an error so that act does not take it for a
        // success; the text makes clear that the collection stands and must not be repeated.
        if (!printed.printed)
            throw PosException(QStringLiteral("Cobro guardado. Impresión cancelada; no vuelvas a cobrar."));
    };
    ActOptions printOptions;
    co_await state->act(std::move(print), std::move(printOptions));
}

} // namespace norvan
