#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// The tariffs page without widgets: the active and retired tariffs as the last load read them,
// how each one is priced, and its actions one at a time. A refused action keeps the lists as
// they were and shows its sentence.
class TariffsPageModel : public QObject {
    Q_OBJECT

public:
    // What the page opens; each resolves when its dialog is closed.
    struct Dialogs {
        // The configuration dialog of a tariff (none: a new one).
        std::function<QCoro::Task<void>(std::optional<Json> tariff)> edit;
        // The price-rule dialog of a tariff with the page's active tariffs.
        std::function<QCoro::Task<void>(Json tariff, QList<Json> tariffs)> rule;
        // The tariff that takes over the zones and tables, among `others`; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(Json tariff, QList<Json> others)> replacement;
    };

    TariffsPageModel(PosStore& store, Dialogs dialogs, QObject* parent = nullptr);

    const QList<Json>& tariffs() const { return m_tariffs; }
    const QList<Json>& retired() const { return m_retired; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool busy() const { return m_busy; }
    const std::optional<QString>& message() const { return m_message; }

    // "precio por regla: Barra + 0,20 €" or "precios por artículo en Carta".
    QString ruleDescription(const Json& tariff) const;
    QString summary(const Json& tariff) const;
    static bool canRetire(const Json& tariff);

    void load();
    QCoro::Task<void> edit(std::optional<Json> tariff);
    QCoro::Task<void> rule(Json tariff);
    QCoro::Task<void> retire(Json tariff);
    QCoro::Task<void> restore(QString id);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);

    PosStore& m_store;
    Dialogs m_dialogs;
    QList<Json> m_tariffs;
    QList<Json> m_retired;
    bool m_loading = true;
    bool m_failed = false;
    bool m_busy = false;
    std::optional<QString> m_message;
};

} // namespace norvan
