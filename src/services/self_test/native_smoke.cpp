/*
 * Runs the program's self-test on throw-away data and turns the outcome into one JSON report and
 * an exit status. It first questions the host window, then opens a probe database in a temporary
 * folder and awaits the configured steps one after another. They share the report, the folder and
 * the probe through one SelfTestRun, and the verdict is reached by looking up the key tables in
 * the report they leave. A failure on the way is kept, so the probe is still closed, the folder
 * removed and the report delivered. Those last stages must keep their order, because each can
 * still turn the result to failed.
 */
#include "services/self_test/native_smoke.h"

#include "data/store/pos_store.h"
#include "services/error_log.h"
#include "services/self_test/handheld_smoke.h"
#include "services/self_test/local_service_smoke.h"
#include "services/self_test/printing_smoke.h"
#include "services/self_test/probe_day_smoke.h"
#include "services/self_test/remote_smoke.h"
#include "services/self_test/restore_smoke.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>

namespace norvan {

namespace {

const QString kKeyboardChannel = QStringLiteral("norvan/terminal_keyboard");
const QString kWindowChannel = QStringLiteral("norvan/terminal_window");

// Only a stored bool counts: toBool() alone would also accept the text "true" or the number 1. A
// missing key gives an invalid QVariant and so false.
bool flagOf(const QVariantMap& answer, const char* key) {
    const QVariant value = answer.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// A missing or non-integer value counts as 0.
qint64 countOf(const QVariantMap& answer, const char* key) {
    const QVariant value = answer.value(QString::fromLatin1(key));
    // The stored type is tested first because toLongLong() would also convert text: "3" would
    // become 3, while here it stays 0.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return 0;
    }
}

// No answer becomes an empty map, in which flagOf reads false and countOf reads 0, so the caller
// needs no separate case for it. An exception from the call is not caught here and ends the run's
// checks in nativeSmoke.
QVariantMap stateOf(SelfTestHost& host, const QString& channel, const char* method) {
    return host.call(channel, QString::fromLatin1(method)).value_or(QVariantMap{});
}

// The order of the tests matters: get<bool>() throws on a value of another type, so is_boolean()
// must come first. A key that was never written gives false, which is how a check that did not run
// fails the verdict.
bool holdsTrue(const SelfTestReport& report, const char* key) {
    const auto found = report.find(key);
    return found != report.end() && found->is_boolean() && found->get<bool>();
}

// A key of the verdict that fails it: not true, and not among the `uncounted`, which may hold anything.
bool failsVerdict(const SelfTestReport& report, const char* key, const std::vector<const char*>& uncounted) {
    // The names are compared by their text, since equal literals in two tables need not share an
    // address. qstrcmp returns 0 for equal strings, hence the negation.
    return !holdsTrue(report, key) && std::none_of(uncounted.begin(), uncounted.end(),
                                                   [key](const char* u) { return !qstrcmp(key, u); });
}

// Stops at the first failing key, and an empty list passes. An uncounted key passes here even when
// the report holds false for it or lacks it.
bool allTrue(const SelfTestReport& report, const std::vector<const char*>& keys,
             const std::vector<const char*>& uncounted) {
    return std::none_of(keys.begin(), keys.end(),
                        [&](const char* key) { return failsVerdict(report, key, uncounted); });
}

// Rethrows the stored exception to find its type, so `failure` must not be null. The two
// self-naming types are caught before the general handler, which leaves the naming to
// describeError.
QString typeNameOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HostChannelError& error) {
        return QString::fromLatin1(error.typeName());
    } catch (const SelfTestFailure& error) {
        return QString::fromLatin1(error.typeName());
    } catch (...) {
        return describeError(failure).typeName;
    }
}

// Only the type's name goes into the report, not the exception's message. It may be called several
// times in one run: "ok" stays false and "errorType" names the latest failure.
void recordFailure(SelfTestReport& report, const std::exception_ptr& failure) {
    report["ok"] = false;
    report["errorType"] = typeNameOf(failure).toStdString();
}

// Written whole or not at all: a failed write never leaves half a report over an older one.
void writeReport(const QString& path, const SelfTestReport& report) {
    QSaveFile file(path);
    const QByteArray text = QByteArray::fromStdString(report.dump(2));
    // The tests run left to right, so commit() is reached only after all bytes were accepted; a
    // failed write returns -1 and cannot equal the size. When this throws before the commit,
    // QSaveFile's destructor discards its temporary file and the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw SelfTestFailure("the report file could not be written");
}

