// Lines typed at the till and priced quick modifiers.
#include "data/sale/free_item_operations.h"
#include "data/sale/free_item_operations_internal.h"
#include "data/sale/line_attribute_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/sale/floor_operations.h"
#include "data/sale/line_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"

#include <algorithm>

namespace norvan {

namespace {

// Measured with QString::size(), so in UTF-16 units, on the trimmed name.
constexpr qsizetype kMaxName = 60;
// In cents, so 100,000.00 a unit. With 999 units the product reaches 9,990,000,000, which no
// longer fits in 32 bits.
constexpr qint64 kMaxCents = 10'000'000;
constexpr qint64 kMaxUnits = 999;
// Serves as the id of both the family and the product. repeatBeverageRound compares against the
// same text written out, so the two must change together.
constexpr char kVarios[] = "norvan-varios";

const QString kAccountChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");

Json textList(const QStringList& texts) {
    // Starting from an array makes an empty list come out as [] and not as null.
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

} // namespace

// Called for every added item; OR IGNORE turns the later calls into no-ops. The family goes in
// first because the product names it.
void FreeItemOperationsInternal::ensureVarios(SQLite::Database& transaction) {
    sql::exec(
        transaction,
        "INSERT OR IGNORE INTO families(id, name, destination, active) VALUES (?, 'Varios', 'barra', 0)",
        kVarios);
    // The empty price object does no harm to a sale: each line stores its own price and VAT, taken
    // from the item or its parent.
    sql::exec(transaction,
              "INSERT OR IGNORE INTO products(id, name, family, destination, vat, prices, active, code) "
              "VALUES (?, 'Varios', ?, 'barra', 10, '{}', 0, '100')",
              kVarios, kVarios);
}

// Handles free items and extras on a line alike. The validation settles the final name and the
// request, and the write reads that name through the same variable, so the name must not be used
// before validation has run.
void FreeItemOperations::addFreeItem(const FreeItem& item, const OneOffAuthorization* authorization) {
    const bool extra = item.parentLineId.has_value();
    const QString destination = item.destination.trimmed();
    QString name = item.name.trimmed();
    WriteRules rules;
    rules.operationId = item.operationId;
    // Only a free item asks for the permission; an extra on an existing line passes an empty key.
    rules.permission = extra ? QString() : QString(permission::freeItem);
    rules.authorization = authorization;
    rules.sessionChanged = kAccountChanged;
    rules.validate = [&] {
        if (item.servedLocally && m_store.session().handheld)
            refuse(QStringLiteral("El comandero debe enviar la comanda explícitamente."));
        // A typed name is replaced as well when the setting forbids changing descriptions: "Tarta"
        // is then sold as "Varios". Extras keep the name they were given.
        if (!extra &&
            (name.isEmpty() || !TpvOperations(m_store).tpvBool(option::permitirModificarDescripcion)))
            name = QStringLiteral("Varios");
        // A price of zero is accepted, but zero units are not. Only the four listed VAT rates
        // pass.
        if (name.size() > kMaxName || item.cents < 0 || item.cents > kMaxCents ||
            !QList<qint64>{0, 4, 10, 21}.contains(item.vat) || item.quantity < 1 ||
            item.quantity > kMaxUnits || destination.isEmpty())
            refuse(QStringLiteral("Revisa nombre, precio, IVA y unidades."));
        // Built here and not beside the other rules because the name may just have been replaced,
        // and the request has to carry the one that is stored.
        rules.request = Json{{"kind", "freeItem"},
                             {"order", item.orderId},
                             {"name", name},
                             {"cents", item.cents},
                             {"vat", item.vat},
                             {"destination", item.destination},
                             {"quantity", item.quantity},
                             {"parent", extra ? Json(*item.parentLineId) : Json(nullptr)}};
        if (item.servedLocally)
            rules.request["servedLocally"] = true;
    };

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, item.orderId, /*allowPlan=*/true);
        FreeItemOperationsInternal::ensureVarios(db);
        const OrderLine* parent = nullptr;
        if (extra) {
            // A voided line does not count as a parent, so an extra cannot be hung on something
            // already cancelled.
            const auto found =
                std::find_if(account.lines.cbegin(), account.lines.cend(),
                             [&](const OrderLine& l) { return l.id == *item.parentLineId && !l.voided; });
            if (found == account.lines.cend())
                refuse(QStringLiteral("La línea a modificar ya no está activa."));
            // A supplement on units taken back would charge for them.
            LineOperationsInternal::rejectNegativeLines(db, {found->id});
            // Points into the account's own list, which stays unchanged until the end of this
            // callback.
            parent = &*found;
        }

