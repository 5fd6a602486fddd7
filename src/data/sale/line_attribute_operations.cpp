// Guests, seats, courses, hand-set prices, reductions and the sale tariff of an open account.
#include "data/sale/line_attribute_operations.h"
#include "data/cash/cash_operations_internal.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/sale/line_attribute_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/document_operations_internal.h"
#include "data/printing/comanda_text.h"
#include "data/sale/line_operations_internal.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/reduction_shares.h"

#include <algorithm>

namespace norvan {

namespace {

// The refusal text in setGuests spells out this limit, so both have to change together.
constexpr qint64 kMaxGuests = 100;
constexpr qint64 kMaxSeat = 100;
constexpr qint64 kMaxCourse = 20;
// In cents, so 100,000.00 a unit.
constexpr qint64 kMaxPrice = 10'000'000;

const QString kAccountChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");
const QString kBelowCollected =
    QStringLiteral("El precio no puede quedar por debajo de lo cobrado o descontado.");

// A voided line counts as missing. The pointer leads into the account's list, so the account must
// outlive it.
const OrderLine* liveLine(const TabOrder& account, const QString& lineId) {
    const auto found = std::find_if(account.lines.cbegin(), account.lines.cend(),
                                    [&](const OrderLine& line) { return line.id == lineId && !line.voided; });
    return found == account.lines.cend() ? nullptr : &*found;
}

// The rules of a change of an account under the person and rights it began with.
WriteRules accountRules(const QString& permission = {}, const OneOffAuthorization* authorization = nullptr) {
    // Sets neither operation id nor request; the methods that take an id add both, while setGuests
    // and setSeat go without.
    WriteRules rules;
    rules.permission = permission;
    rules.authorization = authorization;
    rules.sessionChanged = kAccountChanged;
    return rules;
}

// Gives the callers their answer when the write did not run its callback: the receipt already
// stored for the account, or nothing if there is none.
std::optional<Receipt> receiptOf(PosStore& store, const QString& orderId) {
    const auto row =
        sql::row(internal(store).database(), "SELECT * FROM receipts WHERE orderId = ?", orderId);
    if (!row)
        return std::nullopt;
    return DocumentOperationsInternal(store).documentFromRow(*row);
}

} // namespace

// Guests and allergy can each be left out, which keeps the stored value. The result lists the
// destinations that were sent a notice, and is empty when the allergy text stays the same.
QStringList LineAttributeOperations::setGuests(const QString& orderId, std::optional<qint64> guests,
                                               const std::optional<QString>& allergy) {
    WriteRules rules = accountRules();
    rules.validate = [&] {
        // Only a count that was passed in is checked; a missing one falls back to the stored
        // count.
        if (guests && (*guests < 0 || *guests > kMaxGuests))
            refuse(QStringLiteral("Comensales entre 0 y 100."));
    };
    QStringList told;
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        const qint64 count = guests.value_or(account.guests);
        // An empty text is not the same as none: it clears the allergy, whereas a missing one
        // keeps it.
        const QString trimmed = allergy ? allergy->trimmed() : account.allergy;
        sql::exec(db, "UPDATE orders SET guests = ?, allergy = ? WHERE id = ?", count, trimmed, orderId);
        // The dishes already sent went without it: their preparers hear of it now.
        if (trimmed != account.allergy) {
            // Clearing the allergy is a change too and is announced like a new one; the notice is
            // given both the new and the former text. The jobs are queued on the same transaction
            // as the account's update.
            told = sentDestinations(account);
            const QString text = allergyNotice(account.label, trimmed, account.allergy);
            PrintJobOperationsInternal jobs(m_store);
            for (const QString& destination : told)
                jobs.enqueueNotice(db, destination, text, orderId, noticeKey(NoticeKind::allergy));
        }
        scope.audit(QStringLiteral("guestsChanged"), orderId,
                    QString::number(count) + QStringLiteral(" comensales · ") + trimmed);
    });
    return told;
}

