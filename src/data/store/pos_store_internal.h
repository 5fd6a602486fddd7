#pragma once

#include "data/store/handheld_checks.h"
#include "data/store/pos_store.h"
#include "data/store/sqlite_fwd.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace norvan {

namespace sql {
class StatementCache;
}
class WalCheckpointer;

// The store's members that hand out its connection or run inside an open transaction: for the
// data layer alone, so nothing above it can reach the connection or skip the write path.
class PosStoreInternal {
public:
    explicit PosStoreInternal(PosStore& store) : m_store(store) {}

    SQLite::Database& database();
    // The account whatever its status, through the given connection (an open transaction sees
    // its own writes); none when no account has the id.
    std::optional<TabOrder> order(SQLite::Database& executor, const QString& orderId);
    // Whether an open account sits on the table, as its own table or as a joined one.
    static bool tableHasOpenAccount(SQLite::Database& transaction, const QString& tableId);
    // The guard every change of an account runs first inside its transaction. A change that needs
    // only the account's heading (tariff, part, tables) skips reading its lines, the bulk of the
    // read: the account comes back with none.
    enum class Lines { read, skip };
    TabOrder editable(SQLite::Database& transaction, const QString& orderId, bool allowPlan = false,
                      Lines lines = Lines::read);
    // One audit row through the given connection (the open transaction).
    void audit(SQLite::Database& executor, const QString& action, const QString& entity,
               const QString& detail = {}, const OneOffAuthorization* authorization = nullptr) const;
    void requireMovePermission(SQLite::Database& transaction, const QString& orderId,
                               const OneOffAuthorization* authorization = nullptr) const;
    // Opens the account inside the caller's write, as `PosStore::openOrder` does in its own.
    QString openOrder(WriteScope& scope, const PosStore::OpenOrderRequest& request,
                      const OneOffAuthorization* authorization);

    // Runs the body in one transaction that reconciles, queues and audits the stock it moved.
    template <typename Body> auto stockTransaction(Body&& body);
    // One plain transaction, for work that cannot move stock.
    template <typename Body> auto transaction(Body&& body);
    // The stored result of a known operation id, or none for a new one.
    std::optional<QString> replayService(SQLite::Database& transaction, const QString& operationId,
                                         const QString& fingerprint);
    void saveService(SQLite::Database& transaction, const QString& operationId, const QString& fingerprint,
                     const QString& result);

    // Inside a transaction of a handheld's store: the employee still acting through the handheld
    // that the operation id names. Any other store refuses.
    void requireHandheldActor(SQLite::Database& transaction, const Employee& employee,
                              const QString& operationId, const QString& permission = {});
    // Inside a transaction of a handheld's store: the signed-in employee against its row.
    void refreshHandheldActor(SQLite::Database& transaction, const Row& employeeRow);

    // Another connection to an open file, configured like the store's own but without the upgrade
    // and the start-up repairs (they would touch work in progress on the first connection).
    static std::unique_ptr<StoreConnection> connect(const QString& path);

    // Waits for a checkpoint of the store's log on another thread and runs none from now on: before
    // a truncating checkpoint or a change of journal mode, which need the log to themselves.
    void stopBackgroundCheckpoints();

    void runTransaction(const std::function<void(SQLite::Database&)>& body);
    void runStockTransaction(const std::function<void(SQLite::Database&)>& body);

private:
    void requirePdaActor(SQLite::Database& transaction, const QString& operationId);

    PosStore& m_store;
};

// The open connection and its prepared statements.
struct StoreConnection {
    explicit StoreConnection(std::unique_ptr<SQLite::Database> connection);
    ~StoreConnection();

    std::unique_ptr<SQLite::Database> database;
    // Declared after the connection so that it goes first: no statement outlives its connection.
    std::unique_ptr<sql::StatementCache> statements;
    // Last, so that it stops first: its thread's connection closes before the store's, which then
    // closes last and takes the log with it.
    std::unique_ptr<WalCheckpointer> checkpointer;
};

inline PosStoreInternal internal(PosStore& store) {
    return PosStoreInternal(store);
}

// Const members of the store (the audit row) are reached from const work too.
inline PosStoreInternal internal(const PosStore& store) {
    return PosStoreInternal(const_cast<PosStore&>(store));
}

namespace detail {
// Runs a body that may return void and hands its result back through a runner that takes a
// callback without a result.
template <typename Body, typename Runner> auto captureResult(Body& body, Runner&& run) {
    using Result = std::invoke_result_t<Body&, SQLite::Database&>;
    if constexpr (std::is_void_v<Result>) {
        run([&](SQLite::Database& db) { body(db); });
    } else {
        std::optional<Result> result;
        run([&](SQLite::Database& db) { result.emplace(body(db)); });
        return std::move(*result);
    }
}
} // namespace detail

template <typename Body> auto PosStoreInternal::stockTransaction(Body&& body) {
    return detail::captureResult(
        body, [this](const std::function<void(SQLite::Database&)>& f) { runStockTransaction(f); });
}

template <typename Body> auto PosStoreInternal::transaction(Body&& body) {
    return detail::captureResult(
        body, [this](const std::function<void(SQLite::Database&)>& f) { runTransaction(f); });
}

} // namespace norvan
