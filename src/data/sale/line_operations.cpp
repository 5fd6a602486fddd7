// Lines put on an account and their texts changed.
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/sale/line_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/printing/comanda_text.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/product.h"

#include <array>

namespace norvan {

namespace {

// Shown when the session differs at the time of the write. The product add and the rename share
// it.
const QString kAccountChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");
// Upper bound, inclusive, for the units of one negative line: 1 and 99 pass, 0 and 100 are
// refused.
constexpr qint64 kMaxNegativeUnits = 99;
constexpr qint64 kMaxProductPrice = 10'000'000;
// Keys that saveProduct both validates and writes into the product's prices. One list serves both
// loops, so a tariff added here becomes mandatory for every product saved through it.
constexpr std::array<const char*, 3> kBuiltInTariffs{"barra", "salon", "terraza"};

// The live (or, when asked, any) line of the account with the id.
const OrderLine* lineOf(const TabOrder& account, const QString& lineId, bool liveOnly) {
    // The result points into `account.lines`, so it is valid only while the caller keeps that
    // account alive and unchanged. Null means no match, and callers must check it before use.
    for (const OrderLine& line : account.lines) {
        if (line.id == lineId && !(liveOnly && line.voided))
            return &line;
    }
    return nullptr;
}

// Empty when no format was chosen, when the id is not among the product's formats, or when the
// entry has no text name. The caller then falls back to the product's name alone.
QString formatName(const Product& product, const std::optional<QString>& formatId) {
    if (!formatId)
        return {};
    for (const Json& format : product.formats()) {
        const Json* id = jsonField(format, "id");
        const Json* name = jsonField(format, "name");
        if (id && id->is_string() && toQString(id->get<std::string>()) == *formatId && name &&
            name->is_string())
            return toQString(name->get<std::string>());
    }
    return {};
}

} // namespace

// The text is composed once and the same text goes to each destination, so `rows` must make sense
// to every one of them. Callers pass the line as it was before their update and check beforehand
// that units were sent.
void LineOperationsInternal::queueNotices(SQLite::Database& transaction, const TabOrder& account,
                                          const OrderLine& line, bool voided, const QStringList& rows) {
    const NoticeKind kind = voided ? NoticeKind::voidedUnits : NoticeKind::modification;
    const QString text = noticeText(kind, account, rows);
    // A change marks the units it is about until it prints; voided units are gone from the account.
    const QList<PrintJobLine> about =
        voided ? QList<PrintJobLine>() : QList<PrintJobLine>{{line.id, line.kitchenSent()}};
    // Repeated destinations are dropped so that one place does not print the same change twice: A,
    // B, A gives one notice for A and one for B.
    QStringList destinations;
    for (const QString& destination : line.destinations()) {
        if (!destinations.contains(destination))
            destinations.append(destination);
    }
    PrintJobOperationsInternal jobs(m_store);
    for (const QString& destination : destinations)
        jobs.enqueueNotice(transaction, destination, text, account.id, noticeKey(kind), about);
}

// The lookup, the price and the insert are left to addConfigured, which works on this write's own
// database handle and so belongs to the same transaction.
void LineOperations::addProduct(const QString& orderId, const QString& productId) {
    WriteRules rules;
    rules.sessionChanged = kAccountChanged;
    m_store.write(rules, [&](WriteScope& scope) {
        CatalogueOperationsInternal(m_store).addConfigured(scope.db(), orderId, productId);
    });
}

// Prices the units from the catalogue, checks that the account can bear the deduction, writes one
// line marked negative, and then lets the reduction settle the account. All of it happens in one
// write, so a refusal at any step leaves no line behind.
void LineOperations::addNegativeUnits(const QString& orderId, const QString& productId, const QString& reason,
                                      const QString& operationId, const std::optional<QString>& formatId,
                                      qint64 units, const OneOffAuthorization* authorization) {
    const QString trimmed = reason.trimmed();
    WriteRules rules;
    rules.operationId = operationId;
    // The request carries the trimmed reason, so two calls that differ only in outer spaces
    // describe the same operation.
    rules.request = Json{{"kind", "negative"},   {"order", orderId},
                         {"product", productId}, {"format", formatId ? Json(*formatId) : Json(nullptr)},
                         {"quantity", units},    {"reason", trimmed}};
    rules.permission = permission::refund;
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Vuelve a intentarlo.");
    rules.validate = [&] {
        if (trimmed.isEmpty() || units < 1 || units > kMaxNegativeUnits)
            refuse(QStringLiteral("Indica cuántas unidades y el motivo."));
    };

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Read inside the transaction, so the total and the paid amount checked below belong to
        // the same state the line is added to.
        const TabOrder account = internal(m_store).editable(db, orderId);
        const auto row = sql::row(db, "SELECT * FROM products WHERE id = ?", productId);
        if (!row)
            refuse(QStringLiteral("Artículo no disponible."));
        const Product product = Product::fromRow(*row);
        if (product.askPrice())
            refuse(QStringLiteral("Este artículo pide precio: no tiene un precio de carta que devolver. Usa "
                                  "«Anular» en la línea o «Devolver unidades» en su ticket (Tickets)."));
        // The price is today's catalogue price under the account's tariff, not what an earlier
        // line was sold at. An item sold at a hand-set 100 cents but listed at 150 is deducted at
        // 150.
        const qint64 unit =
            CatalogueOperations(m_store).cataloguePrice(product, account.effectiveTariff(), formatId);
        const qint64 amount = unit * units;
        const qint64 newTotal = account.total() - amount;
        // Equality passes, since an account may come down to exactly what was paid. With a total
        // of 2000 and 3 units at 250, the new total is 1250: accepted if 1250 was paid, refused if
        // 1500 was.
        if (newTotal < account.paid || newTotal < 0)
            refuse(QStringLiteral("La cuenta quedaría en negativo. Para devolver dinero de un ticket cobrado "
                                  "usa «Devolver unidades» en su ficha (Tickets)."));

        // The name is copied into the line, so it no longer depends on the family's row. A family
        // that is not found leaves an empty name and does not stop the operation.
        const QString familyName =
            sql::text(db, "SELECT name FROM families WHERE id = ?", product.family).value_or(QString());
        const QString format = formatName(product, formatId);
        const QString name = format.isEmpty() ? product.name : product.name + QStringLiteral(" · ") + format;
        // The row stores quantity and unit price as positive numbers, so the `negative` flag is
        // the only thing in it that tells it from a sale. It must stay a JSON true, because
        // rejectNegativeLines tests for exactly that.
        const Json details = {{"productId", product.id},
                              {"tariffId", account.effectiveTariff()},
                              {"family", product.family},
                              {"familyName", familyName},
                              {"formatId", formatId ? Json(*formatId) : Json(nullptr)},
                              {"negative", true},
                              {"reason", trimmed},
                              {"by", scope.actor().name}};
        // `units` is bound twice, as quantity and as sent: 2 units give 2 and 2, which leaves none
        // waiting to be sent.
        sql::exec(
            db,
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided, extraRound, details, course, seat, discount) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', 0, 0, ?, 0, 0, 0)",
            newId(), orderId, product.id, name, units, units, unit, product.vat, product.destination,
            compactJson(details));
        scope.audit(QStringLiteral("negativeLine"), orderId,
                    QStringLiteral("−") + QString::number(units) + QLatin1Char(' ') + name +
                        QStringLiteral(" · ") + money(amount) + QStringLiteral(" · ") + trimmed);

