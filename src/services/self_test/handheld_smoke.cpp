/*
 * Plays a terminal and a handheld against one new database and writes each result into the report
 * under its own key. One function sets up the store, signs both sessions in and then runs the
 * scenarios in a fixed order over a shared run record. Later scenarios lean on earlier ones: the
 * notice check needs the handheld's receipt, and the handheld access check needs the manager
 * created for local access and the owner still signed in on the terminal. Many operations are sent
 * twice under one id, and the checks then look for a single effect. Both stores are closed before
 * a failure travels on.
 */
#include "services/self_test/handheld_smoke.h"

#include "data/cash/cash_operations.h"
#include "data/cash/drawer_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/documents/document_header.h"
#include "data/handheld/pda_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/sale/line_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/send_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
#include "data/self_test/self_test_queries.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "services/printing/ticket_layout.h"

#include <QDir>
#include <typeinfo>

namespace norvan {

namespace {

// Used both for the pairing and inside the operation ids below, so the two cannot drift apart.
const QString kHandheldDevice = QStringLiteral("native-pda-payment");

// The two stores of the group: the terminal's and the handheld session made from it.
struct HandheldRun {
    // Both stores and the report are held by reference, so a run must not outlive the frame that
    // made it.
    PosStore& terminal;
    PosStore& handheld;
    SelfTestReport& report;
    Employee owner;
    QString productId;
};

// What the paired handheld names the owner's operation.
QString pdaReference(const HandheldRun& run, const char* suffix) {
    // With owner id "7" and suffix "native-pda-add" this gives
    // "pda:native-pda-payment:7:native-pda-add".
    return QStringLiteral("pda:") + kHandheldDevice + QLatin1Char(':') + run.owner.id + QLatin1Char(':') +
           QLatin1String(suffix);
}

// Called inside a handler: a refusal of any other kind than the plain one ends the run.
bool pdaPlainRefusal(const PosException& refusal) {
    // Catching by base reference lets derived refusals in as well, so the dynamic type is
    // compared. The bare throw passes on the exception being handled, and without one it would
    // terminate the program.
    if (typeid(refusal) != typeid(PosException))
        throw;
    return true;
}

// Whether owner-only work is refused to whoever is signed in, as it must be.
bool pdaRefusesOwnerWork(const PosStore& store) {
    try {
        // The returned employee is of no interest: coming back at all means the work was allowed,
        // and the function answers false.
        store.requireActor(true);
    } catch (const PosException& refusal) {
        return pdaPlainRefusal(refusal);
    }
    return false;
}

// Gives a copy as the store holds it now. Callers ask again after each change they want to see,
// and keep an older copy where they need the earlier amounts.
TabOrder pdaAccount(PosStore& store, const QString& orderId) {
    std::optional<TabOrder> order = store.order(orderId);
    if (!order)
        throw SelfTestFailure("the account is missing");
    return *order;
}

// The reference points into the order passed in. With a temporary order it may be used only within
// the same expression, as the note check after the payment does.
const OrderLine& pdaFirstLine(const TabOrder& order) {
    if (order.lines.isEmpty())
        throw SelfTestFailure("the account has no line");
    return order.lines.first();
}

// The first product sold in one tap: no modifier groups, no formats, no asked price.
QString pdaPlainProduct(PosStore& store) {
    for (const Product& product : CatalogueOperations(store).products())
        if (product.groups().isEmpty() && product.formats().isEmpty() && !product.askPrice())
            return product.id;
    throw SelfTestFailure("the catalogue has no product without options");
}

// The receipt laid out with the design it froze when issued.
QString pdaFrozenText(PosStore& store, const Receipt& receipt) {
    const auto designId = receipt.snapshot.find("designId");
    // A missing or non-text design id becomes an empty id, and the lookup decides whether a design
    // belongs to it. No design at all ends the run.
    const QString id = designId != receipt.snapshot.end() && designId->is_string()
                           ? QString::fromStdString(designId->get<std::string>())
                           : QString();
    const std::optional<FrozenDesign> frozen = documentDesign(store, id);
    if (!frozen)
        throw SelfTestFailure("the receipt has no frozen design");
    return TicketLayout::plainText(TicketLayout::receipt(receipt, frozen->design));
}

// Counts instead of opening a drawer. The pointer is copied into the coroutine, so the counter
// itself has to live until the task is finished.
QCoro::Task<QString> pdaCountedPulse(int* pulses) {
    ++*pulses;
    co_return QStringLiteral("sent");
}

// The handheld's account, its notes, payment and removal. Answers the handheld
// payment's receipt.
Receipt handheldAccounts(HandheldRun& run) {
    PosStore& handheld = run.handheld;
    PosStore::OpenOrderRequest open;
    open.label = QStringLiteral("Comandero ficticio");
    open.firstProductId = run.productId;
    open.operationId = pdaReference(run, "native-pda-open");
    ProductChoices choices;
    // Opening, adding and sending are each requested twice under one id. One unit from the opening
    // and one from the add make the 2 checked below; an add applied twice would make 3.
    const QString orderA = handheld.openOrder(open);
    handheld.openOrder(open);
    for (int repeat = 0; repeat < 2; ++repeat)
        CatalogueOperations(handheld).addConfiguredProduct(orderA, run.productId, choices,
                                                           pdaReference(run, "native-pda-add"));
    for (int repeat = 0; repeat < 2; ++repeat)
        SendOperations(handheld).sendOrder(orderA, pdaReference(run, "native-pda-send"));
    // The handheld is in a service session at this point, so the terminal showing none proves that
    // the two sessions are separate.
    run.report["pdaIndependentIdempotent"] =
        !run.terminal.session().service && pdaAccount(handheld, orderA).itemCount() == 2;

    handheld.setServiceSession(false);
    // Read before the notes and the payment; its total and pending amount are what the payment
    // request claims to have seen.
    const TabOrder seen = pdaAccount(handheld, orderA);

    const QString lineA = pdaFirstLine(seen).id;
    for (int repeat = 0; repeat < 2; ++repeat)
        LineOperations(handheld).changeLineNote(orderA, lineA, QStringLiteral("Sin hielo"),
                                                pdaReference(run, "native-pda-note"));
    NoteOperations(handheld).setAccountNotes(orderA, {QStringLiteral("Para llevar")},
                                             pdaReference(run, "native-pda-notes"));
    PrintJobOperations jobs(run.terminal);
    // Counted after the send, so that only jobs caused by the notes or the payment could change
    // the number.
    const qsizetype jobsBefore = jobs.printJobs().size();

    PdaPaymentRequest payment;
    payment.orderId = orderA;
    payment.operationId = pdaReference(run, "native-checkout");
    // The whole pending amount is paid in cash and tendered exactly, so no change is due.
    payment.cash = seen.pending();
    payment.tendered = seen.pending();
    payment.expectedPending = seen.pending();
    payment.expectedTotal = seen.total();
    payment.print = false;
    const PdaPaymentResult first = PdaOperations(handheld).payFromPda(payment);
    // The same request again has to answer with the same receipt and say that it is not fresh;
    // otherwise the account would have been charged twice.
    const PdaPaymentResult second = PdaOperations(handheld).payFromPda(payment);
    if (!first.receipt)
        throw SelfTestFailure("the handheld payment gave no receipt");
    run.report["pdaNotesAndCheckout"] =
        first.fresh && !second.fresh && second.receipt && second.receipt->id == first.receipt->id &&
        pdaFirstLine(pdaAccount(handheld, orderA)).note == QLatin1String("Sin hielo") &&
        jobs.printJobs().size() == jobsBefore;

    PosStore::OpenOrderRequest openB;
    openB.label = QStringLiteral("Comandero ficticio B");
    openB.firstProductId = run.productId;
    // One unit from the opening and one added make two, and none of them is sent. That is why the
    // removal below names the unsent scope and expects 0 sent units.
    const QString orderB = handheld.openOrder(openB);
    LineOperations(handheld).addProduct(orderB, run.productId);
    const TabOrder seenB = pdaAccount(handheld, orderB);
    LineRemoval removal;
    removal.orderId = orderB;
    removal.lineId = pdaFirstLine(seenB).id;
    removal.reason = QStringLiteral("Error ficticio al tomar nota");
    removal.scope = RemovalScope::unsent;
    removal.units = 1;
    // The expected values describe the account as the handheld last saw it, all taken from the
    // same copy so that they agree with each other.
    removal.expectedTotal = seenB.total();
    removal.expectedPending = seenB.pending();
    removal.expectedQuantity = pdaFirstLine(seenB).quantity;
    removal.expectedSent = 0;
    removal.operationId = pdaReference(run, "native-removal");
    // Two units less one leave 1. A repeat that removed again would leave none and fail the check.
    for (int repeat = 0; repeat < 2; ++repeat)
        LineOperations(handheld).voidLine(removal);
    run.report["pdaIdempotentRemoval"] = pdaAccount(handheld, orderB).itemCount() == 1;
    return *first.receipt;
}

// The internal-control notice switched off reaches only receipts issued afterwards.
void optionalNotice(HandheldRun& run, const Receipt& earlier) {
    PosStore& terminal = run.terminal;
    TicketDesigns designs(terminal);
    // The stored design is read first and one field changed, so its other settings are saved back
    // as they were.
    Json design = designs.ticketDesign(QStringLiteral("ticket"));
    design["showInternalNotice"] = false;
    designs.saveTicketDesign(design);

    PosStore::OpenOrderRequest open;
    open.label = QStringLiteral("Aviso opcional");
    open.firstProductId = run.productId;
    const QString orderId = terminal.openOrder(open);
    // Read from the account instead of worked out from prices, so the payment covers exactly what
    // the store asks for.
    const qint64 total = pdaAccount(terminal, orderId).total();
    const std::optional<Receipt> later = PaymentOperations(terminal).pay(
        orderId, QStringLiteral("native-optional-notice"), total, 0, total, 0, {}, false);
    if (!later)
        throw SelfTestFailure("the payment gave no receipt");
    // Both receipts are laid out after the change, each with its own frozen design. The later one
    // must lack the legend and the earlier one must still show it, so an edit does not reach back
    // into issued documents.
    run.report["optionalTicketNotice"] = !pdaFrozenText(terminal, *later).contains(selfTestInternalLegend) &&
                                         pdaFrozenText(terminal, earlier).contains(selfTestInternalLegend);
}

// A drawer opening and a write-off collection, each once under its id.
QCoro::Task<void> drawerAndWriteOff(HandheldRun& run) {
    PosStore& terminal = run.terminal;
    // Set before the openings below, which pass an empty reason.
    TpvOperations(terminal).setTpvOption(option::cajonSinVenta, Json("sinMotivo"));
    int pulses = 0;
    // The lambda refers to the counter in this frame, which holds because each opening is awaited
    // before the function goes on.
    const DrawerPulse pulse = [&pulses] { return pdaCountedPulse(&pulses); };
    const std::optional<QString> drawerId = QStringLiteral("native-direct-drawer");
    const QString noReason;
    const QString anyPrinter;
    DrawerOperations drawer(terminal);
    for (int repeat = 0; repeat < 2; ++repeat)
        co_await drawer.openDrawer(noReason, pulse, drawerId, anyPrinter);
    // Two requests under one id must give one pulse and one recorded event, so neither the drawer
    // nor its log repeats.
    run.report["directDrawerSimulated"] = pulses == 1 && drawer.drawerEvents().size() == 1;

    PosStore::OpenOrderRequest open;
    open.label = QStringLiteral("Impago ficticio");
    open.firstProductId = run.productId;
    const QString orderId = terminal.openOrder(open);
    const Receipt writtenOff = WriteOffOperations(terminal).writeOffOrder(
        orderId, QStringLiteral("Impago ficticio del autodiagnóstico"));
    CashOperations cash(terminal);
    // Taken after the write-off and before the collection, so the difference measured later comes
    // from the collection alone.
    const qint64 expectedBefore = cash.expectedCash();
    SelfTestQueries queries(terminal);
    // The stored text is compared, not a parsed form, so even a rewrite with the same meaning
    // would show.
    const std::optional<QString> snapshot = queries.receiptSnapshotText(writtenOff.id);
    if (!snapshot)
        throw SelfTestFailure("the write-off document is missing");
    WriteOffCollection collection;
    collection.receiptId = writtenOff.id;
    collection.cash = writtenOff.total;
    collection.tendered = writtenOff.total;
    collection.operationId = QStringLiteral("native-recovery");
    WriteOffRecoveries recoveries(terminal);
    const Json collected = recoveries.collectWriteOff(collection);
    // With 5000 expected before and 250 written off, the drawer must end at 5250; a second
    // collection under the same id would make it 5500.
    recoveries.collectWriteOff(collection);
    // An absent "remaining" reads as null, which is not 0, so a missing field fails the check.
    run.report["writeOffRecoveredOnce"] = collected.value("remaining", Json()) == Json(0) &&
                                          cash.expectedCash() == expectedBefore + writtenOff.total;
    run.report["writeOffDocumentUnchanged"] = queries.receiptSnapshotText(writtenOff.id) == snapshot;
}

// PIN-less local access for a manager and the owner, administration by full PIN.
// Answers the manager's id.
QCoro::Task<QString> localAccess(HandheldRun& run) {
    PosStore& terminal = run.terminal;
    TpvOperations tpv(terminal);
    const QString manager = co_await StaffOperations(terminal).addEmployee(
        QStringLiteral("Encargado ficticio"), QStringLiteral("590274"), StaffRole::manager);
    // The allowance has to come before the sign-in below, which gives no PIN.
    tpv.setLocalPinlessManager(manager, true);
    co_await terminal.loginService(manager);
    run.report["localManagerPinlessOptIn"] =
        !terminal.session().service && terminal.can(permission::cashReports);
    // The manager is signed in at this point. The owner returns with the PIN before the allowance
    // is withdrawn.
    co_await terminal.login(run.owner.id, selfTestOwnerPin);
    tpv.setLocalPinlessManager(manager, false);
    bool revoked = false;
    try {
        co_await terminal.loginService(manager);
    } catch (const PosException& refusal) {
        // Only the plain refusal counts as revoked; any other kind of exception ends the run.
        revoked = pdaPlainRefusal(refusal);
    }
    run.report["localManagerPinlessRevoked"] = revoked;

    tpv.setOwnerManagerAccess(run.owner.id, true);
    co_await terminal.loginService(run.owner.id);
    // The signed-in person is the owner, but came in without a PIN, so owner-only work must still
    // be refused.
    const bool ownerRefused = pdaRefusesOwnerWork(terminal);
    // A reference into the session, so it is read before the next sign-in can replace what it
    // shows.
    const std::optional<Employee>& asManager = terminal.session().actor;
    run.report["ownerWorksAsManager"] = ownerRefused && terminal.session().ownerWorkingAsManager() &&
                                        asManager && asManager->id == run.owner.id &&
                                        asManager->role == StaffRole::manager &&
                                        terminal.can(permission::cashReports);

    // The same person with the PIN regains owner rights. This also leaves the owner signed in on
    // the terminal, which the handheld access check relies on.
    co_await terminal.login(run.owner.id, selfTestOwnerPin);
    run.report["ownerAdministrationWithPin"] =
        !terminal.session().ownerWorkingAsManager() && terminal.requireActor(true).id == run.owner.id;

    tpv.setTpvOption(option::mostrarRolesPersonal, Json(false));
    // Loaded again after the option is switched off; the displayed name must then be the bare name
    // with nothing added.
    tpv.loadTpvConfig();
    run.report["optionalRoleLabels"] = tpv.employeeDisplayName(terminal.requireActor()) == run.owner.name;
    co_return manager;
}

// PIN-less handheld sign-in only where the owner allowed it, and only while allowed.
QCoro::Task<void> handheldAccess(HandheldRun& run, QString manager) {
    // The manager id is taken by value because a coroutine keeps its own copy across suspensions,
    // while a reference could outlive the caller's string.
    PosStore& terminal = run.terminal;
    PosStore& handheld = run.handheld;
    PdaOperations onHandheld(handheld);
    bool pinAsked = false;
    try {
        // An empty PIN is tried before anything is allowed. It must be refused and leave nobody
        // signed in on the handheld.
        co_await onHandheld.loginPda(manager, QString());
    } catch (const PosException& refusal) {
        pinAsked = pdaPlainRefusal(refusal);
    }
    run.report["pdaPinRequiredByDefault"] = pinAsked && !handheld.session().actor;

    SelfTestQueries queries(terminal);
    // Kept to show that allowing handheld access without a PIN does not alter the employee rows.
    const Json staffBefore = queries.employeeRows();
    // Allowances are changed through the terminal's store, while the sign-ins go through the
    // handheld's.
    PdaOperations pairing(terminal);
    pairing.setPdaPinless(manager, true);
    co_await onHandheld.loginPda(manager, QString());
    const bool ownerRefused = pdaRefusesOwnerWork(handheld);
    // The manager's sign-in on the handheld must leave the owner as the person signed in on the
    // terminal.
    const std::optional<Employee>& onTerminal = terminal.session().actor;
    run.report["pdaPinlessExplicitOptIn"] =
        handheld.session().actor && handheld.session().actor->id == manager && ownerRefused &&
        queries.employeeRows() == staffBefore && onTerminal && onTerminal->id == run.owner.id;

    pairing.setPdaPinless(run.owner.id, true);
    co_await onHandheld.loginPda(run.owner.id, QString());
    // A refresh while the allowance stands must not throw, and the owner must still hold only the
    // manager role afterwards.
    onHandheld.refreshPdaEmployee();
    run.report["pdaOwnerPinlessIsManager"] = handheld.session().actor &&
                                             handheld.session().actor->role == StaffRole::manager &&
                                             handheld.session().ownerWorkingAsManager();

    // Withdrawn while the owner is signed in. The next refresh has to throw a plain refusal and
    // also clear the person from the handheld session.
    pairing.setPdaPinless(run.owner.id, false);
    bool ended = false;
    try {
        onHandheld.refreshPdaEmployee();
    } catch (const PosException& refusal) {
        ended = pdaPlainRefusal(refusal);
    }
    run.report["pdaPinlessSessionRevoked"] = ended && !handheld.session().actor;
}

// The handheld is handed out through the reference as soon as it exists, so the caller can close
// it even when a later step throws.
QCoro::Task<void> handheldChecks(PosStore& terminal, std::unique_ptr<PosStore>& handheld,
                                 SelfTestReport& report) {
    co_await terminal.setup(QStringLiteral("Bar ficticio PDA"), QStringLiteral("Dueño Ficticio"),
                            selfTestOwnerPin, true);
    const QList<Employee> staff = StaffOperations(terminal).employees();
    if (staff.size() != 1)
        throw SelfTestFailure("the new store does not have exactly one employee");
    const Employee owner = staff.first();
    co_await terminal.login(owner.id, selfTestOwnerPin);
    // A shift is open before the first sale, because the scenarios below take payments and compare
    // expected cash.
    CashOperations(terminal).openShift(1000);

    // A handheld's store journals only under the reference of a paired waiter handheld, so the
    // handheld is paired before its first operation.
    PdaOperations(terminal).pairPda(kHandheldDevice, QStringLiteral("Comandero ficticio de diagnóstico"));
    handheld = PdaOperations::pdaSession(terminal);
    // The session made from the terminal gets its own sign-in.
    co_await PdaOperations(*handheld).loginPda(owner.id, selfTestOwnerPin);
    handheld->setServiceSession(true);

    HandheldRun run{terminal, *handheld, report, owner, pdaPlainProduct(terminal)};
    // This receipt must be issued before the notice is switched off, since the next check compares
    // documents from both sides of that change.
    const Receipt handheldReceipt = handheldAccounts(run);
    optionalNotice(run, handheldReceipt);
    co_await drawerAndWriteOff(run);
    const QString manager = co_await localAccess(run);
    co_await handheldAccess(run, manager);
}

} // namespace

QCoro::Task<void> handheldSmoke(SelfTestRun& run) {
    std::unique_ptr<PosStore> terminal =
        PosStore::open(QDir(run.folder).filePath(QStringLiteral("pda.sqlite")));
    // Declared outside the try block so that it can still be closed after a failure. It stays null
    // when the setup fails before the session is made.
    std::unique_ptr<PosStore> handheld;
    std::exception_ptr failure;
    try {
        co_await handheldChecks(*terminal, handheld, run.report);
    } catch (...) {
        // Held back until both stores are closed. The handheld goes first, because it was made
        // from the terminal's store.
        failure = std::current_exception();
    }
    if (handheld && handheld->isOpen())
        handheld->close();
    terminal->close();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvan
