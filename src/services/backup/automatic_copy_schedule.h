#pragma once

#include "data/store/pos_store.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace norvan {

// The running terminal's automatic copies: a check at start and every hour, one at a time, whose
// outcome the main screen shows; after the copy, the pruning of working records once the day is
// closed and copied, a batch per turn of the event loop. A restore stops it and waits for a copy in
// progress (a pruning stops after its batch).
class AutomaticCopySchedule : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 3600 * 1000;
    // The copy step of a check; gives the new copy's path, or none.
    using Copier = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit AutomaticCopySchedule(PosStore& store, QObject* parent = nullptr);
    // Waits for a copy still being written: its file and the database stay in use until then.
    ~AutomaticCopySchedule() override;
    // Tests put a copy step they control in place of the real one.
    void setCopier(Copier copier) { m_copier = std::move(copier); }

    // The first check at once, then the hourly ones.
    void start();
    // The copy, then whether a recent copy exists. A check asked for while one runs waits for it
    // instead of starting a second copy.
    QCoro::Task<void> checkCopies();
    // A copy on demand through the same single flight: a check running now is waited for, and the
    // copy it made is the answer; else a check of its own runs. The copy's path, or none when no
    // copy was made (in memory, public demo, training); a failed copy throws its sentence.
    QCoro::Task<std::optional<QString>> copyNow();
    // No more checks; resolves once a check in progress has ended.
    QCoro::Task<void> stopAndWait();
    // The hourly checks again after a stop, without an immediate one.
    void resume() {
        m_stopping = false;
        m_timer.start();
    }
    bool running() const { return m_timer.isActive(); }
    bool checking() const { return m_checking; }
    bool pruning() const { return m_pruning; }

    // The sentence of the last failed copy, and no verified copy in the last 24 hours.
    const std::optional<QString>& backupError() const { return m_error; }
    bool backupOverdue() const { return m_overdue; }

Q_SIGNALS:
    void stateChanged(const std::optional<QString>& error, bool overdue);
    void checkFinished();
    void pruningFinished();

private:
    void launch();
    QCoro::Task<std::optional<QString>> automaticCopy();
    QCoro::Task<void> pruneWorkingRecords();

    PosStore& m_store;
    Copier m_copier;
    std::optional<QString> m_lastCopy; // made by the last check
    QTimer m_timer;
    QFuture<std::exception_ptr> m_writing;
    bool m_checking = false;
    bool m_stopping = false;
    bool m_pruning = false;
    std::optional<QString> m_error;
    bool m_overdue = false;
};

} // namespace norvan
