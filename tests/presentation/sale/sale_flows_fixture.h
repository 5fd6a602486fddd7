#pragma once

#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "services/printing/print_service.h"

#include <chrono>

namespace norvan::test {

// The touch sale's flows over a signed-in state with an open shift and the product "p" (Caña);
// prints go to loopback printers a test names.
class SaleFlowsFixture : public SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        using namespace std::chrono_literals;
        seed(db(), ShiftSeed{.employeeId = owner.id});
        seed(db(), ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Caña")});
        PrintServiceOptions options;
        options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
        options.chooser = [](QByteArray, PrintPageFormat) -> QCoro::Task<bool> { co_return false; };
        state->wiring().printService = std::make_shared<PosPrintService>(options);
        // The screen data must know the shift, or a free table asks for the cash float first.
        reload();
    }

    SaleFlows& flows() { return state->sale().flows(); }
    void option(const char* key, const Json& value) {
        TpvOperations(*store).setTpvOption(QString::fromLatin1(key), value);
    }
    // An account of one line on screen.
    TabOrder account(qint64 cents, const QString& details = QStringLiteral("{}"), qint64 sent = 0,
                     qint64 quantity = 1) {
        openAccount(QStringLiteral("a1"), QStringLiteral("Barra 1"));
        seed(db(), LineSeed{.id = QStringLiteral("l1"),
                            .orderId = QStringLiteral("a1"),
                            .quantity = quantity,
                            .sent = sent,
                            .unitCents = cents,
                            .details = details});
        reload();
        state->openSale(QStringLiteral("a1"));
        return *state->current();
    }
    void printerFor(const QString& target, int port, bool drawer) {
        PrinterOperations printers(*store);
        const QString id = printers.savePrinterDevice(PrinterDevice(
            QString(), target, QStringLiteral("127.0.0.1"), port, drawer, PrinterDeviceOptions()));
        printers.savePrinterAssignment(target, id, std::nullopt);
    }
    // A payment of the account "a1" in the open shift.
    void paidIn(qint64 cents) {
        const QString id = QStringLiteral("pay-") + QString::number(payments() + 1);
        seed(db(), PaymentSeed{.id = id,
                               .orderId = QStringLiteral("a1"),
                               .shiftId = QStringLiteral("s1"),
                               .amount = cents,
                               .employeeId = owner.id});
    }
    qint64 payments() { return countOf(db(), "SELECT COUNT(*) FROM payments"); }
    QString orderStatus(const QString& orderId = QStringLiteral("a1")) {
        return *sql::text(db(), "SELECT status FROM orders WHERE id = ?", orderId);
    }
    qint64 unsentOf(const QString& lineId) {
        return *sql::integer(db(), "SELECT quantity - sent FROM lines WHERE id = ?", lineId);
    }
    // A line's live quantity; 0 once voided or gone.
    qint64 quantityOf(const QString& lineId) {
        return sql::integer(db(), "SELECT quantity FROM lines WHERE id = ? AND voided = 0", lineId)
            .value_or(0);
    }
};

} // namespace norvan::test
