#pragma once

#include "data/printing/printer_device.h"
#include "domain/json.h"
#include "domain/print_job.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Something that prints: "ticket" or a preparation destination.
struct PrintTarget {
    QString id;
    QString label;
    bool operator==(const PrintTarget&) const = default;
    // Every target but the customer tickets' is a preparation destination ("Comandas · …").
    static bool preparation(const QString& targetId) { return targetId != QLatin1String("ticket"); }
};

// The printer ids assigned to one target.
struct PrinterAssignment {
    std::optional<QString> primary;
    std::optional<QString> backup;
    bool operator==(const PrinterAssignment&) const = default;
};

// The printers of one target; a side is none when unassigned or no longer active.
struct TargetPrinters {
    std::optional<PrinterDevice> primary;
    std::optional<PrinterDevice> backup;
};

// Settings of the earlier one-printer-per-target scheme: still read, never written.
struct OldTargetPrinters {
    QString printer; // "printer_" + target: a system printer identifier
    QString backup;  // "printer_backup_" + target
    int width = 80;  // "printer_width_" + target: "58" means 58 mm, anything else 80
};

// The printers, the print targets and which printers print each target. Reads need nobody signed
// in; every write is the owner's, in one plain transaction, audited, without an operation id.
class PrinterOperations {
public:
    explicit PrinterOperations(PosStore& store) : m_store(store) {}

    // Refuses with the sentence of the first rule the device breaks.
    static void checkPrinter(const PrinterDevice& device);

    QList<PrinterDevice> printerDevices();
    // The printer's id: the device's own, or a new one for a printer not saved yet.
    QString savePrinterDevice(const PrinterDevice& device);
    void archivePrinterDevice(const QString& printerId);

    QList<PrintTarget> printTargets();
    // None for both clears the target.
    void savePrinterAssignment(const QString& targetId, const std::optional<QString>& primary,
                               const std::optional<QString>& backup = std::nullopt);
    QMap<QString, PrinterAssignment> printerAssignments();
    // None when the target has no primary assigned.
    std::optional<TargetPrinters> printerFor(const QString& targetId);

    OldTargetPrinters oldTargetPrinters(const QString& targetId);

private:
    PosStore& m_store;
};

// The one answer to "can this destination's paper go anywhere": a printer of this terminal (an
// active primary assigned, or the earlier scheme's printer setting) while preparation tickets are
// printed at all (the customer tickets always are), else a live paired kitchen screen, whose
// snapshot hands it every destination's tickets, else nowhere. Reads what it needs once, at the
// first question that needs it, so one reader asks it for many jobs.
class PaperRoutes {
public:
    explicit PaperRoutes(PosStore& store) : m_store(store) {}

    PaperRoute of(const QString& destination);

private:
    bool hasPrinter(const QString& destination);

    PosStore& m_store;
    QHash<QString, PaperRoute> m_decided;
    std::optional<bool> m_printing;
    std::optional<QMap<QString, PrinterAssignment>> m_assignments;
    std::optional<QSet<QString>> m_activePrinters;
    std::optional<bool> m_kitchenScreen;
};

} // namespace norvan
