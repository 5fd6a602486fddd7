/*
 * Decides what the action catalogue shows, without touching widgets. The constructor derives the
 * section order and first selection from the request's actions; after that only the selection and
 * the search text change. tiles(), title() and description() are worked out from those two at each
 * call, so a caller has to read them again after selectSection() or setSearch().
 */
#include "presentation/sale/utilities_model.h"

#include "domain/plural.h"
#include "presentation/configuration/configuration_entry.h"
#include "presentation/shell/theme.h"

namespace norvan {

// The visible name is the key: it must equal the section text the actions carry. Any other name
// falls through to the last return, whose empty description also makes description() stay empty.
UtilitySection utilitySectionStyle(const QString& name) {
    if (name == QStringLiteral("Mesa y cuenta"))
        return {Symbol::floor, themeColor(Role::brand),
                QStringLiteral("Mesas, cuentas, comensales y partes de una cuenta")};
    if (name == QStringLiteral("Servicio"))
        return {Symbol::service, themeColor(Role::groupService),
                QStringLiteral("Invitaciones, descuentos, notas, cocina y agotados")};
    if (name == QStringLiteral("Documentos"))
        return {Symbol::tickets, themeColor(Role::groupDocuments),
                QStringLiteral("Tickets, facturas, albaranes y líneas eliminadas")};
    if (name == QStringLiteral("Caja"))
        return {Symbol::cash, themeColor(Role::success),
                QStringLiteral("Entradas y salidas de dinero, arqueo, informe X y cierre Z")};
    if (name == QStringLiteral("General"))
        return {Symbol::fullScreen, themeColor(Role::groupGeneral),
                QStringLiteral("Diagnóstico, registro de jornada, pantalla y salida")};
    return {Symbol::articles, themeColor(Role::brand), QString()};
}

UtilitiesModel::UtilitiesModel(UtilitiesRequest request) : m_request(std::move(request)) {
    QStringList appearing;
    for (const UtilityAction& action : std::as_const(m_request.actions)) {
        if (!appearing.contains(action.section))
            appearing.append(action.section);
    }
    // These four come first, in this order, and the others follow as they first occur: actions
    // from General, Caja and Servicio give Servicio, Caja, General. removeOne() fails for a
    // section no action belongs to, so none is listed empty.
    for (const QString& first : {QStringLiteral("Mesa y cuenta"), QStringLiteral("Servicio"),
                                 QStringLiteral("Documentos"), QStringLiteral("Caja")}) {
        if (appearing.removeOne(first))
            m_sections.append(first);
    }
    m_sections.append(appearing);
    // An initial section that isn't listed falls back to the first one, and value(0) gives an
    // empty name when there are no actions.
    m_selected =
        m_sections.contains(m_request.initialSection) ? m_request.initialSection : m_sections.value(0);
}

void UtilitiesModel::selectSection(const QString& name) {
    // An unknown name changes nothing, and the search in progress is kept too.
    if (!m_sections.contains(name))
        return;
    m_selected = name;
    m_search.clear();
}

void UtilitiesModel::setSearch(const QString& text) {
    m_search = text;
}

QList<int> UtilitiesModel::tiles() const {
    QList<int> shown;
    const bool search = searching();
    for (int i = 0; i < m_request.actions.size(); ++i) {
        const UtilityAction& action = m_request.actions.at(i);
        // Without a search only the selected section counts; with one, the section is not tested
        // and matches come from the whole list. Blanks alone are no search, since searching()
        // trims the text.
        if (!search) {
            if (action.section == m_selected)
                shown.append(i);
            continue;
        }
        // The action is dressed as a configuration entry so that matches() can judge it; the title
        // serves as id too.
        ConfigurationEntry entry;
        entry.id = action.title;
        entry.title = action.title;
        entry.group = action.section;
        entry.subtitle = action.subtitle;
        if (matches(entry, m_search))
            shown.append(i);
    }
    return shown;
}

QString UtilitiesModel::title() const {
    return searching() ? QStringLiteral("Resultados de acciones") : m_selected;
}

QString UtilitiesModel::description() const {
    const QString description = utilitySectionStyle(m_selected).description;
    // A section without a description shows no match count during a search either.
    if (description.isEmpty() || !searching())
        return description;
    return countLabel(tiles().size(), u"coincidencia", u"coincidencias");
}

QString UtilitiesModel::sectionCount(const QString& name) const {
    int total = 0;
    int available = 0;
    for (const UtilityAction& action : std::as_const(m_request.actions)) {
        if (action.section != name)
            continue;
        ++total;
        available += action.available() ? 1 : 0;
    }
    // Planned actions are only counted, whether available or not.
    if (name == QStringLiteral("Próximamente"))
        return countLabel(total, u"prevista", u"previstas");
    // "1 de 9 disponibles": the adjective goes with the nine.
    return QString::number(available) + QStringLiteral(" de ") + QString::number(total) +
           QStringLiteral(" disponibles");
}

} // namespace norvan
