/*
 * Builds databases about people: their clocked hours, a paid and an unpaid table under one waiter,
 * and notes between staff. Each function starts from newTerminal and then works through the staff,
 * cash, payment and message operations, seeding rows only for the orders. Operations that return
 * tasks are awaited before going on, because later steps use their ids or follow them in time. Who
 * is signed in on a store matters for the notes, since it decides who sends them.
 */
#include "look_at.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/notes/service_messages.h"
#include "data/sale/payment_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "shared/pda_protocol/pda_pairing.h"
#include "support/await_task.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

#include <QFile>
#include <stdexcept>

using namespace norvan;

namespace norvan::look {

// Owner Olga (135790), manager Marta (246802), waiter Pepe (112233), with this month's first days
// clocked: Pepe with a break, Marta past midnight, Olga's entry corrected, and Pepe still in since an
// hour ago.
void monthOfClocking(const QString& path) {
    Terminal terminal = newTerminal(path, false, true);
    const std::unique_ptr<PosStore>& store = terminal.store;
    StaffOperations staff(*store);
    // Clocking asks for the PIN as well as the id, so Marta's and Pepe's must equal those that
    // newTerminal gives them.
    const QHash<QString, QString> pins{{QStringLiteral("Olga"), QStringLiteral("135790")},
                                       {QStringLiteral("Marta"), QStringLiteral("246802")},
                                       {QStringLiteral("Pepe"), QStringLiteral("112233")}};
    // Ids are known only once the employees are stored, so the events below use names and look the
    // ids up here.
    QHash<QString, QString> ids;
    for (const Employee& employee : staff.employees())
        ids.insert(employee.name, employee.id);
    // Dates follow the current month, so the database shows recent days whenever it is made.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Days count from 1: at(1, 9, 0) adds no days and is 09:00 on the first, in the local zone
    // that main sets.
    const auto at = [&](int day, int hour, int minute) {
        return QDateTime(first.addDays(day - 1), QTime(hour, minute), Qt::LocalTime);
    };
    // The order counts twice: each exit follows its entry, and the row's position gives its id.
    // Pepe's first day is 8 h 15 min less a 30 min break, so 7 h 45 min; Marta's runs from 20:00
    // to 01:30, 5 h 30 min across two dates. The last row has no exit, which leaves Pepe clocked
    // in.
    const struct {
        const char* name;
        const char* kind;
        QDateTime moment;
    } events[] = {{"Pepe", "in", at(1, 9, 0)},
                  {"Pepe", "pause", at(1, 13, 0)},
                  {"Pepe", "resume", at(1, 13, 30)},
                  {"Pepe", "out", at(1, 17, 15)},
                  {"Marta", "in", at(2, 20, 0)},
                  {"Marta", "out", at(3, 1, 30)},
                  {"Olga", "in", at(2, 10, 0)},
                  {"Olga", "out", at(2, 14, 0)},
                  {"Pepe", "in", QDateTime::currentDateTime().addSecs(-3600)}};
    int count = 0;
    for (const auto& event : events) {
        const QString name = QString::fromLatin1(event.name);
        // Each event is finished before the next begins. The counter is raised first, so the ids
        // go from look-1 to look-8.
        test::awaitTask(staff.clock(ids.value(name), pins.value(name), QString::fromLatin1(event.kind),
                                    QStringLiteral("look-%1").arg(++count), event.moment));
    }
    // look-7 is the seventh row above, Olga's entry; a row added before it would shift the id to
    // another event. Moving it from 10:00 to 09:30 makes her day 4 h 30 min instead of 4 h.
    staff.correctTime(QStringLiteral("look-7"), QStringLiteral("in"), at(2, 9, 30),
                      QStringLiteral("Olvidó fichar al llegar"), QStringLiteral("look-fix"));
}

// Owner Olga 135790, manager Marta 246802, waiter Pepe 112233, the cash open, "Mesa 1" paid by card
// and "Mesa 2" with two items to serve.
void managerAndWaiter(const QString& path) {
    Terminal terminal = newTerminal(path, true, true);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString pepe = terminal.waiter;
    CashOperations(*store).openShift(10000);
    SQLite::Database& db = internal(*store).database();
    const QString now = store->now();
    // Both accounts belong to the waiter, not to the owner.
    for (const auto& [id, label] : {std::pair{"m1", "Mesa 1"}, std::pair{"m2", "Mesa 2"}}) {
        test::seed(db, test::OrderSeed{.id = QString::fromLatin1(id),
                                       .employeeId = pepe,
                                       .label = QString::fromUtf8(label),
                                       .createdAt = now});
        // Sent equals quantity, so nothing is left to send. The product is whichever comes first
        // in the catalogue, but the price is fixed here: 2 × 250 = 500 per account.
        test::seed(db, test::LineSeed{.id = QString::fromLatin1(id) + QStringLiteral("-l"),
                                      .orderId = QString::fromLatin1(id),
                                      .productId = CatalogueOperations(*store).products().first().id,
                                      .name = CatalogueOperations(*store).products().first().name,
                                      .quantity = 2,
                                      .sent = 2,
                                      .unitCents = 250});
    }
    // The card amount is the second figure: nothing in cash and the full 500 by card. m2 gets no
    // payment and stays open.
    PaymentOperations(*store).pay(QStringLiteral("m1"), QStringLiteral("look-pay"), 0, 500, 0, 0);
}

// Notes that two waiters sent to the bar through a connection of their own, as a handheld's session
// writes them, and one the owner sent; `ownNotePending` also leaves the owner's note unconfirmed in
// the pending file.
void notesWaiting(const QString& path, bool ownNotePending) {
    // Without the staff flag nobody is added, because this function needs its own two waiters and
    // their ids.
    Terminal terminal = newTerminal(path, true, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString owner = terminal.owner;
    StaffOperations staff(*store);
    const QString pepe = test::awaitTask(
        staff.addEmployee(QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
    const QString lola = test::awaitTask(
        staff.addEmployee(QStringLiteral("Lola"), QStringLiteral("445566"), StaffRole::waiter));
    // Sending takes a recipient but no sender; the note comes from whoever is signed in on that
    // store, so this has to come first.
    test::signIn(*store, owner);
    ServiceMessages(*store).sendServiceMessage(QStringLiteral("employee:") + pepe,
                                               QStringLiteral("Cuando puedas, cambia el barril de la barra"),
                                               pdaId());
    // A second connection to the same database, so the waiters' sign-ins leave the owner's session
    // on the first one alone.
    auto phone = PosStore::open(path);
    const std::pair<QString, const char*> sent[] = {
        {pepe, "La mesa 4 pide la cuenta"},
        {lola, "Falta hielo en la terraza"},
        {pepe, "Sube dos cajas de refrescos del almacén, por favor: la barra se ha quedado sin tónica"}};
    // Signs in again before each note, since the sender changes from Pepe to Lola and back.
    for (const auto& [waiter, text] : sent) {
        test::signIn(*phone, waiter);
        ServiceMessages(*phone).sendServiceMessage(QStringLiteral("windows"), QString::fromUtf8(text),
                                                   pdaId());
    }
    if (ownNotePending) {
        // The name is the database's own with a suffix: bar.db gives bar.db.notes-ui.json in the
        // same folder.
        QFile pending(path + QStringLiteral(".notes-ui.json"));
        if (!pending.open(QIODevice::WriteOnly))
            throw std::runtime_error("the pending notes file could not be written");
        // Holds a note from the owner to Lola under a new operation id. It is written here alone
        // and not sent through the store, which is what leaves it unconfirmed.
        pending.write(QByteArray::fromStdString(Json{{"identity", "employee:" + owner.toStdString()},
                                                     {"method", "sendMessage"},
                                                     {"operationId", pdaId().toStdString()},
                                                     {"recipient", "employee:" + lola.toStdString()},
                                                     {"text", "Recoge la mesa 2 antes de las nueve"}}
                                                    .dump()));
    }
}

} // namespace norvan::look
