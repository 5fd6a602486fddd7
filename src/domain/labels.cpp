/*
 * Turns stored ids and details into the Spanish texts and colours shown on screen. Plain ids go
 * through fixed tables built on first use. The round caption is put together from whichever
 * details a line carries, choosing between a stamped round and one still being taken, and tariff
 * colours fall back step by step.
 */
#include "domain/labels.h"

#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/plural.h"

#include <QHash>
#include <QStringList>

namespace norvan {

QString paymentMethodLabel(const QString& method) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("cash"), QStringLiteral("Efectivo")},
        {QStringLiteral("card"), QStringLiteral("Tarjeta")},
        {QStringLiteral("bizum"), QStringLiteral("Bizum")},
    };
    // The second argument is the fallback, so an unknown method comes back unchanged.
    return labels.value(method, method);
}

QString staffRoleLabel(StaffRole role) {
    switch (role) {
    case StaffRole::owner:
        return QStringLiteral("Propietario");
    case StaffRole::manager:
        return QStringLiteral("Encargado");
    case StaffRole::waiter:
        // Leaves the switch for the shared return, which also covers a value outside the named
        // roles.
        break;
    }
    return QStringLiteral("Camarero");
}

QString cashKindLabel(const QString& kind) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("payment"), QStringLiteral("Cobro")},
        {QStringLiteral("cashMove"), QStringLiteral("Entrada o retirada")},
        {QStringLiteral("openingAdjustment"), QStringLiteral("Ajuste de apertura")},
        {QStringLiteral("methodCorrection"), QStringLiteral("Corrección de forma de pago")},
        {QStringLiteral("refund"), QStringLiteral("Devolución")},
        {QStringLiteral("advanceRefund"), QStringLiteral("Reintegro de anticipo")},
        {QStringLiteral("void"), QStringLiteral("Anulación de unidades")},
        {QStringLiteral("cancel"), QStringLiteral("Cancelación de cuenta")},
        {QStringLiteral("writeOff"), QStringLiteral("Impago")},
        {QStringLiteral("writeOffRecovery"), QStringLiteral("Cobro de impago anterior")},
        {QStringLiteral("discount"), QStringLiteral("Descuento")},
        {QStringLiteral("invitation"), QStringLiteral("Invitación")},
    };
    return labels.value(kind, kind);
}

QString itemCountLabel(qint64 count) {
    return countLabel(count, u"artículo", u"artículos");
}

namespace {

// None for an absent value, for one that is not a text, and for a text the parser refuses.
std::optional<QDateTime> roundTime(const Json* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return parseLocalDateTime(QString::fromStdString(value->get<std::string>()));
}

QString ordinalRound(qint64 number) {
    return QString::number(number) + QStringLiteral("ª ronda");
}

} // namespace

QString orderRoundCaption(const Json& round, std::optional<qint64> ongoingNumber) {
    // A present roundAt decides which set of keys is read below: roundAt, round and roundBy, or
    // localOrderedAt, ongoingNumber and localOrderedBy. The two sets are not mixed.
    const bool stamped = jsonField(round, "roundAt") != nullptr;
    const auto time = roundTime(jsonField(round, stamped ? "roundAt" : "localOrderedAt"));
    if (!time) {
        // A stamped round with an unreadable time gets no caption, even if its number is known. An
        // ongoing round 2 without a time still gets "2ª ronda · en curso · hora del pedido no
        // registrada".
        if (stamped || !ongoingNumber)
            return {};
        return ordinalRound(*ongoingNumber) + QStringLiteral(" · en curso · hora del pedido no registrada");
    }

    std::optional<qint64> number = ongoingNumber;
    // The caller's number must not label a stamped round; if its own is missing or not an integer,
    // the caption starts with "Pedido".
    if (stamped) {
        const Json* stampedNumber = jsonField(round, "round");
        number = stampedNumber && stampedNumber->is_number_integer()
                     ? std::optional<qint64>(stampedNumber->get<qint64>())
                     : std::nullopt;
    }

    QStringList pieces{number ? ordinalRound(*number) : QStringLiteral("Pedido")};
    // With ongoingNumber 2, a local time of 21:04:09 and sender Pilar, the result is "2ª ronda ·
    // en curso · 21:04:09 · Pilar".
    if (!stamped && ongoingNumber)
        pieces.append(QStringLiteral("en curso"));
    const Json* clock = jsonField(round, "roundClock");
    if (clock && clock->is_string() && clock->get<std::string>() == "registered")
        pieces.append(QStringLiteral("hora de registro"));
    pieces.append(time->time().toString(QStringLiteral("HH:mm:ss")));
    const Json* sender = jsonField(round, stamped ? "roundBy" : "localOrderedBy");
    // A sender stored as a number is shown by its digits; an empty text adds no piece, so no
    // separator is left at the end.
    const QString senderText = sender ? jsonTextForm(*sender) : QString();
    if (!senderText.isEmpty())
        pieces.append(senderText);
    return pieces.join(QStringLiteral(" · "));
}

qint64 tariffColor(const Json& entry) {
    // Any integer counts as a set colour, 0 included; a colour of another kind is ignored and the
    // id decides.
    if (const Json* color = jsonField(entry, "color"); color && color->is_number_integer())
        return color->get<qint64>();
    const Json* id = jsonField(entry, "id");
    const std::string key = id && id->is_string() ? id->get<std::string>() : std::string();
    // These literals are unsigned, so the full alpha byte does not make the qint64 negative. A
    // missing or non-text id leaves the key empty and reaches the last return.
    if (key == "barra")
        return 0xFF2F6FB5;
    if (key == "salon")
        return 0xFF2E8B57;
    if (key == "terraza")
        return 0xFFD9822B;
    return 0xFF7B4FB8;
}

} // namespace norvan