// The host window, keyboard and storage checks, before anything is written to disk.
void hostChecks(SelfTestHost& host, SelfTestReport& report, qint64& recoveriesBefore) {
    // A guard that is active does not pass alone: the check also fails when the host reports a
    // system caret.
    const QVariantMap keyboard = stateOf(host, kKeyboardChannel, "keyboardGuard");
    report["touchKeyboardGuard"] = flagOf(keyboard, "active") && !flagOf(keyboard, "systemCaret");

    const QVariantMap state = stateOf(host, kWindowChannel, "getState");
    report["fullscreenWindow"] =
        flagOf(state, "fullscreen") && flagOf(state, "coversMonitor") && flagOf(state, "borderless");

    // Two toggles in a row, so a window that starts in full screen should leave it and come back,
    // ending in the mode it began with. The answers are read in that order; a window that started
    // outside full screen fails the check.
    const QVariantMap left = stateOf(host, kWindowChannel, "toggleFullscreen");
    const QVariantMap back = stateOf(host, kWindowChannel, "toggleFullscreen");
    // The contains() test is needed because a missing flag reads as false: without it, an empty
    // answer to the first toggle would pass for having left full screen.
    report["windowModeToggle"] = left.contains(QStringLiteral("fullscreen")) && !flagOf(left, "fullscreen") &&
                                 flagOf(back, "fullscreen") && flagOf(back, "coversMonitor");

    // The answer to the close request is ignored. What counts is the state read afterwards: the
    // window must still be alive, with its guard on and at least one blocked close counted.
    host.call(kWindowChannel, QStringLiteral("requestClose"));
    const QVariantMap guarded = stateOf(host, kWindowChannel, "getState");
    report["windowCloseProtected"] =
        flagOf(guarded, "closeGuard") && flagOf(guarded, "alive") && countOf(guarded, "blockedCloses") > 0;
    // The baseline must be taken before the redraw below. nativeSmoke later asks for a strictly
    // higher count: with 2 here, 2 again fails and 3 passes.
    recoveriesBefore = countOf(guarded, "recoveryRequests");
    host.call(kWindowChannel, QStringLiteral("redraw"));
}

// Why a check of the verdict failed, as far as the run can tell: the window's own ones depend on
// what the machine gives (a system bus, a session manager), the others on their scenario.
std::string failureReason(const char* key, const QVariantMap& window) {
    // Only the first branch looks at `window`, which must be the state read after the wait, the
    // same one that decided the check. The texts go into the report as they are.
    const QString name = QString::fromLatin1(key);
    // This check has two conditions, so its failure has two causes. With displayNotification true,
    // the only one left is that the recovery count did not rise.
    if (name == QStringLiteral("windowWakeRecovery"))
        return flagOf(window, "displayNotification")
                   ? "la ventana recibe el aviso de reactivación de la pantalla pero no pidió recuperarse"
                   : "la ventana no recibe el aviso de reactivación de la pantalla: en Linux llega de logind "
                     "por el bus del sistema, que esta máquina no ofrece o no responde";
    if (name == QStringLiteral("sessionUnlockRecovery"))
        return "la ventana no recibe los avisos de bloqueo y desbloqueo de la sesión: en Linux llegan de "
               "logind "
               "por el bus del sistema, que esta máquina no ofrece o no responde";
    if (name == QStringLiteral("touchKeyboardGuard"))
        return "el teclado del sistema no queda sustituido por el del TPV";
    if (name == QStringLiteral("fullscreenWindow"))
        return "la ventana no ocupa la pantalla entera sin bordes";
    if (name == QStringLiteral("windowModeToggle"))
        return "la ventana no sale de pantalla completa y vuelve a ella cuando se le pide";
    if (name == QStringLiteral("windowCloseProtected"))
        return "la ventana se deja cerrar sin la pregunta del TPV";
    // Reached by the keys the steps write, and also by windowsStoragePlugin and
    // platformTrustConfigured, which nativeSmoke writes itself.
    return "el escenario de esta comprobación no dio el resultado esperado";
}

} // namespace

