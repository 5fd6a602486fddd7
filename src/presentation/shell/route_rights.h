#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Where a user opens a route from.
enum class RoutePlace {
    section,       // a section of the main screen
    more,          // a destination of "Más"
    hub,           // an entry of the configuration hub, by its id
    carta,         // a button of "Tu carta"
    action,        // an entry of "Acciones", by its title
    accountOption, // an option of the account, by its key
};

// What the session must hold to open a route; nobody signed in, or a sign-in grid over the
// screen, opens none.
enum class RouteNeed {
    signedIn,   // anyone signed in; the work itself asks a supervisor for what it needs
    permission, // the staff permission named beside it
    manager,    // not a waiter, or a waiter who reports, edits the catalogue or the floor
    cash,       // at least one cash operation, or the expected cash
    owner,      // the owner at full rights; a manager sees the hub entry locked
};

struct RouteRight {
    RoutePlace place;
    QString name;
    RouteNeed need;
    QString permission = {};
};

// Every route and the right it needs, in the order the screens list them.
const QList<RouteRight>& routeRights();
// The row of a route; a hub entry generated per option or group is found by its prefix.
std::optional<RouteRight> routeRight(RoutePlace place, const QString& name);
QStringList routeNames(RoutePlace place);
// The session holds `RouteNeed::manager`.
bool managerSession(const PosStore& store);
// The cash operations the session may run; none while nobody is signed in.
QStringList cashPermissions(PosStore& store);
// The session holds `RouteNeed::cash`.
bool hasCashAccess(PosStore& store);

} // namespace norvan
