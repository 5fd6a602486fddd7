#pragma once

#include "data/store/pos_store.h"
#include "domain/clock.h"
#include "domain/receipt.h"
#include "services/handheld/handheld_projection.h"
#include "services/handheld/pda_admission.h"
#include "services/handheld/pda_completion.h"
#include "services/handheld/pda_device_session.h"
#include "services/handheld/pda_server_limits.h"
#include "services/handheld_server_control.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class PdaHttpConnection;

// What a handheld's answer says of paper that went to a printer: nobody at the handheld sees it
// come out.
QString handheldPaperUnconfirmed();

struct PdaServerOptions {
    // Yields a server listening on the address and port; by default a new QTcpServer.
    std::function<QCoro::Task<std::unique_ptr<QTcpServer>>(QString address, int port)> bindServer{};
    std::function<void()> onChanged{};
    std::function<QCoro::Task<void>(PosStore&, QString orderId)> onPreparation{};
    // A round a handheld sent that did not print, in the sentence of its failure: the terminal
    // keeps it in sight, as nobody at the handheld sees the paper.
    std::function<void(QString sentence)> onRoundUnprinted{};
    std::function<QCoro::Task<QString>(PosStore&, Receipt)> onReceipt{};
    PdaServerLimits limits{};
    // Local time of arrivals, tokens and rate windows.
    Clock clock = systemClock();
    // Monotonic milliseconds for known addresses; by default since the server was made.
    PdaAdmission::Stopwatch stopwatch{};
};

// The terminal's HTTP server for paired handhelds: one per open database.
class PdaServer : public QObject, public HandheldServerControl {
    Q_OBJECT
public:
    explicit PdaServer(PosStore& store, PdaServerOptions options = {});
    ~PdaServer() override;

    QCoro::Task<void> start(QString address, int port, bool testLoopback = false) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> stopAndDrain() override;
    void enableAutomaticStartup() override;
    QCoro::Task<void> tryAutomaticStartup();

    bool isBound() const override { return running(); }
    bool running() const { return m_listening != nullptr; }
    QString host() const override;
    int port() const override;
    std::optional<QDateTime> lastSeen(const QString& device) const;
    bool clockProblem(const QString& device) const { return m_clockProblem.contains(device); }
    const std::optional<QString>& startupStatus() const { return m_startupStatus; }
    bool automaticStartupArmed() const { return m_retry != nullptr; }

    PdaMethods& methods() { return m_methods; }
    PosStore& store() { return m_store; }
    const PdaServerOptions& options() const { return m_options; }
    const PdaAdmission& admission() const { return m_admission; }
    // Shared by every handheld's reads; each answer equals a fresh projection.
    HandheldProjectionCache& projections() { return m_projections; }
    int serving() const { return m_serving; }
    // A background print started by a method, awaited by `stopAndDrain`.
    void trackBackground(QCoro::Task<void> task);
    // Employees signed in on a handheld whose token has not expired by the server's clock, each
    // once, in the order their devices first came.
    QStringList signedInEmployees() const;

private:
    struct Exchange;
    void takeIntoUse(std::unique_ptr<QTcpServer> server);
    void halt();
    int connectionBudget() const;
    bool makeRoom(const QString& address);
    void accept();
    void acceptFailed();
    void admit(PdaHttpConnection& connection);
    QCoro::Task<void> serve(std::shared_ptr<Exchange> exchange);
    // A method's data: a tree, or the compact text a text method wrote.
    struct Data {
        Json value;
        std::optional<std::string> text;
    };
    QCoro::Task<Json> handle(std::shared_ptr<Exchange> exchange, Json inner);
    QCoro::Task<Data> sessionPart(std::shared_ptr<Exchange> exchange, Json inner);
    QCoro::Task<Data> dispatch(PdaCall call, QString method);
    void finish(Exchange& exchange);
    QCoro::Task<void> automaticAttempt();
    std::shared_ptr<PdaDeviceSession> session(const QString& device);
    QDateTime now() const { return m_options.clock(); }

    PosStore& m_store;
    PdaServerOptions m_options;
    QElapsedTimer m_started;
    PdaAdmission m_admission;
    PdaMethods m_methods;
    HandheldProjectionCache m_projections;
    std::unique_ptr<QTcpServer> m_listening;
    // Open connections with the time of their arrival (ms since the server was made).
    QHash<PdaHttpConnection*, qint64> m_connections;
    int m_acceptFailures = 0;
    QTimer m_resumeAccepting;
    QHash<QString, std::shared_ptr<PdaDeviceSession>> m_sessions;
    QStringList m_sessionOrder;
    // Request ids by device with their `at`, kept across stop and start.
    QHash<QString, QHash<QString, qint64>> m_recentIds;
    QHash<QString, QDateTime> m_lastSeen;
    QSet<QString> m_clockProblem;
    int m_serving = 0;
    PdaCompletion m_drained;
    QList<PdaCompletion> m_background;
    quint64 m_generation = 0;
    std::optional<PdaCompletion> m_starting;
    std::unique_ptr<QTimer> m_retry;
    std::optional<QString> m_startupStatus;
};

} // namespace norvan
