#pragma once

#include "data/backups/copy_description.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

// One listed copy: its file, its time and size as shown.
struct BackupRow {
    QString path;
    QString label; // the time, with the version before it for a pre-update copy
    QString size;
};

// The owner's copies dialog without widgets: what it shows, and its actions one at a time.
class BackupPanelModel : public QObject {
    Q_OBJECT

public:
    // The restore of a chosen copy with the owner's PIN; the program restarts after it.
    using Restorer = std::function<QCoro::Task<void>(QString path, QString pin)>;
    // A verified copy made now; its path, or none when none could be made.
    using CopyNow = std::function<QCoro::Task<std::optional<QString>>()>;

    BackupPanelModel(PosStore& store, Prompts& prompts, Restorer restore, CopyNow copyNow,
                     QObject* parent = nullptr);

    // "3,2 MB", "1 KB".
    static QString sizeText(qint64 bytes);
    // "Antes de la 0.22.3+101" from the copy's file name, else "Antes de actualizar".
    static QString preUpdateLabel(const QString& fileName);
    static const QList<int>& retentionChoices();
    // The stops of the working records' days (2 to 365), and the stop after or before `days`;
    // none past either end.
    static const QList<int>& workingDayStops();
    static std::optional<int> nextWorkingDays(int days, bool more);

    void load();
    const QString& folderText() const { return m_folderText; }
    const QString& lastCopyText() const { return m_lastCopyText; }
    int retention() const { return m_retention; }
    // The days print jobs, done kitchen tickets and the other working records are kept.
    int workingDays() const { return m_workingDays; }
    bool overdue() const { return m_overdue; }
    const QStringList& automaticCopies() const { return m_automatic; }
    const QStringList& upgradeCopies() const { return m_upgrades; }
    const QStringList& importCopies() const { return m_imports; }
    // The first ten of each list.
    QList<BackupRow> automaticRows() const;
    QList<BackupRow> upgradeRows() const;
    QList<BackupRow> importRows() const;
    const QString& message() const { return m_message; }
    bool busy() const { return m_busy; }

    // "Elegir carpeta": the folder chooser, then the chosen folder stored.
    QCoro::Task<void> chooseFolder();
    QCoro::Task<void> setFolder(QString folder);
    QCoro::Task<void> setRetention(int days);
    QCoro::Task<void> setWorkingDays(int days);
    QCoro::Task<void> copyNow();
    // Describes the copy, shows what it holds, asks the PIN, then restores.
    QCoro::Task<void> restore(QString path);
    // "Restaurar otro archivo con PIN": a copy chosen anywhere, restored as a listed one is.
    QCoro::Task<void> restoreFile();

    static const QString otherFailure;

Q_SIGNALS:
    void changed();

private:
    using Action = std::function<QCoro::Task<void>()>;
    // Busy, the owner's check, the action, a reload on success; a failure becomes the message.
    QCoro::Task<bool> run(Action action);

    PosStore& m_store;
    Prompts& m_prompts;
    Restorer m_restore;
    CopyNow m_copyNow;
    QString m_folderText = QStringLiteral("copias, junto a la base del terminal");
    QString m_lastCopyText = QStringLiteral("Sin copia automática");
    int m_retention = 14;
    int m_workingDays = 14;
    bool m_overdue = true;
    QStringList m_automatic;
    QStringList m_upgrades;
    QStringList m_imports;
    QString m_message;
    bool m_busy = false;
};

} // namespace norvan
