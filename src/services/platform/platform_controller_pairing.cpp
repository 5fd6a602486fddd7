/*
 * Links this terminal to an establishment in two steps, each run through action. createPair asks
 * the gateway for an offer, checks it and keeps it in m_pairing for the QR. finishPair asks
 * whether that offer was approved, lets the reviewer confirm the establishment, then records the
 * link in the database, the secret store and the members, in that order. Both can be suspended
 * while the service or the user answers, so they check that the controller still exists before
 * touching members, and that the same owner is still signed in before changing anything.
 */
#include "data/platform/platform_operations.h"
#include "data/store/pos_store.h"
#include "domain/format_error.h"
#include "domain/json_whole_number.h"
#include "domain/pos_exception.h"
#include "services/platform/platform_controller.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

namespace norvan {

namespace {

// The furthest ahead an offer may expire, in milliseconds: 360'000 is six minutes.
constexpr qint64 kOfferLifetimeMs = 360'000;
// Counted in QString's UTF-16 units on the untrimmed name: 80 passes, 81 is refused.
constexpr qsizetype kEstablishmentNameLength = 80;

// The pairing's owner changed while it waited: the funnel's general sentence, nothing changed.
class PairingSessionChanged : public std::runtime_error {
public:
    PairingSessionChanged() : std::runtime_error("pairing session changed") {}
};

void refuseInDemo(const PosStore& store) {
    if (store.session().inTraining())
        throw PlatformGatewayFailure(QStringLiteral("demo"),
                                     QStringLiteral("La demo no necesita cuenta y no se conecta."));
}

// A missing member and one that is not text both give nullopt. An empty text comes back as a
// value, so a caller that needs content has to check for it.
std::optional<QString> textMember(const Json& object, const char* name) {
    const auto member = object.find(name);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return toQString(member->get_ref<const std::string&>());
}

} // namespace

// Refuses an offer unless code, link and expiry all hold together, because the link is what the
// user is asked to scan. An empty webHost refuses any offer, as there is then no host to compare
// the link with.
bool validPlatformPair(const Json& offer, qint64 now, const QString& webHost) {
    static const QRegularExpression codeForm(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    if (!offer.is_object() || webHost.isEmpty())
        return false;
    const std::optional<QString> code = textMember(offer, "code");
    const std::optional<QString> url = textMember(offer, "url");
    const auto expiresAt = offer.find("expiresAt");
    if (!code || !url || expiresAt == offer.end() || !expiresAt->is_number_integer())
        return false;
    const WholeNumber expiry = jsonWholeNumber(*expiresAt);
    if (!codeForm.match(*code).hasMatch() || !expiry.fits)
        return false;
    const QUrl link(*url, QUrl::StrictMode);
    const bool linkValid = link.isValid() && link.scheme() == QLatin1String("https") &&
                           link.host().compare(webHost, Qt::CaseInsensitive) == 0 && link.port(443) == 443 &&
                           link.userInfo().isEmpty() && link.path() == QLatin1String("/app/vantela") &&
                           !link.hasQuery() && link.hasFragment() &&
                           link.fragment() == QStringLiteral("pair=") + *code;
    // With now at 1'000'000, an expiry of 1'360'000 is accepted, 1'360'001 is too far ahead, and
    // 1'000'000 has already expired.
    const qint64 ahead = expiry.value - now;
    return linkValid && ahead > 0 && ahead <= kOfferLifetimeMs;
}

// Compares the session as it is now with what the caller noted before waiting. The access key is
// compared only when given: createPair passes the id alone, finishPair passes both.
void PlatformController::requireSameOwner(const QString& ownerId,
                                          const std::optional<QString>& accessKey) const {
    const auto& actor = m_store.session().actor;
    if (!actor || actor->id != ownerId || (accessKey && m_store.accessKey() != *accessKey))
        throw PairingSessionChanged();
}

QCoro::Task<void> PlatformController::createPair(QString name) {
    std::function<QCoro::Task<void>()> work = [this, name]() -> QCoro::Task<void> {
        QPointer<PlatformController> self(this);
        const Employee owner = m_store.requireActor(true);
        refuseInDemo(m_store);
        if (!m_initialised) {
            co_await initialise();
            if (!self)
                co_return;
        }
        if (!m_gateway)
            throw PosException(identityUnreadable());
        QCoro::Task<Json> asking = m_gateway->request(QStringLiteral("pair"), Json{{"name", name.trimmed()}});
        const Json offer = co_await std::move(asking);
        if (!self)
            co_return;
        requireSameOwner(owner.id);
        if (!validPlatformPair(offer, m_store.timeSource()().toMSecsSinceEpoch(), m_parts.webHost))
            throw FormatError(QStringLiteral("Código de enlace incompleto."));
        // Stored only after the owner and the offer have been checked, so a refused offer leaves
        // the previous m_pairing in place.
        m_pairing = offer;
        m_status = QStringLiteral("Escanea el QR desde el móvil y confirma con tu cuenta Norvan");
    };
    co_await action(std::move(work));
}

QCoro::Task<void> PlatformController::finishPair(PlatformPairReviewer review, bool includeHistory) {
    std::function<QCoro::Task<void>()> work = [this, review, includeHistory]() -> QCoro::Task<void> {
        QPointer<PlatformController> self(this);
        const Employee owner = m_store.requireActor(true);
        const QString accessKey = m_store.accessKey();
        refuseInDemo(m_store);
        if (!m_initialised) {
            co_await initialise();
            if (!self)
                co_return;
        }
        if (!m_gateway || !m_identity)
            throw PosException(identityUnreadable());
        QCoro::Task<Json> asking = m_gateway->request(QStringLiteral("pairStatus"), Json::object());
        const Json approval = co_await std::move(asking);
        if (!self)
            co_return;
        // Not yet approved is no error: only the status text changes and m_pairing stays, so
        // finishPair can be called again later.
        if (approval.value("state", Json()) != "active") {
            m_status = QStringLiteral("Esperando la aprobación desde Norvan Web");
            co_return;
        }
        const std::optional<QString> establishmentId = textMember(approval, "establishmentId");
        if (!establishmentId)
            throw FormatError(QStringLiteral("Autorización incompleta."));
        requireSameOwner(owner.id, accessKey);
        // The service names the establishment in the same answer.
        const std::optional<QString> name = textMember(approval, "establishmentName");
        if (!name || name->trimmed().isEmpty() || name->size() > kEstablishmentNameLength)
            throw FormatError(
                QStringLiteral("Falta el nombre del establecimiento. No se enlaza ni se envían datos."));

        PlatformPairReview asked{*establishmentId, *name, includeHistory};
        QCoro::Task<bool> reviewing = review(std::move(asked));
        const bool confirmed = co_await std::move(reviewing);
        if (!self)
            co_return;
        // The review may stay open for long, so the owner and key are compared again before its
        // answer counts, even when that answer is a refusal.
        requireSameOwner(owner.id, accessKey);
        if (!confirmed) {
            m_status = QStringLiteral(
                "Enlace cancelado. No se ha enviado el historial. Revisa el establecimiento en el móvil.");
            co_return;
        }
        // The database first: its refusals write nothing, so the secret never names an
        // establishment the database does not take.
        PlatformOperations(m_store).connectPlatform(*establishmentId, m_identity->terminalId(),
                                                    includeHistory);
        // Works on a copy, so m_secret keeps its old content if the write throws.
        Json linked = m_secret;
        linked["establishmentId"] = *establishmentId;
        linked["establishmentName"] = *name;
        QCoro::Task<void> writing = m_parts.secretStore->write(linked);
        co_await std::move(writing);
        if (!self)
            co_return;
        // The members follow once the secret is written, and the timers start last, when the link
        // is complete in memory.
        m_secret = std::move(linked);
        m_paused = false;
        m_establishmentName = name;
        m_pairing.reset();
        m_status = QStringLiteral("Enlazado con ") + *name;
        startTimers();
    };
    co_await action(std::move(work));
}

} // namespace norvan
