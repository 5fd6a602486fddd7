/*
 * Drives the guided start-up: it reads the step marks and the data the steps show, and carries out
 * what the user starts. The actions pass through one wrapper, which refuses a second while one is
 * busy, turns an exception into an error text and reads everything again at the end. Each load
 * ends with the change signal, and the view redraws from that. Actions can wait on forms or
 * hardware, so code that resumes after a wait checks that the model still exists before using it.
 */
#include "presentation/configuration/setup_wizard_model.h"

#include "data/cash/drawer_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/printer_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/settings/setup_wizard.h"
#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/pos_exception.h"
#include "presentation/printing/printers_page_model.h"
#include "presentation/prompts.h"
#include "services/printing/print_service.h"

#include <QPointer>

namespace norvan {

SetupWizardModel::SetupWizardModel(PosStore& store, PosPrintService& printer, Prompts& prompts,
                                   Openers openers, QObject* parent)
    : QObject(parent), m_store(store), m_printer(printer), m_prompts(prompts), m_openers(std::move(openers)) {
}

// The page pairs these with its captions by position, so both lists must keep the same order and
// length.
const QStringList& SetupWizardModel::businessKeys() {
    static const QStringList keys{QStringLiteral("businessName"), QStringLiteral("businessTaxId"),
                                  QStringLiteral("businessAddress"), QStringLiteral("businessPhone"),
                                  QStringLiteral("businessFooter")};
    return keys;
}

QString SetupWizardModel::currentKey() const {
    return QString::fromLatin1(SetupWizard::setupWizardSteps().at(m_current).key);
}

void SetupWizardModel::load(bool first) {
    m_loading = true;
    m_loadFailed = false;
    try {
        QHash<QString, QString> states;
        QString firstOpen;
        for (const auto& [step, state] : SetupWizard(m_store).setupWizardState()) {
            states.insert(step, state);
            // Keeps the first step without a mark and ignores later ones: with steps 1 and 3
            // marked, step 2 is chosen.
            if (state.isEmpty() && firstOpen.isEmpty())
                firstOpen = step;
        }
        m_printers = PrinterOperations(m_store).printerDevices();
        m_employees = StaffOperations(m_store).employees();
        m_products = CatalogueOperations(m_store).products().size();
        m_zones = m_store.rooms().size();
        m_tables = m_store.tables().size();
        if (first) {
            // Later loads follow every action and step change; filling the fields again there
            // would overwrite text typed but not yet saved.
            for (const QString& key : businessKeys())
                m_fields.insert(key, m_store.setting(key));
            // When all steps carry a mark nothing matches below, and the wizard opens on the first
            // one.
            m_current = 0;
            const QList<SetupStep>& steps = SetupWizard::setupWizardSteps();
            for (int i = 0; i < steps.size(); ++i) {
                if (QString::fromLatin1(steps.at(i).key) == firstOpen)
                    m_current = i;
            }
        }
        // Assigned after all the reads, so a load that fails keeps the marks of the last good one.
        m_states = states;
    } catch (...) {
        m_loadFailed = true;
    }
    m_loading = false;
    // Sent after a failure too, since the view has to swap the steps for its retry panel.
    Q_EMIT changed();
}

void SetupWizardModel::select(int index) {
    if (m_busy || index < 0 || index >= SetupWizard::setupWizardSteps().size())
        return;
    m_current = index;
    load(false);
}

void SetupWizardModel::previous() {
    if (!m_busy && m_current > 0)
        select(m_current - 1);
}

// The action is taken by value so that its closure lives in this coroutine's frame: the inner
// coroutine reads its captures from that closure for as long as it runs.
QCoro::Task<void> SetupWizardModel::run(Action action) {
    if (m_busy)
        co_return;
    const QPointer<SetupWizardModel> self(this);
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    // Tells the view to disable its buttons before the action starts waiting.
    Q_EMIT changed();
    // Held in a local because the model may be gone by the time the action fails.
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const PosException& refused) {
        failure = refused.message();
    } catch (...) {
        failure = QStringLiteral("No se pudo completar.");
    }
    if (!self)
        co_return;
    // Cleared before the load, whose signal redraws the page; the other way round the buttons
    // would be drawn disabled and stay so.
    m_busy = false;
    if (failure)
        m_error = failure;
    // Runs after a failure as well, because an action may have stored part of its work before it
    // threw.
    load(false);
}

void SetupWizardModel::putAside() {
    try {
        SetupWizard(m_store).markSetupPutAside();
    } catch (...) {
    }
}

