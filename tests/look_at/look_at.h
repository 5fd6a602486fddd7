#pragma once

#include "data/store/pos_store.h"

#include <QString>
#include <memory>

// Terminals prepared to be looked at under `shot`, one database each (scripts/look-at and HACKING
// list what each holds). A failure throws.
namespace norvan::look {

// A new database at `path` with owner Olga 135790 signed in; `staff` adds manager Marta 246802 and
// waiter Pepe 112233.
struct Terminal {
    std::unique_ptr<PosStore> store;
    QString owner;
    QString manager;
    QString waiter;
};
Terminal newTerminal(const QString& path, bool exampleCatalogue, bool staff);

void floorWithEveryTileState(const QString& path);
void tableWithADishAndItsExtra(const QString& path);
void exampleCatalogue(const QString& path, int printerPort);
void equalPartsPlans(const QString& path);
void optionPricedInBarraOnly(const QString& path);
void bandPricedInBarraOnly(const QString& path);
void bandsWherePricesAreRead(const QString& path);
void monthOfClocking(const QString& path);
void managerAndWaiter(const QString& path);
void notesWaiting(const QString& path, bool ownNotePending);
void failingBarPrinter(const QString& path, int printerPort);
void lateKitchenTicket(const QString& path, int printerPort);
void handoverDayBeforeTheZ(const QString& path, int printerPort);
void ticketsByMethod(const QString& path);
void dessertWithoutAPrinter(const QString& path, int printerPort);
void orderWithAllergyNoteAndHeldCourse(const QString& path, bool classic);

} // namespace norvan::look
