/*
 * Builds the account page with its two sections, linking and updates, and the sheet that confirms
 * a pairing. The constructor puts an AccessScope in place, which calls build for the content;
 * build creates the model, the fixed frame around the section and a one-second ticker. Model
 * changes and the ticker both lead to redraw, which reads the model and its controller, empties
 * the section column and fills it again through fillLinking or fillUpdates. Clicks that change
 * state go to the model or the controller, not to the widgets. Until build has run there is no
 * model and redraw does nothing.
 */
#include "presentation/platform/platform_page.h"

#include "data/store/pos_store.h"
#include "domain/platform_sentences.h"
#include "presentation/documents/document_parts.h"
#include "presentation/handheld/pair_qr.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {

namespace {

// Scales the label's own font, so a 10 point label becomes 14 points. It relies on a font sized in
// points: Qt reports a point size of -1 for one sized in pixels.
QLabel* platformTitle(const QString& text, QWidget* parent) {
    QLabel* label = wrappedLabel(text, parent, true);
    QFont large = label->font();
    large.setPointSizeF(large.pointSizeF() * 1.4);
    label->setFont(large);
    return label;
}

// The icon takes the parent's button text colour as it is at this moment, so a later palette
// change reaches it only when a redraw builds the button again.
QPushButton* platformButton(const QString& text, const QString& id, bool enabled, QWidget* parent,
                            std::optional<Symbol> symbol = std::nullopt) {
    QPushButton* button = sheetButton(text, id, parent);
    if (symbol)
        button->setIcon(symbolIcon(*symbol, parent->palette().color(QPalette::ButtonText)));
    button->setEnabled(enabled);
    return button;
}

// Hides and lets go of every widget of the layout, rows included: a button may be the sender of
// the click that redraws.
void clearLayout(QLayout* layout) {
    // takeAt passes the item's ownership to this loop but not the widget's, so the two are
    // released separately. A stretch has neither widget nor inner layout, and only its item is
    // deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater acts once control is back in the event loop. Hiding keeps the old widget
            // from showing among the new ones until then.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // An inner layout is its own layout item, so this also deletes the layout, after the call
        // above has emptied it.
        delete item;
    }
}

// As wide as its whole name. The chip cuts its text from birth, so the full name is the
// accessible one; and every polish applies the style sheets' widths again, so the width is one.
void fitChip(QPushButton* chip) {
    // One argument fills both places of %1: a name 150 pixels wide gives a minimum and a maximum
    // of 162. The width is measured here once, so a chip whose accessible name changes must be
    // fitted again.
    chip->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; max-width: %1px; }")
                            .arg(chip->fontMetrics().horizontalAdvance(chip->accessibleName()) + 12));
}

} // namespace

