/*
 * Builds the ticket designer's page around its model and keeps the widgets in step with it. User
 * actions call the model, and its changed signal leads back to follow, which picks the loading,
 * error or content body and updates the chips and buttons. The editor sections are remade only
 * when the kind or the editor revision differs from what was last built; otherwise their
 * refreshers bring the existing controls up to date, and the preview is redrawn last. The content
 * is made on the first pass with neither a load error nor a running load, then kept, so the
 * pointers to its widgets are null before that.
 */
#include "presentation/printing/ticket_designer_page.h"

#include "data/store/pos_store.h"
#include "presentation/printing/design_edits.h"
#include "presentation/printing/ticket_preview.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/window/terminal_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

namespace {

// Indexed with day - 1, because the model counts weekdays from 1 (Monday) to 7 (Sunday).
const QStringList weekdayNames{QStringLiteral("lunes"),     QStringLiteral("martes"),
                               QStringLiteral("miércoles"), QStringLiteral("jueves"),
                               QStringLiteral("viernes"),   QStringLiteral("sábado"),
                               QStringLiteral("domingo")};

QLabel* designerCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    return label;
}

} // namespace

// The model is a child of the page and goes with it. The store and the prompts are held by
// reference, so both must outlive the page.
TicketDesignerPage::TicketDesignerPage(PosStore& store, Prompts& prompts,
                                       TicketDesignerModel::PrintServices services, QWidget* parent)
    : QWidget(parent), m_prompts(prompts),
      m_model(new TicketDesignerModel(store, prompts, std::move(services), this)),
      m_path(store.databasePath()) {
    setObjectName(QStringLiteral("ticket-designer-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // editorTopBar fills in this pointer through its address, so the connection has to come after
    // the call.
    QToolButton* back = nullptr;
    outer->addWidget(editorTopBar(QStringLiteral("designer"), QStringLiteral("Diseño de tickets"), QString(),
                                  this, &back, nullptr));
    connect(back, &QToolButton::clicked, this, &TicketDesignerPage::leaveRequested);

    auto* body = new QWidget(this);
    // Shows one of the three bodies at a time: loading, error or content. The last two are added
    // by follow when they are first needed.
    m_body = new QStackedLayout(body);
    m_loading = loadingPanel(body);
    m_body->addWidget(m_loading);
    outer->addWidget(body, 1);

    connect(m_model, &TicketDesignerModel::changed, this, &TicketDesignerPage::follow);
    connect(m_model, &TicketDesignerModel::notice, this, &TicketDesignerPage::showNotice);
    // Called once by hand, so the page has a current body before the model emits anything.
    follow();
    // Once shown: the page opens at once with its busy body.
    QTimer::singleShot(0, this, [this] { m_model->load(); });
}

// Qt runs the event filter installed last first. Installed after the leave guard's filter, this
// one sees the close before the guard does.
void TicketDesignerPage::watchLeaves(QWidget* route) {
    m_route = route;
    route->installEventFilter(this);
}

// The close is only observed, not consumed: the answer of refuseLeaveWhileSaving is dropped and
// the event goes on to the filters installed earlier.
bool TicketDesignerPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_route && event->type() == QEvent::Close)
        m_model->refuseLeaveWhileSaving();
    return QWidget::eventFilter(watched, event);
}

// The page's asynchronous actions (test print, save, logo choice, copy, factory reset) all start
// here, so each one carries the same database path.
void TicketDesignerPage::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_path);
}

// Without a terminal window around the page the notice is dropped.
void TicketDesignerPage::showNotice(const QString& text, bool failed) {
    if (TerminalWindow* window = TerminalWindow::of(this))
        Q_EMIT window->notices().snackBarNotice(Notice{text, failed, 4000});
}

// Gives a reference into the model, so refreshers read the live values. The kind is checked first
// because d() holds only while a document is selected.
const Json& TicketDesignerPage::target() const {
    return m_model->comandaSelected() ? m_model->comanda() : m_model->d();
}