// A key listed here must be written as true by some check in the run, or the verdict fails; adding
// a name without a check that writes it makes the self-test fail. The order here is also the order
// of the entries under "failed".
const std::vector<const char*>& selfTestFirstList() {
    // Built once, on the first call, and shared by reference afterwards. The pointers stay valid
    // because they point to string literals.
    static const std::vector<const char*> keys{"publicDemoIsolated",
                                               "ongoingBarRoundVisible",
                                               "ticketRoundTimesOptional",
                                               "ticketWaiterOptional",
                                               "barRoundsTimedWithoutKitchen",
                                               "quickNoteLocalNoKitchen",
                                               "openingCashAdjustmentOnce",
                                               "previousZUnchangedAfterOpening",
                                               "simpleCashCountReconciles",
                                               "linkedQuantityIdempotent",
                                               "linkedQuantityAtomic",
                                               "localCantWithoutKitchen",
                                               "terminalServedWithoutKitchen",
                                               "mobileKitchenStillExplicit",
                                               "pdaPinRequiredByDefault",
                                               "pdaPinlessExplicitOptIn",
                                               "pdaOwnerPinlessIsManager",
                                               "pdaPinlessSessionRevoked",
                                               "optionalTicketNotice",
                                               "pdaIndependentIdempotent",
                                               "pdaNotesAndCheckout",
                                               "pdaIdempotentRemoval",
                                               "directDrawerSimulated",
                                               "touchKeyboardGuard",
                                               "askPriceProduct",
                                               "unexpectedErrorLog",
                                               "tariffRule",
                                               "upgradeBackup",
                                               "waiterFinancialPrivacy",
                                               "tariffRetirement",
                                               "tariffRecovery",
                                               "windowsStoragePlugin",
                                               "transactionalCheckout",
                                               "compensatingRefund",
                                               "unitDivision",
                                               "shiftHandover",
                                               "cashReports",
                                               "closedRecordsImmutable",
                                               "sqliteIntegrity",
                                               "verifiedBackup",
                                               "modifierIncluded",
                                               "heldCourse",
                                               "marchCourse",
                                               "invitationDocument",
                                               "timeClock",
                                               "reportMatchesZ",
                                               "restoredWithoutLoss",
                                               "initialRestoreRequiresPin",
                                               "initialRestoreKeepsDocuments",
                                               "thermalPdfGenerated",
                                               "serviceAccessRestricted",
                                               "discountAfterRemoval",
                                               "linkedSupplementCount",
                                               "accountNotesFrozen",
                                               "catalogueImportIdempotent",
                                               "reportAfterImport",
                                               "floorItems",
                                               "catalogueVariants",
                                               "importBackupVerified",
                                               "designerAtomicRollback",
                                               "designerAtomicSave",
                                               "designedTicketPdf",
                                               "floorLayoutAtomic",
                                               "escposNetworkLoopback",
                                               "windowsRawMissingPrinter",
                                               "trainingSeparate",
                                               "ownerServiceRestricted",
                                               "tableDefaultTariff",
                                               "waiterSaleTariff",
                                               "ticketHistory",
                                               "reprintLogged",
                                               "documentModeFixed",
                                               "writeOffRecoveredOnce",
                                               "writeOffDocumentUnchanged",
                                               "localManagerPinlessOptIn",
                                               "localManagerPinlessRevoked",
                                               "ownerWorksAsManager",
                                               "ownerAdministrationWithPin",
                                               "optionalRoleLabels",
                                               "fullscreenWindow",
                                               "windowModeToggle",
                                               "windowCloseProtected",
                                               "windowWakeRecovery",
                                               "sessionUnlockRecovery",
                                               "platformAdditiveSchema",
                                               "protectedPlatformIdentity",
                                               "platformQrPinned"};
    return keys;
}

// Decides "ok" only when the first list has passed, yet its failing keys are listed under "failed"
// in either case.
const std::vector<const char*>& selfTestSecondList() {
    static const std::vector<const char*> keys{
        "stockReservedOnOrder",      "stockCancellationReturnsUnsent",   "remoteCatalogueAtomic",
        "remoteCatalogueIdempotent", "remoteCataloguePreservesHistory",  "remoteStaffPinStaysLocal",
        "remoteTimeAppendOnly",      "remoteDesignsPreserveDocuments",   "webProvisionalMatchesX",
        "kitchenReceivesSentOrders", "kitchenReadyAndWaiterAlert",       "kitchenNeverChangesReceipts",
        "serviceNotesIdempotent",    "serviceNotesNeverCollectOrCharge", "servicePushQueueExcludesText",
        "platformTrustConfigured"};
    return keys;
}

