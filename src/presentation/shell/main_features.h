#pragma once

#include "domain/json.h"
#include "domain/receipt.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class AutomaticCopySchedule;
struct OneOffAuthorization;

// What "Tu carta" shows of the catalogue: the search, one family, a view and the list order.
struct CatalogueFilters {
    QString search;
    QString family;                       // a family id; empty for every family
    QString view = QStringLiteral("all"); // "all", "favorite", "soldOut", "formats", "askPrice"
    QString order = QStringLiteral("az"); // "az", "za", "code", "manual"
};

// The automatic copies as the main screen shows them, and what the owner's copies page runs.
struct CopiesWatch {
    // From the copy check: the sentence of the last failed copy, and no verified copy in the last
    // 24 hours.
    std::optional<QString> error;
    bool overdue = false;
    // The copies of the open store (PosApp's); none where no copies are taken.
    AutomaticCopySchedule* schedule = nullptr;
    // The program's restore of a copy with the owner's PIN, and its restart.
    std::function<QCoro::Task<void>(QString path, QString pin)> restorer;

    // What the frame's backup strip says, if anything.
    std::optional<QString> notice() const;
};

// What the features beside the sale keep on the main screen beyond their widgets, and the few
// sale flows they reach; it lives as long as the screen's state.
struct MainFeatures {
    // Opens the configuration dialog of a kind on a record (none: a new one); true when it saved
    // or archived.
    using ConfigEditor = std::function<QCoro::Task<bool>(QString kind, std::optional<Json> record)>;

    // The filters of "Tu carta", kept while the section is rebuilt.
    CatalogueFilters catalogueFilters;
    ConfigEditor configEditor;
    // The store keeps no record of pre-bills, so the unprinted ones are held here until one
    // prints or the account closes: account id → uncertain.
    QHash<QString, bool> unprintedPreBills;
    // A cash flow runs: the cash opens no second one meanwhile.
    bool cashBusy = false;
    // A stored receipt printed again, the printer chosen when asked; a payment's method put right
    // (true when the correction was saved).
    std::function<QCoro::Task<void>(Receipt receipt, const OneOffAuthorization* authorization)>
        reprintReceipt;
    std::function<QCoro::Task<bool>(QString orderId)> correctPayment;
    // The screen's idle and lock timers start again (a changed lock time applies at once).
    std::function<void()> activity;
    // The owner's copies and restores.
    std::function<QCoro::Task<void>()> showBackups;
    // The automatic copies' state and the restore the copies page runs.
    CopiesWatch copies;
    // The guided start-up was offered in this run.
    bool setupOffered = false;
};

} // namespace norvan