        // Extras share the "Varios" product with free items; the freeItem flag is what tells the
        // two apart.
        Json details = {
            {"productId", kVarios}, {"family", kVarios}, {"familyName", "Varios"}, {"freeItem", !extra}};
        if (item.servedLocally) {
            const LocalRequestStamp stamp = FloorOperations(m_store).localRequestStamp(account);
            details["servedLocally"] = true;
            details["localOrderedAt"] = stamp.localOrderedAt;
            details["localOrderedBy"] = stamp.localOrderedBy;
            if (parent && parent->servedLocally()) {
                // An extra follows its parent's round over the fresh stamp, even a closed one.
                // Added to a line of round 2, it is stored under round 2 and will not be gathered
                // into round 3. A key the parent lacks leaves the fresh value in place.
                for (const char* key :
                     {"localOrderedAt", "localOrderedBy", "round", "roundAt", "roundBy", "roundClock"}) {
                    if (const Json* value = jsonField(parent->details, key))
                        details[key] = *value;
                }
            }
        }
        // An extra keeps the tariff its parent was sold under, even if the account has since moved
        // to another. Without a parent stamp the account's current tariff is used.
        const Json* parentTariff = parent ? jsonField(parent->details, "tariffId") : nullptr;
        const Json* parentTariffName = parent ? jsonField(parent->details, "tariffName") : nullptr;
        details["tariffId"] = parentTariff ? *parentTariff : Json(account.effectiveTariff());
        details["tariffName"] =
            parentTariffName
                ? *parentTariffName
                : Json(LineAttributeOperationsInternal(m_store).tariffName(db, account.effectiveTariff()));
        details["freeName"] = name;
        if (parent)
            details["modifierOf"] = parent->id;
        details["options"] = Json::array();
        details["allergens"] = textList(parent ? parent->allergens() : QStringList());
        details["destinations"] = textList(parent ? parent->destinations() : QStringList{destination});

        // An extra "Hielo" on "Café" reads "+ Hielo · Café" and a free item "Tarta" reads "Varios:
        // Tarta"; the bare name is not doubled into "Varios: Varios".
        const QString lineName = parent ? QStringLiteral("+ ") + name + QStringLiteral(" · ") + parent->name
                                 : name == QLatin1String("Varios") ? name
                                                                   : QStringLiteral("Varios: ") + name;
        // Course 0 is what stampLocalRound keeps for a repeat, so a free item for "barra" lands
        // among the drinks and one for another destination does not.
        const qint64 course = parent ? parent->course : destination == QLatin1String("barra") ? 0 : 1;
        // For an extra the parent's VAT, destination, course and seat win over the item's own
        // values, but price and quantity are those of the item. Served at the bar, its units are
        // stored as already sent.
        sql::exec(
            db,
            "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
            "note, voided, extraRound, details, course, seat, discount) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '', 0, ?, ?, ?, ?, 0)",
            newId(), item.orderId, kVarios, lineName, item.quantity, item.servedLocally ? item.quantity : 0,
            item.cents, parent ? parent->vat : item.vat, parent ? parent->destination : destination,
            account.partAmount ? 1 : 0, compactJson(details), course, parent ? parent->seat : 0);
        scope.audit(extra ? QStringLiteral("quickModifierAdded") : QStringLiteral("freeItemAdded"),
                    item.orderId,
                    QString::number(item.quantity) + QStringLiteral(" x ") + name + QStringLiteral(" · ") +
                        money(item.quantity * item.cents));
        return item.orderId;
    });
}

} // namespace norvan