// One key of each verdict list: platformQrPinned is in the first and platformTrustConfigured in
// the second. That is why nativeSmoke hands the same uncounted names to both checks.
const std::vector<const char*>& selfTestOnlineLinkKeys() {
    static const std::vector<const char*> keys{"platformTrustConfigured", "platformQrPinned"};
    return keys;
}

// Being named here does not take a key out of the verdict; being absent from the first and second
// lists does. Moving a key therefore means editing those lists too.
const std::vector<const char*>& selfTestKeysOutsideVerdict() {
    static const std::vector<const char*> keys{"publicDemoEdition",
                                               "powerThrottlingOff",
                                               "serverAutomaticStartupWithoutLogin",
                                               "printerEnumeration",
                                               "guidedUpdateWithVerifiedBackup",
                                               "guidedUpdatePreservesDocuments",
                                               "guidedUpdateRejectsChangedFile"};
    return keys;
}

std::vector<SelfTestStep> nativeSmokeSteps(QString webHost) {
    SelfTestStep remote = [](SelfTestRun& run) -> QCoro::Task<void> {
        co_await remoteCatalogueSmoke(QDir(run.folder).filePath(QStringLiteral("remote-ficticio.sqlite")),
                                      run.report);
    };
    // The captured webHost lives in the closure, not in the coroutine's frame, so the SelfTestStep
    // must outlive the task it returns. nativeSmoke meets this by awaiting each step while it
    // still sits in options.steps.
    SelfTestStep probeDay = [webHost](SelfTestRun& run) -> QCoro::Task<void> {
        co_await probeDaySmoke(run, webHost);
    };
    // The order is part of the contract: steps pass records on through run.fixtures and may
    // replace the probe store. The waiter that the restore group adds, for instance, exists only
    // for the steps after it.
    return {std::move(remote), std::move(probeDay), restoreAndStaffSmoke,
            printingSmoke,     handheldSmoke,       localServiceSmoke};
}

// The path is taken by value, so the coroutine's frame owns it across the await. The report is
// only referenced and must outlive the task.
QCoro::Task<void> onNewSelfTestStore(QString path, SelfTestScenario scenario, SelfTestReport& report) {
    std::unique_ptr<PosStore> store = PosStore::open(path);
    std::exception_ptr failure;
    try {
        co_await scenario(*store, report);
    } catch (...) {
        // Kept instead of being left to escape, so that success and failure both go through the
        // close below.
        failure = std::current_exception();
    }
    // Closing comes before the rethrow, so a caller that handles the failure finds the database
    // already closed.
    store->close();
    if (failure)
        std::rethrow_exception(failure);
}

