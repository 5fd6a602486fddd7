/*
 * Decides by name which fixed buttons stand and how much width they need. `shown` filters the
 * bar's order by action and hidden set, then trims it to the count from `fitting`; `gap` turns a
 * count of buttons into width. The names double as keys in the lists and comparisons here, so a
 * renamed button must change in each of them.
 */
#include "presentation/shell/fixed_buttons.h"

#include "data/settings/tpv_options.h"

#include <algorithm>
#include <cmath>

namespace norvan::FixedButtons {

const QStringList& names() {
    static const QStringList all{
        QStringLiteral("Salón"),      QStringLiteral("Venta"),    QStringLiteral("Caja"),
        QStringLiteral("Reposición"), QStringLiteral("Acciones"), QStringLiteral("Configuración"),
        QStringLiteral("Notas"),      QStringLiteral("Servidor"), QStringLiteral("Calculadora"),
        QStringLiteral("Fichar"),     QStringLiteral("PIN"),      QStringLiteral("Más")};
    return all;
}

const QList<std::pair<QString, const char*>>& hideable() {
    static const QList<std::pair<QString, const char*>> options{
        {QStringLiteral("Salón"), option::botonFijoSalon},
        {QStringLiteral("Venta"), option::botonFijoVenta},
        {QStringLiteral("Caja"), option::botonFijoCaja},
        {QStringLiteral("Reposición"), option::botonFijoReposicion},
        {QStringLiteral("Notas"), option::botonFijoNotas},
        {QStringLiteral("Servidor"), option::botonFijoServidor},
        {QStringLiteral("Calculadora"), option::botonFijoCalculadora},
        {QStringLiteral("Fichar"), option::botonFijoFichar}};
    return options;
}

// One button for each 60 of width past 360, held between 5 and 10, or 12 from a width of 1100. A
// width of 800 gives 440 / 60, so 7; 1024 gives 11, cut to 10.
int fitting(double width) {
    const int fit = int(std::floor((width - 360) / 60));
    return std::clamp(fit, 5, width >= 1100 ? 12 : 10);
}

namespace {

bool available(const QString& name, const FixedButtonActions& actions) {
    if (name == QStringLiteral("Notas"))
        return actions.messages;
    if (name == QStringLiteral("Servidor"))
        return actions.server;
    if (name == QStringLiteral("Fichar"))
        return actions.clock;
    if (name == QStringLiteral("PIN") || name == QStringLiteral("Calculadora"))
        return actions.switchEmployee;
    // A name without a case above lands here, so a new button needs both flags unless it gets its
    // own.
    return actions.section && actions.switchEmployee;
}

} // namespace

QStringList shown(const FixedButtonActions& actions, const QSet<QString>& hidden, double width) {
    QStringList kept;
    for (const QString& name : names()) {
        if (available(name, actions) && !hidden.contains(name))
            kept.append(name);
    }
    const int fit = fitting(width);
    // Dropped first to last: with all twelve available at width 800, seven fit, so Caja, Fichar,
    // Calculadora, Salón and Venta go. A name already absent is passed over.
    static const QStringList removal{QStringLiteral("Caja"),        QStringLiteral("Fichar"),
                                     QStringLiteral("Calculadora"), QStringLiteral("Salón"),
                                     QStringLiteral("Venta"),       QStringLiteral("Reposición"),
                                     QStringLiteral("Servidor"),    QStringLiteral("Notas")};
    for (const QString& name : removal) {
        if (kept.size() <= fit)
            break;
        kept.removeOne(name);
    }
    return kept;
}

double gap(int shown) {
    if (shown <= 0)
        return 0;
    // Six buttons need 336 + 20 + 20 = 376. Five need only 316, so one to five take the floor of
    // 332.
    return std::max(332, shown * 56 + (shown - 1) * 4 + 8 + 12);
}

} // namespace norvan::FixedButtons
