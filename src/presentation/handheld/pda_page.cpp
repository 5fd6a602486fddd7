/*
 * Builds the page's widgets once and afterwards writes the model's state into them. The
 * constructor gives the model its dialogs, lays out the cards and connects the model's `changed`
 * signal to redraw(), so every widget must exist before the first redraw. A click goes to the
 * model as a plain setter or as a coroutine handed to start(), and the outcome comes back through
 * `changed`. In the other direction the model awaits openPairing(), openAssignment() and
 * confirmRevoke(), which show a page or a sheet and let the model's coroutine go on once it is
 * closed.
 */
#include "presentation/handheld/pda_page.h"

#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "presentation/documents/document_parts.h"
#include "presentation/handheld/pda_assignment_sheet.h"
#include "presentation/handheld/pda_download_sheet.h"
#include "presentation/handheld/pda_pairing_page.h"
#include "presentation/handheld/pda_revoke_sheet.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "services/handheld/pda_server.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {
namespace {

// The id becomes the object name, by which the card can be found or styled. The parent owns the
// card.
QFrame* pdaCard(const QString& id, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(id);
    card->setFrameShape(QFrame::StyledPanel);
    return card;
}

// A step's card: the numbered badge and the title, then the step's own items.
QVBoxLayout* pdaStepCard(QFrame* card, const QString& number, const QString& title) {
    // Giving the layout the card as its parent installs it there, so the caller just adds the
    // step's items to the returned column.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* badge = new QLabel(number, card);
    badge->setAlignment(Qt::AlignCenter);
    // The side of 32 and the radius of 16 in the style belong together: half the side as radius
    // turns the square into a circle.
    badge->setFixedSize(32, 32);
    // The step number takes the palette's highlight colour. It goes into the style text as a name
    // such as #rrggbb through %1, and {onFilled} is left for themed() to fill in.
    const QColor ink = card->palette().color(QPalette::Highlight);
    badge->setStyleSheet(
        themed(QStringLiteral("QLabel { background: %1; color: {onFilled}; border-radius: 16px; "
                              "font-weight: bold; }")
                   .arg(ink.name())));
    head->addWidget(badge);
    head->addWidget(sheetTitle(title, card), 1);
    column->addLayout(head);
    return column;
}

QLabel* pdaCaption(const QString& text, QWidget* parent) {
    QLabel* label = sheetText(text, QString(), parent);
    QFont small = label->font();
    // Scaled from the font the label already has, so a caption follows the base size: 10 points
    // become 9.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    return label;
}

} // namespace

