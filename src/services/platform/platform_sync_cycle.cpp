/*
 * Runs one exchange of the terminal with the account service: queued events go up, then the
 * configuration, then the result of a command if one came back. Events travel in two batches,
 * stock apart from the rest, and the answers decide which are acknowledged. A gateway failure
 * other than an access refusal marks its batch for retry and makes the cycle partial; other batch
 * failures leave the cycle as exceptions. After an await the controller may be gone, so the
 * guarded pointer is checked before controller or store is used again, and stopped() is checked
 * before sending.
 */
#include "services/platform/platform_sync_cycle.h"

#include "data/catalogue/stock_operations.h"
#include "data/platform/platform_operations.h"
#include "data/store/pos_store.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "services/error_log.h"
#include "services/platform/platform_controller.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <array>
#include <exception>

namespace norvan {

namespace {

bool isStockEvent(const PlatformEvent& event) {
    return event.kind == QLatin1String("stock");
}

Json syncBody(const QList<PlatformEvent>& batch) {
    Json events = Json::array();
    // Payloads are held as JSON text; parsing them puts them in the request as JSON values instead
    // of quoted strings.
    for (const PlatformEvent& event : batch)
        events.push_back(
            Json{{"eventId", event.id}, {"kind", event.kind}, {"payload", parseJson(event.payload)}});
    return Json{{"events", std::move(events)}};
}

// The ids the service stored, each one of the batch's; FormatError otherwise.
QStringList acceptedIds(const Json& answer, const QStringList& sent) {
    // Fewer ids than were sent is fine: for a and b sent, [a] returns just a, and b goes
    // unacknowledged. An id c, or one that is not text, refuses the whole answer.
    const auto accepted = answer.find("accepted");
    if (accepted == answer.end() || !accepted->is_array())
        throw FormatError(QStringLiteral("Confirmación de datos no válida."));
    QStringList ids;
    for (const Json& id : *accepted) {
        if (!id.is_string() || !sent.contains(toQString(id.get_ref<const std::string&>())))
            throw FormatError(QStringLiteral("Confirmación de datos no válida."));
        ids.append(toQString(id.get_ref<const std::string&>()));
    }
    return ids;
}

// The stock assignment an answer carries, if any.
const Json* stockOf(const Json& answer) {
    const auto stock = answer.find("stock");
    // Points into the answer, so it is valid only while that object lives unchanged.
    return stock != answer.end() && stock->is_object() ? &*stock : nullptr;
}

// What a failed send leaves on its events: the failure's own sentence, else only its type.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformGatewayFailure& refusal) {
        return refusal.message();
    } catch (const PosException& refusal) {
        return refusal.message();
    } catch (const FormatError& malformed) {
        return malformed.message();
    } catch (...) {
        return describeError(failure).typeName;
    }
}

// A refusal of the service that ends the cycle instead of leaving the batch for later.
bool endsTheCycle(const std::exception_ptr& failure) {
    // Failures that did not come from the gateway end the cycle too, such as a FormatError for a
    // bad confirmation. A code like "unavailable" gives false, and the next batch is tried.
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformGatewayFailure& refusal) {
        return refusal.code() == QLatin1String("permission-denied") ||
               refusal.code() == QLatin1String("unauthenticated");
    } catch (...) {
        return true;
    }
}