// The store and the controller are held by reference in the scope's callback, so both must outlive
// the page. The install step and the dialogs are moved into the callback, which hands copies to
// build and keeps its own. The timers and the close step are set in the initialiser list because
// build reads them from the members whenever the scope calls it.
PlatformPage::PlatformPage(PosStore& store, PlatformController& controller, bool updatesFirst,
                           PlatformPageInstall install, std::function<void()> close,
                           PlatformPageDialogs dialogs, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_timers(timers), m_close(close) {
    setObjectName(QStringLiteral("platform-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AccessScope(
        store, QString(), true, false,
        [this, &store, &controller, updatesFirst, install = std::move(install), close,
         dialogs = std::move(dialogs)](QWidget* scope) {
            return build(scope, store, controller, updatesFirst, install, dialogs);
        },
        close, this));
}

// Creates what stays for the life of the content; redraw only changes what is inside it. The
// frame, the section column and the name field must all exist before the model's signal is
// connected, since redraw uses them without a check and tests only the model for null.
QWidget* PlatformPage::build(QWidget* parent, PosStore& store, PlatformController& controller,
                             bool updatesFirst, PlatformPageInstall install, PlatformPageDialogs dialogs) {
    const QPointer<PlatformPage> self(this);
    // A dialog given by the caller is kept. The default answers no when the page has gone, so a
    // question that cannot be shown never counts as consent.
    if (!dialogs.confirm)
        dialogs.confirm = [self](ConfirmRequest request) -> QCoro::Task<bool> {
            bool yes = false;
            if (self)
                yes = co_await self->ask(std::move(request));
            co_return yes;
        };
    // The same rule holds for the pairing review: without a page the answer is no, and otherwise
    // the page serves as the context through which the sheet finds its window.
    if (!dialogs.reviewPair)
        dialogs.reviewPair = [self](PlatformPairReview review) -> QCoro::Task<bool> {
            bool yes = false;
            if (self)
                yes = co_await confirmPlatformPair(self, std::move(review));
            co_return yes;
        };
    auto* content = new QWidget(parent);
    m_model = new PlatformPageModel(store, controller, updatesFirst, std::move(install), std::move(dialogs),
                                    {}, content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(documentTopBar(QStringLiteral("Norvan Online y actualizaciones"),
                                     QStringLiteral("platform-back"), m_close, nullptr, content));
    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    m_linkingChip =
        sheetChip(QStringLiteral("Conectar con Norvan"), QStringLiteral("platform-section-linking"), content);
    m_updatesChip =
        sheetChip(QStringLiteral("Actualizaciones"), QStringLiteral("platform-section-updates"), content);
    for (QPushButton* chip : {m_linkingChip, m_updatesChip})
        fitChip(chip);
    // The click only tells the model which section is wanted. The chips are marked in redraw, from
    // the model, so they cannot disagree with the section on show.
    connect(m_linkingChip, &QPushButton::clicked, this,
            [this] { m_model->setSection(PlatformPageModel::Section::linking); });
    connect(m_updatesChip, &QPushButton::clicked, this,
            [this] { m_model->setSection(PlatformPageModel::Section::updates); });
    chips->addWidget(m_linkingChip);
    chips->addWidget(m_updatesChip);
    chips->addStretch(1);
    layout->addLayout(chips);
    m_busy = new QProgressBar(content);
    m_busy->setObjectName(QStringLiteral("platform-busy"));
    // An empty range makes Qt draw a moving busy indicator instead of a share of work done.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(4);
    layout->addWidget(m_busy);
    m_controllerMessage = wrappedLabel(QString(), content);
    m_controllerMessage->setObjectName(QStringLiteral("platform-message"));
    m_controllerMessage->setContentsMargins(16, 10, 16, 10);
    // Without this the label would not paint its Window colour, and the error palette below would
    // change only the text.
    m_controllerMessage->setAutoFillBackground(true);
    QPalette errorPanel = m_controllerMessage->palette();
    errorPanel.setColor(QPalette::Window, themeColor(Role::errorPanel));
    errorPanel.setColor(QPalette::WindowText, themeColor(Role::onErrorPanel));
    m_controllerMessage->setPalette(errorPanel);
    layout->addWidget(m_controllerMessage);

    QScrollArea* scroll = touchList(QStringLiteral("platform-scroll"), content);
    m_section = new QWidget(scroll);
    m_sectionColumn = new QVBoxLayout(m_section);
    m_sectionColumn->setContentsMargins(24, 16, 24, 24);
    m_sectionColumn->setSpacing(12);
    scroll->setWidget(m_section);
    // Lets the section follow the width of the view, so that its wrapped labels break to fit it
    // instead of keeping their preferred size.
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
    // The model's message stands below the scrolled section and the controller's above it. Both
    // are outside the scroll area, so they stay in view wherever the section is scrolled.
    m_pageMessage = wrappedLabel(QString(), content);
    m_pageMessage->setObjectName(QStringLiteral("platform-page-message"));
    m_pageMessage->setContentsMargins(16, 8, 16, 12);
    layout->addWidget(m_pageMessage);

    // Created once and moved in and out of the section by redraw, which keeps the typed text
    // across rebuilds. The signal is connected after the first text is set, so only later edits
    // are written to the model.
    m_name = new QLineEdit(m_model->name(), content);
    m_name->setObjectName(QStringLiteral("platform-name"));
    m_name->setPlaceholderText(QStringLiteral("Barra principal, terraza…"));
    m_name->setMinimumHeight(56);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->setName(text); });

    // Connected before open, so a change reported while the model opens is already drawn. The
    // redraw at the end of build draws the first state even if open reports nothing.
    connect(m_model, &PlatformPageModel::changed, this, &PlatformPage::redraw);
    m_model->open();
    // The expiry line moves on with time alone, without a change in the model, so a visible page
    // with a pairing under way is redrawn every second. At other times the tick does nothing.
    m_ticker = m_timers.start(
        std::chrono::seconds(1),
        [self] {
            if (self && self->isVisible() && self->m_model->controller().pairing())
                self->redraw();
        },
        true);
    redraw();
    return content;
}

