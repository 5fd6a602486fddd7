#pragma once

#include "services/startup_storage.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

struct BootFailureText {
    QString title;
    QString advice;
};

BootFailureText bootFailureText(StorageFailureKind kind);

// What an open attempt ends in: the locked store, or the failure to show.
struct BootOutcome {
    std::shared_ptr<LockedStore> opened;
    std::optional<TerminalStorageFailure> failure;
};

// The boot page's open attempts: one at a time, the latest shown. An attempt that ends after the
// attempts are gone closes what it opened, so no lock stays behind.
class BootAttempts : public QObject {
    Q_OBJECT

public:
    enum class Phase { opening, failed, delivered };
    // An open, told where to report how far a pre-update copy has got (from any thread).
    using Opener = std::function<QCoro::Task<BootOutcome>(CopyProgress)>;

    explicit BootAttempts(Opener opener, QObject* parent = nullptr);

    // Starts an attempt unless one runs.
    void request();
    Phase phase() const { return m_phase; }
    bool inFlight() const { return m_inFlight; }
    int started() const { return m_started; }
    const std::optional<TerminalStorageFailure>& failure() const { return m_failure; }
    // While the running attempt takes the pre-update copy, how far it has got (0 to 100).
    std::optional<int> copyPercent() const { return m_copyPercent; }
    // The locked store, once delivered; the caller keeps the lock for the rest of the run.
    LockedStore take() { return std::move(m_opened); }

    // Opens the file on a worker; a lock wait is spent there, not on the event loop.
    static Opener lockedStoreOpener(QString path, std::chrono::milliseconds lockWait);

Q_SIGNALS:
    void changed();
    void delivered();

private:
    QCoro::Task<void> run();
    void copied(int percent);

    Opener m_opener;
    Phase m_phase = Phase::opening;
    bool m_inFlight = false;
    int m_started = 0;
    std::optional<TerminalStorageFailure> m_failure;
    std::optional<int> m_copyPercent;
    LockedStore m_opened;
};

} // namespace norvan
