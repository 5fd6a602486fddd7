#pragma once

#include "data/printing/printer_device.h"
#include "domain/drawer_event.h"
#include "domain/employee.h"
#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

struct OneOffAuthorization;

class PosStore;

// The pulse itself, supplied by the print service: "sent", "noDrawer", or "failed: " / "uncertain: "
// followed by a reason.
using DrawerPulse = std::function<QCoro::Task<QString>()>;

// The drawer journal: every pulse is recorded with why, who, which printer and what is known of its
// outcome. An opening without a sale is reserved in the operation journal before it pulses, so the
// same operation id never pulses twice.
class DrawerOperations {
public:
    explicit DrawerOperations(PosStore& store) : m_store(store) {}

    // The ESC/POS printer that holds the drawer: the ticket's primary or backup when one has it,
    // else the first active printer with a drawer; none without one.
    std::optional<PrinterDevice> drawerPrinter();

    // Opens the drawer without a sale; returns the pulse result. A repeated operation id answers
    // the first call's result without pulsing again.
    QCoro::Task<QString> openDrawer(QString reason, DrawerPulse pulse,
                                    std::optional<QString> operationId = std::nullopt, QString printerId = {},
                                    const OneOffAuthorization* authorization = nullptr);

    // A pulse that went with a sale or a refund: kind "cashSale", "cashRefund" or "ticketPrint", journaled
    // for the employee who was signed in before the pulse (the terminal may have locked since). Without an
    // account id the account is the receipt's.
    void recordSaleDrawer(const QString& kind, const QString& result, const QString& printerId,
                          const Employee& employee, const std::optional<QString>& orderId = std::nullopt,
                          const std::optional<QString>& receiptId = std::nullopt);

    // The latest 200 events, newest first; needs the permission reports.
    QList<DrawerEvent> drawerEvents();

    // The audit label of a result's first word; empty for a word that is not one of the four.
    static QString resultLabel(const QString& result);

private:
    // The one writer of drawerEvents. The reservation, when there is one, gives the event its shift
    // and instant.
    void recordDrawer(const QString& kind, const QString& result, const QString& auditAction,
                      const QString& printerId, const QString& reason, const Employee& employee,
                      const std::optional<QString>& operationId, const std::optional<QString>& orderId,
                      const std::optional<Json>& reserved);

    PosStore& m_store;
};

} // namespace norvan