// Asks through the prompts of the window that holds the page. A page outside a terminal window
// answers no without asking.
QCoro::Task<bool> PlatformPage::ask(ConfirmRequest request) {
    TerminalWindow* window = TerminalWindow::of(this);
    if (!window)
        co_return false;
    const bool yes = co_await window->prompts().confirm(std::move(request));
    co_return yes;
}

// Safe to call before the content exists: it returns while there is no model. Otherwise it updates
// the fixed widgets in place and rebuilds the section from nothing, so a widget inside the section
// must not be kept between calls. The name field is the one exception.
void PlatformPage::redraw() {
    if (!m_model)
        return;
    const PlatformController& controller = m_model->controller();
    const bool linking = m_model->section() == PlatformPageModel::Section::linking;
    setChipChosen(m_linkingChip, linking);
    setChipChosen(m_updatesChip, !linking);
    m_busy->setVisible(controller.busy());
    m_controllerMessage->setVisible(controller.message().has_value());
    // The text is emptied along with the hiding, so a hidden label does not hold on to an old
    // message.
    m_controllerMessage->setText(controller.message().value_or(QString()));
    m_pageMessage->setVisible(m_model->pageMessage().has_value());
    m_pageMessage->setText(m_model->pageMessage().value_or(QString()));

    // The name field survives the rebuilds; everything else is drawn again.
    m_name->setParent(nullptr);
    // Must follow the detaching of the name field. Were the field still in the column, it would be
    // scheduled for deletion with the rest while m_name went on pointing to it.
    clearLayout(m_sectionColumn);
    if (linking)
        fillLinking();
    else
        fillUpdates();
    // Takes up the spare height, so a short section stays at the top. The previous stretch went
    // with clearLayout, so they do not pile up.
    m_sectionColumn->addStretch(1);
}

