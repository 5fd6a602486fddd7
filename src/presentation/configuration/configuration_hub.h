#pragma once

#include "presentation/configuration/configuration_hub_model.h"
#include "presentation/shell/symbol_icons.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace norvan {

// The bundled symbol of an entry's or a group's meaning.
Symbol configurationSymbol(ConfigurationIcon icon);

// The Configuración section: groups of entries, one search over all of them, and the page of the
// entry opened, all in one place. Stores nothing itself.
class ConfigurationHub : public QWidget {
    Q_OBJECT

public:
    // `start` runs an entry's flow from a tap (the main screen's flow starter).
    using Starter = std::function<void(QCoro::Task<void>)>;
    ConfigurationHub(QList<ConfigurationEntry> entries, Starter start, QWidget* parent = nullptr);

    ConfigurationHubModel& model() { return m_model; }
    void setEntries(QList<ConfigurationEntry> entries);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void rebuildFrame();
    void rebuildGroups();
    void rebuildContent();
    QWidget* card(const ConfigurationEntry& entry, QWidget* parent);

    ConfigurationHubModel m_model;
    Starter m_start;
    QLineEdit* m_search;
    QWidget* m_body = nullptr;
    QBoxLayout* m_groupsLayout = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPointer<QWidget> m_content;
    QList<QWidget*> m_groupButtons;
    QList<QWidget*> m_cards;
    std::optional<bool> m_builtWide;
    int m_builtRailWidth = 0;
    QString m_contentKey;
};

} // namespace norvan
