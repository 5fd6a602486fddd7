/*
 * Shows the guided start-up as a column of steps beside the panel of the current one, with buttons
 * to go back, skip or finish the step. The top bar is built once; everything beneath it is thrown
 * away and built again whenever the model signals a change, so widgets hold no lasting state and
 * typed text has to be handed to the model. Clicks call the model directly or pass one of its
 * tasks to the start callback. When the model reports itself closed, the page calls its close
 * callback instead of drawing.
 */
#include "presentation/configuration/setup_wizard_page.h"

#include "data/settings/setup_wizard.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/labels.h"
#include "domain/plural.h"
#include "presentation/printing/printers_page_model.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/local_load_error.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kStepsWidth = 260;

// Plain text is forced because Qt guesses the format otherwise, and a printer or employee name
// that looks like markup would be rendered instead of shown as typed.
QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* tip(const QString& text, QWidget* parent) {
    QLabel* label = wrapped(text, parent);
    label->setStyleSheet(
        QStringLiteral("background: palette(alternate-base); padding: 10px; border-radius: 8px;"));
    return label;
}

} // namespace

// The start callback receives the task of each action and is called without a check, so it must be
// set. The close callback may be empty: the button for leaving then does nothing.
SetupWizardPage::SetupWizardPage(PosStore& store, PosPrintService& printer, Prompts& prompts,
                                 SetupWizardModel::Openers openers,
                                 std::function<void(QCoro::Task<void>)> start, std::function<void()> close,
                                 QWidget* parent)
    : QWidget(parent), m_model(store, printer, prompts, std::move(openers)), m_start(std::move(start)),
      m_close(std::move(close)) {
    setObjectName(QStringLiteral("setup-wizard"));
    // Makes the page paint its own background, so that a parent's contents do not show through.
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 8, 0);
    bar->addWidget(sheetTitle(QStringLiteral("Puesta en marcha"), this), 1);
    auto* later = sheetButton(QStringLiteral("Terminar más tarde"), QStringLiteral("wizard-close"), this);
    connect(later, &QPushButton::clicked, this, [this] {
        // Ignored while an action runs. The mark is written before closing, and putAside()
        // swallows its failures, so a store error does not keep the user in the wizard.
        if (m_model.busy() || !m_close)
            return;
        m_model.putAside();
        m_close();
    });
    // Kept as a member because this button sits outside the rebuilt content; redraw() has to
    // enable or disable it by hand.
    m_finish = later;
    bar->addWidget(later);
    bar->addWidget(new FixedButtonsGap(this));
    outer->addLayout(bar);
    // Beneath the bar rather than beside the fixed buttons' room: at 1024 that left it "Fi…".
    auto* subtitle = new ElidedLabel(this);
    subtitle->setObjectName(QStringLiteral("wizard-subtitle"));
    subtitle->setContentsMargins(16, 0, 8, 0);
    subtitle->setFullText(QStringLiteral("Tu progreso se guarda · Fiscal no conectado"));
    outer->addWidget(subtitle);
    m_body = new QHBoxLayout;
    outer->addLayout(m_body, 1);
    // Connected before the first load: load() signals synchronously, and that signal draws the
    // first content. In the opposite order the page would stay blank until the next change.
    connect(&m_model, &SetupWizardModel::changed, this, &SetupWizardPage::redraw);
    m_model.load(true);
}

