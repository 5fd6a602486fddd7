// Derived tariffs: checking, saving and previewing a tariff's price rule.
#include "data/catalogue/tariff_rule_operations.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/catalogue/tariff_rule_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "data/store/write_scope.h"
#include "domain/json_fields.h"
#include "domain/product.h"

namespace norvan {

namespace {

// Bounds that checkRule applies, both ends included. A fixed amount may move a price by up to
// 100000 cents, 1.000 €, either way.
constexpr qint64 kMaxCents = 100000;
// A hundredth of a percent per unit: -9999 is -99,99 %, one step short of taking the whole price
// away, and 100000 is +1.000 %.
constexpr qint64 kMinBasisPoints = -9999;
constexpr qint64 kMaxBasisPoints = 100000;

// Falls back to the id when the tariff is not in the list, so an audit text can still point at a
// base that has since left the active ones.
QString nameOf(const QList<Json>& tariffs, const QString& id) {
    const std::optional<Json> tariff = TariffRuleOperationsInternal::listedTariff(tariffs, id);
    return tariff ? jsonTextForm(tariff->value("name", Json())) : id;
}

// An empty list gives an empty array, not null, so "ownPrices" is stored as an array even when
// nothing is in it.
Json textArray(const QStringList& list) {
    Json array = Json::array();
    for (const QString& entry : list)
        array.push_back(entry);
    return array;
}

// The prices of one product or format brought in line with a rule change.
struct Settling {
    // The string and both maps are held by reference: they must outlive the object, which
    // saveTariffRule keeps local to its transaction.
    const QString& tariffId;
    const TariffRuleMap& before;
    const TariffRuleMap& after;
    // Also true when one rule replaces another; hadRule matters only for a removal.
    bool adding;  // a new rule, else a removal
    bool hadRule; // the tariff had a rule before
    bool keepDifferent;
    qint64 fixed = 0;
    qint64 kept = 0;

