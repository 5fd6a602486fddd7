#pragma once

#include "data/printing/printer_device.h"
#include "data/printing/printer_operations.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosPrintService;
class PosStore;
class Prompts;

// The printers page without widgets: the printers, the print targets and their assignments as the
// last load read them, the statuses read on this page, and every action one at a time with its
// notices. Each action ends with a reload, refused or not.
class PrintersPageModel : public QObject {
    Q_OBJECT

public:
    // Opens the printer editor on a printer (none: a new one), with a sentence to show under its
    // fields; resolves to the edited printer, or none when it was closed without one.
    using EditorOpener = std::function<QCoro::Task<std::optional<PrinterDevice>>(
        std::optional<PrinterDevice> device, std::optional<QString> error)>;

    PrintersPageModel(PosStore& store, PosPrintService& printer, Prompts& prompts, EditorOpener editor,
                      QObject* parent = nullptr);

    // A preparation target ("Comandas · …") that got a printer prints nothing while this terminal
    // sends no preparation tickets: asks whether to send them, and "Sí" switches the option on.
    // Nothing is asked while the option is on.
    static QCoro::Task<void> offerPreparationSending(PosStore& store, Prompts& prompts);
    // What the page says of that option beside the targets.
    static QString preparationSendingText(bool on);

    // The backup is cleared with the primary and kept when another primary is chosen.
    static PrinterAssignment assignmentAfter(const PrinterAssignment& current, bool backup,
                                             const QString& chosen);

    const QList<PrinterDevice>& devices() const { return m_devices; }
    const QList<PrintTarget>& targets() const { return m_targets; }
    PrinterAssignment assignment(const QString& targetId) const { return m_assignments.value(targetId); }
    const QHash<QString, QString>& statuses() const { return m_statuses; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    // "Enviar comandas desde el ordenador", as the last load read it.
    bool sendsPreparation() const { return m_sendsPreparation; }

    void load();
    // "Añadir impresora" (none) and "Editar".
    QCoro::Task<void> edit(std::optional<PrinterDevice> device);
    QCoro::Task<void> archive(QString printerId);
    QCoro::Task<void> testPage(PrinterDevice device);
    QCoro::Task<void> checkStatus(PrinterDevice device);
    QCoro::Task<void> testDrawer(PrinterDevice device);
    // A choice in "Principal" (`backup` false) or "Respaldo"; the empty value is no printer.
    QCoro::Task<void> assign(QString targetId, bool backup, QString chosen);
    // What a picker of "Principal" or "Respaldo" shows: no printer, then every printer.
    QString assignedLabel(const QString& targetId, bool backup) const;
    // Asks for the printer as a sheet of rows, then assigns it.
    QCoro::Task<void> pickAssignment(QString targetId, bool backup);

Q_SIGNALS:
    void changed();
    void notice(const QString& text, bool failed);

private:
    struct Outcome {
        bool done = false;
        std::optional<QString> refusal; // only when the caller keeps it
    };
    // Busy while the action runs; a failure as an error notice (a refusal kept instead when asked),
    // then a reload. Nothing when another action runs.
    QCoro::Task<Outcome> run(std::function<QCoro::Task<void>()> action, std::optional<QString> success = {},
                             bool keepRefusal = false);
    void setBusy(bool busy);

    PosStore& m_store;
    PosPrintService& m_printer;
    Prompts& m_prompts;
    EditorOpener m_editor;
    QList<PrinterDevice> m_devices;
    QList<PrintTarget> m_targets;
    QMap<QString, PrinterAssignment> m_assignments;
    QHash<QString, QString> m_statuses;
    bool m_loading = true;
    bool m_busy = false;
    bool m_failed = false;
    bool m_sendsPreparation = false;
};

} // namespace norvan