// Needs no operation id to be repeatable, since setting the same seat twice leaves the same seat.
void LineAttributeOperations::setSeat(const QString& orderId, const QString& lineId, qint64 seat) {
    m_store.write(accountRules(), [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Called for its refusal alone; the account it returns is not needed.
        internal(m_store).editable(db, orderId);
        if (seat < 0 || seat > kMaxSeat)
            refuse(QStringLiteral("Asiento no válido."));
        // The update doubles as the check. A row count other than 1 means that the line is
        // unknown, belongs to another account or is voided.
        if (sql::exec(db, "UPDATE lines SET seat = ? WHERE id = ? AND orderId = ? AND voided = 0", seat,
                      lineId, orderId) != 1)
            refuse(QStringLiteral("Línea no disponible."));
        scope.audit(QStringLiteral("seatChanged"), lineId,
                    QStringLiteral("Asiento ") + QString::number(seat));
    });
}

// A course can be changed only while no unit of the line has been sent. The move is journalled
// under the operation id, with line and course in the request.
void LineAttributeOperations::setLineCourse(const QString& orderId, const QString& lineId, qint64 course,
                                            const QString& operationId) {
    WriteRules rules = accountRules();
    rules.operationId = operationId;
    rules.request = Json{{"kind", "course"}, {"order", orderId}, {"line", lineId}, {"course", course}};
    rules.validate = [&] {
        if (course < 0 || course > kMaxCourse)
            refuse(QStringLiteral("Pase no válido."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId);
        // Looks among voided lines too, unlike liveLine, so that an unknown line and a voided one
        // get different refusals.
        const auto found = std::find_if(account.lines.cbegin(), account.lines.cend(),
                                        [&](const OrderLine& line) { return line.id == lineId; });
        if (found == account.lines.cend())
            refuse(QStringLiteral("Línea no disponible."));
        // One sent unit is enough: a line of 3 with 1 sent keeps its course. Lines served at the
        // bar are stored as fully sent, so they are refused as well.
        if (found->voided || found->sent > 0)
            refuse(QStringLiteral("El pase enviado se conserva. Cambia el pase antes de enviar."));
        sql::exec(db, "UPDATE lines SET course = ? WHERE id = ?", course, lineId);
        scope.audit(QStringLiteral("lineCourse"), orderId,
                    found->name + QStringLiteral(" · pase ") + QString::number(course));
        return orderId;
    });
}

// Replaces the unit price of one line and leaves its reductions as they are, which is why the new
// price is held against both the line's discount and what the account has already collected.
std::optional<Receipt> LineAttributeOperations::customLinePrice(const QString& orderId, const QString& lineId,
                                                                qint64 price, const QString& reason,
                                                                const QString& operationId,
                                                                const OneOffAuthorization* authorization) {
    const QString trimmed = reason.trimmed();
    WriteRules rules = accountRules(permission::changePrice, authorization);
    rules.operationId = operationId;
    rules.request =
        Json{{"kind", "price"}, {"order", orderId}, {"line", lineId}, {"price", price}, {"reason", trimmed}};
    rules.validate = [&] {
        TpvOperations(m_store).guardPriceChange();
        if (price < 0 || price > kMaxPrice || trimmed.isEmpty())
            refuse(QStringLiteral("Indica precio y motivo."));
    };
    std::optional<Receipt> issued;
    // Stays false when the write answers a repeated operation id without running the callback; the
    // receipt then has to be read back at the end.
    bool ran = false;
    m_store.write(rules, [&](WriteScope& scope) {
        ran = true;
        SQLite::Database& db = scope.db();
        LineOperationsInternal::rejectNegativeLines(db, {lineId});
        const TabOrder account = internal(m_store).editable(db, orderId);
        const OrderLine* line = liveLine(account, lineId);
        // With 3 units going from 500 to 400, a total of 1500 falls to 1200: refused if 1300 is
        // already paid, accepted if 1000 is. The line itself must also cover its discount, so 3
        // units at 100 cannot carry a discount of 350. A line that is not found ends in the same
        // refusal.
        if (!line || line->quantity * price < line->discount ||
            account.total() + (price - line->unitCents) * line->quantity < account.paid)
            refuse(kBelowCollected);
        sql::exec(db, "UPDATE lines SET unitCents = ? WHERE id = ?", price, lineId);
        scope.audit(QStringLiteral("linePriceChanged"), lineId,
                    money(line->unitCents) + QStringLiteral(" → ") + money(price) + QStringLiteral(" · ") +
                        trimmed);
        // Comes after the update because it is handed only the order id and must find the new
        // price in the tables.
        issued = ReceiptOperationsInternal(m_store).finishReduction(db, orderId);
        return orderId;
    });
    return ran ? issued : receiptOf(m_store, orderId);
}

