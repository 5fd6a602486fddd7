/*
 * Loads the printers, print targets and assignments from the store and carries out the user's
 * actions on them one at a time. Actions go through run(), which raises the busy flag, turns
 * exceptions into a notice or a refusal, and reloads everything afterwards. edit() alternates
 * between the editor and a save until the save is not refused or the user gives up. Since the
 * owner can go away during any wait, code that resumes checks a weak pointer before touching the
 * model, and a view follows along by redrawing at each changed signal.
 */
#include "presentation/printing/printers_page_model.h"

#include "data/cash/drawer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"
#include "presentation/prompts/choice_picker.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <memory>

namespace norvan {

PrintersPageModel::PrintersPageModel(PosStore& store, PosPrintService& printer, Prompts& prompts,
                                     EditorOpener editor, QObject* parent)
    : QObject(parent), m_store(store), m_printer(printer), m_prompts(prompts), m_editor(std::move(editor)) {}

// Works on the store and the prompts without a model, so it can go on when the page closes while
// the question is open. With the option already on, nothing is asked.
QCoro::Task<void> PrintersPageModel::offerPreparationSending(PosStore& store, Prompts& prompts) {
    const QString option = QString::fromLatin1(option::comandasOrdenador);
    if (TpvOperations(store).tpvBool(option))
        co_return;
    // A bar that forgets the option sends nothing to the kitchen and every dish counts as served.
    ConfirmRequest request;
    request.title = QStringLiteral("¿Enviar las comandas a esta impresora?");
    request.text = QStringLiteral("«Enviar comandas desde el ordenador» está desactivado: lo que se pide en "
                                  "este TPV queda atendido sin comanda. «Sí» lo activa.");
    request.yesLabel = QStringLiteral("Sí");
    request.noLabel = QStringLiteral("No");
    PosStore* owner = &store;
    const QString key = owner->accessKey();
    const bool yes = co_await prompts.confirm(std::move(request));
    // An answer given under another session changes nothing.
    if (yes && owner->accessKey() == key)
        TpvOperations(*owner).setTpvOption(option, Json(true));
}

QString PrintersPageModel::preparationSendingText(bool on) {
    return on ? QStringLiteral("Enviar comandas desde el ordenador: activado. Cada comanda sale en la "
                               "impresora de su destino.")
              : QStringLiteral("Enviar comandas desde el ordenador: desactivado. Lo que se pide en este TPV "
                               "queda atendido sin comanda; al elegir una impresora para «Comandas · …» se "
                               "pregunta si activarlo.");
}

// An empty choice means no printer. From primary A and backup B, choosing C as primary gives C and
// B, clearing the backup leaves A alone, and clearing the primary clears both, so a backup is not
// left without a primary.
PrinterAssignment PrintersPageModel::assignmentAfter(const PrinterAssignment& current, bool backup,
                                                     const QString& chosen) {
    PrinterAssignment next = current;
    if (backup) {
        next.backup.reset();
        if (!chosen.isEmpty())
            next.backup = chosen;
        return next;
    }
    next.primary.reset();
    if (chosen.isEmpty())
        next.backup.reset();
    else
        next.primary = chosen;
    return next;
}

void PrintersPageModel::load() {
    m_loading = true;
    m_failed = false;
    Q_EMIT changed();
    try {
        // Everything is read into locals before any member is assigned. If one of the reads
        // throws, the members still hold the previous set, not a mixture of old and new.
        PrinterOperations printers(m_store);
        QList<PrinterDevice> devices = printers.printerDevices();
        QList<PrintTarget> targets = printers.printTargets();
        QMap<QString, PrinterAssignment> assignments = printers.printerAssignments();
        const bool sends = TpvOperations(m_store).tpvBool(QString::fromLatin1(option::comandasOrdenador));
        m_devices = std::move(devices);
        m_targets = std::move(targets);
        m_assignments = std::move(assignments);
        m_sendsPreparation = sends;
    } catch (...) {
        m_failed = true;
    }
    // Reached after success and failure alike, so the page always leaves its loading state; the
    // second signal then draws either the list or the error.
    m_loading = false;
    Q_EMIT changed();
}

void PrintersPageModel::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<PrintersPageModel::Outcome> PrintersPageModel::run(std::function<QCoro::Task<void>()> action,
                                                               std::optional<QString> success,
                                                               bool keepRefusal) {
    Outcome outcome;
    // A second action started while one is running is dropped, not queued, and its caller gets an
    // outcome that is not done.
    if (m_busy)
        co_return outcome;
    const QPointer<PrintersPageModel> self(this);
    setBusy(true);
    std::optional<QString> failure;
    try {
        // The actions are coroutine lambdas that read their captures from the closure. run() takes
        // the closure by value, so its own frame keeps those captures alive until the awaited task
        // finishes.
        co_await action();
        outcome.done = true;
    } catch (const PosException& refusal) {
        (keepRefusal ? outcome.refusal : failure) = refusal.message();
    } catch (...) {
        failure = QStringLiteral("No se pudo completar.");
    }
    // The model may have been destroyed during the wait. From here on members are used, so this
    // check has to come first.
    if (!self)
        co_return Outcome();
    if (outcome.done && success)
        Q_EMIT notice(*success, false);
    if (failure)
        Q_EMIT notice(*failure, true);
    setBusy(false);
    // Reloads after a failure too, so the page shows what the store holds and not what was
    // attempted.
    load();
    co_return outcome;
}

QCoro::Task<void> PrintersPageModel::edit(std::optional<PrinterDevice> device) {
    // run() would refuse a busy model as well, but only after the user had filled in the sheet.
    if (m_busy)
        co_return;
    const QPointer<PrintersPageModel> self(this);
    PosStore* store = &m_store;
    std::optional<PrinterDevice> shown = std::move(device);
    std::optional<QString> error;
    for (;;) {
        const std::optional<PrinterDevice> edited = co_await m_editor(shown, error);
        if (!self || !edited)
            co_return;
        // Shared because the save task writes the id and this coroutine reads it once run() has
        // returned. For a new printer the id is not known before the save.
        auto savedId = std::make_shared<QString>();
        const PrinterDevice toSave = *edited;
        std::function<QCoro::Task<void>()> save = [store, toSave, savedId]() -> QCoro::Task<void> {
            *savedId = PrinterOperations(*store).savePrinterDevice(toSave);
            co_return;
        };
        const std::optional<QString> saved =
            QStringLiteral("Impresora guardada. Imprime la página de prueba.");
        const Outcome outcome = co_await run(std::move(save), saved, true);
        // Only a refusal leads to another round. A save that failed in some other way has already
        // been reported by run(), so editing ends there.
        if (!self || !outcome.refusal) {
            // The old status described the old address.
            if (self && outcome.done) {
                m_statuses.remove(*savedId);
                // run() has already reloaded and redrawn with the old status still present, so
                // removing it needs a signal of its own.
                Q_EMIT changed();
            }
            co_return;
        }
        // Refused: the editor again with what the user returned and the reason.
        shown = toSave;
        error = outcome.refusal;
    }
}

QCoro::Task<void> PrintersPageModel::archive(QString printerId) {
    PosStore* store = &m_store;
    std::function<QCoro::Task<void>()> archive = [store, printerId]() -> QCoro::Task<void> {
        PrinterOperations(*store).archivePrinterDevice(printerId);
        co_return;
    };
    const std::optional<QString> archived = QStringLiteral("Impresora archivada.");
    // A refusal becomes a notice here, since there is no editor to take it back to.
    co_await run(std::move(archive), archived, false);
}

QCoro::Task<void> PrintersPageModel::testPage(PrinterDevice device) {
    const QPointer<PrintersPageModel> self(this);
    PosStore* store = &m_store;
    PosPrintService* printer = &m_printer;
    std::function<QCoro::Task<void>()> print = [self, store, printer, device]() -> QCoro::Task<void> {
        const QString delivered = co_await printer->printTestPage(*store, device);
        // The notice is sent from inside the action because it quotes what the print returned,
        // which a success text fixed beforehand could not. If the page has closed, the result goes
        // unannounced.
        if (self)
            Q_EMIT self->notice(QStringLiteral("Página de prueba: ") + delivered +
                                    QStringLiteral(". Revisa el papel."),
                                false);
    };
    const std::optional<QString> none;
    co_await run(std::move(print), none, false);
}

QCoro::Task<void> PrintersPageModel::checkStatus(PrinterDevice device) {
    const QPointer<PrintersPageModel> self(this);
    PosPrintService* printer = &m_printer;
    std::function<QCoro::Task<void>()> read = [self, printer, device]() -> QCoro::Task<void> {
        const PrinterStatus status = co_await printer->printerStatus(device);
        // No signal is needed here: run() emits changed() when the action ends, and the card then
        // picks up the new label.
        if (self)
            self->m_statuses.insert(device.id(), status.label());
    };
    const std::optional<QString> none;
    co_await run(std::move(read), none, false);
}

QCoro::Task<void> PrintersPageModel::testDrawer(PrinterDevice device) {
    const QPointer<PrintersPageModel> self(this);
    PosStore* store = &m_store;
    PosPrintService* printer = &m_printer;
    auto result = std::make_shared<std::optional<QString>>();
    std::function<QCoro::Task<void>()> open = [store, printer, device, result]() -> QCoro::Task<void> {
        // The pulse is handed to openDrawer() as a task to call, together with the reason and the
        // printer's id, instead of being sent from here directly.
        DrawerPulse pulse = [store, printer, device]() -> QCoro::Task<QString> {
            const QString pulsed = co_await printer->pulseDrawer(*store, device);
            co_return pulsed;
        };
        const QString reason = QStringLiteral("Prueba de cajón desde Impresoras");
        const std::optional<QString> operationId;
        const QString printerId = device.id();
        const QString opened =
            co_await DrawerOperations(*store).openDrawer(reason, pulse, operationId, printerId);
        *result = opened;
    };
    const std::optional<QString> none;
    const Outcome outcome = co_await run(std::move(open), none, false);
    // When the action threw, run() has already shown the failure, so a second notice would only
    // repeat it.
    if (!self || !outcome.done || !*result)
        co_return;
    const QString& text = **result;
    // The outcome is told by the start of the text. Anything but "sent" or "uncertain" counts as
    // not delivered, and what follows the first colon is shown as the cause: "failed: no paper"
    // gives "no paper".
    if (text.startsWith(QLatin1String("sent")))
        Q_EMIT notice(
            QStringLiteral("Pulso enviado. Mira si el cajón se ha abierto: el TPV no puede comprobarlo."),
            false);
    else if (text.startsWith(QLatin1String("uncertain")))
        Q_EMIT notice(QStringLiteral(
                          "Pulso sin confirmar. Comprueba el cajón antes de repetir: puede haberse abierto."),
                      true);
    else
        Q_EMIT notice(QStringLiteral("El pulso no llegó: ") + text.section(QLatin1Char(':'), 1).trimmed(),
                      true);
}

namespace {

// Used for both the button's text and the first entry of the picker, so the two always read the
// same.
QString noPrinterLabel(bool backup) {
    return backup ? QStringLiteral("Sin respaldo") : QStringLiteral("Sin asignar (como antes)");
}

} // namespace

QString PrintersPageModel::assignedLabel(const QString& targetId, bool backup) const {
    const PrinterAssignment assigned = assignment(targetId);
    const std::optional<QString>& current = backup ? assigned.backup : assigned.primary;
    // An assigned id that matches none of the loaded printers falls through the loop and reads as
    // no printer.
    for (const PrinterDevice& device : m_devices) {
        if (current && device.id() == *current)
            return device.name();
    }
    return noPrinterLabel(backup);
}

QCoro::Task<void> PrintersPageModel::pickAssignment(QString targetId, bool backup) {
    if (m_busy)
        co_return;
    const QPointer<PrintersPageModel> self(this);
    const PrinterAssignment assigned = assignment(targetId);
    const std::optional<QString>& current = backup ? assigned.backup : assigned.primary;
    // The two lists run in parallel: entry 0 is "no printer" with an empty id, which
    // assignmentAfter() takes as clearing the assignment.
    QStringList options{noPrinterLabel(backup)};
    QStringList ids{QString()};
    int shown = 0;
    for (const PrinterDevice& device : m_devices) {
        // The size before appending is the index this printer is about to get. With printers A and
        // B and B assigned, the list holds two entries when B is reached, so entry 2 is
        // preselected.
        if (current && device.id() == *current)
            shown = int(options.size());
        options.append(device.name());
        ids.append(device.id());
    }
    QString title = backup ? QStringLiteral("Respaldo") : QStringLiteral("Principal");
    for (const PrintTarget& target : m_targets) {
        if (target.id == targetId)
            title = target.label + QStringLiteral(" · ") + title;
    }
    const std::optional<int> chosen = co_await pickChoice(m_prompts, title, std::move(options), shown);
    // The busy flag is checked again because another action may have started while the picker was
    // open.
    if (!self || !chosen || *chosen >= ids.size() || m_busy)
        co_return;
    co_await assign(targetId, backup, ids.at(*chosen));
}

QCoro::Task<void> PrintersPageModel::assign(QString targetId, bool backup, QString chosen) {
    // Starts from the assignment as it is now, not as it was when the picker opened, so a reload
    // in between is not overwritten with old values.
    const PrinterAssignment next = assignmentAfter(assignment(targetId), backup, chosen);
    PosStore* store = &m_store;
    Prompts* prompts = &m_prompts;
    // The question about sending comandas belongs to a preparation target that receives a primary;
    // setting a backup or clearing the primary does not raise it.
    const bool preparationGotPrinter = !backup && next.primary && PrintTarget::preparation(targetId);
    std::function<QCoro::Task<void>()> save = [store, prompts, targetId, next,
                                               preparationGotPrinter]() -> QCoro::Task<void> {
        // Saved before the question, so "No" keeps the assignment, and a save that throws skips
        // the question. The model stays busy until the answer, because both happen inside one
        // action.
        PrinterOperations(*store).savePrinterAssignment(targetId, next.primary, next.backup);
        if (preparationGotPrinter)
            co_await offerPreparationSending(*store, *prompts);
    };
    const std::optional<QString> none;
    co_await run(std::move(save), none, false);
}

} // namespace norvan