// The order matters here: the dialogs are completed first, then the options move into the model,
// then the widgets are built, and only then are the signal, the first redraw and the first load
// set going.
PdaPage::PdaPage(PosStore& store, Prompts& prompts, PdaServer& server, std::function<void()> onChange,
                 std::function<void()> close, PdaPageModel::Options options, TimerSource& timers,
                 QWidget* parent)
    : QWidget(parent), m_store(store), m_prompts(prompts) {
    setObjectName(QStringLiteral("pda-page"));
    // The dialogs and the timer hold this guarded pointer instead of `this`. It turns null when
    // the page is destroyed, so a late call finds nothing to act on.
    const QPointer<PdaPage> self(this);
    // A reference into `options` itself, so what is filled in below travels with the options when
    // they are moved into the model.
    PdaPageModel::Dialogs& dialogs = options.dialogs;
    // A dialog supplied by the caller is kept; the page puts in its own only where none was given.
    // The same goes for the two below.
    if (!dialogs.pairing)
        dialogs.pairing = [self](PdaPairingView view) -> QCoro::Task<void> {
            if (self)
                co_await self->openPairing(std::move(view));
        };
    if (!dialogs.assignment)
        dialogs.assignment =
            [self](PdaAssignmentRequest request) -> QCoro::Task<std::optional<PdaAssignment>> {
            // Stays empty when the page is already gone, which the model takes as no answer and so
            // leaves the device as it was.
            std::optional<PdaAssignment> answer;
            if (self)
                answer = co_await self->openAssignment(std::move(request));
            co_return answer;
        };
    if (!dialogs.confirmRevoke)
        dialogs.confirmRevoke = [self](QString label) -> QCoro::Task<bool> {
            // A page that is gone counts as a refusal, so no link is withdrawn without a yes.
            bool confirmed = false;
            if (self)
                confirmed = co_await self->confirmRevoke(std::move(label));
            co_return confirmed;
        };
    // From here `options` and `onChange` are moved from and must not be read again. The page is
    // the model's parent and destroys it along with itself.
    m_model = new PdaPageModel(store, server, std::move(onChange), std::move(options), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(documentTopBar(QStringLiteral("Comanderos y pantalla de cocina"),
                                     QStringLiteral("pda-back"), std::move(close), nullptr, this));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pda-progress"));
    // Equal minimum and maximum make Qt show a moving bar with no percentage, as the length of an
    // action isn't known. redraw() shows it while the model is busy.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    layout->addWidget(m_progress);
    m_error = sheetError(QStringLiteral("pda-error"), this);
    m_error->setContentsMargins(16, 8, 16, 0);
    layout->addWidget(m_error);

    QScrollArea* scroll = touchList(QStringLiteral("pda-scroll"), this);
    auto* body = new QWidget(scroll);
    // The direction given here is provisional: arrange() sets it from the width, moving the same
    // two halves side by side or one above the other without rebuilding them.
    m_columns = new QBoxLayout(QBoxLayout::TopToBottom, body);
    m_columns->setContentsMargins(16, 16, 16, 16);
    m_columns->setSpacing(16);
    m_left = new QWidget(body);
    auto* left = new QVBoxLayout(m_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(16);
    left->addWidget(install(m_left));
    left->addWidget(serverSection(m_left));
    left->addWidget(linkSection(m_left));
    // Takes up the spare height, so the cards stay at the top when the other half is taller.
    left->addStretch();
    m_right = new QWidget(body);
    auto* right = new QVBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(16);
    right->addWidget(devicesSection(m_right));
    right->addWidget(troubleshooting(m_right));
    right->addStretch();
    m_columns->addWidget(m_left);
    m_columns->addWidget(m_right);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // A button that turns disabled while it holds the focus hands it on, and the page would
    // scroll to wherever it lands.
    for (QWidget* button :
         std::initializer_list<QWidget*>{m_power, m_refresh, m_automatic, m_saveStartup, m_create})
        button->setFocusPolicy(Qt::NoFocus);
    // Connected before load() is called at the end, because load() reports its result, good or
    // bad, through this signal alone.
    connect(m_model, &PdaPageModel::changed, this, &PdaPage::redraw);
    arrange();
    // Draws the state before loading, so that texts, colours and visibility left open by the
    // sections are set from the start.
    redraw();
    // Redrawn while shown, running or not: a server stopped elsewhere must not keep showing as on.
    m_ticker = timers.start(
        std::chrono::seconds(5),
        [self] {
            // A hidden page skips the tick. This redraws from the state in memory and from what
            // the server reports; it doesn't read the store's device list again.
            if (self && self->isVisible())
                self->redraw();
        },
        true);
    m_model->load();
}

// Click handlers are plain functions and can't await, so the model's coroutines are handed over
// here to run on their own. Failures of an action are caught in the model's run() and shown as its
// error.
void PdaPage::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_store.databasePath());
}

// Step 1. It depends on nothing in the model, so redraw() leaves it alone and its buttons work
// with the server off or an action under way.
QWidget* PdaPage::install(QWidget* parent) {
    QFrame* card = pdaCard(QStringLiteral("pda-install"), parent);
    QVBoxLayout* column =
        pdaStepCard(card, QStringLiteral("1"), QStringLiteral("Instala la aplicación en cada dispositivo"));
    auto* row = new QWidget(card);
    auto* flow = new FlowLayout(row, 12);
    // One pass per app, the waiter's first. Both passes share the code, and the flag picks the
    // texts and the object names.
    for (const bool kitchen : {false, true}) {
        auto* choice = new QWidget(row);
        auto* stack = new QVBoxLayout(choice);
        stack->setContentsMargins(0, 0, 0, 0);
        QPushButton* button = sheetButton(
            kitchen ? QStringLiteral("Cocina · descargar / QR")
                    : QStringLiteral("Comandero · descargar / QR"),
            kitchen ? QStringLiteral("pda-download-kitchen") : QStringLiteral("pda-download-waiter"), choice);
        // `kitchen` is captured by value: the loop variable is gone by the time somebody clicks.
        connect(button, &QPushButton::clicked, this, [this, kitchen] { downloadQr(kitchen); });
        stack->addWidget(button);
        stack->addWidget(pdaCaption(kitchen ? QStringLiteral("En la tableta de cocina.")
                                            : QStringLiteral("En los móviles de sala."),
                                    choice));
        flow->addWidget(choice);
    }
    column->addWidget(row);
    column->addWidget(pdaCaption(QStringLiteral("Android 7 o posterior. Este QR es público: solo descarga la "
                                                "aplicación, no la enlaza ni autoriza nada."),
                                 card));
    return card;
}

