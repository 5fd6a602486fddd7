/*
 * Keeps track of which section the main screen shows and opens the destinations behind the fixed
 * buttons and the "Más" menu. The section is held as an index into the names the employee may
 * open, and `settleSection` turns that index into a name at a rebuild. A fixed button goes through
 * `openFixedSection`, which closes the layers over the screen one by one and then passes the name
 * to `openTerminalSection`, where it is matched to a page, a sheet, a login or a plain section
 * change. The object can go away during an await, so the coroutines check a QPointer before
 * touching members again.
 */
#include "presentation/main/section_navigation.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "presentation/calculator/calculator_layer.h"
#include "presentation/handheld/handheld_entries.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/notes_inbox.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/notes/notes_entries.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/stock/stock_entries.h"
#include "presentation/utilities/utilities_entries.h"

#include <QPointer>
#include <algorithm>

namespace norvan {
namespace {

const QString kActions = QStringLiteral("Acciones");
const QString kMore = QStringLiteral("Más");
// Tells the "Acciones" sheet apart from other dialogs over the screen, so that `openFixedSection`
// can leave it open or close it instead of stopping at it.
const QString kUtilitiesRoute = QStringLiteral("utilities");

} // namespace

const QString SectionNavigation::busySentence = QStringLiteral("Espera a que termine la operación en curso.");
const QString SectionNavigation::moreRoute = QStringLiteral("terminal-navigation");

SectionNavigation::SectionNavigation(PosAppState& state, const PosAppState::OverScreen& over,
                                     const PosAppState::DestinationChooser& chooser)
    : m_state(state), m_over(over), m_chooser(chooser) {}

// The list depends on the employee's rights, so the same index can mean another section after a
// change of session. That is why `keepSection` remembers the name and not the index.
QStringList SectionNavigation::sectionNames() const {
    QStringList names;
    for (const QString& name : routeNames(RoutePlace::section)) {
        if (m_state.mayOpen(RoutePlace::section, name))
            names.append(name);
    }
    return names;
}

// An empty list changes nothing: a section kept by `keepSection` stays pending for the next
// rebuild that has names.
QString SectionNavigation::settleSection(const QStringList& names) {
    if (names.isEmpty())
        return QString();
    if (m_pendingSection) {
        // `indexOf` gives -1 for a section the new employee lacks, and the maximum turns that into
        // 0, the first section.
        m_sectionIndex = std::max(0, int(names.indexOf(*m_pendingSection)));
        m_pendingSection.reset();
    }
    // The list may have become shorter since the index was set: with three names, index 3 falls
    // back to 0.
    if (m_sectionIndex >= names.size())
        m_sectionIndex = 0;
    m_sectionName = names.at(m_sectionIndex);
    return *m_sectionName;
}

bool SectionNavigation::homeIsBar() const {
    return TpvOperations(m_state.store()).tpvText(option::pantallaPrincipal) == QStringLiteral("barra");
}

void SectionNavigation::goHome() {
    goTo(homeIsBar() ? QStringLiteral("barra") : QStringLiteral("salon"));
}

// Names other than these two are ignored. Both ways also drop the typed digits and the selected
// line, so neither carries over into the next sale.
void SectionNavigation::goTo(const QString& destination) {
    if (destination == QStringLiteral("barra")) {
        goQuickBar();
    } else if (destination == QStringLiteral("salon")) {
        m_sectionIndex = 0;
        m_state.sale().tactil().buffer.clear();
        m_state.sale().tactil().selectedLineId.reset();
        Q_EMIT m_state.changed();
    }
}

void SectionNavigation::goQuickBar() {
    if (m_state.busy())
        return;
    // The idle return in SessionWatch tests for this same index 1, so the two must change
    // together.
    m_sectionIndex = 1;
    m_state.account().leave();
    m_state.sale().tactil().buffer.clear();
    m_state.sale().tactil().selectedLineId.reset();
    Q_EMIT m_state.changed();
}

bool SectionNavigation::overScreen() const {
    return m_over.top && m_over.top().has_value();
}

// Works in two stages: first the layers over the screen are closed, then the destination opens. A
// page that refuses to close, or a dialog with work in it, ends the call with the main screen's
// section unchanged.
QCoro::Task<void> SectionNavigation::openFixedSection(QString name) {
    if (m_state.exiting() || m_fixedOpening || !m_state.sessionWatch().inService())
        co_return;
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    if (m_state.busy()) {
        notifiers.setFixedNotice(busySentence);
        co_return;
    }
    const QPointer<SectionNavigation> self(this);
    bool cleared = true;
    {
        // Held just for the closing loop. A second press during it returns at the first check, and
        // the flag is down again before the destination opens, which may stay open for long.
        const FlowFlag opening(this, m_fixedOpening);
        // Each turn deals with the top layer. With a page over the "Más" sheet and "Más" pressed,
        // the first turn closes the page and the second finds the sheet already open and returns.
        while (overScreen()) {
            const std::optional<Route> top = m_over.top();
            if ((name == kActions && top->name == kUtilitiesRoute) ||
                (name == kMore && top->name == moreRoute))
                co_return; // already open
            if (top->kind == RouteKind::dialog && top->name != kUtilitiesRoute && top->name != moreRoute) {
                notifiers.setFixedNotice(
                    QStringLiteral("Termina o cierra primero la ventana abierta. Así no se pierde nada."));
                co_return;
            }
            m_over.requestClose();
            // The close is only a request, so a frame is awaited, where the hook exists, before
            // looking at what is on top.
            if (m_over.afterFrame)
                co_await m_over.afterFrame();
            if (!self)
                co_return;
            const std::optional<Route> now = m_over.top();
            // The same widget still on top means the close had no effect. Leaving the loop here
            // keeps it from asking forever.
            if (now && now->widget == top->widget) {
                cleared = false; // the page refused
                break;
            }
        }
    }
    if (!cleared || !self)
        co_return;
    // "Acciones" is handled here because `openTerminalSection` has no branch for it and would take
    // it for a section name.
    if (name == kActions) {
        co_await norvan::openUtilities(m_state, m_state.current());
        co_return;
    }
    co_await openTerminalSection(std::move(name));
}

QCoro::Task<void> SectionNavigation::openTerminalSection(QString name) {
    // Checked again because closing the layers took time, in which an operation may have started
    // or the session may have been locked.
    if (m_state.busy() || overScreen() || !m_state.sessionWatch().inService())
        co_return;
    const QPointer<SectionNavigation> self(this);
    PosAppState& state = m_state;
    PosStore& store = state.store();
    const bool service = store.session().service;
    if (name == QStringLiteral("Calculadora")) {
        calculatorOpen().set(true);
    } else if (name == QStringLiteral("Reposición")) {
        co_await norvan::openReplenishment(state);
    } else if (name == QStringLiteral("Notas")) {
        co_await norvan::openServiceNotes(state, state.services().notes());
    } else if (name == QStringLiteral("Servidor")) {
        // The lambda returns the login's task and awaits nothing itself, so the task does not
        // depend on the lambda's captures staying alive.
        std::function<QCoro::Task<void>()> signIn = [&state] { return state.adminLogin(); };
        co_await norvan::openPdaSettings(state, state.services().handheld(), std::move(signIn));
    } else if (name == QStringLiteral("Fichar")) {
        co_await norvan::openStaffPanel(state);
    } else if (name == kMore) {
        co_await openMoreMenu();
    } else if (name == QStringLiteral("Configuración") || name == QStringLiteral("Configuración TPV") ||
               name == QStringLiteral("Ajustes")) {
        if (!managerSession(store))
            co_await state.adminLogin();
        // The login may have been cancelled, so the rights are read again. `self` comes first in
        // the test, as `state` and `store` may be gone along with this object.
        if (self && !state.busy() && managerSession(store))
            co_await state.goSection(QStringLiteral("Configuración"));
    } else if (name == QStringLiteral("Caja") && !hasCashAccess(store) && service) {
        // Reached only by a service session without cash access. Other sessions asking for "Caja"
        // go straight to `goSection` below.
        co_await state.adminLogin();
        if (self && !state.busy() && hasCashAccess(store))
            co_await state.goSection(QStringLiteral("Caja"));
    } else if (name == PosAppState::salon && m_sectionName == PosAppState::venta &&
               TpvOperations(store).tpvText(option::disposicionVenta) != QStringLiteral("clasica")) {
        // Going from the sale to the floor has a flow of its own unless the layout is "clasica",
        // where a plain section change does.
        co_await state.sale().flows().leaveToFloor();
    } else {
        co_await state.goSection(std::move(name));
    }
}

QStringList SectionNavigation::moreDestinations() {
    QStringList destinations;
    for (const RegisteredAction& action : ActionRegistry::instance().section(ActionSection::more)) {
        if (action.visibleIn(m_state) && m_state.mayOpen(RoutePlace::more, action.id))
            destinations.append(action.id);
    }
    return destinations;
}

QCoro::Task<void> SectionNavigation::openMoreMenu() {
    if (!m_chooser)
        co_return;
    const QPointer<SectionNavigation> self(this);
    PosAppState& state = m_state;
    // Taken before the menu opens, to compare with the key in force once the employee has chosen.
    const QString key = state.store().accessKey();
    const std::optional<QString> chosen = co_await m_chooser(moreDestinations(), key);
    // A choice made under another session is not this employee's.
    if (!self || !chosen || state.store().accessKey() != key)
        co_return;
    // The menu gives back just an id, so the action is looked up again. The copy lives in this
    // coroutine while its run is awaited, and an id no longer registered does nothing.
    if (const std::optional<RegisteredAction> action =
            ActionRegistry::instance().find(ActionSection::more, *chosen))
        co_await action->run(state);
}

bool closedCashShown(const MainScreenData& data, const QString& section) {
    return !data.shift && (section == PosAppState::salon || section == PosAppState::venta);
}

} // namespace norvan
