/*
 * Builds a main screen state over a newly seeded catalogue in a temporary folder, and returns from
 * the constructor after the first reload. The rows and the actor are in place before the state is
 * created.
 */
#pragma once

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/employee.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"
#include "sale_catalogue.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>

namespace norvan::bench {

// The sale catalogue of 2,000 articles under the three built-in tariffs, read by a main screen
// with the owner signed in.
struct SaleScreen {
    // Members are destroyed in reverse order: the state goes before the prompts and the store it
    // was built on, and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;

    SaleScreen() : store(PosStore::open(dir.filePath(QStringLiteral("pos.sqlite")))) {
        SQLite::Database& db = internal(*store).database();
        fillCatalogue(db);
        sql::exec(db, "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
                      "VALUES ('o', 'Olga', 'owner', '', '', 1, 0, 0)");
        store->setActor(Employee::fromRow(*sql::row(db, "SELECT * FROM employees WHERE id = 'o'")));
        state = std::make_unique<PosAppState>(*store, prompts);
        QEventLoop loop;
        auto reload = [&]() -> QCoro::Task<void> {
            co_await state->reload();
            loop.quit();
        };
        auto running = reload();
        // The task runs at once up to its first suspension. Had it finished there, quit() would
        // have come before exec() and the loop would wait forever, so it is entered only while no
        // products are loaded.
        if (state->data().products.isEmpty())
            loop.exec();
    }
};

} // namespace norvan::bench