        // Must follow the insert, because the new row is what lowers the total that settling has
        // to look at.
        ReceiptOperationsInternal(m_store).finishReduction(db, orderId);
        return orderId;
    });
}

void LineOperations::saveProduct(const QString& family, const QString& name,
                                 const QHash<QString, qint64>& prices, qint64 vat,
                                 const OneOffAuthorization* authorization) {
    const QString trimmed = name.trimmed();
    WriteRules rules;
    rules.permission = permission::editCatalogue;
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Vuelve a guardar.");
    rules.stock = false;
    // A tariff absent from `prices` fails the check, and the test against constEnd comes before
    // the dereference to make that lookup valid. A price of 0 is accepted, and so is
    // kMaxProductPrice itself.
    rules.validate = [&] {
        bool valid = !trimmed.isEmpty() && (vat == 0 || vat == 4 || vat == 10 || vat == 21);
        for (const char* tariff : kBuiltInTariffs) {
            const auto price = prices.constFind(QString::fromLatin1(tariff));
            valid = valid && price != prices.constEnd() && *price >= 0 && *price <= kMaxProductPrice;
        }
        if (!valid)
            refuse(QStringLiteral("Revisa el artículo y sus tres tarifas."));
    };

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // The caller may give the family's id or its name, so the same text is bound twice.
        // Inactive families do not match.
        const auto found = sql::row(
            db, "SELECT id, destination FROM families WHERE active = 1 AND (id = ? OR name = ?) LIMIT 1",
            family, family);
        if (!found)
            refuse(QStringLiteral("Selecciona una familia existente."));
        // Only the built-in tariffs are copied, so other keys in `prices` are dropped. value()
        // would turn a missing tariff into 0; the validation above is what refuses that case.
        Json tariffPrices = Json::object();
        for (const char* tariff : kBuiltInTariffs)
            tariffPrices[tariff] = prices.value(QString::fromLatin1(tariff));
        // Family id and destination come from the row found, not from the caller's text. The
        // product keeps its own copy of the destination.
        sql::exec(db,
                  "INSERT INTO products(id, name, family, destination, vat, prices, active) "
                  "VALUES (?, ?, ?, ?, ?, ?, 1)",
                  newId(), trimmed, rowText(*found, "id"), rowText(*found, "destination"), vat,
                  compactJson(tariffPrices));
        scope.audit(QStringLiteral("productSaved"), trimmed);
    });
}

