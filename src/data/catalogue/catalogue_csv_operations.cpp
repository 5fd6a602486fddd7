/*
 * Turns the active products into text records, gathers what an edited file is checked against, and
 * writes the checked records back. Between the check and the import the catalogue may change, so
 * importRecords does not rely on an earlier state() but reads families and archived products again
 * inside its write. All records share one transaction: the rows go in first, the recipes are
 * validated afterwards, and a refusal at either stage abandons the whole file.
 */
#include "data/catalogue/catalogue_csv_operations.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/stock_recipes_internal.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/staff_permission_keys.h"
#include "data/store/tariff_rules.h"
#include "data/store/write_scope.h"
#include "domain/json_fields.h"
#include "domain/pos_exception.h"

namespace norvan {

// Prices go out as the tariff rules give them, which may differ from the stored ones. Just the
// tariffs present in the product's stored prices are exported.
QList<QStringList> CatalogueCsvOperations::exportRecords() {
    const TariffRules rules(m_store);
    QList<QStringList> records;
    for (const Product& product : CatalogueOperations(m_store).products()) {
        const QStringList own = jsonTextList(product.details, "ownPrices");
        Json prices = Json::object();
        for (auto it = product.prices.begin(); it != product.prices.end(); ++it) {
            // The product's ownPrices list is passed along with its prices; where the rules give
            // no price, the stored value stands.
            const std::optional<qint64> ruled =
                rules.ruledPrice(product.prices, QString::fromStdString(it.key()), own);
            prices[it.key()] = ruled ? Json(*ruled) : it.value();
        }
        records.append({product.id, product.name, product.family, QString::number(product.vat), product.code,
                        compactJson(prices), compactJson(product.details),
                        QString::number(product.position)});
    }
    return records;
}

CatalogueCsvState CatalogueCsvOperations::state() {
    SQLite::Database& db = internal(m_store).database();
    CatalogueCsvState state;
    for (const Row& row : sql::rows(db, "SELECT id FROM families WHERE active = 1"))
        state.activeFamilies.insert(rowText(row, "id"));
    for (const Row& row : sql::rows(db, "SELECT id, code, active FROM products")) {
        const QString id = rowText(row, "id");
        // An archived product is listed by id alone, so its code does not show up among the active
        // codes.
        if (!rowFlag(row, "active"))
            state.archivedProducts.insert(id);
        else if (const QString code = rowTextOr(row, "code"); !code.isEmpty())
            state.activeCodes.insert(code, id);
    }
    return state;
}

// Writes the rows in a first pass and judges recipes in a second. No operation id is given, so a
// repeated call writes the records again.
int CatalogueCsvOperations::importRecords(const QList<CatalogueCsvRecord>& records) {
    WriteRules rules;
    rules.permission = permission::editCatalogue;
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        for (const CatalogueCsvRecord& record : records) {
            // The product takes its destination from the family, not from the record. An archived
            // or missing family yields no value and stops the import.
            const std::optional<QString> destination =
                sql::text(db, "SELECT destination FROM families WHERE id = ? AND active = 1", record.family);
            if (!destination)
                throw PosException(QStringLiteral("La familia cambió; revisa otra vez."));
            // The update below sets active to 1, so without this check it would bring an archived
            // product back.
            if (sql::integer(db, "SELECT 1 FROM products WHERE id = ? AND active != 1", record.id))
                throw PosException(QStringLiteral("El artículo se archivó; revisa la importación."));
            const QString prices = compactJson(record.prices);
            const QString details = compactJson(record.details);
            // No row changed means that the id does not exist yet, and the record is inserted
            // under the id it carries.
            if (sql::exec(
                    db,
                    "UPDATE products SET name = ?, family = ?, vat = ?, code = ?, position = ?, prices = ?, "
                    "details = ?, destination = ?, active = 1 WHERE id = ?",
                    record.name, record.family, record.vat, record.code, record.position, prices, details,
                    *destination, record.id) == 0)
                sql::exec(db,
                          "INSERT INTO products(id, name, family, vat, code, position, prices, details, "
                          "destination, active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                          record.id, record.name, record.family, record.vat, record.code, record.position,
                          prices, details, *destination);
        }
        // Recipes are judged against the whole file as written: a record may name a product that a
        // later record creates, and the one-level rule must hold across records.
        for (qsizetype i = 0; i < records.size(); ++i) {
            try {
                StockRecipesInternal(m_store).validateRecipeReferences(db, records.at(i).id,
                                                                       records.at(i).details);
            } catch (const PosException& refusal) {
                // Adds the row to the message: the first record, index 0, is reported as row 2.
                // Throwing again still leaves the write, so the rows already written do not stay.
                throw PosException(QStringLiteral("Fila ") + QString::number(i + 2) + QStringLiteral(": ") +
                                   refusal.message());
            }
        }
        scope.audit(QStringLiteral("catalogueImported"), QStringLiteral("catalogue"),
                    QString::number(records.size()) + QStringLiteral(" artículos; importación CSV"));
    });
    return static_cast<int>(records.size());
}

} // namespace norvan