// Every state update: the app bar, the body, the selector, the sections and the preview.
void TicketDesignerPage::follow() {
    const TicketDesignerModel& model = *m_model;
    // An error comes before everything else, even content already built, which stays in the stack
    // out of sight. The panel is made anew each time because its text is set when it is built. The
    // old one is deleted later, as its own retry button may be the sender of the signal being
    // handled.
    if (model.loadError()) {
        if (m_error) {
            m_body->removeWidget(m_error);
            m_error->deleteLater();
        }
        m_error = errorPanel();
        m_body->addWidget(m_error);
        m_body->setCurrentWidget(m_error);
        return;
    }
    // Only before the first content. A later load keeps the content on view and merely disables it
    // below.
    if (model.loading() && !m_content) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (!m_content) {
        m_content = content();
        m_body->addWidget(m_content);
    }
    // From here on the content exists, so the buttons, chips and editor scroll used below are set.
    m_body->setCurrentWidget(m_content);
    m_save->setText(model.unsaved() ? QStringLiteral("Guardar cambios") : QStringLiteral("Guardar"));
    m_save->setEnabled(model.maySave());
    m_testPrint->setEnabled(model.mayTestPrint());
    // The body takes no touch while a save or a load runs.
    m_content->setEnabled(!model.saving() && !model.loading());
    // The text is composed from the plain label on each pass, so the dot of a changed kind
    // («Ticket •») cannot pile up and goes away once the kind is no longer listed as changed.
    for (auto chip = m_kindChips.cbegin(); chip != m_kindChips.cend(); ++chip) {
        const QString label = TicketDesignerModel::kindLabel(chip.key());
        chip.value()->setText(model.changedKinds().contains(chip.key()) ? label + QStringLiteral(" •")
                                                                        : label);
        setChipChosen(chip.value(), chip.key() == model.selectedKind());
    }
    // The built kind starts empty and the built revision at -1, so the first pass always builds.
    // While both match, the entries stay as they are and keep their focus and cursor.
    if (m_builtKind != model.selectedKind() || m_builtRevision != model.editorRevision())
        rebuildEditors();
    // Also needed right after a rebuild, since switches, chips and the logo slider are made
    // without their state. A refresher must not edit the model: the changed signal would re-enter
    // this method, and a rebuild there clears the list being walked.
    for (const std::function<void()>& refresh : std::as_const(m_refreshers))
        refresh();
    refreshPreview();
}

QWidget* TicketDesignerPage::errorPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("designer-error"));
    auto* column = new QVBoxLayout(panel);
    column->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setPixmap(symbolIcon(Symbol::clear, palette().color(QPalette::WindowText)).pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* message = wrappedLabel(m_model->loadError().value_or(QString()), panel);
    message->setObjectName(QStringLiteral("designer-error-text"));
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    QPushButton* retry =
        filledSheetButton(QStringLiteral("Reintentar"), QStringLiteral("designer-retry"), panel);
    retry->setIcon(symbolIcon(Symbol::reload, palette().color(QPalette::HighlightedText)));
    // The outcome comes back through the changed signal, which either replaces this panel with a
    // new one or moves on to another body.
    connect(retry, &QPushButton::clicked, this, [this] { m_model->load(); });
    buttons->addWidget(retry);
    QPushButton* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("designer-close"), panel);
    connect(close, &QPushButton::clicked, this, &TicketDesignerPage::leaveRequested);
    buttons->addWidget(close);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    return panel;
}

