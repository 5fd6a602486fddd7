/*
 * Shows either the configuration hub or a notice, depending on whether the session is a manager's,
 * and checks again on each change of the main context. refresh() throws the old widgets away when
 * the rights are missing or the access key differs; otherwise the living hub just receives new
 * entries. Failures reported by the hub's model are passed on as messages of the main context.
 */
#include "presentation/configuration/configuration_section.h"

#include "data/store/pos_store.h"
#include "presentation/configuration/business_settings.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/configuration/configuration_hub.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/route_rights.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvan {

const QString ConfigurationSection::notManager =
    QStringLiteral("Entra en Administración para configurar el TPV.");

ConfigurationSection::ConfigurationSection(MainContext& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("configuration-section"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    state.onChanged(this, [this] { refresh(); });
    refresh();
}

QList<ConfigurationEntry> ConfigurationSection::entries() {
    // The callbacks below are stored in the entries and may be called after the context is gone.
    // They test this guard before they use the raw pointer.
    const QPointer<QObject> alive(m_state.lifetime());
    MainContext* state = &m_state;
    ConfigurationTargets targets;
    targets.business = [alive, state](QString kind, QWidget* parent) -> QWidget* {
        return alive ? new BusinessSettingsPanel(*state, kind, parent) : nullptr;
    };
    targets.adminLogin = [alive, state]() -> QCoro::Task<void> {
        if (alive)
            co_await state->adminLogin();
    };
    return configurationEntries(m_state, std::move(targets));
}

void ConfigurationSection::refresh() {
    const bool manager = managerSession(m_state.store());
    const QString key = m_state.store().accessKey();
    if (!manager || key != m_key) {
        for (QWidget* old : {static_cast<QWidget*>(m_hub), m_notice.data()}) {
            if (old) {
                // deleteLater() waits for the event loop, so the old widget is hidden now and does
                // not stand beside its replacement meanwhile.
                old->hide();
                old->deleteLater();
            }
        }
        m_hub = nullptr;
        m_notice = nullptr;
    }
    if (!manager) {
        // With the key forgotten, a manager who returns under the same non-empty key still counts
        // as changed, and the branch above removes the notice before the hub is built.
        m_key.clear();
        auto* notice = new QLabel(notManager, this);
        notice->setObjectName(QStringLiteral("configuration-not-manager"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        m_layout->addWidget(notice);
        m_notice = notice;
        return;
    }
    if (m_hub) {
        m_hub->setEntries(entries());
        return;
    }
    m_key = key;
    // Copied into the starter, which then needs neither this widget nor the store when a flow
    // begins.
    const QString path = m_state.store().databasePath();
    m_hub = new ConfigurationHub(
        entries(), [path](QCoro::Task<void> task) { startMainFlow(std::move(task), path); }, this);
    connect(&m_hub->model(), &ConfigurationHubModel::failed, this,
            [this](const QString& sentence) { m_state.message(sentence, true); });
    m_layout->addWidget(m_hub);
}

} // namespace norvan
