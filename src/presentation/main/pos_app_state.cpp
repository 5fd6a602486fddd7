/*
 * Reads the store into one snapshot, publishes it through `changed`, and decides which sections
 * and routes the current session may reach. A reload works on a copy of the present data and swaps
 * it in whole, so the screen does not draw half-read values. Sheets, pages and services are
 * reached through m_wiring, looked up when they are needed, with a fallback where nothing is
 * plugged in. The busy flag keeps a section load from starting beside another operation.
 * Coroutines that touch the state after waiting check a QPointer first, since it may have been
 * destroyed meanwhile.
 */
#include "presentation/main/pos_app_state.h"
#include "presentation/sale/account_options.h"
#include "services/platform/platform_controller.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/personal_service.h"
#include "data/catalogue/stock_operations.h"
#include "data/documents/document_printing.h"
#include "data/floor/floor_layout_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/backups/backup_entries.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/handheld/handheld_entries.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/screen_actions.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/notes/notes_entries.h"
#include "presentation/printing/print_jobs_model.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/sheet.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/stock/stock_entries.h"
#include "presentation/training/training_entries.h"
#include "presentation/window/navigator_service_host.h"
#include "services/handheld/pda_server.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <algorithm>

namespace norvan {
namespace {

// Permission keys: the first guards the history, the ledger and the Z reports, the second the
// expected cash.
const QString kReports = QStringLiteral("reports");
const QString kCashBalance = QStringLiteral("cashBalance");

// Surrounding blanks are ignored: " 45 " gives 45, while a missing setting or "4x" gives the
// fallback. Zero and negative numbers parse, so they are returned as set.
int settingInteger(PosStore& store, const char* key, int fallback) {
    bool ok = false;
    const int value = store.setting(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

const QString PosAppState::salon = QStringLiteral("Salón");
const QString PosAppState::venta = QStringLiteral("Venta");
const QString PosAppState::unavailableSection =
    QStringLiteral("Esta sección no está disponible en este terminal.");

// m_exit is built before m_navigation and m_sessionWatch, so its callbacks may use them only when
// called later, not during construction. drawerBusy tests m_sale directly because calling sale()
// would create the model just to answer the question. A first load that failed counts as opened
// too.
PosAppState::PosAppState(PosStore& store, Prompts& prompts, QObject* parent)
    : QObject(parent), SaleHost(static_cast<MainContext&>(*this)), m_store(store), m_prompts(prompts),
      m_exit(*this, m_exiting,
             {.drawerBusy = [this] { return m_sale && m_sale->flows().drawerBusy(); },
              .opened = [this] { return m_loaded || m_loadError.has_value(); },
              .services = [this]() -> TerminalServices& { return services(); },
              .closeStore =
                  [this] {
                      if (m_wiring.storeCloser)
                          m_wiring.storeCloser();
                      else
                          m_store.close();
                  },
              .endTimers = [this] { m_sessionWatch->stop(); },
              .resume = [this] { m_sessionWatch->activity(); },
              .holdBusy = [this] { setBusy(true); }}),
      m_navigation(std::make_unique<SectionNavigation>(*this, m_wiring.over, m_wiring.chooser)),
      m_sessionWatch(
          std::make_unique<SessionWatch>(*this, m_wiring.gridOpener, [this] { forgetSession(); })) {
    // sale() is called when the feature runs, not here, so registering it does not create the sale
    // model.
    m_features.reprintReceipt = [this](Receipt receipt, const OneOffAuthorization* authorization) {
        return sale().flows().printReceiptWithChoice(std::move(receipt), true, authorization);
    };
    registerScreenActions();
    m_features.activity = [this] { m_sessionWatch->activity(); };
    m_features.showBackups = [this] { return norvan::showBackups(*this); };
    m_features.correctPayment = [this](QString orderId) {
        return sale().accounts().correctPayment(std::move(orderId));
    };
}

void PosAppState::onChanged(QObject* receiver, std::function<void()> slot) {
    // The receiver is the connection's context: once it is destroyed the slot is no longer called,
    // so callers need not disconnect.
    connect(this, &PosAppState::changed, receiver, std::move(slot));
}

PosPrintService& PosAppState::printService() {
    if (!m_wiring.printService) {
        // A public demo shows previews only: no paper, no printer status, no drawer.
        PrintServiceOptions options;
        // The demo flag is read once, when the service is first needed; a service plugged in
        // through the wiring keeps its own options.
        options.demoOnly = m_store.session().publicDemo;
        m_wiring.printService = std::make_shared<PosPrintService>(std::move(options));
    }
    return *m_wiring.printService;
}

// The order matters: members would otherwise be destroyed in reverse order of declaration, and
// m_ownServices, declared early, would outlive the navigation, the session watch and the wiring it
// can reach through this state.
PosAppState::~PosAppState() {
    // Its services reach back into this state until they have stopped.
    m_ownServices.reset();
    PosAppNotifiers::instance().releaseActions(this);
}

bool PosAppState::signedIn() const {
    return m_store.session().actor.has_value();
}

TerminalServices& PosAppState::services() {
    // The wiring holds a plain pointer in both cases. Services plugged in belong to whoever gave
    // them; those made here belong to m_ownServices.
    if (!m_wiring.services) {
        m_ownServices = std::make_unique<TerminalServices>(*this);
        m_wiring.services = m_ownServices.get();
    }
    return *m_wiring.services;
}

ServiceHost& PosAppState::serviceHost() {
    if (!m_serviceHost)
        m_serviceHost = std::make_unique<NavigatorServiceHost>(m_prompts);
    return *m_serviceHost;
}

QString PosAppState::accessKey() const {
    return m_store.accessKey();
}

QCoro::Task<QVariant> PosAppState::openSheet(Sheet* sheet) {
    // The call takes the sheet over even when nothing can show it: it is deleted and the caller
    // gets an invalid QVariant, the same as no answer.
    if (!m_wiring.sheetOpener) {
        delete sheet;
        co_return QVariant();
    }
    const QVariant answer = co_await m_wiring.sheetOpener(sheet);
    co_return answer;
}

QCoro::Task<void> PosAppState::reload(bool serviceOnly) {
    // Reloads are numbered at their start and compared at their end. If reload 1 is still reading
    // when reload 2 publishes, 1 < 2 drops the older result; a reload 3 that has merely started
    // does not hold back 2.
    const quint64 sequence = ++m_reloadsStarted;
    MainScreenData next;
    QString key;
    try {
        TpvOperations options(m_store);
        options.loadTpvConfig();
        PosAppNotifiers::instance().setThemeMode(themeModeFrom(options.tpvText(option::tema)));
        key = m_store.accessKey();
        // The key of the data on screen differs from the store's, so the session has changed since
        // the last publication; the watch learns it before the new session's data is read.
        if (const std::optional<QString>& read = m_sessionWatch->dataKey(); read && key != *read)
            m_sessionWatch->accessChanged(key);
        // Starting from the present data keeps the fields a service-only reload skips and the
        // catalogue when it has not moved, and a read that throws halfway leaves m_data untouched.
        next = m_data;
        next.employees = StaffOperations(m_store).employees();
        if (signedIn())
            readSignedIn(next, serviceOnly);
    } catch (...) {
        // m_loaded is left as it was, so a failure after a good load shows the error without
        // making the state count as never loaded.
        m_loadError =
            QStringLiteral("No se pudieron leer los datos locales. Reintenta sin borrar el archivo.");
        Q_EMIT changed();
        co_return;
    }
    // One snapshot per reload: a result overtaken by a later one, or read for another session,
    // must not reach the screen.
    if (sequence < m_reloadPublished || key != m_store.accessKey())
        co_return;
    m_reloadPublished = sequence;
    m_data = std::move(next);
    keepOpenPreBills(*this);
    // m_loaded is still false only at the first successful reload, so the server's automatic
    // startup is enabled once. Setting the flag above this test would skip it altogether.
    if (!m_loaded && !m_exiting)
        services().handheld().server().enableAutomaticStartup();
    m_loaded = true;
    m_loadError.reset();
    // Recorded only with published data, so the comparison at the next reload is against what the
    // screen really shows.
    m_sessionWatch->setDataKey(key);
    TerminalAccess::instance().set(key);
    PosAppNotifiers::instance().setReplenishmentPending(m_data.replenishmentPending);
    m_sessionWatch->publishActions();
    m_sessionWatch->activityIfIdle();
    Q_EMIT changed();
}

// Needs a signed-in employee, as the session's actor is dereferenced below. Fields not assigned
// here keep the values copied from the previous snapshot.
void PosAppState::readSignedIn(MainScreenData& next, bool serviceOnly) {
    CatalogueOperations catalogue(m_store);
    // The catalogue is read again only once its revision or the family order moved; the key is
    // read first, so a write that lands meanwhile shows at the next reload.
    const QString catalogueReadAt = QString::number(catalogue.catalogueRevision()) + QLatin1Char(':') +
                                    TpvOperations(m_store).tpvText(option::ordenFamilias);
    // Revision 12 with family order "a,b" gives the key "12:a,b"; a change to either part makes
    // the strings differ and the catalogue is read again.
    const bool catalogueKept = next.catalogueReadAt == catalogueReadAt;
    if (!catalogueKept)
        next.products = catalogue.products();
    next.saleAvailability = StockRecipes(m_store).saleAvailability();
    next.replenishmentPending = pendingPurchases(m_store);
    const PersonalLists personal = PersonalService(m_store).personalService();
    next.favorites = QSet<QString>(personal.favorites.begin(), personal.favorites.end());
    next.recent = personal.recent;
    // The map came over with the copy, so without clearing it a product that has left the stock
    // list would keep its old level.
    next.stock.clear();
    for (const StockLevel& level : StockOperations(m_store).availableStock())
        next.stock.insert(level.productId, level.availableMilli);
    catalogue.loadProductPhotos();
    if (!serviceOnly)
        next.bestSellers = catalogue.bestSellers();
    if (!catalogueKept) {
        next.families = catalogue.families();
        next.tariffs = catalogue.configurations(QStringLiteral("tariff"));
        next.catalogueReadAt = catalogueReadAt;
    }
    // Checked even when the catalogue was kept, because the account's tariff can change without
    // it. Rows lacking a text id are ignored.
    const bool tariffExists = std::any_of(next.tariffs.begin(), next.tariffs.end(), [this](const Json& row) {
        const auto id = row.find("id");
        return id != row.end() && id->is_string() &&
               QString::fromStdString(id->get<std::string>()) == m_account.tariffId();
    });
    // Written straight to the account and not to the snapshot, so it holds even if this reload is
    // later dropped.
    if (!tariffExists)
        m_account.setTariffId(QStringLiteral("barra"));
    next.rooms = m_store.rooms();
    next.tables = m_store.tables();
    next.floorItems = FloorLayoutOperations(m_store).floorItems();
    next.orders = m_store.openOrders();
    next.printJobs = PrintJobOperations(m_store).printJobs();
    next.unprintedDocuments = DocumentPrinting(m_store).unprintedDocuments();
    // Without the right the list is emptied and not kept, so entries read for an earlier session
    // do not stay in the snapshot.
    if (!serviceOnly)
        next.history = m_store.can(kReports) ? m_store.history() : QList<AuditEntry>();
    CashOperations cash(m_store);
    next.shift = cash.shift();
    next.expectedCash = m_store.can(kCashBalance) ? cash.expectedCash() : 0;
    // The ledger grows by the year and only Caja shows it: the one chosen, or the one a change of
    // employee keeps on screen (its index still counts the sections of the one who left).
    const QStringList names = m_navigation->sectionNames();
    const int index = m_navigation->sectionIndex();
    const QString cashSection = QStringLiteral("Caja");
    const bool onCash = (index < names.size() && names.at(index) == cashSection) ||
                        m_navigation->sectionName() == cashSection;
    // A full reload away from Caja empties both lists, which frees them; a service-only reload
    // leaves them as they were.
    if (!serviceOnly) {
        const bool reports = onCash && cashPermissions(m_store).contains(kReports);
        next.cashLedger =
            reports ? cash.cashLedgerPage(std::nullopt, cashLedgerPage) : QList<CashLedgerEntry>();
        next.zReports = reports ? cash.zReportSummaries(std::nullopt, zReportPage) : QList<ZReportSummary>();
    }
    next.businessName = m_store.setting(QStringLiteral("businessName"));
    next.paymentMethods = m_store.setting(QStringLiteral("paymentMethods"));
    // The numbers are the defaults for a setting that is missing or not a whole number.
    next.businessCutoff = settingInteger(m_store, "businessCutoff", 360);
    next.neglectedMinutes = settingInteger(m_store, "neglectedMinutes", 20);
    // Only the exact text "true" turns it on; a missing setting or "True" leaves it off.
    next.resetSoldOutDaily = m_store.setting(QStringLiteral("resetSoldOutDaily")) == QStringLiteral("true");
    next.staff = m_store.session().actor->role == StaffRole::owner ? StaffOperations(m_store).employees(true)
                                                                   : next.employees;
    next.autoLockSeconds = settingInteger(m_store, "autoLockSeconds", 60);
    // The zone last used on this terminal stays across sign-ins while it exists.
    m_floor.keepRoom(next.rooms, next.tables);
}

// Works on the published data at once, without waiting for a reload. Favourites and recent
// products are personal and go unconditionally; the rest goes only if the session now in the store
// lacks the right to it.
void PosAppState::forgetSession() {
    m_feedback.reset();
    m_data.favorites.clear();
    m_data.recent.clear();
    const bool signedIn = this->signedIn();
    if (!signedIn || !m_store.can(kReports))
        m_data.history.clear();
    if (!cashPermissions(m_store).contains(kReports)) {
        m_data.cashLedger.clear();
        m_data.zReports.clear();
    }
    if (!signedIn || !m_store.can(kCashBalance))
        m_data.expectedCash = 0;
    m_navigation->keepSection();
    Q_EMIT changed();
}

void PosAppState::setBusy(bool busy) {
    m_busy = busy;
    // Only the start clears the old notice. Clearing it at the end too would wipe the outcome an
    // operation has just reported.
    if (busy)
        m_feedback.reset();
    Q_EMIT changed();
}

void PosAppState::message(const QString& text, bool failed, int durationMs) {
    notify(Notice{text, failed, durationMs});
}

void PosAppState::notify(const Notice& notice) {
    // A snack bar notice goes out by signal and leaves the app bar's text alone; the others
    // replace that text and are drawn at `changed`.
    if (noticePlace(notice) == NoticePlace::snackBar) {
        Notice said = notice;
        // A preparation ticket that did not print speaks of the jobs left to print as the store has
        // them now (read again after the failure): the notice goes once they have printed.
        if (noticeStays(said) && said.printJobs.isEmpty() &&
            said.text.contains(QStringLiteral("comanda"), Qt::CaseInsensitive)) {
            for (const PrintJob& job : std::as_const(m_data.printJobs))
                if (job.needsAttention())
                    said.printJobs.append(job.id);
        }
        Q_EMIT snackBar(said);
        return;
    }
    m_feedback = notice.text;
    m_feedbackDurationMs = notice.durationMs;
    // The same text said twice in a row gets a new serial, so the second can be told from the
    // first.
    ++m_feedbackSerial;
    Q_EMIT changed();
}

void PosAppState::succeeded(const ActOptions& options) {
    if (options.success)
        notify(Notice{*options.success, false, 4000, options.successAloud});
}

QStringList PosAppState::unprintedJobs() const {
    QStringList unprinted;
    for (const PrintJob& job : m_data.printJobs)
        if (PrintJobsModel::toReview(job))
            unprinted.append(job.id);
    return unprinted;
}

bool PosAppState::locked() const {
    return m_sessionWatch->locked();
}

bool PosAppState::mayOpen(RoutePlace place, const QString& name) const {
    // While nobody is signed in the sign-in grid is the only way on.
    if (!m_sessionWatch->inService())
        return false;
    // A place and name without an entry in the table are refused, so a new route stays closed
    // until its right is listed.
    const std::optional<RouteRight> right = routeRight(place, name);
    if (!right)
        return false;
    const Session& session = m_store.session();
    switch (right->need) {
    case RouteNeed::signedIn:
        return true;
    case RouteNeed::permission:
        return m_store.can(right->permission);
    case RouteNeed::manager:
        return managerSession(m_store);
    case RouteNeed::cash:
        return hasCashAccess(m_store);
    case RouteNeed::owner:
        return session.fullOwner();
    }
    return false;
}

bool PosAppState::mayOpenOrTell(RoutePlace place, const QString& name) {
    if (mayOpen(place, name))
        return true;
    // Out of service the refusal is silent, as the grid already covers the screen.
    if (!m_sessionWatch->inService())
        return false;
    const std::optional<RouteRight> right = routeRight(place, name);
    // Only a missing permission has a label to name; manager, cash, owner and unlisted routes get
    // the general text.
    if (right && right->need == RouteNeed::permission)
        message(QStringLiteral("Tu sesión no permite «") + staffPermissionLabel(right->permission) +
                    QStringLiteral("»."),
                true);
    else
        message(QStringLiteral("No tienes permiso para esta sección."), true);
    return false;
}

QCoro::Task<void> PosAppState::goSection(QString name) {
    if (!m_sessionWatch->inService())
        co_return;
    // Both names are accepted as ways into the same section and must be replaced before the
    // lookup, which knows only the names shown.
    if (name == QStringLiteral("Ajustes") || name == QStringLiteral("Configuración TPV"))
        name = QStringLiteral("Configuración");
    // The list depends on the session, so -1 can mean a section that exists but is not offered to
    // this employee. This is told even while busy; only the move itself is dropped silently.
    const qsizetype position = m_navigation->sectionNames().indexOf(name);
    if (position < 0) {
        message(m_store.session().service
                    ? QStringLiteral("Esta sección necesita Administración (PIN completo).")
                    : QStringLiteral("No tienes permiso para esta sección."),
                true);
        co_return;
    }
    // Only act and the section loads raise the flag: a load started while act waits would clear
    // act's flag under it and let a second operation start.
    if (m_busy || m_exiting)
        co_return;
    QPointer<PosAppState> self(this);
    // The selection precedes the reload because readSignedIn asks the navigation whether Caja is
    // on screen: selecting afterwards would load Caja with an empty ledger.
    m_navigation->select(int(position));
    std::exception_ptr failure;
    {
        // The inner block ends the flag's life before the second `changed`, so the screen redraws
        // as no longer busy.
        const FlowFlag loading(this, m_busy);
        Q_EMIT changed();
        try {
            co_await reload();
        } catch (...) {
            // Kept until the flag is down and the screen told, then thrown on to the caller.
            failure = std::current_exception();
        }
    }
    if (self)
        Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

void PosAppState::goTo(const QString& destination) {
    m_navigation->goTo(destination);
}

QCoro::Task<void> PosAppState::adminLogin() {
    const QPointer<PosAppState> self(this);
    co_await m_sessionWatch->switchEmployee(true);
    // The wizard waits until the change of employee has ended, so the two do not lie over each
    // other.
    if (self)
        co_await norvan::offerSetupWizard(*this);
}

QCoro::Task<void> PosAppState::openPage(QWidget* page) {
    // As with sheets, the page is taken over and deleted when nothing can show it, and no reload
    // follows.
    if (!m_wiring.pageOpener) {
        delete page;
        co_return;
    }
    const QPointer<PosAppState> self(this);
    co_await m_wiring.pageOpener(page);
    // The page may have changed the store while it was open, so everything is read again, not just
    // the service data.
    if (self)
        co_await reload();
}

QCoro::Task<void> PosAppState::suspendSession() {
    co_await m_sessionWatch->suspend();
}

QCoro::Task<void> PosAppState::restartWith(QString path) {
    // The stop is passed as a function and does not run here. It captures this state, which must
    // therefore live until the task ends.
    co_await restartTerminal(
        *this, std::move(path), m_wiring.processStarter, [this] { return m_exit.stopForRestore(true); },
        m_wiring.programEnd);
}

} // namespace norvan