QCoro::Task<void> SetupWizardModel::finish(QString state) {
    const QPointer<SetupWizardModel> self(this);
    PosStore* store = &m_store;
    Action step = [self, store, state]() -> QCoro::Task<void> {
        const QString key = self->currentKey();
        if (state == QStringLiteral("hecho") && key == QStringLiteral("negocio")) {
            // Checked before anything is written: without a name the step keeps its mark and the
            // wizard stays on it.
            if (self->field(QStringLiteral("businessName")).trimmed().isEmpty())
                throw PosException(QStringLiteral("Escribe el nombre del negocio."));
            DesignerChanges changes;
            // Empty fields keep what is stored: nothing here clears a value.
            for (const QString& field : businessKeys()) {
                const QString text = self->field(field).trimmed();
                if (!text.isEmpty())
                    changes.business.append({field, text});
            }
            // Saved before the step is marked, so a refused save does not leave the step as done.
            TicketDesigns(*store).saveDesignerChanges(changes);
        }
        SetupWizard(*store).markSetupStep(key, state);
        // With six steps, index 4 moves on to 5, while at 5 the test 6 < 6 fails and the wizard
        // closes. The page learns of either from the signal of the load that run() does next.
        if (self->m_current + 1 < SetupWizard::setupWizardSteps().size())
            ++self->m_current;
        else
            self->m_closed = true;
        co_return;
    };
    co_await run(std::move(step));
}

QCoro::Task<void> SetupWizardModel::useOnePrinter() {
    const QPointer<SetupWizardModel> self(this);
    PosStore* store = &m_store;
    Prompts* prompts = &m_prompts;
    Action route = [self, store, prompts]() -> QCoro::Task<void> {
        // The list may have changed since the button was drawn; with none or several printers
        // nothing is assigned.
        if (self->m_printers.size() != 1)
            co_return;
        const PrinterDevice printer = self->m_printers.first();
        PrinterOperations printers(*store);
        bool preparation = false;
        for (const PrintTarget& target : printers.printTargets()) {
            printers.savePrinterAssignment(target.id, printer.id(), std::nullopt);
            // Remembers whether some target is for preparation, so the question below is asked
            // once, not per target.
            preparation = preparation || PrintTarget::preparation(target.id);
        }
        // Set before the wait below, after which the model might no longer exist.
        self->m_notice =
            QStringLiteral("Todo se imprime en ") + printer.name() + QStringLiteral(": tickets y comandas.");
        if (preparation)
            co_await PrintersPageModel::offerPreparationSending(*store, *prompts);
    };
    co_await run(std::move(route));
}

QString SetupWizardModel::drawerNotice(const QString& result) {
    if (result == QStringLiteral("sent"))
        return QStringLiteral("Pulso enviado. Mira si el cajón se ha abierto: el TPV no puede comprobarlo.");
    if (result.startsWith(QStringLiteral("uncertain")))
        return QStringLiteral(
            "Pulso sin confirmar. Comprueba el cajón antes de repetir: puede haberse abierto.");
    // Takes everything after the first colon, so later colons survive: "failed: net: down" shows
    // "net: down".
    return QStringLiteral("El pulso no llegó: ") + result.section(QLatin1Char(':'), 1).trimmed();
}

QCoro::Task<void> SetupWizardModel::testDrawer(QString printerId) {
    const QPointer<SetupWizardModel> self(this);
    PosStore* store = &m_store;
    PosPrintService* service = &m_printer;
    Action test = [self, store, service, printerId]() -> QCoro::Task<void> {
        std::optional<PrinterDevice> device;
        for (const PrinterDevice& printer : self->m_printers) {
            if (printer.id() == printerId)
                device = printer;
        }
        // The printer was removed since the page was drawn: ends without a pulse or a notice.
        if (!device)
            co_return;
        const PrinterDevice chosen = *device;
        // Captures a copy of the device, because a reload replaces the list it came from.
        DrawerPulse pulse = [service, store, chosen]() { return service->pulseDrawer(*store, chosen); };
        // A fresh operation id per tap: each test is a pulse of its own.
        const QString operationId = newId();
        const QString reason = QStringLiteral("Prueba de cajón · puesta en marcha");
        DrawerOperations drawer(*store);
        const QString result = co_await drawer.openDrawer(reason, std::move(pulse), operationId, printerId);
        if (self)
            self->m_notice = drawerNotice(result);
    };
    co_await run(std::move(test));
}

// The reload in run() redraws the check box from the store, so after a refused write it shows the
// stored value again.
QCoro::Task<void> SetupWizardModel::setOption(QString key, bool on) {
    PosStore* store = &m_store;
    Action set = [store, key, on]() -> QCoro::Task<void> {
        TpvOperations(*store).setTpvOption(key, Json(on));
        co_return;
    };
    co_await run(std::move(set));
}

QCoro::Task<void> SetupWizardModel::addEmployee() {
    const QPointer<SetupWizardModel> self(this);
    PosStore* store = &m_store;
    Prompts* prompts = &m_prompts;
    Action add = [self, store, prompts]() -> QCoro::Task<void> {
        // Read before the form opens, to compare with the key in force when it closes.
        const QString key = store->accessKey();
        const std::optional<SetupEmployeeInput> input = co_await prompts->setupEmployee();
        // A change of session while the form was open saves nothing.
        if (!input || !self || store->accessKey() != key)
            co_return;
        co_await StaffOperations(*store).addEmployee(input->name, input->pin, input->role);
    };
    co_await run(std::move(add));
}

QCoro::Task<void> SetupWizardModel::open(Opener opener) {
    Action opening = [opener]() -> QCoro::Task<void> {
        // An opener left empty does nothing; run() still reloads afterwards.
        if (opener)
            co_await opener();
    };
    co_await run(std::move(opening));
}

} // namespace norvan