// Sets the kind chips, the two action buttons, the editor scroll and, through previewColumn, the
// preview widgets. The editor scroll stays empty until follow calls rebuildEditors.
QWidget* TicketDesignerPage::content() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    auto* selector = new QHBoxLayout;
    selector->setContentsMargins(16, 0, 16, 0);
    selector->setSpacing(0);
    for (const QString& kind : TicketDesignerModel::selectorKinds()) {
        QPushButton* chip = sheetChip(TicketDesignerModel::kindLabel(kind),
                                      QStringLiteral("designer-kind-") + kind, page, 48);
        // A click on the chip already chosen does nothing; the chosen look itself is set by follow
        // from the model.
        connect(chip, &QPushButton::clicked, this, [this, kind] {
            if (kind != m_model->selectedKind())
                m_model->selectKind(kind);
        });
        m_kindChips.insert(kind, chip);
        selector->addWidget(chip, 1);
    }
    // The actions end the selector's row: beside the fixed buttons in the app bar they left no
    // room for the title at 1024 px.
    selector->addSpacing(12);
    m_testPrint = sheetButton(QStringLiteral("Imprimir prueba"), QStringLiteral("designer-test-print"), page);
    m_testPrint->setIcon(symbolIcon(Symbol::printing, palette().color(QPalette::ButtonText)));
    m_testPrint->setFlat(true);
    connect(m_testPrint, &QPushButton::clicked, this, [this] { start(m_model->testPrint()); });
    selector->addWidget(m_testPrint);
    selector->addSpacing(8);
    m_save = filledSheetButton(QStringLiteral("Guardar"), QStringLiteral("designer-save"), page);
    m_save->setIcon(symbolIcon(Symbol::save, palette().color(QPalette::HighlightedText)));
    connect(m_save, &QPushButton::clicked, this, [this] { start(m_model->save()); });
    selector->addWidget(m_save);
    column->addLayout(selector);

    auto* sides = new QHBoxLayout;
    sides->setSpacing(0);
    m_editorScroll = touchList(QStringLiteral("designer-editors"), page);
    // The editors take all the stretch beside the fixed preview: a page 1024 px wide leaves them
    // 1024 - 420 = 604 px.
    sides->addWidget(m_editorScroll, 1);
    sides->addWidget(previewColumn());
    column->addLayout(sides, 1);
    return page;
}

QWidget* TicketDesignerPage::previewColumn() {
    auto* scroll = touchList(QStringLiteral("designer-preview"), this);
    scroll->setFixedWidth(420);
    auto* panel = new QWidget(scroll);
    // Without this the panel would not paint its window colour and the shade set below would not
    // show. A factor of 108 divides the brightness by 1.08, so a value of 216 becomes 200.
    panel->setAutoFillBackground(true);
    QPalette shade = panel->palette();
    shade.setColor(QPalette::Window, shade.color(QPalette::Window).darker(108));
    panel->setPalette(shade);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(designerCaption(QStringLiteral("Vista previa en vivo · datos ficticios"), panel));
    column->addSpacing(10);
    m_ticketPreview = new TicketPreview(panel);
    m_thermalPreview = new ThermalPreview(panel);
    // Both previews sit in the column from the start; refreshPreview shows one and hides the
    // other.
    column->addWidget(m_ticketPreview, 0, Qt::AlignHCenter);
    column->addWidget(m_thermalPreview, 0, Qt::AlignHCenter);

    m_previewChoices = new QWidget(panel);
    auto* choices = new FlowLayout(m_previewChoices, 6);
    choices->addWidget(new QLabel(QStringLiteral("Ver mensajes del"), m_previewChoices));
    auto* weekday = new ChoicePicker(m_prompts, QStringLiteral("designer-weekday"),
                                     QStringLiteral("Ver mensajes del"), m_previewChoices);
    // The item's data is the day and its index is one less: «miércoles» has index 2 and data 3.
    for (int day = 1; day <= 7; ++day)
        weekday->addItem(weekdayNames[day - 1], day);
    choices->addWidget(weekday);
    choices->addWidget(new QLabel(QStringLiteral("a las"), m_previewChoices));
    auto* hour = new ChoicePicker(m_prompts, QStringLiteral("designer-hour"), QStringLiteral("a las"),
                                  m_previewChoices);
    // Index and data are both the hour, so 7 is shown as «07:30» at index 7.
    for (int each = 0; each < 24; ++each)
        hour->addItem(QStringLiteral("%1:30").arg(each, 2, 10, QLatin1Char('0')), each);
    choices->addWidget(hour);
    connect(weekday, &ChoicePicker::activated, this,
            [this, weekday](int index) { m_model->setPreviewWeekday(weekday->itemData(index).toInt()); });
    connect(hour, &ChoicePicker::activated, this,
            [this, hour](int index) { m_model->setPreviewHour(hour->itemData(index).toInt()); });
    column->addSpacing(12);
    column->addWidget(m_previewChoices);
    column->addStretch(1);
    // The choosers follow the model here, apart from the sections' refreshers.
    connect(m_model, &TicketDesignerModel::changed, weekday, [this, weekday, hour] {
        weekday->setCurrentIndex(m_model->previewWeekday() - 1);
        hour->setCurrentIndex(m_model->previewHour());
    });
    // The connection serves later changes only, so the first values are put in by hand.
    weekday->setCurrentIndex(m_model->previewWeekday() - 1);
    hour->setCurrentIndex(m_model->previewHour());
    scroll->setWidget(panel);
    return scroll;
}