// Works out one amount over the lines concerned, checks it against the balance and the person's
// limit, and then splits it between those lines. Each share is written to the line's discount
// column and to its details, so both stay in step.
std::optional<Receipt> LineAttributeOperations::reducePrice(const PriceReduction& reduction,
                                                            const OneOffAuthorization* authorization) {
    const QString reason = reduction.reason.trimmed();
    const QString kind = reduction.invitation ? QStringLiteral("invitation") : QStringLiteral("discount");
    WriteRules rules =
        accountRules(reduction.invitation ? permission::invite : permission::discount, authorization);
    rules.operationId = reduction.operationId;
    // Turns an absent value into a JSON null, so that the request tells "no amount given" from an
    // amount of 0.
    const auto optional = [](const auto& value) { return value ? Json(*value) : Json(nullptr); };
    rules.request = Json{{"kind", "reduction"},
                         {"order", reduction.orderId},
                         {"line", optional(reduction.lineId)},
                         {"amount", optional(reduction.amount)},
                         {"percent", optional(reduction.percent)},
                         {"invitation", reduction.invitation},
                         {"reason", reason}};
    rules.validate = [&] {
        // True when exactly one of amount and percent is given. An invitation is exempt: with
        // neither, it covers the whole base.
        const bool oneMeasure = reduction.amount.has_value() != reduction.percent.has_value();
        if (reason.isEmpty() || (!reduction.invitation && !oneMeasure) ||
            (reduction.amount && *reduction.amount < 0) ||
            (reduction.percent && (*reduction.percent < 0 || *reduction.percent > 100)))
            refuse(QStringLiteral("Indica descuento válido y motivo."));
    };

    std::optional<Receipt> issued;
    bool ran = false;
    m_store.write(rules, [&](WriteScope& scope) {
        ran = true;
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, reduction.orderId);
        // Naming a negative line is refused, whereas a reduction of the whole account just passes
        // over such lines.
        if (reduction.lineId)
            LineOperationsInternal::rejectNegativeLines(db, {*reduction.lineId});
        QList<const OrderLine*> targets;
        QList<qint64> totals;
        qint64 base = 0;
        for (const OrderLine& line : account.lines) {
            if (line.voided || line.negative() || (reduction.lineId && line.id != *reduction.lineId))
                continue;
            // Targets and totals grow together, so position i means the same line in both, and in
            // the shares later on.
            targets.append(&line);
            totals.append(line.total());
            base += line.total();
        }
        qint64 amount = 0;
        // Adding 50 before the division rounds half a cent up: 15 percent of 1250 is 187.5 and
        // gives 188. If both measures come with an invitation, the percentage wins.
        if (reduction.percent)
            amount = (base * *reduction.percent + 50) / 100;
        else if (reduction.amount)
            amount = *reduction.amount;
        else
            amount = base;
        // No authorisation lifts a reduction beyond what there is to reduce: that refusal comes first.
        if (targets.isEmpty() || amount <= 0 || amount > base || account.total() - amount < account.paid)
            refuse(QStringLiteral("El descuento supera el saldo disponible; no modifica cobros."));
        const int limit = m_store.discountLimit(authorization);
        // Both sides are multiplied out, so no division rounds the limit away: at 10 percent of
        // 2000, 200 passes and 201 does not. Invitations are not held to this limit.
        if (!reduction.invitation && amount * 100 > limit * base)
            throw PermissionDenied(permission::discount);

        // The loop relies on getting one share per total, in the same order.
        const QList<qint64> shares = reductionShares(totals, amount);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const OrderLine& line = *targets[i];
            const qint64 share = shares[i];
            // Counts the discounts the line already has, so small ones cannot add up past the
            // limit. At 10 percent, a line of 1000 with 60 already off cannot take 50 more, since
            // 110 exceeds 100. The measure is the line's full price, before any reduction.
            if (!reduction.invitation &&
                (share + line.discountDetail()) * 100 > line.quantity * line.unitCents * limit)
                throw PermissionDenied(permission::discount);
            Json details = line.details;
            // Kind and reason describe the latest reduction only, while the amounts under
            // "discount" and "invitation" each keep adding up.
            details["adjustmentKind"] = kind;
            details[kind.toStdString()] =
                (reduction.invitation ? line.invitation() : line.discountDetail()) + share;
            details["adjustmentReason"] = reason;
            // The column adds up both kinds: a line with 60 of discount that receives 100 of
            // invitation ends at 160.
            sql::exec(db, "UPDATE lines SET discount = ?, details = ? WHERE id = ?", line.discount + share,
                      compactJson(details), line.id);
        }
        CashOperationsInternal(m_store).serviceEvent(db, reduction.orderId, kind, amount, reason,
                                                     scope.authorisedBy());
        scope.audit(kind, reduction.orderId, money(amount) + QStringLiteral(" · ") + reason);

        // Has to follow the loop, since it is handed only the order id and must find every share
        // already stored.
        issued = ReceiptOperationsInternal(m_store).finishReduction(db, reduction.orderId);
        return reduction.orderId;
    });
    return ran ? issued : receiptOf(m_store, reduction.orderId);
}