// Rebuilds all below the top bar from the model. It runs at the start and end of each action and
// after each step change, which is why it can treat the busy flag as fixed while it builds.
void SetupWizardPage::redraw() {
    if (m_model.closed()) {
        if (m_close)
            m_close();
        return;
    }
    // Text typed in the business fields lives in the model: keep it across the rebuild.
    if (m_content) {
        // The property names the setting that each field edits, so the loop needs no knowledge of
        // which step was on screen; steps without text fields yield nothing.
        for (QLineEdit* field : m_content->findChildren<QLineEdit*>())
            m_model.setField(field->property("settingKey").toString(), field->text());
        // Hidden at once because deleteLater() waits for the event loop, and old and new content
        // would share the layout until then. Deleting directly is not possible: a QCoro task
        // starts running when it is called, so this rebuild can happen inside the click of a
        // button it is replacing.
        m_content->hide();
        m_content->deleteLater();
    }
    m_finish->setEnabled(!m_model.busy());
    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    if (m_model.loadFailed()) {
        // The retry is a first load, so it also fills the business fields from the store and picks
        // the starting step again. Step list and buttons are left out until a load succeeds.
        row->addWidget(new LocalLoadError([this] { m_model.load(true); }, m_content));
        m_body->addWidget(m_content);
        return;
    }
    const bool busy = m_model.busy();
    auto* steps = new QWidget(m_content);
    // One width at every size and step: read from the window, it changed once the page was shown
    // and moved the step buttons under the finger.
    steps->setFixedWidth(kStepsWidth);
    auto* list = new QVBoxLayout(steps);
    const QList<SetupStep>& all = SetupWizard::setupWizardSteps();
    for (int i = 0; i < all.size(); ++i) {
        const QString key = QString::fromLatin1(all.at(i).key);
        const QString state = m_model.states().value(key);
        // A step without a mark shows its number counted from one: index 2 gives "3" with
        // "Pendiente" beneath, and once finished "✓" with "Hecho".
        const QString badge = state == QStringLiteral("hecho")     ? QStringLiteral("✓")
                              : state == QStringLiteral("saltado") ? QStringLiteral("↷")
                                                                   : QString::number(i + 1);
        const QString status = state == QStringLiteral("hecho")     ? QStringLiteral("Hecho")
                               : state == QStringLiteral("saltado") ? QStringLiteral("Saltado")
                                                                    : QStringLiteral("Pendiente");
        auto* button = new QPushButton(
            badge + QStringLiteral("  ") + all.at(i).label + QLatin1Char('\n') + status, steps);
        button->setObjectName(QStringLiteral("wizard-step-") + key);
        button->setCheckable(true);
        // Clicking a checkable button flips it by itself; the redraw that follows select() sets
        // the checks again from the model's current step.
        button->setChecked(i == m_model.current());
        button->setEnabled(!busy);
        button->setMinimumHeight(56);
        button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
        // The index is captured by value, since the loop variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, i] { m_model.select(i); });
        list->addWidget(button);
    }
    list->addStretch();
    row->addWidget(steps);
    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::VLine);
    row->addWidget(divider);

    auto* panel = new QVBoxLayout;
    auto* scroll = new QScrollArea(m_content);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the view, which the wrapped labels need in order to
    // break their lines instead of running off to the right.
    scroll->setWidgetResizable(true);
    // Dragging with the left button scrolls the panel, which also serves touch screens whose
    // touches arrive as mouse events.
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    scroll->setWidget(stepContent(scroll));
    panel->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    // The first step has nothing before it, so the button is left out rather than disabled.
    if (m_model.current() > 0) {
        auto* back = sheetButton(QStringLiteral("Anterior"), QStringLiteral("wizard-previous"), m_content);
        back->setEnabled(!busy);
        connect(back, &QPushButton::clicked, this, [this] { m_model.previous(); });
        buttons->addWidget(back);
    }
    buttons->addStretch();
    auto* skip = sheetButton(QStringLiteral("Saltar este paso"), QStringLiteral("wizard-skip"), m_content);
    skip->setEnabled(!busy);
    // Skipping marks the step without storing the business fields. Text already typed stays in the
    // model and is there again if the user comes back.
    connect(skip, &QPushButton::clicked, this,
            [this] { m_start(m_model.finish(QStringLiteral("saltado"))); });
    buttons->addWidget(skip);
    // The caption alone depends on the position; the last step runs the same finish(), which
    // closes the wizard instead of moving on.
    auto* next = filledSheetButton(m_model.current() == all.size() - 1 ? QStringLiteral("Hecho · terminar")
                                                                       : QStringLiteral("Hecho · siguiente"),
                                   QStringLiteral("wizard-next"), m_content);
    next->setEnabled(!busy);
    connect(next, &QPushButton::clicked, this, [this] {
        // finish() reads the fields from the model, so they are copied first. The edit signal
        // covers what the user types, while this also takes text put into a field by code.
        for (QLineEdit* field : m_content->findChildren<QLineEdit*>())
            m_model.setField(field->property("settingKey").toString(), field->text());
        m_start(m_model.finish(QStringLiteral("hecho")));
    });
    buttons->addWidget(next);
    panel->addLayout(buttons);
    row->addLayout(panel, 1);
    m_body->addWidget(m_content);
}

