#pragma once

#include "data/backups/copy_description.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class InitialBackupRestore;
class PosStore;
class Prompts;

// The lines of a chosen copy's card, the first one its title.
QStringList initialCopySummaryLines(const CopyDescription& description, const QString& sourceName);

// The first-start restore page without widgets: the copy chosen and prepared, the PIN, and the
// hand-over of both to the restore callback, one action at a time.
class InitialRestoreModel : public QObject {
    Q_OBJECT

public:
    // Restores with the preparation and the PIN, then starts the program again; fails with the
    // restore's refusal.
    using Restore =
        std::function<QCoro::Task<void>(std::shared_ptr<InitialBackupRestore> prepared, QString pin)>;

    InitialRestoreModel(PosStore& store, Prompts& prompts, Restore restore, QObject* parent = nullptr);
    // Disposes of the preparation.
    ~InitialRestoreModel() override;

    bool busy() const { return m_busy; }
    bool done() const { return m_done; }
    const std::optional<QString>& error() const { return m_error; }
    const std::shared_ptr<InitialBackupRestore>& prepared() const { return m_prepared; }
    const QString& pin() const { return m_pin; }
    void setPin(const QString& pin) { m_pin = pin; }
    // The page may be left only while nothing runs and nothing was restored.
    bool canLeave() const { return !m_busy && !m_done; }
    bool canRestore() const { return m_prepared && !m_busy && !m_done; }
    QString chooseLabel() const;
    QString confirmLabel() const;

    // The file prompt, then the new preparation in place of the old one.
    QCoro::Task<void> chooseCopy();
    QCoro::Task<void> restore();

    static const QString checkFailure;
    static const QString restoreFailure;

Q_SIGNALS:
    void changed();
    // The PIN field is to be emptied.
    void pinCleared();

private:
    void clearPin();

    PosStore& m_store;
    Prompts& m_prompts;
    Restore m_restore;
    std::shared_ptr<InitialBackupRestore> m_prepared;
    QString m_pin;
    bool m_busy = false;
    bool m_done = false;
    std::optional<QString> m_error;
};

} // namespace norvan
