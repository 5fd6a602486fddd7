/*
 * Drains the outbox of push notices through the controller's gateway, one entry at a time.
 * passMayStart decides whether a pass runs at all. An entry then ends as expired, rejected or
 * answered and is recorded, or it stops the pass and sets a retry time 15 seconds ahead, which
 * holds back the next pass. The controller can be destroyed while a request is awaited, so a
 * guarded pointer is checked before it is touched again.
 */
#include "services/platform/platform_push_relay.h"

#include "data/notes/service_messages.h"
#include "data/store/pos_store.h"
#include "domain/format_error.h"
#include "domain/json_whole_number.h"
#include "services/platform/platform_controller.h"

#include <QPointer>
#include <chrono>

namespace norvan {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kNoticeLifetimeMs = 600'000;
constexpr auto kRelayPause = 15s;

// Decides between recording a refusal for good and trying again. The code alone is not enough: the
// sentence for an expired or invalid request is retried even under a listed code such as
// "invalid-argument".
bool isFinalRefusal(const PlatformGatewayFailure& refusal) {
    static const QStringList finalCodes = {
        QStringLiteral("invalid-argument"), QStringLiteral("already-exists"),
        QStringLiteral("permission-denied"), QStringLiteral("failed-precondition")};
    return refusal.message() != QStringLiteral("Solicitud caducada o no válida.") &&
           finalCodes.contains(refusal.code());
}

// A JSON value as the outbox records it: text as it is, anything else as its JSON text.
QString textForm(const Json& value) {
    return value.is_string() ? toQString(value.get_ref<const std::string&>()) : compactJson(value);
}

bool passMayStart(const PlatformController& controller) {
    const PosStore& store = controller.store();
    if (controller.stopped() || controller.paused() || !controller.linked() || !controller.gateway() ||
        store.session().inTraining())
        return false;
    const std::optional<QDateTime>& retryAt = controller.pushRetryAt();
    return !retryAt || *retryAt <= store.timeSource()();
}

// The entry's final state, in one transaction.
void record(PosStore& store, const Json& entry, const QString& state) {
    ServiceMessages(store).acknowledgeServicePush(textForm(entry.value("id", Json())), state);
}

} // namespace

QCoro::Task<void> platformPushPass(PlatformController& controller) {
    if (!passMayStart(controller))
        co_return;
    QPointer<PlatformController> self(&controller);
    PosStore& store = controller.store();
    const auto later = [&store] { return store.timeSource()().toLocalTime().addSecs(kRelayPause.count()); };
    try {
        const QList<Json> entries = ServiceMessages(store).pendingServicePush();
        for (const Json& entry : entries) {
            if (controller.stopped() || controller.paused())
                break;
            Json body = entry;
            // The id stays out of the request; entry keeps it for recording the answer.
            body.erase("id");
            if (body.value("kind", Json()) == "notify") {
                const WholeNumber eventAt = jsonWholeNumber(body.value("eventAt", Json()));
                if (!eventAt.whole || !eventAt.fits)
                    throw FormatError(QStringLiteral("Aviso sin hora válida."));
                // With the ten-minute limit, a notice from 1,000,000 ms is still sent at 1,599,999
                // and expires at 1,600,000. Entries of other kinds have no age limit here.
                if (store.timeSource()().toMSecsSinceEpoch() - eventAt.value >= kNoticeLifetimeMs) {
                    record(store, entry, QStringLiteral("expired"));
                    continue;
                }
            }
            // Held outside the catch so that the controller check comes first, before a refusal is
            // recorded or thrown on.
            std::optional<PlatformGatewayFailure> refusal;
            Json answer;
            try {
                QCoro::Task<Json> sending =
                    controller.gateway()->request(QStringLiteral("pushOperation"), body);
                answer = co_await std::move(sending);
            } catch (const PlatformGatewayFailure& failure) {
                refusal = failure;
            }
            if (!self)
                co_return;
            if (refusal) {
                // Goes to the outer catch, which ends the pass and leaves this entry and those
                // after it unrecorded.
                if (!isFinalRefusal(*refusal))
                    throw *refusal;
                record(store, entry, QStringLiteral("rejected:") + refusal->code());
                continue;
            }
            const Json state = answer.value("state", Json());
            if (answer.value("saved", Json()) == true && state != "retry") {
                record(store, entry, textForm(state));
                continue;
            }
            // Not saved, or told to retry: the entry stays unrecorded and the rest of the list
            // waits with it.
            controller.setPushState(QStringLiteral("Aviso guardado localmente · envío a Android pendiente"),
                                    later());
            co_return;
        }
        // Reached when the list is done, empty or cut short by a stop or pause; status and retry
        // time are cleared in each case.
        controller.setPushState(std::nullopt, std::nullopt);
    } catch (...) {
        // Nothing final happened to the entry that failed: it goes again after the pause.
        if (self)
            controller.setPushState(
                QStringLiteral("Avisos Android sin conexión · las notas se conservan en el TPV"), later());
    }
}

} // namespace norvan