// The parts depend on separate states and are not alternatives. The name and the create button
// need an unlinked terminal, the offer needs a pairing under way, and the synchronisation row
// needs a link. An unlinked terminal with a pairing under way therefore shows the first two
// together.
void PlatformPage::fillLinking() {
    PlatformController& controller = m_model->controller();
    QWidget* host = m_section;
    const QPointer<PlatformPage> self(this);
    m_sectionColumn->addWidget(platformTitle(controller.status(), host));
    if (controller.pushStatus()) {
        QLabel* push = wrappedLabel(*controller.pushStatus(), host);
        push->setStyleSheet(themed(QStringLiteral("color: {danger};")));
        m_sectionColumn->addWidget(push);
    }
    m_sectionColumn->addWidget(wrappedLabel(platformSentence(PlatformSentence::pairingQrHere), host));
    m_sectionColumn->addWidget(wrappedLabel(
        QStringLiteral("1. Muestra el QR en este ordenador.\n2. Escanéalo con el móvil, entra en Norvan y "
                       "elige tu establecimiento.\n3. Comprueba el ordenador y autoriza.\n4. Confirma "
                       "aquí si quieres incluir el historial."),
        host));
    if (!controller.linked()) {
        m_sectionColumn->addWidget(wrappedLabel(QStringLiteral("Nombre de este ordenador"), host, true));
        m_name->setParent(host);
        // Changing a widget's parent hides it in Qt, so the field has to be shown again after each
        // redraw that places it here.
        m_name->show();
        m_sectionColumn->addWidget(m_name);
        QPushButton* create =
            platformButton(m_model->createPairLabel(), QStringLiteral("platform-create-pair"),
                           m_model->createPairEnabled(), host);
        connect(create, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_model->createPair();
        });
        m_sectionColumn->addWidget(create, 0, Qt::AlignLeft);
    }
    if (controller.pairing()) {
        QLabel* identity = wrappedLabel(m_model->identityText(), host);
        identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_sectionColumn->addWidget(identity);
        // Read once for the whole drawing, so the QR and the code appear or disappear together
        // even if the offer runs out between the two blocks. An offer that is no longer live loses
        // its QR, code text and link button but keeps the expiry line.
        const bool live = m_model->offerLive();
        if (live) {
            auto* square = new QFrame(host);
            // The QR is 240 wide and starts at 20, which leaves 20 on each side of the 280 square.
            // The fixed white gives it the light margin scanners need, whatever the theme.
            square->setFixedSize(280, 280);
            square->setStyleSheet(QStringLiteral("background: white;"));
            auto* qr = new PairQr(m_model->offerUrl().value_or(QString()), square);
            qr->setGeometry(20, 20, 240, 240);
            qr->setAccessibleName(QStringLiteral("QR de enlace con Norvan Web"));
            m_sectionColumn->addWidget(square, 0, Qt::AlignLeft);
        }
        QLabel* expiry = wrappedLabel(m_model->expiryLine(), host);
        expiry->setObjectName(QStringLiteral("platform-pair-expiry"));
        m_sectionColumn->addWidget(expiry);
        if (live) {
            QLabel* code = wrappedLabel(m_model->offerCode().value_or(QString()), host);
            code->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_sectionColumn->addWidget(code);
            QPushButton* copyLink =
                platformButton(QStringLiteral("Copiar enlace para Norvan Web"),
                               QStringLiteral("platform-copy-link"), !controller.busy(), host);
            // The link is read from the model at the click, not stored when the button is drawn,
            // so what is copied belongs to the offer the model holds then.
            connect(copyLink, &QPushButton::clicked, this, [self] {
                if (self)
                    QGuiApplication::clipboard()->setText(self->m_model->offerUrl().value_or(QString()));
            });
            m_sectionColumn->addWidget(copyLink, 0, Qt::AlignLeft);
        }
        // Stands outside the live block, so the button stays on show after the offer has run out,
        // and copyEnabled decides whether it can be used.
        QPushButton* copyCode =
            platformButton(QStringLiteral("Copiar código alternativo"), QStringLiteral("platform-copy-code"),
                           m_model->copyEnabled(), host);
        connect(copyCode, &QPushButton::clicked, this, [self] {
            if (self)
                QGuiApplication::clipboard()->setText(self->m_model->offerCode().value_or(QString()));
        });
        m_sectionColumn->addWidget(copyCode, 0, Qt::AlignLeft);
        auto* history = new QCheckBox(QStringLiteral("Incluir mis tickets y cierres anteriores"), host);
        history->setObjectName(QStringLiteral("platform-include-history"));
        // Set before the signal is connected. The other way round, drawing a ticked box would call
        // the model in the middle of a redraw.
        history->setChecked(m_model->includeHistory());
        history->setEnabled(!controller.busy());
        connect(history, &QCheckBox::toggled, this, [self](bool on) {
            if (self)
                self->m_model->setIncludeHistory(on);
        });
        m_sectionColumn->addWidget(history);
        m_sectionColumn->addWidget(wrappedLabel(
            QStringLiteral(
                "Opcional. Si no lo marcas, solo se enviarán operaciones nuevas después del enlace. No se "
                "suben PIN, credenciales ni bases de formación."),
            host));
        QPushButton* finish =
            platformButton(QStringLiteral("Ya lo he autorizado en el móvil"),
                           QStringLiteral("platform-finish-pair"), !controller.busy(), host);
        connect(finish, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_model->finishPair();
        });
        m_sectionColumn->addWidget(finish, 0, Qt::AlignLeft);
    }
    if (controller.linked()) {
        m_sectionColumn->addWidget(wrappedLabel(m_model->linkedText(), host));
        // The buttons belong to the section widget while the row only arranges them, so clearing
        // the section depends on clearLayout going into inner layouts.
        auto* row = new QHBoxLayout;
        QPushButton* sync =
            platformButton(QStringLiteral("Sincronizar ahora"), QStringLiteral("platform-sync"),
                           !controller.busy(), host, Symbol::reload);
        connect(sync, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_model->controller().synchronize();
        });
        row->addWidget(sync);
        QPushButton* pause = platformButton(QStringLiteral("Pausar sincronización"),
                                            QStringLiteral("platform-pause"), !controller.busy(), host);
        connect(pause, &QPushButton::clicked, this, [self] {
            if (self)
                self->m_model->pause();
        });
        row->addWidget(pause);
        // Resume joins the row only while paused; the pause button remains beside it. Pausing goes
        // through the model, whereas synchronising and resuming call the controller directly.
        if (controller.paused()) {
            QPushButton* resume = platformButton(QStringLiteral("Reanudar sincronización"),
                                                 QStringLiteral("platform-resume"), !controller.busy(), host);
            connect(resume, &QPushButton::clicked, this, [self] {
                if (self)
                    self->m_model->controller().resume();
            });
            row->addWidget(resume);
        }
        row->addStretch(1);
        m_sectionColumn->addLayout(row);
    }
    m_sectionColumn->addWidget(wrappedLabel(
        QStringLiteral(
            "Norvan Online gestiona carta, tarifas, personal, permisos, fichaje, diseños e informes de este "
            "terminal. Los cambios se aplican al conectar y confirmar su resultado; no alteran tickets "
            "cobrados. No hay caja compartida simultánea entre ordenadores."),
        host));
}

