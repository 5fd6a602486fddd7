/*
 * Restores a verified copy twice, first into an empty installation and then over the probe
 * database, and goes on to check staff access, sales, catalogue import, designer, floor and
 * tariffs on the restored probe. restoreAndStaffSmoke sets the order, and the steps share the
 * SelfTestRun: its folder, its probe store, its fixtures and its report. The folder must already
 * hold "backup.sqlite", and the fixtures must name the owner and a product. Some steps add ids to
 * the fixtures. Unmet expectations are written as false, while missing data throws and ends the
 * run.
 */
#include "services/self_test/restore_smoke.h"

#include "data/backups/copy_validation.h"
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_import_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/floor/floor_layout_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/sale/free_item_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/self_test/self_test_queries.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "services/backup/initial_backup_restore.h"
#include "services/backup/training_restore.h"
#include "services/import/catalogue_importer.h"

#include <QDir>
#include <functional>

namespace norvan {

namespace {

// The first name is the one the copy must hold; the second is written to the probe after the copy
// was made. Reading the name therefore tells on which side of the copy a database stands.
const QString kProbeBusinessName = QStringLiteral("Prueba técnica temporal");
const QString kLaterBusinessName = QStringLiteral("Cambio posterior ficticio");

QString restoreBusinessName(PosStore& store) {
    return store.setting(QStringLiteral("businessName"));
}

// Opens a store for the body and closes it, also when the body fails.
void withStoreOn(const QString& path, const std::function<void(PosStore&)>& body) {
    // The body may close the store itself only if it then throws: the failure path checks
    // isOpen(), while the normal path closes without asking.
    std::unique_ptr<PosStore> store = PosStore::open(path);
    try {
        body(*store);
    } catch (...) {
        if (store->isOpen())
            store->close();
        throw;
    }
    store->close();
}

// Returns a snapshot by value. Changes made to the account afterwards show only when it is read
// again.
TabOrder requireAccount(PosStore& store, const QString& orderId) {
    std::optional<TabOrder> account = store.order(orderId);
    if (!account)
        throw SelfTestFailure("an account of the restore checks is missing");
    return std::move(*account);
}

// The result points into the account passed in. With a temporary account, as in
// onlyLine(requireAccount(...)).id, the needed field must be copied within the same expression.
const OrderLine& onlyLine(const TabOrder& account) {
    if (account.lines.size() != 1)
        throw SelfTestFailure("the account does not have exactly one line");
    return account.lines.first();
}

std::optional<DiningTable> tableById(PosStore& store, const QString& id) {
    for (const DiningTable& table : store.tables())
        if (table.id == id)
            return table;
    return std::nullopt;
}

// Step 1: the verified copy restored at the first start of an empty installation.
QCoro::Task<void> firstStartRestore(SelfTestRun& run) {
    const QDir folder(run.folder);
    const QString backup = folder.filePath(QStringLiteral("backup.sqlite"));
    // Compared below with the receipts of the restored database, so the probe must have gained no
    // receipt since the copy was written.
    const qint64 probeReceipts = SelfTestQueries(*run.probe).rowCount(SelfTestTable::Receipts);
    std::unique_ptr<PosStore> fresh = PosStore::open(folder.filePath(QStringLiteral("first-install.sqlite")));
    std::shared_ptr<InitialBackupRestore> prepared;
    // The failure is stored rather than handled in the catch block, because dispose() has to be
    // awaited and C++ allows no co_await inside a handler.
    std::exception_ptr failure;
    try {
        prepared = co_await InitialBackupRestore::prepare(*fresh, backup);
        // Starts as false, so a wrong PIN that is accepted leaves it false. It becomes true only
        // if the attempt is refused with a PosException and the new store is still open; any other
        // exception ends the step.
        run.report["initialRestoreRequiresPin"] = false;
        try {
            co_await prepared->restore(QStringLiteral("000000"));
        } catch (const PosException&) {
            run.report["initialRestoreRequiresPin"] = fresh->isOpen();
        }
        // Uses the same prepared restore as the refused attempt, so a wrong PIN must not use up
        // the preparation.
        const RestoreResult restored = co_await prepared->restore(selfTestOwnerPin);
        withStoreOn(restored.databasePath, [&](PosStore& live) {
            run.report["initialRestoreKeepsDocuments"] =
                SelfTestQueries(live).rowCount(SelfTestTable::Receipts) == probeReceipts &&
                restoreBusinessName(live) == kProbeBusinessName;
            CopyValidation::verifyCopy(restored.previousCopyPath);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr cleanupFailure;
    // A failing dispose() is kept apart, so that the store is still closed and the earlier failure
    // is not hidden. prepared is null when the preparation itself threw.
    try {
        if (prepared)
            co_await prepared->dispose();
    } catch (...) {
        cleanupFailure = std::current_exception();
    }
    // The restore may already have closed this store, hence the question before closing it.
    if (fresh->isOpen())
        fresh->close();
    // The failure of the step goes first; a cleanup failure is thrown only when the step itself
    // succeeded.
    if (failure)
        std::rethrow_exception(failure);
    if (cleanupFailure)
        std::rethrow_exception(cleanupFailure);
}

// Step 2: the copy restored over the live probe database, which is then opened again.
QCoro::Task<void> administrativeRestore(SelfTestRun& run) {
    const QDir folder(run.folder);
    // Written after the copy was made: the restored database must no longer show this name, and
    // the copy of the replaced database must show it.
    run.probe->setSetting(QStringLiteral("businessName"), kLaterBusinessName);
    RestoreOptions options;
    // Nothing in the run writes or copies the probe database in the background.
    options.beforeReplace = []() -> QCoro::Task<void> { co_return; };
    // Read before the restore, because the same path is opened again afterwards.
    const QString probePath = run.probe->databasePath();
    const RestoreResult restored = co_await restoreTrainingBackup(
        *run.probe, folder.filePath(QStringLiteral("backup.sqlite")), selfTestOwnerPin, std::move(options));
    QString before;
    withStoreOn(restored.previousCopyPath, [&before](PosStore& copy) { before = restoreBusinessName(copy); });
    // Puts a new store object in place of the old one. A reference taken from *run.probe before
    // this line must not be used after it.
    run.probe = PosStore::open(probePath);
    // Both halves are needed: the probe is back at the copied name, and the later change survives
    // in the copy taken of the replaced database.
    run.report["restoredWithoutLoss"] =
        restoreBusinessName(*run.probe) == kProbeBusinessName && before == kLaterBusinessName;
}

// Step 4: the waiter signs in to a service session with the four-digit PIN.
QCoro::Task<void> waiterServiceSession(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    co_await StaffOperations(probe).addEmployee(QStringLiteral("Camarera ficticia"), selfTestWaiterPin,
                                                StaffRole::waiter);
    // Found by role, and the last match wins, so the new waiter must be the only one or the last
    // one listed.
    std::optional<Employee> waiter;
    for (const Employee& employee : StaffOperations(probe).employees())
        if (employee.role == StaffRole::waiter)
            waiter = employee;
    if (!waiter)
        throw SelfTestFailure("the waiter is missing");
    // Kept in the fixtures, where code that is handed the run can find the waiter again.
    run.fixtures.waiterId = waiter->id;
    TpvOperations(probe).setTpvOption(QString::fromLatin1(option::accesoCamarero), Json("pin4"));
    co_await TpvOperations(probe).setServicePin(waiter->id, QStringLiteral("6047"));
    co_await probe.loginService(waiter->id, QStringLiteral("6047"));
    // The actor is tested before its id is read. The session must belong to the waiter, be marked
    // as service, and give neither free items nor cash permissions.
    run.report["serviceAccessRestricted"] = probe.session().service && probe.session().actor &&
                                            probe.session().actor->id == waiter->id &&
                                            !probe.can(QString::fromLatin1(permission::freeItem)) &&
                                            CashOperations(probe).cashPermissions().isEmpty();
}

// Steps 6 to 8: a proportional discount, a linked supplement and notes frozen into the receipt.
void accountChecks(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    const SelfTestProbeFixtures& fixtures = run.fixtures;
    PosStore::OpenOrderRequest request;
    request.firstProductId = fixtures.productId;
    // Three units with a discount of 3 on the line give 1 for each unit, which makes the
    // proportional share easy to see below.
    request.quantity = 3;
    const QString orderId = probe.openOrder(request);
    const QString lineId = onlyLine(requireAccount(probe, orderId)).id;
    PriceReduction discount;
    discount.orderId = orderId;
    discount.reason = QStringLiteral("Ensayo proporcional");
    discount.operationId = QStringLiteral("native-discount");
    discount.lineId = lineId;
    discount.amount = 3;
    LineAttributeOperations(probe).reducePrice(discount);
    // The quantity is a difference: 3 - 2 leaves one unit. Its share of the discount is 3 * 1 / 3
    // = 1; a discount that ignored the removal would still be 3.
    QuantityOperations(probe).changeQuantity(orderId, lineId, -2);
    run.report["discountAfterRemoval"] = onlyLine(requireAccount(probe, orderId)).discount == 1;

    FreeItem extra;
    extra.orderId = orderId;
    extra.name = QStringLiteral("Extra ficticio");
    extra.cents = 75;
    extra.vat = fixtures.productVat;
    extra.operationId = QStringLiteral("native-quick-extra");
    // Linking the extra to the product line is what should keep it out of the item count. The
    // account now has two lines, so onlyLine would throw from here on.
    extra.parentLineId = lineId;
    FreeItemOperations(probe).addFreeItem(extra);
    // The notes have to be set before the payment, since they are looked for in the receipt's
    // snapshot.
    NoteOperations(probe).setAccountNotes(orderId, {QStringLiteral("Para llevar")},
                                          QStringLiteral("native-account-note"));
    const TabOrder account = requireAccount(probe, orderId);
    // One item although there are two lines. With a product at 200 the total is 200 + 75 - 1 =
    // 274.
    run.report["linkedSupplementCount"] =
        account.itemCount() == 1 && account.total() == fixtures.productBarraCents + 75 - 1;

    const qint64 total = account.total();
    const std::optional<Receipt> receipt =
        PaymentOperations(probe).pay(orderId, QStringLiteral("native-v040"), total, 0, total);
    if (!receipt)
        throw SelfTestFailure("the payment gave no receipt");
    // fixtures above is a const view of this same object, so the id is written through run.
    run.fixtures.noteReceiptId = receipt->id;
    // Searched as text, so the check does not depend on how the notes are arranged inside the
    // snapshot. A snapshot without notes gives null and fails the check.
    const Json notes = receipt->snapshot.value("notes", Json());
    run.report["accountNotesFrozen"] =
        QString::fromStdString(notes.dump()).contains(QStringLiteral("Para llevar")) &&
        receipt->snapshot.value("itemCount", Json()) == Json(1);
}

// Step 9: the same import plan applied twice under one operation id.
QCoro::Task<void> catalogueImport(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    // Semicolons separate the columns because the prices use a decimal comma. Three rows describe
    // two products: NATIVE50 has no format, and the two NATIVE51 rows are one product with two
    // formats.
    const QByteArray file = QStringLiteral("CODIGO;DESCRI;FORMATO;PVPCI;IVA;FAMILIA\n"
                                           "NATIVE50;Limonada ficticia;;2,50;10;Refrescos ficticios\n"
                                           "NATIVE51;Refresco ficticio;Pequeño;2,50;10;Refrescos ficticios\n"
                                           "NATIVE51;Refresco ficticio;Grande;4,00;10;Refrescos ficticios\n")
                                .toUtf8();
    const CatalogueImporter importer =
        CatalogueImporter::fromFiles({{QStringLiteral("carta-ficticia.csv"), file}});
    QStringList tariffIds;
    for (const Json& tariff : CatalogueOperations(probe).configurations(QStringLiteral("tariff")))
        tariffIds.append(QString::fromStdString(tariff.value("id", std::string())));
    const ImportBuild built = importer.build(importer.defaultOptions(tariffIds));
    // Both applications share this id and the same plan, which is what marks the second as a
    // repeat.
    const QString operationId = QStringLiteral("native-import");
    const CatalogueImportResult first =
        co_await CatalogueImportOperations(probe).applyCatalogueImport(built.plan, operationId);
    const CatalogueImportResult second =
        co_await CatalogueImportOperations(probe).applyCatalogueImport(built.plan, operationId);

    // The X report must still come out after the catalogue has changed in the middle of a shift.
    run.report["reportAfterImport"] = CashOperations(probe).xReport().value("kind", Json()) == Json("X");
    const QList<Product> products = CatalogueOperations(probe).products();
    qsizetype lemonades = 0;
    std::optional<Product> variants;
    for (const Product& product : products) {
        if (product.code == QLatin1String("NATIVE50"))
            ++lemonades;
        else if (product.code == QLatin1String("NATIVE51"))
            variants = product;
    }
    // The repeat has to report the 2 products of the first application, not 0. The single NATIVE50
    // shows that nothing was inserted twice.
    run.report["catalogueImportIdempotent"] = first.created == 2 && second.created == 2 && lemonades == 1;
    bool twoFormats = false;
    if (variants) {
        const QList<Json> formats = variants->formats();
        // The size is tested first because last() needs a list that is not empty. The last format
        // must be the large one: "4,00" becomes 400, while the small one would give 250.
        twoFormats = formats.size() == 2 &&
                     CatalogueOperations(probe).cataloguePrice(
                         *variants, QStringLiteral("barra"),
                         QString::fromStdString(formats.last().value("id", std::string()))) == 400;
    }
    run.report["catalogueVariants"] = twoFormats;
    // An import that returns no backup is reported as false, and there is then no file to verify.
    run.report["importBackupVerified"] = first.backup.has_value();
    if (first.backup)
        CopyValidation::verifyCopy(*first.backup);
}

// Steps 10 and 11: the designer's save changes everything or nothing.
void designerChecks(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    SelfTestQueries queries(probe);
    const QString nameBefore = restoreBusinessName(probe);
    DesignerChanges failing;
    // The failing save changes both a business setting and a ticket design; the setting is the
    // part read back to see that nothing was kept.
    failing.business = {{QStringLiteral("businessName"), QStringLiteral("No debe persistir")}};
    failing.designs = {{"ticket", {{"title", "No debe persistir"}}}};
    bool failed = false;
    // The trigger makes the save fail inside the database. It must be dropped before the next
    // save, and the catch for everything in between makes sure that line is reached.
    queries.createFailureTrigger(SelfTestFailureTrigger::Designer);
    try {
        TicketDesigns(probe).saveDesignerChanges(failing);
    } catch (...) {
        failed = true;
    }
    queries.dropFailureTrigger(SelfTestFailureTrigger::Designer);
    // An unchanged name is not enough, because a save that quietly did nothing would also leave it
    // so. The save must have thrown as well.
    run.report["designerAtomicRollback"] = failed && restoreBusinessName(probe) == nameBefore;

    // The same kind of save without the trigger, where both parts must now be stored.
    DesignerChanges saving;
    saving.business = {{QStringLiteral("businessPhone"), QStringLiteral("Teléfono ficticio")}};
    saving.designs = {{"ticket", {{"title", "Documento ficticio"}}}};
    TicketDesigns(probe).saveDesignerChanges(saving);
    run.report["designerAtomicSave"] =
        probe.setting(QStringLiteral("businessPhone")) == QStringLiteral("Teléfono ficticio") &&
        TicketDesigns(probe).ticketDesign(QStringLiteral("ticket")).value("title", Json()) ==
            Json("Documento ficticio");
}

// Step 12: the floor layout's save changes everything or nothing.
void floorChecks(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    SelfTestQueries queries(probe);
    const QList<DiningTable> tables = probe.tables();
    if (tables.isEmpty())
        throw SelfTestFailure("the probe has no table");
    const DiningTable original = tables.first();
    // A copy that differs only in width and rotation, so original stays available for the
    // comparison after the failed save.
    DiningTable changed = original;
    changed.width = 300;
    changed.rotation = 90;
    FloorLayoutChanges changes;
    changes.tables = {changed};
    bool failed = false;
    queries.createFailureTrigger(SelfTestFailureTrigger::Floor);
    try {
        FloorLayoutOperations(probe).saveFloorLayout(QStringLiteral("native-floor-failure"), changes);
    } catch (...) {
        failed = true;
    }
    queries.dropFailureTrigger(SelfTestFailureTrigger::Floor);
    // Read before the second save, which applies the same changes and would hide anything the
    // failed one had left behind.
    const std::optional<DiningTable> afterFailure = tableById(probe, original.id);
    // Uses its own operation id, so that it does not pass for a repeat of the failed save.
    FloorLayoutOperations(probe).saveFloorLayout(QStringLiteral("native-floor-save"), changes);
    const std::optional<DiningTable> afterSave = tableById(probe, original.id);
    if (!afterFailure || !afterSave)
        throw SelfTestFailure("the changed table is missing");
    // After the failure the table must still have its first layout, and after the save it must
    // have both new values, 300 and 90.
    run.report["floorLayoutAtomic"] =
        failed && afterFailure->sameLayout(original) && afterSave->width == 300 && afterSave->rotation == 90;
}

// Step 13: a table's default tariff reaches only the accounts opened after it changed.
void tableTariffChecks(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    CatalogueOperations catalogue(probe);
    // The room brings the tariff "barra". The table gets none of its own yet, so the first account
    // is expected to take the room's.
    const QString roomId =
        catalogue.saveRoomDetails(QStringLiteral("Zona temporal ficticia"), QStringLiteral("barra"));
    const QString tableId = catalogue.saveTableDetails(roomId, QStringLiteral("Mesa temporal"), 4,
                                                       QStringLiteral("square"), 0, 0);
    PosStore::OpenOrderRequest request;
    request.tableId = tableId;
    request.firstProductId = run.fixtures.productId;
    const QString firstId = probe.openOrder(request);
    // The total is noted before the tariff changes, to show later that the open account was not
    // priced again.
    const qint64 firstTotal = requireAccount(probe, firstId).total();
    // Runs twice under one operation id, so the repeat has to be accepted without a failure.
    for (int repeat = 0; repeat < 2; ++repeat)
        FloorLayoutOperations(probe).setTableDefaultTariff(tableId, QStringLiteral("salon"),
                                                           QStringLiteral("native-table-tariff"));
    // The first account is still open on this table, so the second one is asked for as a separate
    // account.
    request.separateOnTable = true;
    const QString secondId = probe.openOrder(request);
    const TabOrder first = requireAccount(probe, firstId);
    const TabOrder second = requireAccount(probe, secondId);
    const std::optional<DiningTable> table = tableById(probe, tableId);
    // The first account keeps its tariff and total while the second takes "salon". The table must
    // also still be in its room after the tariff was set.
    run.report["tableDefaultTariff"] =
        first.effectiveTariff() == QLatin1String("barra") && first.total() == firstTotal &&
        second.effectiveTariff() == QLatin1String("salon") && table && table->roomId == roomId;
}

} // namespace

QCoro::Task<void> restoreAndStaffSmoke(SelfTestRun& run) {
    co_await firstStartRestore(run);
    co_await administrativeRestore(run);
    // Taken only now, because administrativeRestore replaces the store behind run.probe.
    PosStore& probe = *run.probe;
    co_await probe.login(run.fixtures.ownerId, selfTestOwnerPin);
    co_await waiterServiceSession(run);
    // The owner signs in again because the waiter's service session has no cash permissions, and
    // the steps from here on open a shift, take a payment and change the catalogue.
    co_await probe.login(run.fixtures.ownerId, selfTestOwnerPin);
    // The shift must be open before accountChecks takes its payment and before the X report is
    // read.
    CashOperations(probe).openShift(0);
    accountChecks(run);
    co_await catalogueImport(run);
    designerChecks(run);
    floorChecks(run);
    tableTariffChecks(run);
    const Json waiter = probe.rolePermissions(StaffRole::waiter);
    // A missing permission reads as null, which equals neither true nor false, so both keys must
    // be present with exactly these values.
    run.report["waiterSaleTariff"] = waiter.value(permission::saleTariff, Json()) == Json(true) &&
                                     waiter.value(permission::changeTariff, Json()) == Json(false);
}

} // namespace norvan
