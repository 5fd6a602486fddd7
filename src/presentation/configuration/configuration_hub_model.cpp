/*
 * Decides what the configuration hub has to show: search results, the page of an opened entry, or
 * the cards of the selected group. Changes of state are announced through changed(), after which a
 * listener reads the getters again, because results and headings are worked out on each call and
 * not stored. open() either turns to an entry's page or awaits its action, and m_runningEntryId,
 * set before the await and cleared after it, keeps a second action from starting.
 */
#include "presentation/configuration/configuration_hub_model.h"

#include "domain/plural.h"
#include "domain/pos_exception.h"

#include <QPointer>

namespace norvan {

const QString ConfigurationHubModel::noResults =
    QStringLiteral("No hay coincidencias. Prueba con «caja», «PIN», «copia» o «cocina».");
const QString ConfigurationHubModel::openFailed = QStringLiteral("No se pudo abrir. Vuelve a intentarlo.");

ConfigurationHubModel::ConfigurationHubModel(QList<ConfigurationEntry> entries, QObject* parent)
    : QObject(parent), m_entries(std::move(entries)) {
    settleGroup();
}

void ConfigurationHubModel::setEntries(QList<ConfigurationEntry> entries) {
    m_entries = std::move(entries);
    settleGroup();
    Q_EMIT changed();
}

QStringList ConfigurationHubModel::shownGroups() const {
    QStringList shown;
    for (const ConfigurationGroup& group : configurationGroups()) {
        for (const ConfigurationEntry& entry : m_entries) {
            if (entry.group == group.title && !entry.locked && !entry.option) {
                shown << group.title;
                break;
            }
        }
    }
    return shown;
}

// Keeps the selection on a group that has cards, so it must run after m_entries is replaced. If
// "Negocio" is selected but its entries are all locked, the first shown group takes over. With no
// group to show, the old name stays.
void ConfigurationHubModel::settleGroup() {
    const QStringList shown = shownGroups();
    if (!shown.contains(m_selectedGroup) && !shown.isEmpty())
        m_selectedGroup = shown.first();
}

std::optional<ConfigurationEntry> ConfigurationHubModel::openEntry() const {
    if (!m_openEntryId)
        return std::nullopt;
    for (const ConfigurationEntry& entry : m_entries) {
        if (entry.id == *m_openEntryId)
            return entry;
    }
    return std::nullopt;
}

QList<ConfigurationEntry> ConfigurationHubModel::results() const {
    // A search hands over the whole list, whatever its group, while browsing leaves out locked
    // entries and single options.
    if (searching())
        return rankConfiguration(m_entries, m_searchText.trimmed());
    QList<ConfigurationEntry> inGroup;
    for (const ConfigurationEntry& entry : m_entries) {
        if (entry.group == m_selectedGroup && !entry.locked && !entry.option)
            inGroup << entry;
    }
    return inGroup;
}

QString ConfigurationHubModel::heading() const {
    return searching() ? QStringLiteral("Resultados en toda la configuración") : m_selectedGroup;
}

QString ConfigurationHubModel::subheading() const {
    if (searching()) {
        const qsizetype count = results().size();
        return countLabel(count, u"coincidencia", u"coincidencias");
    }
    const ConfigurationGroup* group = findConfigurationGroup(m_selectedGroup);
    return group ? group->subtitle : QString();
}

void ConfigurationHubModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Typing leaves the open page. Spaces alone do so too, but searching() trims them, so the
    // selected group's cards appear instead of results.
    m_openEntryId.reset();
    Q_EMIT changed();
}

void ConfigurationHubModel::clearSearch() {
    m_searchText.clear();
    Q_EMIT changed();
}

// The link reads "Configuración › " and the page's group: it leads there, also after a search.
void ConfigurationHubModel::back() {
    m_openEntryId.reset();
    m_searchText.clear();
    Q_EMIT changed();
}

void ConfigurationHubModel::selectGroup(const QString& group) {
    m_selectedGroup = group;
    m_openEntryId.reset();
    m_searchText.clear();
    Q_EMIT changed();
}

QCoro::Task<void> ConfigurationHubModel::open(QString id) {
    if (m_runningEntryId)
        co_return;
    std::optional<ConfigurationEntry> entry;
    for (const ConfigurationEntry& candidate : std::as_const(m_entries)) {
        if (candidate.id == id)
            entry = candidate;
    }
    if (!entry)
        co_return;
    if (!entry->action) {
        // The page's group becomes the selected one, so back() from a page found by searching
        // lands among that page's neighbours.
        m_selectedGroup = entry->group;
        m_openEntryId = entry->id;
        m_searchText.clear();
        Q_EMIT changed();
        co_return;
    }
    // The model can be destroyed while the action is awaited. The outcome is therefore kept in a
    // local, and members are touched again only after this pointer is checked.
    const QPointer<ConfigurationHubModel> self(this);
    m_runningEntryId = entry->id;
    Q_EMIT changed();
    // The entry is a copy: a list handed in meanwhile does not take the running action away.
    const ConfigurationEntry::Action action = entry->action;
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const PosException& refused) {
        failure = refused.message();
    } catch (...) {
        failure = openFailed;
    }
    if (!self)
        co_return;
    // Cleared before the signals go out, so a listener that reacts to them finds no action
    // running.
    m_runningEntryId.reset();
    Q_EMIT changed();
    if (failure)
        Q_EMIT failed(*failure);
}

} // namespace norvan