// The host, and options.output when given, are used until the end and must outlive the task. Here
// options.webHost only helps to decide whether the build is offline; the steps received their own
// host when they were made, so changing one does not change the other.
QCoro::Task<int> nativeSmoke(std::optional<QString> reportPath, SelfTestHost& host,
                             NativeSmokeOptions options) {
    SelfTestReport report = SelfTestReport::object();
    // These stand outside the try so that the cleanup can reach them after a failure. They are
    // still empty if the host checks throw, which is why the cleanup tests both. The probe is
    // declared after the folder and is therefore destroyed before it.
    std::optional<QTemporaryDir> folder;
    std::unique_ptr<PosStore> probe;
    std::exception_ptr failure;
    try {
        report["publicDemoEdition"] = false;
        const auto trusted = options.trustedKeys.constFind(QStringLiteral("vantela-1"));
        // Needs both the named entry and a size of exactly 32: a missing key or one of size 31
        // gives false.
        report["platformTrustConfigured"] = trusted != options.trustedKeys.cend() && trusted->size() == 32;
        qint64 recoveriesBefore = 0;
        hostChecks(host, report, recoveriesBefore);
        // The only wait of the run: time for the host window to count the recovery.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        // Read again after the wait, because the earlier state predates the redraw. The same
        // answer later serves failureReason.
        const QVariantMap recovered = stateOf(host, kWindowChannel, "getState");
        report["windowWakeRecovery"] = flagOf(recovered, "displayNotification") &&
                                       countOf(recovered, "recoveryRequests") > recoveriesBefore;
        report["sessionUnlockRecovery"] = flagOf(recovered, "sessionNotification");
        report["powerThrottlingOff"] = flagOf(recovered, "powerThrottlingOff");
        // Only asks Qt for the location and checks that it has one; nothing is created or written
        // there.
        report["windowsStoragePlugin"] =
            !QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).isEmpty();

        // Qt replaces the six X's with random characters, so runs at the same time get separate
        // folders.
        folder.emplace(QDir::temp().filePath(QStringLiteral("norvan-native-smoke-XXXXXX")));
        if (!folder->isValid())
            throw SelfTestFailure("the temporary folder could not be created");
        probe = PosStore::open(folder->filePath(QStringLiteral("probe.sqlite")));
        // The run holds references to the report and the probe pointer. A store that a step puts
        // in place of this one is therefore the one closed at the end.
        SelfTestRun run{report, folder->path(), probe, {}};
        // Each step finishes before the next starts. One that throws ends the loop and skips the
        // verdict: the keys written so far stay in the report, with "errorType" in place of the
        // "failed" list.
        for (const SelfTestStep& step : options.steps)
            co_await step(run);

        // A till built without any online link cannot pass these, and nothing on it could fix them.
        const bool offline =
            options.endpoint.isEmpty() && options.webHost.isEmpty() && options.trustedKeys.isEmpty();
        // All three settings must be empty to leave the checks out. With only webHost set, for
        // example, both online-link checks count, and the platformTrustConfigured written above as
        // false for lack of a key would fail the run.
        const std::vector<const char*> uncounted =
            offline ? selfTestOnlineLinkKeys() : std::vector<const char*>{};
        const bool first = allTrue(report, selfTestFirstList(), uncounted);
        report["ok"] = first;
        // When the first list has failed, the && skips the second one. The complete set of failing
        // keys comes from the loop further down, not from here.
        report["ok"] = first && allTrue(report, selfTestSecondList(), uncounted);
        // Every uncounted key is named, even one that came out true. In a build with any online
        // link the list is empty and "notCounted" does not appear.
        for (const char* key : uncounted)
            report["notCounted"][key] =
                "compilación sin enlace en línea: sin servicio de cuentas, sin host web ni claves de "
                "actualización";
        // Every check that turned the verdict, each with its reason, so a failed run says why.
        for (const auto* list : {&selfTestFirstList(), &selfTestSecondList()})
            for (const char* key : *list)
                if (failsVerdict(report, key, uncounted))
                    report["failed"][key] = failureReason(key, recovered);
    } catch (...) {
        // Only stored here; "ok" is set to false below, replacing any verdict already written.
        failure = std::current_exception();
    }
    if (failure)
        recordFailure(report, failure);

    try {
        // The store is closed before the folder goes, since Windows does not delete files that are
        // still open. A step may have left the probe closed, hence the isOpen() test.
        if (probe && probe->isOpen())
            probe->close();
        if (folder && !folder->remove())
            throw SelfTestFailure("the temporary folder could not be deleted");
    } catch (...) {
        // A failed cleanup fails the whole run, even when every check passed, and its type
        // replaces that of an earlier failure.
        recordFailure(report, std::current_exception());
    }
    // Written after the cleanup so that the file also tells of a failure there.
    if (reportPath) {
        try {
            writeReport(*reportPath, report);
        } catch (...) {
            // The file cannot report its own failed write; this reaches only the output line and
            // the exit status below.
            recordFailure(report, std::current_exception());
        }
    }
    QTextStream standardOutput(stdout);
    QTextStream& output = options.output ? *options.output : standardOutput;
    // Without an indent, dump() gives a single line, and line breaks inside strings are escaped. A
    // caller can thus read the report as one line.
    output << QString::fromStdString(report.dump()) << '\n';
    output.flush();
    // Read back from the report rather than from the verdict's variables, so a late failure in the
    // cleanup or the file also gives 1. Without any "ok" in the report the status would be 1 as
    // well.
    const int status = holdsTrue(report, "ok") ? 0 : 1;
    co_return status;
}

} // namespace norvan