// The cycle calls this only after endsTheCycle has returned false, so the failure is a gateway one
// there and the empty result does not arise.
QString gatewayMessage(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformGatewayFailure& refusal) {
        return refusal.message();
    } catch (...) {
        return {};
    }
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QCoro::Task<void> platformSyncCycle(PlatformController& controller) {
    QPointer<PlatformController> self(&controller);
    PosStore& store = controller.store();
    const std::optional<QString> establishment = controller.establishmentId();
    if (!establishment || !controller.identity() || !controller.gateway())
        co_return;
    // Both ids are copied before the first await, so one cycle works under the same pair even if
    // the controller's link changes meanwhile.
    const QString establishmentId = *establishment;
    const QString terminalId = controller.identity()->terminalId();
    PlatformOperations operations(store);

    // Queued before the due events are read, so this cycle can already take it along.
    operations.queuePlatformLiveReport(establishmentId);
    const QList<PlatformEvent> due = operations.pendingPlatformEvents(establishmentId);
    // Index 0 holds the other events and is sent first, index 1 the stock events. Kept apart, a
    // failure of one batch does not mark the other for retry.
    std::array<QList<PlatformEvent>, 2> batches;
    for (const PlatformEvent& event : due)
        batches[isStockEvent(event) ? 1 : 0].append(event);

    std::optional<QString> partial;
    for (const QList<PlatformEvent>& batch : batches) {
        if (batch.isEmpty())
            continue;
        QStringList ids;
        for (const PlatformEvent& event : batch)
            ids.append(event.id);
        std::exception_ptr failure;
        try {
            if (controller.stopped())
                co_return;
            QCoro::Task<Json> sending =
                controller.gateway()->request(QStringLiteral("sync"), syncBody(batch));
            const Json answer = co_await std::move(sending);
            if (!self)
                co_return;
            const QStringList accepted = acceptedIds(answer, ids);
            // An answer with a stock assignment hands the accepted ids over together with it. A
            // stock batch answered without one counts as failed, so nothing in it is acknowledged.
            if (const Json* stock = stockOf(answer))
                StockOperations(store).acceptPlatformStock(establishmentId, terminalId, *stock, accepted);
            else if (std::any_of(batch.begin(), batch.end(), isStockEvent))
                throw FormatError(QStringLiteral("El servidor no confirma el stock. No se elimina la cola."));
            else
                operations.acknowledgePlatformEvents(establishmentId, accepted);
        } catch (...) {
            failure = std::current_exception();
        }
        // A controller dropped meanwhile closed its gateway under the request: nothing to record.
        if (!self)
            co_return;
        if (!failure)
            continue;
        // The whole batch is marked, and before the rethrow, so the reason is passed on for its
        // events even when the cycle ends here.
        operations.platformRetry(establishmentId, ids, failureText(failure));
        if (endsTheCycle(failure))
            std::rethrow_exception(failure);
        partial = gatewayMessage(failure);
        controller.setMessage(partial);
    }

    if (controller.stopped())
        co_return;
    // Outside the try above: a failure from here on goes straight to whoever awaits the cycle. The
    // configuration is sent even when the cycle is already partial.
    QCoro::Task<Json> sending = controller.gateway()->request(
        QStringLiteral("configuration"),
        Json{{"configuration", operations.platformConfiguration(establishmentId)}});
    const Json answer = co_await std::move(sending);
    if (!self)
        co_return;
    if (const Json* stock = stockOf(answer))
        StockOperations(store).acceptPlatformStock(establishmentId, terminalId, *stock);

    const auto command = answer.find("command");
    if (command != answer.end() && command->is_object()) {
        const PlatformControllerParts& parts = controller.parts();
        // A refusal here leaves the command unapplied and unreported, and the last sync time is
        // not moved either. An unset callback counts as permission.
        if (parts.canApplyRemoteChange && !parts.canApplyRemoteChange()) {
            controller.setStatus(
                QStringLiteral("Cambio web pendiente · se aplicará al cerrar el formulario"));
            co_return;
        }
        Json result = operations.applyPlatformCommand(*command, establishmentId, terminalId);
        // Read now because result may be moved into report further down.
        const bool applied = result.value("state", Json()) == "applied";
        if (applied) {
            // The command has read the store's rules and options again already.
            if (parts.onDataChanged)
                parts.onDataChanged();
        } else {
            const Json message = result.value("message", Json());
            controller.setMessage(
                message.is_string()
                    ? toQString(message.get_ref<const std::string&>())
                    : QStringLiteral("La publicación web no se ha aplicado. Revisa el conflicto "
                                     "o la configuración."));
        }
        // Selects the form of the report: the complete result with the configuration in it, or
        // three members only. After the short form an applied command needs a second configuration
        // request, since the first one went out before the change.
        const bool whole = answer.value("configurationAckV2", Json()) == true;
        Json report = Json::object();
        if (whole) {
            report = std::move(result);
            if (!report.contains("configuration"))
                report["configuration"] = operations.platformConfiguration(establishmentId);
        } else {
            for (const char* member : {"commandId", "state", "configurationHash"})
                report[member] = result.value(member, Json());
        }
        if (controller.stopped())
            co_return;
        QCoro::Task<Json> reporting = controller.gateway()->request(QStringLiteral("commandResult"), report);
        co_await std::move(reporting);
        if (!self)
            co_return;
        if (!whole && applied) {
            if (controller.stopped())
                co_return;
            QCoro::Task<Json> again = controller.gateway()->request(
                QStringLiteral("configuration"),
                Json{{"configuration", operations.platformConfiguration(establishmentId)}});
            co_await std::move(again);
            if (!self)
                co_return;
        }
    }

    if (partial) {
        // Set again because a command that was not applied may have replaced it.
        controller.setMessage(partial);
        controller.setStatus(QStringLiteral(
            "Sincronización parcial · hay registros pendientes de revisar; los confirmados no se repiten"));
        co_return;
    }
    // Only a cycle without a failed batch gets this far and moves the last sync time. At 7:05 the
    // status ends in 07:05.
    const QDateTime now = store.timeSource()().toLocalTime();
    controller.setLastSync(now);
    controller.setStatus(QStringLiteral("Enlazado · última sincronización ") + twoDigits(now.time().hour()) +
                         QLatin1Char(':') + twoDigits(now.time().minute()));
}

} // namespace norvan
