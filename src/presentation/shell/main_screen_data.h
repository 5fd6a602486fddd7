#pragma once

#include "data/catalogue/stock_recipes.h"
#include "domain/audit_entry.h"
#include "domain/cash_ledger_entry.h"
#include "domain/cash_shift.h"
#include "domain/dining_table.h"
#include "domain/document_print.h"
#include "domain/employee.h"
#include "domain/family.h"
#include "domain/floor_item.h"
#include "domain/json.h"
#include "domain/print_job.h"
#include "domain/product.h"
#include "domain/room.h"
#include "domain/tab_order.h"
#include "domain/z_report_summary.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// What the main screen shows, as one reload read it from the store. A reload replaces it whole,
// so a screen that keeps a list must expect it to be exchanged.
struct MainScreenData {
    QList<Employee> employees; // active only
    QList<Employee> staff;     // the owner sees inactive employees too
    QList<Product> products;
    AvailabilityMap saleAvailability;
    int replenishmentPending = 0; // pending shopping-list entries
    QHash<QString, qint64> stock; // product id → available thousandths
    QSet<QString> favorites;
    QStringList recent;
    QHash<QString, qint64> bestSellers;
    QList<Family> families;
    QList<Json> tariffs;
    // The catalogue revision and family order that products, families and tariffs were read at.
    QString catalogueReadAt;
    QList<Room> rooms;
    QList<DiningTable> tables;
    QList<FloorItem> floorItems;
    QList<TabOrder> orders;
    QList<PrintJob> printJobs;
    UnprintedDocuments unprintedDocuments;
    QList<AuditEntry> history;
    std::optional<CashShift> shift;
    qint64 expectedCash = 0;
    QList<CashLedgerEntry> cashLedger; // the newest page; Caja reads further pages as it scrolls
    QList<ZReportSummary> zReports;
    QString businessName = QStringLiteral("Norvan Vantela");
    QString paymentMethods;
    int businessCutoff = 360;
    int neglectedMinutes = 20;
    bool resetSoldOutDaily = false;
    int autoLockSeconds = 60;
};

} // namespace norvan