// Renames a live line only. Product, price and units stay as they are.
void LineOperations::changeLineName(const QString& orderId, const QString& lineId, const QString& name) {
    const QString trimmed = name.trimmed();
    WriteRules rules;
    rules.sessionChanged = kAccountChanged;
    rules.validate = [&] {
        if (trimmed.isEmpty() || trimmed.size() > 80)
            refuse(QStringLiteral("Escribe una descripción de 1 a 80 letras."));
    };

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId);
        const OrderLine* line = lineOf(account, lineId, /*liveOnly=*/true);
        // The code below dereferences `line`, so it relies on refuse never returning.
        if (!line)
            refuse(QStringLiteral("La línea no está disponible."));
        // An unchanged name leaves before any update, notice or audit entry.
        if (trimmed == line->name)
            return;
        // Only the first rename records the original. Going from A to B and then to C keeps A,
        // because the second rename finds the key already there.
        Json details = line->details;
        if (!jsonField(details, "originalName"))
            details["originalName"] = line->name;
        sql::exec(db, "UPDATE lines SET name = ?, details = ? WHERE id = ?", trimmed, compactJson(details),
                  line->id);
        // `line` still holds the old name after the update, which the notice and the audit entry
        // need. With 2 units sent, the first row shows 2 and the old name, the second the new
        // name. With none sent, no notice is queued.
        if (const qint64 sent = line->kitchenSent(); sent > 0)
            LineOperationsInternal(m_store).queueNotices(
                db, account, *line, /*voided=*/false,
                {QString::number(sent) + QStringLiteral(" x ") + ticketLine(line->name),
                 QStringLiteral("AHORA: ") + ticketLine(trimmed)});
        scope.audit(QStringLiteral("lineNameChanged"), orderId, line->name + QStringLiteral(" → ") + trimmed);
    });
}

void LineOperations::changeLineNote(const QString& orderId, const QString& lineId, const QString& note,
                                    const std::optional<QString>& operationId) {
    const QString trimmed = note.trimmed();
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "lineNote"}, {"order", orderId}, {"line", lineId}, {"note", trimmed}};
    // The person alone is compared: a note is no right's business.
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.sessionChanged = QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                                          "nada: revisa la cuenta y vuelve a cobrar.");
    // The length is measured before trimming, so outer spaces count towards the 250. An empty note
    // is valid and clears the stored one.
    rules.validate = [&] {
        if (note.size() > 250)
            refuse(QStringLiteral("La nota admite 250 caracteres."));
    };

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        // Voided lines are searched too, so that a voided line gets its own message instead of the
        // one for an unknown id.
        const OrderLine* line = lineOf(account, lineId, /*liveOnly=*/false);
        if (!line)
            refuse(QStringLiteral("La línea no está disponible."));
        if (line->voided)
            refuse(QStringLiteral("La línea está anulada."));
        // An unchanged note answers like a successful change but prints and audits nothing.
        if (trimmed == line->note)
            return orderId;
        sql::exec(db, "UPDATE lines SET note = ? WHERE id = ?", trimmed, line->id);
        // An empty note is printed as words, so that adding a first note or removing the last one
        // still reads clearly on the notice.
        const auto shown = [](const QString& text) {
            return text.isEmpty() ? QStringLiteral("Sin nota") : ticketLine(text);
        };
        if (const qint64 sent = line->kitchenSent(); sent > 0)
            LineOperationsInternal(m_store).queueNotices(
                db, account, *line, /*voided=*/false,
                {QString::number(sent) + QStringLiteral(" x ") + ticketLine(line->name),
                 QStringLiteral("Nota anterior: ") + shown(line->note),
                 QStringLiteral("NOTA NUEVA: ") + shown(trimmed)});
        // The audit entry names the line only; neither the old note nor the new one is recorded in
        // it.
        scope.audit(QStringLiteral("lineNoteChanged"), orderId, line->name);
        return orderId;
    });
}

void LineOperationsInternal::rejectNegativeLines(SQLite::Database& transaction, const QStringList& lineIds) {
    for (const QString& id : lineIds) {
        const auto details = sql::text(transaction, "SELECT details FROM lines WHERE id = ?", id);
        // The first negative line found refuses the whole list, so callers should run this before
        // they change any of the lines.
        if (details && isExactlyTrue(parseJson(*details), "negative"))
            refuse(QStringLiteral("Una línea en negativo solo se puede quitar. Si te equivocaste, quítala y "
                                  "vuelve a ponerla."));
    }
}

// Copies one row per reserved product with the same amount per unit but 0 units, so the copy by
// itself reserves nothing more. The new id fills the first placeholder and the old id the second.
// A line without reservations adds no rows.
void LineOperationsInternal::carryRecipeReservation(SQLite::Database& transaction, const QString& lineId,
                                                    const QString& newLineId) {
    sql::exec(transaction,
              "INSERT INTO stockRecipeReservations(lineId, productId, perUnitMilli, units) "
              "SELECT ?, productId, perUnitMilli, 0 FROM stockRecipeReservations WHERE lineId = ?",
              newLineId, lineId);
}

} // namespace norvan
