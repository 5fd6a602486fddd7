#pragma once

#include "presentation/configuration/configuration_hub.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace norvan {

class MainContext;

// The body of Configuración: the hub while the employee may configure, else the notice. A new
// access key gets a new hub; a redraw under the same key hands the hub the fresh entries.
class ConfigurationSection : public QWidget {
    Q_OBJECT

public:
    ConfigurationSection(MainContext& state, QWidget* parent = nullptr);

    ConfigurationHub* hub() const { return m_hub; }
    static const QString notManager;

private:
    void refresh();
    QList<ConfigurationEntry> entries();

    MainContext& m_state;
    QVBoxLayout* m_layout;
    QPointer<ConfigurationHub> m_hub;
    QPointer<QWidget> m_notice;
    QString m_key;
};

} // namespace norvan