// Changes what later lines will be sold under and touches no price of the lines already there. The
// chosen id must be in the configured list, which is read inside the transaction.
void LineAttributeOperations::selectSaleTariff(const QString& orderId, const QString& tariffId,
                                               const QString& operationId,
                                               const OneOffAuthorization* authorization) {
    WriteRules rules = accountRules(permission::saleTariff, authorization);
    rules.operationId = operationId;
    rules.request = Json{{"kind", "saleTariff"}, {"order", orderId}, {"tariff", tariffId}};
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        const QList<Json> tariffs =
            CatalogueOperationsInternal(m_store).configurations(QStringLiteral("tariff"), db);
        const bool listed = std::any_of(tariffs.cbegin(), tariffs.cend(), [&](const Json& entry) {
            const Json* id = jsonField(entry, "id");
            return id && id->is_string() && toQString(id->get<std::string>()) == tariffId;
        });
        if (!listed)
            refuse(QStringLiteral("Tarifa no disponible."));
        // The account was read before the change, so its lines are stamped with the tariff in
        // force until now. Without this, unstamped lines would no longer show what they were sold
        // under.
        LineAttributeOperationsInternal(m_store).stampLineTariffs(db, account);
        // The order keeps two values: the chosen id as it is, and a built-in tariff beside it. An
        // id that findTariff does not know is stored with "barra" as the second.
        const QString builtIn = findTariff(tariffId) ? tariffId : QStringLiteral("barra");
        sql::exec(db, "UPDATE orders SET tariffId = ?, tariff = ? WHERE id = ?", tariffId, builtIn, orderId);
        scope.audit(QStringLiteral("saleTariffSelected"), orderId,
                    account.effectiveTariff() + QStringLiteral(" > ") + tariffId +
                        QStringLiteral(" · solo siguientes consumiciones; precios anteriores conservados"));
        return orderId;
    });
}

// Falls back to the id itself when the tariff is not listed or has no usable name, so callers have
// a text to store either way.
QString LineAttributeOperationsInternal::tariffName(SQLite::Database& transaction, const QString& tariffId) {
    for (const Json& entry :
         CatalogueOperationsInternal(m_store).configurations(QStringLiteral("tariff"), transaction)) {
        const Json* id = jsonField(entry, "id");
        if (!id || !id->is_string() || toQString(id->get<std::string>()) != tariffId)
            continue;
        const Json* name = jsonField(entry, "name");
        if (name && name->is_string() && !name->get<std::string>().empty())
            return toQString(name->get<std::string>());
        // The id has matched, so a missing or empty name ends the search and the id is returned.
        break;
    }
    return tariffId;
}

// Fills in the account's current tariff where a line has none, looking its name up once for all
// lines.
void LineAttributeOperationsInternal::stampLineTariffs(SQLite::Database& transaction,
                                                       const TabOrder& account) {
    const QString tariff = account.effectiveTariff();
    const QString name = tariffName(transaction, tariff);
    for (const OrderLine& line : account.lines) {
        // A stamp once given stays. On an account moved from A to B to C, lines sold under A keep
        // A at the second change, and only those still without a tariff receive B.
        if (line.voided || jsonField(line.details, "tariffId"))
            continue;
        Json details = line.details;
        details["tariffId"] = tariff;
        details["tariffName"] = name;
        sql::exec(transaction, "UPDATE lines SET details = ? WHERE id = ?", compactJson(details), line.id);
    }
}

} // namespace norvan