// Step 2. Builds the controls with their texts partly blank; status, power button, picker and port
// are filled by redraw(), which also hides the network controls while the server runs.
QWidget* PdaPage::serverSection(QWidget* parent) {
    QFrame* card = pdaCard(QStringLiteral("pda-server"), parent);
    QVBoxLayout* column =
        pdaStepCard(card, QStringLiteral("2"), QStringLiteral("Enciende el servidor en este ordenador"));
    m_statusBand = new QFrame(card);
    m_statusBand->setObjectName(QStringLiteral("pda-status-band"));
    // Without this a plain child frame doesn't paint its palette's Window colour, and the band
    // colour that redraw() sets would not be seen.
    m_statusBand->setAutoFillBackground(true);
    auto* band = new QHBoxLayout(m_statusBand);
    band->setContentsMargins(12, 8, 12, 8);
    m_statusIcon = new QLabel(m_statusBand);
    m_statusIcon->setFixedSize(24, 24);
    band->addWidget(m_statusIcon);
    m_status = new QLabel(m_statusBand);
    m_status->setObjectName(QStringLiteral("pda-status"));
    QFont strong = m_status->font();
    strong.setWeight(QFont::DemiBold);
    m_status->setFont(strong);
    band->addWidget(m_status, 1);
    column->addWidget(m_statusBand);

    auto* controls = new QWidget(card);
    auto* flow = new FlowLayout(controls, 12);
    // Puts a caption over a field and returns the box around both. The field is moved into the
    // box, so hiding the box, as redraw() does for network and port, takes the caption away with
    // it.
    const auto labelled = [controls](const QString& text, QWidget* field) {
        auto* box = new QWidget(controls);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(new QLabel(text, box));
        field->setParent(box);
        stack->addWidget(field);
        return box;
    };
    const QString network = QStringLiteral("Red privada del TPV");
    m_address = new ChoicePicker(m_prompts, QStringLiteral("pda-address"), network, controls);
    m_address->setMinimumWidth(220);
    // Passes the address text on, not its position, since the model keeps the chosen address as
    // text and its list can change at a reload. A negative index means no entry and is ignored.
    connect(m_address, &ChoicePicker::activated, this, [this](int index) {
        if (index >= 0)
            m_model->selectAddress(m_address->itemText(index));
    });
    m_addressBox = labelled(network, m_address);
    flow->addWidget(m_addressBox);
    m_port = new QLineEdit(controls);
    m_port->setObjectName(QStringLiteral("pda-port"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    m_port->setMinimumHeight(56);
    m_port->setFixedWidth(140);
    // textEdited fires for typing but not for setText(), so redraw() can write the port back
    // without sending it to the model again.
    connect(m_port, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model->setPortText(text); });
    m_portBox = labelled(QStringLiteral("Puerto local"), m_port);
    flow->addWidget(m_portBox);
    // Created without a text: redraw() sets it to switch on or switch off according to the
    // server's state.
    m_power = filledSheetButton(QString(), QStringLiteral("pda-power"), controls);
    connect(m_power, &QPushButton::clicked, this, [this] { start(m_model->power()); });
    flow->addWidget(m_power);
    m_refresh = sheetButton(QStringLiteral("Actualizar redes"), QStringLiteral("pda-refresh"), controls);
    m_refresh->setIcon(symbolIcon(Symbol::reload, palette().color(QPalette::ButtonText)));
    // load() is a plain call that finishes at once, so it needs no start(). It also rereads
    // devices, employees and startup settings, not just the networks.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->load(); });
    flow->addWidget(m_refresh);
    column->addWidget(controls);

    m_noNetwork =
        sheetText(QStringLiteral("No se ha encontrado una red privada. Conecta el ordenador a la red del "
                                 "bar y actualiza."),
                  QStringLiteral("pda-no-network"), card);
    column->addWidget(m_noNetwork);
    m_automatic = new QCheckBox(QStringLiteral("Encender automáticamente al abrir Norvan"), card);
    m_automatic->setObjectName(QStringLiteral("pda-automatic-start"));
    m_automatic->setMinimumHeight(48);
    // `clicked` and not `toggled`, because redraw() calls setChecked() and `toggled` would then
    // save again. While the save runs the box goes back to the stored value, and it changes for
    // good once the reload has read the new one; after a failure it simply stays as it was.
    connect(m_automatic, &QCheckBox::clicked, this,
            [this](bool on) { start(m_model->setAutomaticStart(on)); });
    column->addWidget(m_automatic);
    column->addWidget(
        pdaCaption(QStringLiteral("Guarda esta red y puerto. Los dispositivos siguen necesitando su "
                                  "enlace y acceso autorizado."),
                   card));
    m_saveStartup = sheetButton(QStringLiteral("Guardar red y puerto para el próximo arranque"),
                                QStringLiteral("pda-save-startup"), card);
    m_saveStartup->setIcon(symbolIcon(Symbol::save, palette().color(QPalette::ButtonText)));
    connect(m_saveStartup, &QPushButton::clicked, this, [this] { start(m_model->saveStartup()); });
    column->addWidget(m_saveStartup, 0, Qt::AlignLeft);
    m_startupStatus = sheetText(QString(), QStringLiteral("pda-startup-status"), card);
    // The status is put together elsewhere at run time. As plain text it is shown letter for
    // letter, with no part of it taken for markup.
    m_startupStatus->setTextFormat(Qt::PlainText);
    column->addWidget(m_startupStatus);
    column->addWidget(pdaCaption(platformSentence(PlatformSentence::networkPermission), card));
    return card;
}

// Step 3. The two chips act as one choice: a click changes the kind in the model, and redraw()
// then marks the chosen chip and unmarks the other.
QWidget* PdaPage::linkSection(QWidget* parent) {
    QFrame* card = pdaCard(QStringLiteral("pda-link"), parent);
    QVBoxLayout* column =
        pdaStepCard(card, QStringLiteral("3"), QStringLiteral("Crea el enlace y escanéalo"));
    auto* kinds = new QWidget(card);
    kinds->setObjectName(QStringLiteral("pda-kind"));
    auto* row = new QHBoxLayout(kinds);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_waiterKind = sheetChip(QStringLiteral("Comandero · sala"), QStringLiteral("pda-kind-waiter"), kinds);
    m_kitchenKind =
        sheetChip(QStringLiteral("Pantalla de cocina"), QStringLiteral("pda-kind-kitchen"), kinds);
    // Choosing a kind also replaces the device name with that kind's default, so a name typed
    // before is lost and the field below changes too.
    connect(m_waiterKind, &QPushButton::clicked, this,
            [this] { m_model->setKind(PdaPageModel::waiterKind); });
    connect(m_kitchenKind, &QPushButton::clicked, this,
            [this] { m_model->setKind(PdaPageModel::kitchenKind); });
    row->addWidget(m_waiterKind);
    row->addWidget(m_kitchenKind);
    row->addStretch();
    column->addWidget(kinds);
    column->addWidget(new QLabel(QStringLiteral("Nombre del dispositivo"), card));
    m_label = new QLineEdit(card);
    m_label->setObjectName(QStringLiteral("pda-label"));
    m_label->setMinimumHeight(56);
    m_label->setMaximumWidth(420);
    // As with the port, reacts to typing alone; the default name that redraw() writes doesn't come
    // back as an edit.
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setLabel(text); });
    column->addWidget(m_label);
    m_create = filledSheetButton(QStringLiteral("Crear QR de enlace"), QStringLiteral("pda-create-qr"), card);
    connect(m_create, &QPushButton::clicked, this, [this] { start(m_model->createLink()); });
    column->addWidget(m_create, 0, Qt::AlignLeft);
    m_linkHint = sheetText(QString(), QStringLiteral("pda-link-hint"), card);
    column->addWidget(m_linkHint);
    return card;
}

