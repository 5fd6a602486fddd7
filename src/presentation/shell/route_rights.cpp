/*
 * Builds one table that pairs each route, a place plus a name, with what a session must hold to
 * open it, and answers lookups from it. The lookups only report the need; they do not test the
 * session. For two of the needs, manager and cash, the functions at the end test it against the
 * store. Row order matters twice: names are listed in it, and the first matching row wins.
 */
#include "presentation/shell/route_rights.h"

#include "data/cash/cash_operations.h"
#include "data/store/pos_store.h"

namespace norvan {
namespace {

using P = RoutePlace;
using N = RouteNeed;

// The name goes through UTF-8 for its accents. The permission stays empty unless the need is
// N::permission, the one need that names a staff permission.
RouteRight right(P place, const char* name, N need, const char* permission = "") {
    return {place, QString::fromUtf8(name), need, QString::fromLatin1(permission)};
}

QList<RouteRight> build() {
    QList<RouteRight> rows;
    // Sections, in the frame's order; "Más" offers them (Tickets lives in Acciones) and the
    // terminal-wide tools. Configuración and Caja ask for the full PIN themselves when needed.
    const QList<RouteRight> sections{
        right(P::section, "Salón", N::signedIn),
        right(P::section, "Venta", N::signedIn),
        right(P::section, "Artículos", N::manager),
        right(P::section, "Caja", N::cash),
        right(P::section, "Impresión", N::signedIn),
        right(P::section, "Tickets", N::permission, "history"),
        right(P::section, "Informes", N::permission, "reports"),
        right(P::section, "Configuración", N::manager),
    };
    rows << sections;
    // Each row is copied, so changing its place leaves the section's row as it was. With Tickets
    // skipped, seven of the eight sections are repeated for "Más"; the five tools after them bring
    // that place to twelve names.
    for (RouteRight row : sections) {
        if (row.name == QStringLiteral("Tickets"))
            continue;
        row.place = P::more;
        rows << row;
    }
    for (const char* tool : {"Reposición", "Notas", "Servidor", "Calculadora", "Fichar"})
        rows << right(P::more, tool, N::signedIn);

    // The configuration hub, which a manager opens; the owner's block shows locked to the others.
    rows << right(P::hub, "open-cash", N::cash) << right(P::hub, "catalogue", N::permission, "editCatalogue")
         << right(P::hub, "tariffs", N::permission, "editCatalogue")
         << right(P::hub, "import", N::permission, "editCatalogue")
         << right(P::hub, "modifiers", N::permission, "editCatalogue")
         << right(P::hub, "floor", N::permission, "editFloor") << right(P::hub, "staff", N::manager);
    // Names ending in a hyphen, here "preferences-" and "tpv-", are prefixes to routeRight, so a
    // new exact id must not end in one.
    for (const char* owned :
         {"business",      "documents",    "permissions",   "new-employee",  "pins",         "lock",
          "service",       "sale-buttons", "payments",      "cutoff",        "devices",      "printers",
          "ticket-design", "counters",     "online",        "updates",       "backup",       "restore",
          "setup",         "training",     "training-exit", "fixed-buttons", "preferences-", "tpv-"})
        rows << right(P::hub, owned, N::owner);
    rows << right(P::hub, "audit", N::permission, "reports") << right(P::hub, "diagnostics", N::manager);

    // "Tu carta": every button edits or carries the catalogue.
    for (const char* button : {"Nuevo artículo", "Artículo", "Opciones del artículo", "Nueva familia",
                               "Familias", "Modificadores", "Tarifas", "Destinos", "Exportar CSV",
                               "Importar CSV", "Organizar botonera", "Importar de otro TPV"})
        rows << right(P::carta, button, N::permission, "editCatalogue");

    // "Acciones": looking up documents, reports and the cash is a right of its own; the rest is
    // the service's, and the store asks a supervisor for what a waiter lacks.
    rows << right(P::action, "Tickets de la jornada", N::permission, "history")
         << right(P::action, "Histórico", N::permission, "history")
         << right(P::action, "Líneas eliminadas", N::permission, "reports")
         << right(P::action, "Informe de consumo de personal", N::permission, "reports")
         << right(P::action, "Movimientos de caja", N::cash)
         << right(P::action, "Informe X y cierre Z", N::cash);
    // A title is matched letter for letter, accents and case included, so a lookup with a title
    // reworded elsewhere but not here finds no row.
    for (const char* service : {"Diagnóstico de servicio",
                                "Registro de jornada",
                                "Mi registro de jornada",
                                "Salir de formación",
                                "Mis favoritos",
                                "Traspasar mesa",
                                "Pantalla y salida",
                                "Unir mesa",
                                "Separar mesa",
                                "Dividir cuenta",
                                "Mover unidades",
                                "Comensales",
                                "Liberar mesa",
                                "Otra cuenta en la mesa",
                                "Cuentas abiertas",
                                "Convertir a factura",
                                "Albarán",
                                "Abrir cajón",
                                "Invitación",
                                "Descuento",
                                "Consumo de personal",
                                "Notas de la cuenta",
                                "Cliente con alergia",
                                "Enviar a preparación",
                                "Nueva ronda",
                                "Repetir ronda",
                                "Marcar agotado",
                                "Reposición y lista de compra"})
        rows << right(P::action, service, N::signedIn);

    // Account options: open to whoever serves; the store refuses what the session lacks and the
    // screen offers a supervisor's PIN.
    for (const char* option :
         {"guests", "tariff", "newRound", "allergy", "repeat", "discount", "invite", "correctPayment",
          "newTableAccount", "join", "separate", "moveUnits", "cancelPlan", "writeOff", "cancel", "move"})
        rows << right(P::accountOption, option, N::signedIn);
    return rows;
}

} // namespace

const QList<RouteRight>& routeRights() {
    // Built at the first call and kept for the run, so the reference and its rows stay valid for
    // callers.
    static const QList<RouteRight> rows = build();
    return rows;
}

std::optional<RouteRight> routeRight(RoutePlace place, const QString& name) {
    for (const RouteRight& row : routeRights()) {
        // The place is part of the key: "Caja" exists both as a section and under "Más".
        if (row.place != place)
            continue;
        const bool prefix = row.name.endsWith(QLatin1Char('-'));
        // "tpv-2" finds the "tpv-" row and so needs the owner, while "training-exit" matches its
        // own row and not "training". An exact id that begins with a listed prefix would have to
        // stand before that prefix's row.
        if (prefix ? name.startsWith(row.name) : name == row.name)
            return row;
    }
    // No row is not the same as no need: the caller has to decide what an unlisted route gets.
    return std::nullopt;
}

QStringList routeNames(RoutePlace place) {
    QStringList names;
    for (const RouteRight& row : routeRights()) {
        // Prefix rows come out as written, "tpv-" included, not as the ids generated from them.
        if (row.place == place)
            names << row.name;
    }
    return names;
}

bool managerSession(const PosStore& store) {
    const Session& session = store.session();
    // The actor is checked before it is dereferenced below; a session with service set fails
    // whatever its role.
    if (!session.actor || session.service)
        return false;
    if (session.actor->role != StaffRole::waiter)
        return true;
    // One of the three is enough: a waiter with only editFloor passes, one with only history does
    // not.
    return store.can(QStringLiteral("reports")) || store.can(QStringLiteral("editCatalogue")) ||
           store.can(QStringLiteral("editFloor"));
}

QStringList cashPermissions(PosStore& store) {
    return store.session().actor ? CashOperations(store).allowedCashOperations() : QStringList();
}

bool hasCashAccess(PosStore& store) {
    // The balance permission alone is enough, even with an empty list of operations. The actor
    // test keeps a signed-out session from reaching store.can.
    return !cashPermissions(store).isEmpty() ||
           (store.session().actor && store.can(QStringLiteral("cashBalance")));
}

} // namespace norvan
