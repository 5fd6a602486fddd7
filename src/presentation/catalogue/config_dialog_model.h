#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

// The catalogue configuration dialog without widgets: a family, a tariff, a destination or a
// modifier group, its fields as typed, and its save and archive through the store.
class ConfigDialogModel : public QObject {
    Q_OBJECT

public:
    static const QList<qint64>& familyColors();
    static const QList<qint64>& tariffColors();

    // `kind`: "family", "tariff", "destination" or "modifier"; `record` none for a new one.
    ConfigDialogModel(PosStore& store, Prompts& prompts, QString kind, std::optional<Json> record,
                      QObject* parent = nullptr);

    const QString& kind() const { return m_kind; }
    const std::optional<Json>& record() const { return m_record; }
    QString title() const;
    // Not for tariffs, new records nor the built-in barra, salon, terraza and cocina.
    bool canArchive() const;

    QString name;
    QString position;
    QString minimum;
    QString maximum;
    QString destination;
    qint64 color = 0;
    const QList<Json>& options() const { return m_options; }
    const QList<Json>& tariffs() const { return m_tariffs; }
    const QList<Json>& destinations() const { return m_destinations; }
    const std::optional<QString>& error() const { return m_error; }
    bool saving() const { return m_saving; }

    // The active tariffs and destinations; a failure leaves both empty.
    void load();
    // True when saved (the dialog closes with true); otherwise the error is set.
    QCoro::Task<bool> save();
    QCoro::Task<bool> archive();
    // The price option dialog for an option (none: a new one); the answer goes to the end.
    QCoro::Task<void> editOption(std::optional<Json> option);

    // True when the dialog may close: nothing was changed, or the person chose to drop the changes.
    QCoro::Task<bool> confirmDiscard();
    bool dirty() const { return snapshot() != m_opened; }

    // A whole number, or none (also past 64 bits).
    static std::optional<qint64> integer(const QString& text);

Q_SIGNALS:
    void changed();

private:
    Json data() const;
    // Every field as it stands, to tell an edit from what the dialog opened with.
    QString snapshot() const;
    void fail(std::exception_ptr failure);

    PosStore& m_store;
    Prompts& m_prompts;
    QString m_kind;
    std::optional<Json> m_record;
    QList<Json> m_options;
    QList<Json> m_tariffs;
    QList<Json> m_destinations;
    std::optional<QString> m_error;
    bool m_saving = false;
    QString m_opened;
};

} // namespace norvan