// Lays out the title and an empty list. The rows live in a widget of their own, so redraw() can
// empty that layout completely without touching the title.
QWidget* PdaPage::devicesSection(QWidget* parent) {
    QFrame* card = pdaCard(QStringLiteral("pda-devices"), parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    column->addWidget(sheetTitle(QStringLiteral("Dispositivos autorizados"), card));
    auto* list = new QWidget(card);
    m_deviceList = new QVBoxLayout(list);
    m_deviceList->setContentsMargins(0, 0, 0, 0);
    m_deviceList->setSpacing(8);
    column->addWidget(list);
    return card;
}

QWidget* PdaPage::troubleshooting(QWidget* parent) {
    QFrame* card = pdaCard(QStringLiteral("pda-troubleshooting"), parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 8, 16, 8);
    auto* toggle = sheetButton(QStringLiteral("Si un dispositivo no conecta"),
                               QStringLiteral("pda-troubleshooting-toggle"), card);
    toggle->setFlat(true);
    toggle->setCheckable(true);
    toggle->setIcon(symbolIcon(Symbol::moveDown, palette().color(QPalette::ButtonText)));
    column->addWidget(toggle, 0, Qt::AlignLeft);
    // The lines are fixed text joined into one label. Whether they are open is kept by the button
    // alone, so a redraw doesn't fold them up.
    QLabel* lines = sheetText(PdaPageModel::troubleshootingLines.join(QLatin1Char('\n')),
                              QStringLiteral("pda-troubleshooting-lines"), card);
    lines->setVisible(false);
    // The button starts unchecked and the lines hidden, so the two agree from the first click on.
    connect(toggle, &QPushButton::toggled, lines, &QWidget::setVisible);
    column->addWidget(lines);
    return card;
}

// Builds the row of one device for redraw(). The device's id is part of the object names, which
// keeps rows apart. Nothing in a row is updated later: a change of state shows when the next
// redraw builds a new row.
QWidget* PdaPage::device(const Json& record, QWidget* parent) {
    const QString id = PdaPageModel::recordText(record, "id");
    const QString label = PdaPageModel::recordText(record, "label");
    const bool revoked = PdaPageModel::recordFlag(record, "revoked");
    const bool kitchen = PdaPageModel::kitchenRecord(record);
    QFrame* box = pdaCard(QStringLiteral("pda-device-") + id, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(box);
    // The kitchen screen by its dishes, a waiter's phone by the sale it takes.
    icon->setPixmap(
        symbolIcon(kitchen ? Symbol::floor : Symbol::sale, palette().color(QPalette::Text)).pixmap(24, 24));
    head->addWidget(icon);
    auto* name = new QLabel(label, box);
    // The name was typed by a user, so it is shown literally even if it looks like markup.
    name->setTextFormat(Qt::PlainText);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    head->addWidget(name, 1);
    column->addLayout(head);
    QLabel* description =
        sheetText(m_model->description(record), QStringLiteral("pda-device-text-") + id, box);
    description->setTextFormat(Qt::PlainText);
    column->addWidget(description);
    // A withdrawn link keeps its name and description in the list but has no connection to report
    // and nothing left to do, so status and buttons are left out.
    if (revoked)
        return box;
    // The text depends on the current time as well as on the record, which is why the row needs
    // the periodic redraw even when nothing else changes.
    const PdaColouredText connection = m_model->connection(record);
    auto* status = new QLabel(connection.text, box);
    status->setObjectName(QStringLiteral("pda-device-status-") + id);
    QFont semi = status->font();
    semi.setWeight(QFont::DemiBold);
    status->setFont(semi);
    QPalette ink = status->palette();
    ink.setColor(QPalette::WindowText, connection.colour);
    status->setPalette(ink);
    column->addWidget(status);
    auto* buttons = new QWidget(box);
    auto* flow = new FlowLayout(buttons, 8);
    // Read once for this row. When an action starts or ends the model emits `changed`, and the new
    // rows pick up the new value.
    const bool idle = !m_model->busy();
    // A kitchen screen isn't assigned to an employee, so its row has just the other two buttons.
    if (!kitchen) {
        QPushButton* assign =
            sheetButton(QStringLiteral("Asignar empleado"), QStringLiteral("pda-assign-") + id, buttons);
        assign->setEnabled(idle);
        // The record is captured as a copy. A reload replaces the model's device list, and a
        // reference into it would be left dangling.
        connect(assign, &QPushButton::clicked, this,
                [this, record] { start(m_model->configureDevice(record)); });
        flow->addWidget(assign);
    }
    QPushButton* show =
        sheetButton(QStringLiteral("Mostrar QR"), QStringLiteral("pda-show-qr-") + id, buttons);
    show->setEnabled(m_model->showQrEnabled());
    connect(show, &QPushButton::clicked, this,
            [this, id, label] { start(m_model->showPairingOf(id, label)); });
    flow->addWidget(show);
    QPushButton* revoke =
        sheetButton(QStringLiteral("Retirar enlace"), QStringLiteral("pda-revoke-") + id, buttons);
    revoke->setEnabled(idle);
    connect(revoke, &QPushButton::clicked, this, [this, record] { start(m_model->revoke(record)); });
    flow->addWidget(revoke);
    for (QPushButton* button : buttons->findChildren<QPushButton*>())
        button->setFocusPolicy(Qt::NoFocus); // the row is rebuilt at every redraw
    column->addWidget(buttons);
    return box;
}

// Brings the whole page in line with the model and can be called at any time after construction.
// It calls no setter of the model, so it can't set off another `changed` and loop.
void PdaPage::redraw() {
    const PdaPageModel& model = *m_model;
    const bool busy = model.busy();
    const bool running = model.running();
    m_progress->setVisible(busy);
    m_error->setText(model.error().value_or(QString()));
    m_error->setVisible(model.error().has_value());

    // The palette is copied, changed and set again, since a widget's palette can't be edited in
    // place. Band, text and icon take their colours from the same `running` value.
    QPalette band = m_statusBand->palette();
    band.setColor(QPalette::Window, running ? themeColor(Role::runningBand) : themeColor(Role::idleBand));
    m_statusBand->setPalette(band);
    const QColor ink = running ? themeColor(Role::running) : themeColor(Role::idleInk);
    QPalette text = m_status->palette();
    text.setColor(QPalette::WindowText, ink);
    m_status->setPalette(text);
    m_status->setText(model.statusText());
    m_statusIcon->setPixmap(symbolIcon(running ? Symbol::confirm : Symbol::close, ink).pixmap(24, 24));

    // Network and port can be chosen only while the server is off; when it runs, the status text
    // shows the address in use.
    m_addressBox->setVisible(!running);
    m_portBox->setVisible(!running);
    m_refresh->setVisible(!running);
    QStringList listed;
    for (int i = 0; i < m_address->count(); ++i)
        listed.append(m_address->itemText(i));
    // The picker is refilled only when the addresses differ in content or order, so the 5-second
    // redraw leaves an unchanged list alone.
    if (listed != model.addresses()) {
        m_address->clear();
        m_address->addItems(model.addresses());
    }
    // With nothing selected the picker gets -1, no entry. indexOf() also gives -1 for an address
    // that isn't listed. This comes after the refill, because the position refers to the new list.
    m_address->setCurrentIndex(
        model.selectedAddress() ? int(model.addresses().indexOf(*model.selectedAddress())) : -1);
    m_address->setEnabled(!busy);
    // setText() moves the cursor to the end, so it is skipped when the text already matches.
    // Typing a digit in the middle first updates the model, the texts are then equal, and the
    // cursor stays where it was.
    if (m_port->text() != model.portText())
        m_port->setText(model.portText());
    m_port->setEnabled(!busy);
    m_refresh->setEnabled(!busy);
    m_power->setText(model.powerText());
    m_power->setEnabled(model.powerEnabled());
    m_noNetwork->setVisible(model.addresses().isEmpty());
    m_automatic->setChecked(model.automaticStart());
    m_automatic->setEnabled(model.automaticStartEnabled());
    // Saving again makes sense only with automatic start on; ticking the box already stores the
    // network and port.
    m_saveStartup->setVisible(model.automaticStart());
    m_saveStartup->setEnabled(!busy);
    const std::optional<QString> startup = model.startupStatus();
    m_startupStatus->setText(startup.value_or(QString()));
    m_startupStatus->setVisible(startup.has_value());

    const bool kitchen = model.kind() == PdaPageModel::kitchenKind;
    setChipChosen(m_waiterKind, !kitchen);
    setChipChosen(m_kitchenKind, kitchen);
    m_waiterKind->setEnabled(!busy);
    m_kitchenKind->setEnabled(!busy);
    // Same care for the cursor as with the port. The field stays editable during an action,
    // because createLink() works on a copy of the name.
    if (m_label->text() != model.label())
        m_label->setText(model.label());
    m_create->setEnabled(model.createEnabled());
    m_linkHint->setText(model.linkHint());

    // takeAt(0) shortens the list by one and gives null once it is empty, which ends the loop.
    while (QLayoutItem* item = m_deviceList->takeAt(0)) {
        // Out of the page at once, so that its names are found only on the new rows.
        if (QWidget* widget = item->widget()) {
            widget->setParent(nullptr);
            // Deleted later and not here: this redraw may have been set off by a button in this
            // very row, whose click is still being handled.
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which doesn't own its widget, so the two are
        // disposed of separately.
        delete item;
    }
    QWidget* list = m_deviceList->parentWidget();
    if (model.devices().isEmpty())
        m_deviceList->addWidget(sheetText(QStringLiteral("Todavía no hay dispositivos enlazados."),
                                          QStringLiteral("pda-no-devices"), list));
    for (const Json& record : model.devices())
        m_deviceList->addWidget(device(record, list));
}

// Sets the layout for the current width: at 1280 two columns sharing the width 3 to 2, at 1279
// one. Stacked, both factors go back to 0 so that neither half is stretched in height by the old
// ratio.
void PdaPage::arrange() {
    m_twoColumns = width() >= twoColumnWidth;
    m_columns->setDirection(m_twoColumns ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setStretchFactor(m_left, m_twoColumns ? 3 : 0);
    m_columns->setStretchFactor(m_right, m_twoColumns ? 2 : 0);
}

void PdaPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Compares with the layout in use, so dragging the window edge rearranges the page only when
    // the limit is crossed.
    if ((width() >= twoColumnWidth) != m_twoColumns)
        arrange();
}

// Does nothing outside a terminal window. The sheet's result is dropped on purpose, as it only
// shows a code and nothing depends on when it closes.
void PdaPage::downloadQr(bool kitchen) {
    TerminalWindow* window = TerminalWindow::of(this);
    if (window)
        (void)window->navigator()->showSheet(new PdaDownloadSheet(kitchen));
}

// Shows the pairing page and returns when that page has been destroyed, in whatever way it was
// closed. The model's action waits on this and so stays busy until then.
QCoro::Task<void> PdaPage::openPairing(PdaPairingView view) {
    TerminalWindow* window = TerminalWindow::of(this);
    if (!window)
        co_return;
    // The close function must exist before the page it closes, so both share this pointer, which
    // is filled in afterwards. It is guarded, and closing a page that is already gone does
    // nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    // The builder below captures the store's address and copies of the rest, not `this`, so
    // building the pairing page doesn't depend on this page.
    PosStore* store = &m_store;
    *page = new AccessScope(
        *store, QString(), true, false,
        [store, view, close](QWidget* parent) { return new PdaPairingPage(*store, view, close, parent); },
        close);
    // Awaiting the page's own `destroyed` never resumes: the queued wake-up dies with the page.
    QFutureInterface<void> gone;
    gone.reportStarted();
    // The lambda holds a copy of `gone`, and copies share one state, so finishing the copy
    // finishes the future awaited below. `mutable` is needed because captured copies are otherwise
    // const.
    connect(page->data(), &QObject::destroyed, [gone]() mutable { gone.reportFinished(); });
    window->navigator()->push(page->data());
    // Nothing of this page is used after the wait, since it may have been destroyed in the
    // meantime.
    co_await gone.future();
}

QCoro::Task<std::optional<PdaAssignment>> PdaPage::openAssignment(PdaAssignmentRequest request) {
    TerminalWindow* window = TerminalWindow::of(this);
    // Shared with the sheet, so the place for the answer lives as long as either side needs it. It
    // stays empty if the sheet leaves no answer or there is no window.
    auto answer = std::make_shared<std::optional<PdaAssignment>>();
    if (window) {
        auto* sheet = new PdaAssignmentSheet(m_store, m_prompts, std::move(request), answer);
        co_await window->navigator()->showSheet(sheet);
    }
    const std::optional<PdaAssignment> chosen = *answer;
    co_return chosen;
}

QCoro::Task<bool> PdaPage::confirmRevoke(QString label) {
    TerminalWindow* window = TerminalWindow::of(this);
    if (!window)
        co_return false;
    auto* sheet = new PdaRevokeSheet(m_store, label);
    const QVariant answer = co_await window->navigator()->showSheet(sheet);
    // An empty QVariant converts to false, so a sheet that closes without a value counts as a no.
    co_return answer.toBool();
}

} // namespace norvan