// Everything here is a child of one outer widget, the only one placed in the section column, so
// removing that widget on the next redraw clears the whole section.
void PlatformPage::fillUpdates() {
    PlatformController& controller = m_model->controller();
    const QPointer<PlatformPage> self(this);
    // Centred, at most 860 wide.
    auto* outer = new QWidget(m_section);
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* host = new QWidget(outer);
    host->setMaximumWidth(860);
    centring->addStretch(1);
    // The weights are 1, 100 and 1. With 1152 available the middle stops at 860 and the other 292
    // is split into 146 on each side; with 800 the middle takes about 784 and each side about 8.
    centring->addWidget(host, 100);
    centring->addStretch(1);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_sectionColumn->addWidget(outer);

    column->addWidget(platformTitle(QStringLiteral("Actualizaciones de Norvan"), host));
    column->addWidget(
        wrappedLabel(QStringLiteral("Actualiza sin perder tus datos ni buscar archivos. Tú eliges cuándo "
                                    "instalar: nunca se cambia de versión sin tu confirmación."),
                     host));
    if (const auto notice = m_model->channelNotice())
        column->addWidget(wrappedLabel(*notice, host));
    if (controller.updateStatus()) {
        QLabel* status = wrappedLabel(*controller.updateStatus(), host, true);
        status->setObjectName(QStringLiteral("platform-update-status"));
        column->addWidget(status);
    }
    if (controller.downloadProgress()) {
        auto* bar = new QProgressBar(host);
        bar->setObjectName(QStringLiteral("platform-download-progress"));
        bar->setRange(0, 1000);
        // The progress is a fraction of 1, shown in thousandths: 0.4567 becomes 456.7 and is cut
        // to 456. Cutting instead of rounding keeps the bar short of full until the fraction
        // reaches 1.
        bar->setValue(int(*controller.downloadProgress() * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        column->addWidget(bar);
    }
    if (controller.startupUpdateNote())
        column->addWidget(wrappedLabel(*controller.startupUpdateNote(), host));
    auto* automatic = new QCheckBox(QStringLiteral("Buscar actualizaciones al abrir Norvan"), host);
    automatic->setObjectName(QStringLiteral("automatic-update-check"));
    // Set before the signal is connected, as otherwise each redraw with the preference on would
    // save it again.
    automatic->setChecked(m_model->preference());
    automatic->setEnabled(m_model->startupSwitchEnabled());
    connect(automatic, &QCheckBox::toggled, this, [self](bool on) {
        if (self)
            self->m_model->savePreference(on);
    });
    column->addWidget(automatic);
    column->addWidget(
        wrappedLabel(QStringLiteral("Solo avisa. Nunca instala ni reinicia durante el servicio."), host));
    QPushButton* check =
        platformButton(QStringLiteral("Buscar actualizaciones"), QStringLiteral("platform-check-updates"),
                       m_model->checkEnabled(), host, Symbol::reload);
    connect(check, &QPushButton::clicked, this, [self] {
        if (self)
            self->m_model->controller().checkUpdates();
    });
    column->addWidget(check, 0, Qt::AlignLeft);
    // What follows needs an update that has been found. The model then decides on the ZIP
    // sentence, the missing installer, the download and the install one by one, so this code
    // assumes no order between them.
    if (const auto& update = controller.availableUpdate()) {
        column->addWidget(platformTitle(QStringLiteral("Norvan ") + update->version(), host));
        QLabel* notes = wrappedLabel(update->notes(), host);
        // Left to itself, a QLabel guesses the format and would render notes that look like
        // markup. Plain text shows them exactly as they were written.
        notes->setTextFormat(Qt::PlainText);
        column->addWidget(notes);
        if (m_model->showZipSentence())
            column->addWidget(wrappedLabel(
                QStringLiteral(
                    "Esta publicación anterior solo ofrece un ZIP. Usa el instalador de Norvan Web una vez "
                    "para pasar al nuevo sistema; no tienes que buscar ni descomprimir carpetas."),
                host));
        if (m_model->showNoInstaller())
            column->addWidget(wrappedLabel(noInstallerHere(), host));
        if (m_model->showDownload()) {
            QPushButton* download = platformButton(QStringLiteral("Descargar actualización"),
                                                   QStringLiteral("platform-download-update"),
                                                   m_model->downloadEnabled(), host, Symbol::moveDown);
            connect(download, &QPushButton::clicked, this, [self] {
                if (self)
                    self->m_model->controller().downloadUpdate();
            });
            column->addWidget(download, 0, Qt::AlignLeft);
        }
        if (m_model->showInstall()) {
            QPushButton* install = platformButton(QStringLiteral("Instalar y reiniciar Norvan"),
                                                  QStringLiteral("platform-install-update"),
                                                  m_model->installEnabled(), host, Symbol::confirm);
            // Installing goes through the model, which received the install step in build, while
            // the download button calls the controller directly.
            connect(install, &QPushButton::clicked, this, [self] {
                if (self)
                    self->m_model->install();
            });
            column->addWidget(install, 0, Qt::AlignLeft);
            column->addWidget(wrappedLabel(
                QStringLiteral(
                    "No tienes que abrir una carpeta ni descomprimir nada. La versión anterior se conserva."),
                host));
        }
    }
}

// The sheet ends with true only from its confirm button, and dismiss ends it with false. The
// consent box exists only when the history is included, so m_consent stays null otherwise and
// callers of consent() must expect that.
PlatformPairSheet::PlatformPairSheet(const PlatformPairReview& review, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("platform-pair-sheet"));
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(sheetTitle(QStringLiteral("Confirma el establecimiento"), content));
    QLabel* name = platformTitle(review.name, content);
    // The name and the identifier come from the review and are shown literally, so characters that
    // look like markup cannot change what the owner reads before confirming.
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    QLabel* id = wrappedLabel(QStringLiteral("Identificador: ") + review.establishmentId, content);
    id->setTextFormat(Qt::PlainText);
    column->addWidget(id);
    column->addWidget(
        wrappedLabel(QStringLiteral("Este ordenador se conectará a este negocio. Si no es el tuyo, cancela. "
                                    "No se envían datos hasta confirmar."),
                     content));
    if (review.includeHistory) {
        m_consent = new QCheckBox(
            QStringLiteral("Autorizo enviar mis tickets y cierres anteriores a este establecimiento"),
            content);
        m_consent->setObjectName(QStringLiteral("platform-pair-consent"));
        column->addWidget(m_consent);
    } else {
        column->addWidget(wrappedLabel(
            QStringLiteral("Solo se enviarán las operaciones nuevas; el historial anterior no se incluye."),
            content));
    }
    // sheetActions stores the confirm button through the last argument, so the consent rule below
    // can only be set up after this call.
    column->addLayout(sheetActions(
        this, QStringLiteral("platform-pair"), QStringLiteral("Enlazar este TPV"), [this] { finish(true); },
        &m_confirm));
    if (m_consent) {
        // With history the button starts disabled. Ticking the box sends true to setEnabled and
        // unticking sends false, so the button can be used only while the consent stands.
        m_confirm->setEnabled(false);
        connect(m_consent, &QCheckBox::toggled, m_confirm, &QPushButton::setEnabled);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sheetScroll(content, 480, this));
}

// Without a context or a terminal window there is nowhere to ask, so the answer is no and no sheet
// is created. A sheet that closes without giving a value also counts as no, because an empty
// QVariant converts to false.
QCoro::Task<bool> confirmPlatformPair(QWidget* context, PlatformPairReview review) {
    TerminalWindow* window = context ? TerminalWindow::of(context) : nullptr;
    if (!window)
        co_return false;
    auto* sheet = new PlatformPairSheet(review);
    const QVariant answer = co_await window->navigator()->showSheet(sheet);
    co_return answer.toBool();
}

} // namespace norvan