void TicketDesignerPage::refreshPreview() {
    if (!m_ticketPreview)
        return;
    const TicketDesignerModel& model = *m_model;
    const bool comanda = model.comandaSelected();
    m_ticketPreview->setVisible(!comanda);
    m_previewChoices->setVisible(!comanda);
    m_thermalPreview->setVisible(comanda);
    // The template's sample is drawn at a fixed 80 rather than at model.width(). The early return
    // also keeps d() from being read while no document is selected.
    if (comanda) {
        m_thermalPreview->setContent(
            QStringLiteral("COMANDA · BARRA"), model.comandaSample(), 80,
            design_edits::textOf(model.comanda(), "fontSize", QStringLiteral("normal")));
        return;
    }
    m_ticketPreview->setContent(model.previewBlocks(), model.width(),
                                design_edits::textOf(model.d(), "fontSize", QStringLiteral("normal")),
                                model.logo());
}

// Remakes the sections from the model and puts the scroll position back. The order matters: read
// the old position, drop the refreshers, take the old widget out, build, then install.
void TicketDesignerPage::rebuildEditors() {
    const TicketDesignerModel& model = *m_model;
    QScrollBar* bar = m_editorScroll->verticalScrollBar();
    // Read before the widget is taken out, as the bar's range depends on it.
    const int previous = bar->value();
    if (!m_builtKind.isEmpty())
        m_scrollPositions.insert(m_builtKind, previous);
    // Has to be worked out before the next line overwrites the built kind.
    const bool sameKind = m_builtKind == model.selectedKind();
    m_builtKind = model.selectedKind();
    m_builtRevision = model.editorRevision();
    // The old refreshers hold plain pointers to controls that are about to be deleted, so none of
    // them may run again.
    m_refreshers.clear();

    // takeWidget hands ownership to the caller; on the first build there is nothing to take.
    QWidget* old = m_editorScroll->takeWidget();
    if (old) {
        // It may hold the control whose signal brought us here: out of the page now, deleted later.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Has no parent while it is being filled; setWidget below gives it to the scroll area.
    m_editors = new QWidget;
    m_editors->setObjectName(QStringLiteral("designer-sections"));
    m_column = new QVBoxLayout(m_editors);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
    if (model.comandaSelected()) {
        comandaEditor();
    } else {
        businessEditor();
        logoEditor();
        headerEditor();
        itemsEditor();
        showEditor();
        footerEditor();
        qrEditor();
        copyEditor();
        m_column->addSpacing(40);
    }
    m_column->addStretch(1);
    // The section parts append to m_column, so they may be called only between its creation above
    // and this line.
    m_column = nullptr;
    // After a restructure the same kind keeps the position just read. Another kind gets its own
    // last one, or 0 if it was never shown: leave the ticket at 300, see the invoice from 0, and
    // the ticket comes back at 300.
    const int position = sameKind ? previous : m_scrollPositions.value(m_builtKind);
    m_editorScroll->setWidget(m_editors);
    // Once laid out, so the range holds the position.
    QTimer::singleShot(0, m_editorScroll, [bar = QPointer<QScrollBar>(bar), position] {
        if (bar)
            bar->setValue(position);
    });
}

} // namespace norvan
