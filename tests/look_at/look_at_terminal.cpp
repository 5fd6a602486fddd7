/*
 * Opens the bar's database and returns the store with the ids of its people, the common start for
 * the prepared terminals.
 */
#include "look_at.h"

#include "data/staff/staff_operations.h"
#include "support/await_task.h"
#include "support/store_fixture.h"

namespace norvan::look {

Terminal newTerminal(const QString& path, bool exampleCatalogue, bool staff) {
    Terminal terminal;
    terminal.store = test::openBarLuna(path, exampleCatalogue);
    PosStore& store = *terminal.store;
    // Read before anyone is added, while the first employee is the owner.
    terminal.owner = StaffOperations(store).employees().first().id;
    if (staff) {
        StaffOperations people(store);
        terminal.manager = test::awaitTask(
            people.addEmployee(QStringLiteral("Marta"), QStringLiteral("246802"), StaffRole::manager));
        terminal.waiter = test::awaitTask(
            people.addEmployee(QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
        // Done last, so callers that asked for staff get a store with the owner signed in.
        test::signIn(store, terminal.owner);
    }
    return terminal;
}

} // namespace norvan::look
