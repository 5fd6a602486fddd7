/*
 * Moves the main screen between sections, pages and menus, and sends it home after a time without
 * use. A fixed button enters through openFixedSection, which closes what lies on top one layer at
 * a time and then hands the name to openTerminalSection. That method opens the matching page, asks
 * for the admin login where access is lacking, or falls back to goSection. Pages shown through
 * openPage are followed by a reload, so the screen picks up what they changed.
 */
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "presentation/calculator/calculator_layer.h"
#include "presentation/handheld/handheld_entries.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/notes/notes_entries.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/stock/stock_entries.h"
#include "presentation/utilities/utilities_entries.h"

#include <QPointer>

namespace norvan {
namespace {

const QString kActions = QStringLiteral("Acciones");
const QString kMore = QStringLiteral("Más");
const QString kUtilitiesRoute = QStringLiteral("utilities");

} // namespace

const QString PosAppState::busySentence = QStringLiteral("Espera a que termine la operación en curso.");
const QString PosAppState::moreRoute = QStringLiteral("terminal-navigation");

// The top hook may be unset; that counts as nothing being open.
bool PosAppState::overScreen() const {
    return m_wiring.over.top && m_wiring.over.top().has_value();
}

// The old timer is dropped first, so calling this again starts the countdown over. Signed out, or
// with the option at zero or less, no timer is left running.
void PosAppState::restartIdleReturn() {
    m_idleTimer.reset();
    if (!signedIn())
        return;
    const qint64 seconds = TpvOperations(m_store).tpvInt(option::volverSalonSegundos);
    if (seconds <= 0)
        return;
    m_idleTimer = m_wiring.timers->start(std::chrono::seconds(seconds), [this] {
        // The state is judged when the time is up: a running operation, another section or an open
        // layer keeps the screen where it is.
        if (m_busy || m_sectionIndex != 1 || overScreen())
            return;
        // The empty bar sale already is the home screen.
        if (homeIsBar() && m_account.none())
            return;
        goHome();
    });
}

// A request made while busy, or while a dialog is open, is answered with a notice and dropped, not
// queued.
QCoro::Task<void> PosAppState::openFixedSection(QString name) {
    if (m_exiting || m_fixedOpening || !inService())
        co_return;
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    if (m_busy) {
        notifiers.setFixedNotice(busySentence);
        co_return;
    }
    const QPointer<PosAppState> self(this);
    bool cleared = true;
    {
        // Raised only for this block: a second press while layers are closing is ignored, and the
        // flag is down again before the section itself opens.
        const FlowFlag opening(this, m_fixedOpening);
        while (overScreen()) {
            const std::optional<Route> top = m_wiring.over.top();
            if ((name == kActions && top->name == kUtilitiesRoute) ||
                (name == kMore && top->name == moreRoute))
                co_return; // already open
            // Another dialog may hold unfinished input, so it stops the request. The utilities and
            // "more" routes are exempt and may be closed to make way.
            if (top->kind == RouteKind::dialog && top->name != kUtilitiesRoute && top->name != moreRoute) {
                notifiers.setFixedNotice(
                    QStringLiteral("Termina o cierra primero la ventana abierta. Así no se pierde nada."));
                co_return;
            }
            // Closing is only requested, so the loop waits for a frame, where that hook is set,
            // before it looks at the top again.
            m_wiring.over.requestClose();
            if (m_wiring.over.afterFrame)
                co_await m_wiring.over.afterFrame();
            if (!self)
                co_return;
            const std::optional<Route> now = m_wiring.over.top();
            // The same widget still on top means it did not close; without this exit the loop
            // would ask it forever. A different widget gets a round of its own.
            if (now && now->widget == top->widget) {
                cleared = false; // the page refused
                break;
            }
        }
    }
    if (!cleared || !self)
        co_return;
    if (name == kActions) {
        co_await norvan::openUtilities(*this, current());
        co_return;
    }
    co_await openTerminalSection(std::move(name));
}

QCoro::Task<void> PosAppState::openTerminalSection(QString name) {
    if (m_busy || overScreen() || !inService())
        co_return;
    const QPointer<PosAppState> self(this);
    const bool service = m_store.session().service;
    if (name == QStringLiteral("Calculadora")) {
        calculatorOpen().set(true);
    } else if (name == QStringLiteral("Reposición")) {
        co_await norvan::openReplenishment(*this);
    } else if (name == QStringLiteral("Notas")) {
        co_await norvan::openServiceNotes(*this, services().notes());
    } else if (name == QStringLiteral("Servidor")) {
        std::function<QCoro::Task<void>()> signIn = [this] { return adminLogin(); };
        co_await norvan::openPdaSettings(*this, services().handheld(), std::move(signIn));
    } else if (name == QStringLiteral("Fichar")) {
        co_await norvan::openStaffPanel(*this);
    } else if (name == kMore) {
        co_await openMoreMenu();
    } else if (name == QStringLiteral("Configuración") || name == QStringLiteral("Configuración TPV") ||
               name == QStringLiteral("Ajustes")) {
        // Access is tested again after the login, which may have ended without a manager signed
        // in. The screen itself may also have gone meanwhile.
        if (!manager())
            co_await adminLogin();
        if (self && !m_busy && manager())
            co_await goSection(QStringLiteral("Configuración"));
    } else if (name == QStringLiteral("Caja") && !hasCashAccess() && service) {
        // Only a service session without cash access is offered the login here; otherwise "Caja"
        // goes straight to goSection in the last branch.
        co_await adminLogin();
        if (self && !m_busy && hasCashAccess())
            co_await goSection(QStringLiteral("Caja"));
    } else if (name == salon && m_sectionName == venta &&
               TpvOperations(m_store).tpvText(option::disposicionVenta) != QStringLiteral("clasica")) {
        // Going from the sale to the floor uses the sale's own way out, except in the "clasica"
        // layout, which takes the plain goSection.
        co_await sale().flows().leaveToFloor();
    } else {
        co_await goSection(std::move(name));
    }
}

// An action is listed only if it is visible in this state and its route may be opened; the order
// is that of the registry.
QStringList PosAppState::moreDestinations() {
    QStringList destinations;
    for (const RegisteredAction& action : ActionRegistry::instance().section(ActionSection::more)) {
        if (action.visibleIn(*this) && mayOpen(RoutePlace::more, action.id))
            destinations.append(action.id);
    }
    return destinations;
}

QCoro::Task<void> PosAppState::openMoreMenu() {
    if (!m_wiring.chooser)
        co_return;
    const QPointer<PosAppState> self(this);
    // Taken before the chooser opens, to compare with the session that is current when the choice
    // comes back.
    const QString key = m_store.accessKey();
    const std::optional<QString> chosen = co_await m_wiring.chooser(moreDestinations(), key);
    // A choice made under another session is not this employee's.
    if (!self || !chosen || m_store.accessKey() != key)
        co_return;
    // The chosen id is looked up again, so one that is no longer registered runs nothing.
    if (const std::optional<RegisteredAction> action =
            ActionRegistry::instance().find(ActionSection::more, *chosen))
        co_await action->run(*this);
}

// Takes over the page: without an opener it is deleted here, so a caller must not count on the
// page after this returns. The reload waits until the opener has finished.
QCoro::Task<void> PosAppState::openPage(QWidget* page) {
    if (!m_wiring.pageOpener) {
        delete page;
        co_return;
    }
    const QPointer<PosAppState> self(this);
    co_await m_wiring.pageOpener(page);
    if (self)
        co_await reload();
}

} // namespace norvan
