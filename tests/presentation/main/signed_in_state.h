#pragma once

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/terminal_access.h"
#include "support/await_task.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

namespace norvan::test {

// A main screen state on a new business (zones Barra, Salón with M1-M6, Terraza with T1-T6) with the
// owner signed in, a manager and a waiter; questions answered by a script.
class SignedInState : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        awaitTask(store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        owner = StaffOperations(*store).employees().first();
        signIn(*store, owner.id);
        StaffOperations staff(*store);
        managerId = awaitTask(
            staff.addEmployee(QStringLiteral("Marta"), QStringLiteral("246802"), StaffRole::manager));
        waiterId =
            awaitTask(staff.addEmployee(QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
        state = std::make_unique<PosAppState>(*store, prompts);
        QObject::connect(state.get(), &PosAppState::snackBar,
                         [this](const Notice& notice) { snacks.append(notice.text); });
        signInAs(owner.id);
    }
    // Later dialogs of the process read the terminal's key as their session (a destructor, as
    // fixtures override TearDown).
    ~SignedInState() override { TerminalAccess::instance().set(QString()); }

    void signInAs(const QString& id) {
        signIn(*store, id);
        TerminalAccess::instance().set(store->accessKey());
        reload();
    }
    void reload() { awaitTask(state->reload()); }
    SQLite::Database& db() { return internal(*store).database(); }
    QString tableId(const QString& name) {
        return *sql::text(db(), "SELECT id FROM diningTables WHERE name = ?", name);
    }
    // An open account, on a table when one is named.
    void openAccount(const QString& id, const QString& label, const QString& table = {}) {
        seed(db(), OrderSeed{.id = id, .employeeId = owner.id, .label = label});
        if (!table.isEmpty())
            sql::exec(db(), "UPDATE orders SET tableId = ? WHERE id = ?", tableId(table), id);
    }
    // The manager's place in the supervisor chooser: the employees who are not waiters, in order.
    int managerChoice() const {
        int index = 0;
        for (const Employee& employee : state->data().employees) {
            if (employee.id == managerId)
                break;
            index += employee.role != StaffRole::waiter ? 1 : 0;
        }
        return index;
    }
    QStringList askedKinds() const {
        QStringList kinds;
        for (const ScriptedPrompts::Asked& asked : prompts.asked())
            kinds.append(asked.kind);
        return kinds;
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;
    Employee owner;
    QString managerId;
    QString waiterId;
    QStringList snacks; // refusals and notices that must not be missed
};

} // namespace norvan::test