    // Whether the price object or own list changed.
    bool settle(Json& prices, QStringList& own, bool format) {
        // A price in the own list does not follow the rule, so neither setting nor removing one
        // may touch it.
        if (own.contains(tariffId))
            return false;
        // The price charged up to now, under the rules before the change. With none there is
        // nothing to preserve, and no price is invented.
        const std::optional<qint64> now = TariffRules::ruledPrice(prices, tariffId, own, format, before);
        if (!now)
            return false;
        if (adding) {
            const std::optional<qint64> next = TariffRules::ruledPrice(prices, tariffId, own, format, after);
            // Without keepDifferent nothing is stored and the price simply follows the new rule.
            // With it, a price of 250 that the rule would turn into 275 is stored as 250 and
            // marked own; one that stays at 250 is left to the rule. A price the new rule would
            // leave empty differs too, so it is kept.
            if (!keepDifferent || next == now)
                return false;
            prices[tariffId.toStdString()] = *now;
            // The mark has to go with the stored price: it is what makes later rule changes skip
            // this entry.
            own.append(tariffId);
            ++kept;
            return true;
        }
        // Asks what would remain with no rules at all. If the stored price is 200 and the rule
        // gave 220, then 220 is written so that the removal does not move the price; if both are
        // 220 there is nothing to write. The tariff is not added to the own list, so a rule set
        // later governs this price again.
        if (!hadRule || TariffRules::ruledPrice(prices, tariffId, {}, format, {}) == now)
            return false;
        prices[tariffId.toStdString()] = *now;
        ++fixed;
        return true;
    }
};

} // namespace

// Ids are compared in their text form, and the entry is returned as a copy that does not depend on
// the list.
std::optional<Json> TariffRuleOperationsInternal::listedTariff(const QList<Json>& tariffs,
                                                               const QString& id) {
    for (const Json& tariff : tariffs) {
        if (jsonTextForm(tariff.value("id", Json())) == id)
            return tariff;
    }
    return std::nullopt;
}

// Callers read and insert by key straight away, which needs an object: an array or a number in the
// column would make those accesses fail.
Json TariffRuleOperationsInternal::storedData(const QString& text) {
    Json parsed = parseJson(text);
    return parsed.is_object() ? parsed : Json::object();
}

// --- Reads on a transaction ----------------------------------------------------------------------------

TariffRuleMap TariffRuleOperationsInternal::activeRules(SQLite::Database& executor) {
    TariffRuleMap rules;
    for (const Row& row :
         sql::rows(executor, "SELECT id, data FROM catalogueConfigs WHERE kind = 'tariff' AND active = 1")) {
        const Json data = TariffRuleOperationsInternal::storedData(rowTextOr(row, "data"));
        if (const Json* stored = jsonField(data, "rule")) {
            // A tariff whose rule cannot be read is absent from the map, so the checks treat it as
            // one with prices of its own and accept it as a base.
            if (const auto rule = TariffRule::fromJson(*stored))
                rules.insert(rowText(row, "id"), *rule);
        }
    }
    return rules;
}

// The base sits inside the JSON data, so each active tariff is parsed and compared here instead of
// in the query. A rule that cannot be read does not block.
void TariffRuleOperationsInternal::requireNoDerivedTariff(SQLite::Database& executor, const QString& baseId) {
    for (const Row& row : sql::rows(executor, "SELECT name, data FROM catalogueConfigs "
                                              "WHERE kind = 'tariff' AND active = 1 ORDER BY name")) {
        const Json data = TariffRuleOperationsInternal::storedData(rowTextOr(row, "data"));
        const Json* stored = jsonField(data, "rule");
        const auto rule = stored ? TariffRule::fromJson(*stored) : std::nullopt;
        if (rule && rule->base == baseId)
            throw PosException(QStringLiteral("«") + rowTextOr(row, "name") +
                               QStringLiteral("» se calcula a partir de esta tarifa. Quita antes esa regla "
                                              "de precio."));
    }
}

void TariffRuleOperationsInternal::requireTariffId(SQLite::Database& executor, const QString& tariffId) {
    const std::optional<QString> kind =
        sql::text(executor, "SELECT kind FROM catalogueConfigs WHERE id = ?", tariffId);
    // No row at all passes, because the save's upsert then creates it. A row of another kind must
    // refuse: the upsert conflicts on the id alone and would overwrite that row's name and data
    // while leaving its kind.
    if (kind && *kind != QLatin1String(catalogueKind::tariff))
        refuse("Esta configuración está retirada o es de otro tipo.");
}

// --- Checks --------------------------------------------------------------------------------------------

void TariffRuleOperations::checkRule(const QString& tariffId, const std::optional<TariffRule>& rule,
                                     const QList<Json>& activeTariffs, const TariffRuleMap& otherRules) {
    if (!TariffRuleOperationsInternal::listedTariff(activeTariffs, tariffId))
        refuse("La tarifa no está activa.");
    if (!rule)
        return;
    // A tariff based on itself would have no starting price, hence the first test.
    if (rule->base == tariffId || !TariffRuleOperationsInternal::listedTariff(activeTariffs, rule->base))
        refuse("Elige otra tarifa activa como base.");
    // This check and the next keep derivation one level deep. If B derives from A, C may not start
    // from B; and A may not take a rule while B depends on it. Cycles are ruled out by the same
    // two checks.
    if (otherRules.contains(rule->base))
        refuse("La tarifa base ya se calcula con otra regla. Elige una tarifa con precios propios.");
    for (auto other = otherRules.cbegin(); other != otherRules.cend(); ++other) {
        if (other.key() != tariffId && other->base == tariffId)
            refuse("Otra tarifa se calcula a partir de esta. Quita antes esa regla.");
    }
    // A rule is a percentage when basisPoints is set, otherwise an amount in cents, and only the
    // matching limits apply. So -9999 basis points pass and -10000 are refused.
    const bool inBounds = rule->basisPoints
                              ? *rule->basisPoints >= kMinBasisPoints && *rule->basisPoints <= kMaxBasisPoints
                              : rule->cents >= -kMaxCents && rule->cents <= kMaxCents;
    if (!inBounds)
        refuse("La regla no es razonable: hasta 1.000 € arriba o abajo, o de -99,99 % a +1.000 %.");
}

// --- Saving --------------------------------------------------------------------------------------------

void TariffRuleOperations::saveTariffRule(const QString& tariffId, const std::optional<TariffRule>& rule,
                                          const QString& operationId, bool keepDifferent) {
    WriteRules rules;
    rules.permission = permission::editCatalogue;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Revisa la tarifa y vuelve a guardar.");
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.validate = [&] {
        if (operationId.trimmed().isEmpty())
            refuse("Falta el identificador de la operación.");
    };
    rules.operationId = operationId;
    // Holds each input that shapes the result; a removal is recorded as a null rule.
    rules.request = Json{{"kind", "tariffRule"},
                         {"tariff", tariffId},
                         {"rule", rule ? rule->toJson() : Json()},
                         {"keep", keepDifferent}};

    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // The tariffs and rules are read on the write's own connection, so the checks judge the
        // same state that the updates below change.
        const QList<Json> active = CatalogueOperationsInternal(m_store).configurations(
            QString::fromLatin1(catalogueKind::tariff), db);
        TariffRuleMap others = TariffRuleOperationsInternal::activeRules(db);
        // Taking the tariff's rule out of the map leaves exactly the other rules, as checkRule
        // expects, and hands back the old one for settling and for the audit.
        const std::optional<TariffRule> previous =
            others.contains(tariffId) ? std::optional<TariffRule>(others.take(tariffId)) : std::nullopt;
        checkRule(tariffId, rule, active, others);
        TariffRuleOperationsInternal::requireTariffId(db, tariffId);

        // Both maps start from the same other rules and differ at most in this tariff's entry, so
        // a price that differs between them moved because of this change alone.
        TariffRuleMap before = others;
        if (previous)
            before.insert(tariffId, *previous);
        TariffRuleMap after = others;
        if (rule)
            after.insert(tariffId, *rule);
        Settling settling{tariffId, before, after, rule.has_value(), previous.has_value(), keepDifferent};
        // The query has no filter, so each product row is settled, not just those the preview
        // walks. The rows are read into a list before the first update.
        for (const Row& product : sql::rows(db, "SELECT id, prices, details FROM products")) {
            Json details = TariffRuleOperationsInternal::storedData(rowTextOr(product, "details"));
            // The preview skips these products as well; the two tests must stay alike or it would
            // announce changes that the save does not make.
            if (isExactlyTrue(details, "askPrice"))
                continue;
            Json prices = TariffRuleOperationsInternal::storedData(rowTextOr(product, "prices"));
            QStringList own = jsonTextList(details, "ownPrices");
            bool settled = settling.settle(prices, own, false);
            // Read once: the pointer goes stale when "ownPrices" is inserted below.
            const Json* formats = jsonField(details, "formats");
            const bool hasFormats = formats && formats->is_array();
            Json settledFormats = hasFormats ? *formats : Json::array();
            for (Json& format : settledFormats) {
                // An entry that is not an object is left in the array as it stands.
                if (!format.is_object())
                    continue;
                Json formatPrices = format.value("prices", Json::object());
                QStringList formatOwn = jsonTextList(format, "ownPrices");
                if (settling.settle(formatPrices, formatOwn, true)) {
                    format["prices"] = formatPrices;
                    format["ownPrices"] = textArray(formatOwn);
                    // One flag covers the product and its variants, so a change in any of them
                    // leads to a single update of the row.
                    settled = true;
                }
            }
            if (!settled)
                continue;
            // Written even if only a variant changed, in which case a product without own prices
            // gains an empty list.
            details["ownPrices"] = textArray(own);
            if (hasFormats)
                details["formats"] = std::move(settledFormats);
            sql::exec(db, "UPDATE products SET prices = ?, details = ? WHERE id = ?", compactJson(prices),
                      compactJson(details), rowText(product, "id"));
        }

        Json data = TariffRuleOperationsInternal::storedData(
            sql::text(db, "SELECT data FROM catalogueConfigs WHERE id = ? AND active = 1", tariffId)
                .value_or(QString()));
        // Only the "rule" key is touched, so the tariff's other data survives. Erasing a key that
        // is absent does nothing.
        if (rule)
            data["rule"] = rule->toJson();
        else
            data.erase("rule");
        const QString name = nameOf(active, tariffId);
        // An upsert: a replace would first delete a row that shares the id.
        sql::exec(db,
                  "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, 'tariff', ?, ?, 1) "
                  "ON CONFLICT(id) DO UPDATE SET name = excluded.name, data = excluded.data, active = 1",
                  tariffId, name, compactJson(data));

        const auto described = [&](const TariffRule& shown) {
            return shown.describe(nameOf(active, shown.base));
        };
        QString detail =
            name + QStringLiteral(": ") + (rule ? described(*rule) : QStringLiteral("sin regla"));
        if (previous)
            detail += QStringLiteral(" (antes ") + described(*previous) + QLatin1Char(')');
        // A save adds to one counter at most: a removal fixes prices and a new rule keeps them.
        if (settling.fixed > 0)
            detail +=
                QStringLiteral(" · ") + QString::number(settling.fixed) + QStringLiteral(" precios fijados");
        if (settling.kept > 0)
            detail += QStringLiteral(" · ") + QString::number(settling.kept) +
                      QStringLiteral(" precios propios conservados");
        detail += QStringLiteral(" · tickets y consumos servidos sin cambios");
        scope.audit(QStringLiteral("tariffRuleSaved"), tariffId, detail);
        return QStringLiteral("ok");
    });
    // The preview takes the cached rules as today's state. Without this reload, after the write,
    // it would go on comparing against the old rule.
    TariffRules(m_store).loadTariffRules();
}