// Builds the panel of the current step from what the last load read. The branch is chosen by step
// key rather than by position, so the steps can change order without their contents getting mixed
// up.
QWidget* SetupWizardPage::stepContent(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(10);
    const QList<SetupStep>& all = SetupWizard::setupWizardSteps();
    const int current = m_model.current();
    QLabel* heading =
        sheetTitle(QString::number(current + 1) + QStringLiteral(". ") + all.at(current).label, content);
    column->addWidget(heading);
    const QString key = m_model.currentKey();
    SetupWizardModel* model = &m_model;
    const bool busy = m_model.busy();
    // Captures by reference because it is used only while this method runs. The click handler
    // inside outlives the method, so it takes its own copy of the flow.
    const auto action = [&](const QString& label, const QString& id,
                            std::function<QCoro::Task<void>()> flow) {
        auto* button = new QPushButton(label, content);
        button->setObjectName(id);
        button->setMinimumHeight(48);
        button->setEnabled(!busy);
        // The flow is called on the click and not while building: calling it creates the task, and
        // with that starts the action.
        connect(button, &QPushButton::clicked, this, [this, flow] { m_start(flow()); });
        column->addWidget(button, 0, Qt::AlignLeft);
    };
    if (key == QStringLiteral("negocio")) {
        column->addWidget(
            wrapped(QStringLiteral("Salen en la cabecera de tickets, pre-cuentas y documentos de cliente. "
                                   "Se pueden cambiar después en el diseño del ticket."),
                    content));
        // Matched by index with businessKeys(): entry 1, "NIF", edits businessTaxId. A caption
        // without a key at the same index would read past the end of that list.
        const QStringList labels{QStringLiteral("Nombre comercial"), QStringLiteral("NIF"),
                                 QStringLiteral("Dirección"), QStringLiteral("Teléfono"),
                                 QStringLiteral("Mensaje de pie («Gracias por su visita»)")};
        for (int i = 0; i < labels.size(); ++i) {
            const QString setting = SetupWizardModel::businessKeys().at(i);
            column->addWidget(new QLabel(labels.at(i), content));
            auto* field = new QLineEdit(m_model.field(setting), content);
            field->setObjectName(QStringLiteral("wizard-") + setting);
            // redraw() and the finish button find the setting of a field through this property;
            // without it the text would be filed under an empty key.
            field->setProperty("settingKey", setting);
            field->setMinimumHeight(44);
            // Stores each keystroke in the model, so a rebuild finds the text there. textEdited
            // ignores changes made by code, which keeps filling the field from reporting back.
            connect(field, &QLineEdit::textEdited, this,
                    [model, setting](const QString& text) { model->setField(setting, text); });
            column->addWidget(field);
        }
    } else if (key == QStringLiteral("impresoras")) {
        column->addWidget(
            wrapped(QStringLiteral("Añade cada impresora del local (barra, cocina…), por red o por USB, e "
                                   "imprime su página de prueba."),
                    content));
        for (const PrinterDevice& printer : m_model.printers())
            column->addWidget(wrapped(printer.name() + QStringLiteral(" · ") + printer.summary(), content));
        if (m_model.printers().isEmpty())
            column->addWidget(wrapped(QStringLiteral("Todavía no hay ninguna impresora."), content));
        QLabel* sending = wrapped(
            PrintersPageModel::preparationSendingText(
                TpvOperations(m_model.store()).tpvBool(QString::fromLatin1(option::comandasOrdenador))),
            content);
        sending->setObjectName(QStringLiteral("wizard-preparation-sending"));
        column->addWidget(sending);
        action(QStringLiteral("Añadir y probar impresoras"), QStringLiteral("wizard-open-printers"),
               [model] { return model->open(model->openers().printers); });
        // Offered for exactly one printer, the same condition useOnePrinter() checks again before
        // it assigns anything.
        if (m_model.printers().size() == 1)
            action(QStringLiteral("Usar «") + m_model.printers().first().name() +
                       QStringLiteral("» para todo"),
                   QStringLiteral("wizard-one-printer"), [model] { return model->useOnePrinter(); });
        column->addWidget(
            tip(QStringLiteral("Con una sola impresora, úsala para todo. Con varias, en «Qué imprime cada "
                               "una» elige cuál saca los tickets y cuál cada comanda, y una de respaldo."),
                content));
    } else if (key == QStringLiteral("cajon")) {
        column->addWidget(
            wrapped(QStringLiteral("El cajón se abre con un pulso desde la impresora a la que está "
                                   "enchufado (cable de teléfono)."),
                    content));
        bool anyDrawer = false;
        for (const PrinterDevice& printer : m_model.printers()) {
            if (!printer.drawer())
                continue;
            anyDrawer = true;
            column->addWidget(wrapped(QStringLiteral("Cajón en ") + printer.name() +
                                          QStringLiteral("\nPin ") + QString::number(printer.drawerPin()) +
                                          QStringLiteral(" · ") + QString::number(printer.drawerOnMs()) +
                                          QStringLiteral(" ms"),
                                      content));
            // Copied out of the printer, because the reload after an action replaces the list this
            // reference points into. The id also keeps the button names apart when several
            // printers have a drawer.
            const QString id = printer.id();
            action(QStringLiteral("Probar cajón"), QStringLiteral("wizard-drawer-") + id,
                   [model, id] { return model->testDrawer(id); });
        }
        // With no drawer to test, the step offers the way to the printers instead; coming back
        // reloads the list, and a drawer ticked there then appears here.
        if (!anyDrawer) {
            column->addWidget(
                wrapped(QStringLiteral("Ninguna impresora tiene el cajón marcado. En Impresoras, edita la "
                                       "que lo tenga y activa «Tiene el cajón conectado»."),
                        content));
            action(QStringLiteral("Abrir impresoras"), QStringLiteral("wizard-open-printers"),
                   [model] { return model->open(model->openers().printers); });
        }
        for (const QString& option :
             {QStringLiteral("abrirCajonEfectivo"), QStringLiteral("abrirCajonImprimir")}) {
            // An option that is not in the table has no label or help to show, so its row is left
            // out.
            const TpvOption* row = findTpvOption(option);
            if (!row)
                continue;
            // A check box neither wraps nor cuts: the help goes under it in a wrapped label, in line
            // with the title, or the step ran off the right edge at 1024.
            auto* toggle = new QCheckBox(row->label, content);
            toggle->setObjectName(QStringLiteral("wizard-") + option);
            // Set before the signal is connected: otherwise drawing a ticked box would emit
            // toggled, store the option and trigger another redraw.
            toggle->setChecked(TpvOperations(m_model.store()).tpvBool(option));
            toggle->setEnabled(!busy);
            connect(toggle, &QCheckBox::toggled, this,
                    [this, model, option](bool on) { m_start(model->setOption(option, on)); });
            QLabel* help = wrapped(row->help, content);
            help->setObjectName(QStringLiteral("wizard-") + option + QStringLiteral("-help"));
            // The left margin is the width of the box plus its gap, asked from the style in use: a
            // box of 16 and a gap of 6 indent the help by 22 pixels.
            help->setContentsMargins(
                toggle->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, toggle) +
                    toggle->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, toggle),
                0, 0, 0);
            auto* pair = new QVBoxLayout;
            pair->setSpacing(0);
            pair->addWidget(toggle);
            pair->addWidget(help);
            column->addLayout(pair);
        }
    } else if (key == QStringLiteral("personal")) {
        column->addWidget(
            wrapped(QStringLiteral("Cada camarero entra tocando su nombre y con su PIN. En Configuración → "
                                   "Personal y permisos → PIN y accesos del equipo puedes darles un PIN "
                                   "corto de 4 cifras."),
                    content));
        // Each line starts with the initial, so "Ana" reads "A · Ana · " and then her role; an
        // employee without a name gets "?" in its place.
        for (const Employee& employee : m_model.employees())
            column->addWidget(
                wrapped((employee.name.isEmpty() ? QStringLiteral("?") : employee.name.left(1)) +
                            QStringLiteral(" · ") + employee.name + QStringLiteral(" · ") +
                            staffRoleLabel(employee.role),
                        content));
        action(QStringLiteral("Añadir camarero o encargado"), QStringLiteral("wizard-add-employee"),
               [model] { return model->addEmployee(); });
        column->addWidget(
            tip(QStringLiteral("El camarero puede consultar un ticket, pero no ve los totales del día ni "
                               "el saldo de caja. Revisa cada rol antes del primer servicio."),
                content));
        action(QStringLiteral("Revisar permisos del personal"), QStringLiteral("wizard-permissions"),
               [model] { return model->open(model->openers().permissions); });
    } else if (key == QStringLiteral("carta")) {
        // Zero has a sentence of its own; from one article on, the count label picks the singular
        // or the plural.
        column->addWidget(wrapped(m_model.productCount() == 0
                                      ? QStringLiteral("Todavía no hay artículos.")
                                      : QStringLiteral("Ahora hay ") +
                                            countLabel(m_model.productCount(), u"artículo", u"artículos") +
                                            QStringLiteral(" en la carta."),
                                  content));
        action(QStringLiteral("Importar la carta de otro TPV (CSV, Excel o DBF)"),
               QStringLiteral("wizard-import"), [model] { return model->open(model->openers().import); });
        action(QStringLiteral("Crear la carta a mano"), QStringLiteral("wizard-catalogue"),
               [model] { return model->open(model->openers().catalogue); });
        column->addWidget(wrapped(QStringLiteral("Sin otro TPV: empieza por una familia (Bebidas, Cocina…) y "
                                                 "añade sus artículos uno a uno. El resto se completa cuando "
                                                 "quieras en Artículos."),
                                  content));
        column->addWidget(
            tip(QStringLiteral("Pide antes al otro TPV una exportación de la carta y cópiala a una carpeta "
                               "propia. La importación enseña una vista previa y hace una copia antes de "
                               "cambiar nada."),
                content));
    } else {
        // This branch takes every key not named above, so a step added to the list without a
        // branch of its own would show the tariffs and the floor plan.
        action(QStringLiteral("Preparar tarifas"), QStringLiteral("wizard-tariffs"),
               [model] { return model->open(model->openers().tariffs); });
        // These counts come from the last load; opening the floor editor ends in another load,
        // which brings them up to date.
        column->addWidget(
            wrapped(QStringLiteral("Ahora hay ") + countLabel(m_model.zoneCount(), u"zona", u"zonas") +
                        QStringLiteral(" y ") + countLabel(m_model.tableCount(), u"mesa", u"mesas") + u'.',
                    content));
        action(QStringLiteral("Dibujar el salón"), QStringLiteral("wizard-floor"),
               [model] { return model->open(model->openers().floor); });
        column->addWidget(
            tip(QStringLiteral("Pon cada zona (salón, terraza, barra) y sus mesas como están en el local. "
                               "Se puede cambiar cuando quieras desde «Editar salón»."),
                content));
    }
    // Shown beneath whichever step is open, and not tied to the one that caused it. run() clears
    // both the error and the notice when the next action begins.
    if (m_model.error()) {
        QLabel* error = wrapped(*m_model.error(), content);
        error->setObjectName(QStringLiteral("wizard-error"));
        error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
        column->addWidget(error);
    }
    if (m_model.notice()) {
        QLabel* notice = wrapped(*m_model.notice(), content);
        notice->setObjectName(QStringLiteral("wizard-notice"));
        column->addWidget(notice);
    }
    // Takes up the spare height, so a short step stays at the top of the panel instead of
    // spreading out.
    column->addStretch();
    return content;
}

} // namespace norvan