// --- Preview -------------------------------------------------------------------------------------------

TariffRulePreview TariffRuleOperations::tariffRulePreview(const QString& tariffId,
                                                          const std::optional<TariffRule>& rule) {
    m_store.requirePermission(permission::editCatalogue);
    // A copy, left unchanged as the "before" side, while `after` first loses this tariff's rule
    // for the check and then gains the proposed one.
    const TariffRuleMap cache = m_store.caches().tariffRules;
    TariffRuleMap after = cache;
    after.remove(tariffId);
    checkRule(tariffId, rule,
              CatalogueOperations(m_store).configurations(QString::fromLatin1(catalogueKind::tariff)), after);
    TariffRuleOperationsInternal::requireTariffId(internal(m_store).database(), tariffId);
    if (rule)
        after.insert(tariffId, *rule);

    TariffRulePreview preview;
    // One price object (a product's or a variant's) compared before and after; false when it has
    // no price for the tariff either way.
    const auto compare = [&](const QString& name, const Json& prices, const QStringList& own, bool format,
                             qint64& considered, qint64& changed) {
        const auto now = TariffRules::ruledPrice(prices, tariffId, own, format, cache);
        const auto next = TariffRules::ruledPrice(prices, tariffId, own, format, after);
        if (!now && !next)
            return false;
        // A price that appears or disappears also counts as changed; its sample shows 0 on the
        // empty side.
        if (now != next) {
            // Only the samples are capped; the counters go on past the limit.
            if (preview.samples.size() < TariffRulePreview::kMaxSamples)
                preview.samples.append({name, now.value_or(0), next.value_or(0)});
            ++changed;
            // The same conditions under which Settling::settle keeps a price: a rule is being set,
            // the price is not own, there was one before and it would change.
            if (rule && !own.contains(tariffId) && now)
                ++preview.keepable;
        }
        ++considered;
        return true;
    };
    for (const Product& product : CatalogueOperations(m_store).products()) {
        if (isExactlyTrue(product.details, "askPrice"))
            continue;
        const QStringList own = jsonTextList(product.details, "ownPrices");
        // compare must stay on the left of the test: it does the counting, and with the operands
        // swapped it would be skipped for each product without an own price.
        if (compare(product.name, product.prices, own, false, preview.products, preview.changed) &&
            own.contains(tariffId))
            ++preview.owned;
        const Json* formats = jsonField(product.details, "formats");
        if (!formats || !formats->is_array())
            continue;
        for (const Json& format : *formats) {
            if (!format.is_object())
                continue;
            // The result is dropped because variants do not count towards `owned`.
            compare(product.name + QStringLiteral(" · ") + jsonTextForm(format.value("name", Json())),
                    format.value("prices", Json::object()), jsonTextList(format, "ownPrices"), true,
                    preview.variants, preview.variantsChanged);
        }
    }
    return preview;
}

} // namespace norvan
