/*
 * Matches a prepared import plan with the catalogue, copies the database and writes the plan's
 * families and products in one write. matchImportPlan marks the plan for review;
 * applyCatalogueImport does not rely on those marks and matches again inside the write. The copy
 * runs on another thread while the coroutine waits, so the plan, the tariffs and the employee may
 * change meanwhile: a private copy of the plan is what gets written, and all three are checked
 * again before the write ends. Families go before products, because a product needs the id its
 * family ended up with. A repeated operation id is answered from the journal.
 */
#include "data/catalogue/catalogue_import_operations_internal.h"

#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/store/database_copy.h"
#include "data/store/file_modes.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/staff_permission_keys.h"
#include "data/store/write_rules.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace norvan {

namespace {

// Id of a built-in record that is filtered out of all the rows read here, so an import neither
// matches nor changes it.
const QString kBuiltIn = QStringLiteral("norvan-varios");
// In cents and inclusive: 100,000.00 is still accepted.
constexpr qint64 kMaxPrice = 10'000'000;
// Colours of the families one import creates, taken in turn (ARGB).
constexpr qint64 kFamilyColours[] = {4281559205, 4294940672, 4283215696, 4288423856,
                                     4294198070, 4278228616, 4286141768, 4284513675};

// Whether an item equals its unmarked copy, its review mark left out; copied only when marked.
template <typename Item> bool sameButMark(const Item& item, const Item& unmarked) {
    // The second argument must already have its mark cleared, as withoutMarks does; an unmarked
    // item can then be compared directly.
    if (!item.archived)
        return item == unmarked;
    Item copy = item;
    copy.archived = false;
    return copy == unmarked;
}

// Whether the plan still equals its unmarked copy, without copying thousands of products to ask.
bool sameWithoutMarks(const CatalogueImportPlan& plan, const CatalogueImportPlan& copy) {
    // The four-iterator form of std::equal also returns false when the lengths differ. A field
    // added to the plan itself must be added here too, or a change in it would go unnoticed.
    return plan.update == copy.update && plan.source == copy.source &&
           std::equal(plan.families.begin(), plan.families.end(), copy.families.begin(), copy.families.end(),
                      sameButMark<ImportFamilyPlan>) &&
           std::equal(plan.products.begin(), plan.products.end(), copy.products.begin(), copy.products.end(),
                      sameButMark<ImportProductPlan>);
}

const QString& changedWhilePreparing() {
    static const QString sentence =
        QStringLiteral("La importación ha cambiado mientras se preparaba. Revisa y confirma de nuevo.");
    return sentence;
}

// The plan as the digest sees it: the review marks left out.
CatalogueImportPlan withoutMarks(CatalogueImportPlan plan) {
    // The plan is taken by value, so the caller's own marks stay as they are.
    for (ImportFamilyPlan& family : plan.families)
        family.archived = false;
    for (ImportProductPlan& product : plan.products)
        product.archived = false;
    return plan;
}

// A row without an active value counts as archived.
bool activeRow(const Row& row) {
    return rowIntegerOr(row, "active", 0) == 1;
}

// A missing or null code becomes an empty text, which the callers treat as no code.
QString rowCode(const Row& row) {
    return row.value(QStringLiteral("code")).toString();
}

// Ordering by rowid fixes which row wins when several share a name.
QList<Row> familyRows(SQLite::Database& db) {
    return CatalogueImportOperationsInternal::withoutInternal(
        sql::rows(db, "SELECT id, name, destination, position, active FROM families ORDER BY rowid"));
}

QList<Row> productRows(SQLite::Database& db) {
    return CatalogueImportOperationsInternal::withoutInternal(
        sql::rows(db, "SELECT id, name, code, vat, prices, details, active FROM products ORDER BY rowid"));
}

// What matching reads: no prices or details.
QList<Row> productKeys(SQLite::Database& db) {
    return CatalogueImportOperationsInternal::withoutInternal(
        sql::rows(db, "SELECT id, name, code, active FROM products ORDER BY rowid"));
}

// Compares folded names, and an active family wins over archived ones of the same name. An
// archived one is returned only when no active one matches.
std::optional<Row> familyMatch(const QList<Row>& rows, const QString& name) {
    const QString folded = searchKey(name);
    QList<Row> matching;
    for (const Row& row : rows)
        if (searchKey(rowText(row, "name")) == folded)
            matching.append(row);
    return CatalogueImportOperationsInternal::preferActive(matching);
}

// A plan product with a code may be matched by name only to a stored product that has none. If the
// file has «Café» with code 123 and the store has «Café» with code 456, they are taken as
// different products and a new one is created.
bool nameMatchAllowed(const Row& row) {
    return rowCode(row).trimmed().isEmpty();
}

Json pricesJson(const ImportPrices& prices) {
    Json json = Json::object();
    for (const auto& [tariff, cents] : prices)
        json[tariff.toStdString()] = cents;
    return json;
}

// Lays the plan's prices over stored ones: tariffs the plan does not name keep theirs.
void layOver(Json& stored, const ImportPrices& prices) {
    for (const auto& [tariff, cents] : prices)
        stored[tariff.toStdString()] = cents;
}

// Every tariff must be priced and none may be unknown: with tariffs barra, salon and terraza, a
// list that gives barra alone is refused. Zero is a valid price.
bool pricesValid(const ImportPrices& prices, const QSet<QString>& tariffs) {
    QSet<QString> named;
    for (const auto& [tariff, cents] : prices) {
        if (!tariffs.contains(tariff) || cents < 0 || cents > kMaxPrice)
            return false;
        named.insert(tariff);
    }
    return std::all_of(tariffs.begin(), tariffs.end(), [&](const QString& t) { return named.contains(t); });
}

// Checks the plan against itself and the current configuration, without looking at stored
// products. Families go first, because the products are checked against the keys collected from
// them.
void validatePlan(const CatalogueImportPlan& plan, const QSet<QString>& destinations,
                  const QSet<QString>& tariffs) {
    QSet<QString> keys;
    for (const ImportFamilyPlan& family : plan.families) {
        const QString trimmed = family.name.trimmed();
        // Length is counted in code points, so a character outside the basic plane counts once and
        // not as two units.
        if (trimmed.isEmpty() || codePointCount(trimmed) > 60)
            refuse(QStringLiteral("Nombre de familia no válido: «") + family.name + QStringLiteral("»."));
        if (!destinations.contains(family.destination))
            refuse(QStringLiteral("Elige el destino de la familia «") + family.name + QStringLiteral("»."));
        if (keys.contains(family.key))
            refuse(QStringLiteral("Familia repetida: «") + family.name + QStringLiteral("»."));
        keys.insert(family.key);
    }
    QSet<QString> codes;
    for (const ImportProductPlan& product : plan.products) {
        const QString line = QStringLiteral("Línea ") + QString::number(product.line);
        const QString trimmed = product.name.trimmed();
        if (trimmed.isEmpty() || codePointCount(trimmed) > 80)
            refuse(line + QStringLiteral(": nombre no válido."));
        // A product points to its family by the plan's key, not by name or stored id. Later
        // lookups by that key count on this check.
        if (!keys.contains(product.family))
            refuse(line + QStringLiteral(": familia sin asignar."));
        if (product.vat != 0 && product.vat != 4 && product.vat != 10 && product.vat != 21)
            refuse(line + QStringLiteral(": IVA no válido."));
        if (!pricesValid(product.prices, tariffs))
            refuse(line + QStringLiteral(": precios no válidos."));
        // Several products may lack a code; a code that is given must be unique in the plan.
        if (!product.code.isEmpty()) {
            if (codes.contains(product.code))
                refuse(line + QStringLiteral(": código ") + product.code + QStringLiteral(" repetido."));
            codes.insert(product.code);
        }
        if (product.formats.size() > 100)
            refuse(line + QStringLiteral(": más de 100 variantes en un artículo."));
        QSet<QString> variantNames;
        for (const ImportFormatPlan& variant : product.formats) {
            // Variants are merged into a stored product by folded name, so two that fold alike
            // could not be told apart.
            const QString folded = searchKey(variant.name);
            if (variant.name.trimmed().isEmpty() || codePointCount(variant.name) > 80 ||
                variantNames.contains(folded) || !pricesValid(variant.prices, tariffs))
                refuse(QStringLiteral("Fila ") + QString::number(variant.line) +
                       QStringLiteral(": variante o precios no válidos."));
            variantNames.insert(folded);
        }
    }
}

QSet<QString> configurationIds(const QList<Json>& configurations) {
    QSet<QString> ids;
    for (const Json& configuration : configurations)
        ids.insert(QString::fromStdString(configuration.value("id", std::string())));
    return ids;
}

// Where a plan family ended up: the id and destination it has in the store, whether it was found
// or just created.
struct ImportFamilyTarget {
    QString id;
    QString destination;
};

// The product as an import creates it.
std::pair<Json, Json> newProductJson(const ImportProductPlan& product, const QString& destination) {
    // Each variant gets an id of its own here, so calling this twice for one product gives
    // different details.
    Json formats = Json::array();
    for (const ImportFormatPlan& variant : product.formats)
        formats.push_back(
            Json{{"id", newId()}, {"name", variant.name}, {"prices", pricesJson(variant.prices)}});
    // The course is 0 for products that go to barra and 1 for every other destination.
    Json details{{"allergens", Json::array()},
                 {"groups", Json::array()},
                 {"destinations", Json::array({destination})},
                 {"formats", formats},
                 {"course", destination == u"barra" ? 0 : 1}};
    // Barcode and cost are left out when the plan has none, so their absence can be told from an
    // empty or zero value.
    if (!product.barcode.isEmpty())
        details["barcode"] = product.barcode;
    if (product.cost)
        details["costCents"] = *product.cost;
    // The barra price fills the three built-in tariffs before the plan's own prices are laid over
    // them. With barra 150 and salon 170 the result is barra 150, salon 170, terraza 150; without
    // a barra price the filling is 0.
    qint64 barra = 0;
    for (const auto& [tariff, cents] : product.prices)
        if (tariff == u"barra")
            barra = cents;
    Json prices{{"barra", barra}, {"salon", barra}, {"terraza", barra}};
    layOver(prices, product.prices);
    return {prices, details};
}

} // namespace

QList<Row> CatalogueImportOperationsInternal::withoutInternal(const QList<Row>& rows) {
    QList<Row> kept;
    kept.reserve(rows.size());
    for (const Row& row : rows)
        if (row.value(QStringLiteral("id")).toString() != kBuiltIn)
            kept.append(row);
    return kept;
}

// Builds the lookups by code and by folded name. Inserting under an existing key replaces the row,
// so the archived rows go in first and the active ones overwrite them; within either group the
// last row wins.
ImportMaps CatalogueImportOperationsInternal::importMaps(const QList<Row>& products) {
    // Points into the caller's list and is used just within this call; the maps hold copies of the
    // rows.
    QList<const Row*> ordered;
    for (const Row& row : products)
        if (!activeRow(row))
            ordered.append(&row);
    for (const Row& row : products)
        if (activeRow(row))
            ordered.append(&row);
    ImportMaps maps;
    for (const Row* row : ordered) {
        if (const QString code = rowCode(*row).trimmed(); !code.isEmpty())
            maps.codes.insert(code, *row);
        maps.names.insert(searchKey(rowText(*row, "name")), *row);
    }
    return maps;
}

// A code decides before a name. Without a code in the plan the name is enough, whatever code the
// stored product has; with one, the name is a fallback that nameAllowed must approve.
std::optional<Row>
CatalogueImportOperationsInternal::matchImport(const ImportProductPlan& product, const ImportMaps& maps,
                                               const std::function<bool(const Row&)>& nameAllowed) {
    const auto named = maps.names.constFind(searchKey(product.name));
    const std::optional<Row> candidate =
        named == maps.names.constEnd() ? std::nullopt : std::optional<Row>(*named);
    if (product.code.isEmpty())
        return candidate;
    // The same code is a match even when the names differ.
    if (const auto coded = maps.codes.constFind(product.code); coded != maps.codes.constEnd())
        return *coded;
    if (candidate && nameAllowed(*candidate))
        return candidate;
    return std::nullopt;
}

// The first active row wins, else the first row; nothing comes back for an empty list.
std::optional<Row> CatalogueImportOperationsInternal::preferActive(const QList<Row>& matching) {
    for (const Row& row : matching)
        if (activeRow(row))
            return row;
    if (!matching.isEmpty())
        return matching.first();
    return std::nullopt;
}

// Fills in the review marks: existingId for an active match, archived for an archived one, neither
// for a record that would be new. Marks from an earlier call are overwritten, so it can be run
// again on the same plan.
void CatalogueImportOperations::matchImportPlan(CatalogueImportPlan& plan) {
    SQLite::Database& db = internal(m_store).database();
    const QList<Row> families = familyRows(db);
    for (ImportFamilyPlan& family : plan.families) {
        const std::optional<Row> match = familyMatch(families, family.name);
        family.archived = match && !activeRow(*match);
        family.existingId =
            match && activeRow(*match) ? std::optional<QString>(rowText(*match, "id")) : std::nullopt;
        // An existing family keeps its own destination, and the plan shows that one instead of
        // what the file or the user chose.
        if (family.existingId)
            family.destination = rowText(*match, "destination");
    }
    const ImportMaps maps = CatalogueImportOperationsInternal::importMaps(productKeys(db));
    for (ImportProductPlan& product : plan.products) {
        const std::optional<Row> match =
            CatalogueImportOperationsInternal::matchImport(product, maps, nameMatchAllowed);
        product.archived = match && !activeRow(*match);
        product.existingId =
            match && activeRow(*match) ? std::optional<QString>(rowText(*match, "id")) : std::nullopt;
    }
}

// Copies the database to a new file and returns its path, or nothing when there is no database
// file to copy. A failed copy is a refusal, so the import does not begin without it.
QCoro::Task<std::optional<QString>> CatalogueImportOperations::backupBeforeImport() {
    PosStore& store = m_store;
    const QString source = store.databasePath();
    if (source.isEmpty() || source == QLatin1String(":memory:"))
        co_return std::nullopt;
    QString folder = store.setting(QStringLiteral("backupFolder"));
    // Without a configured folder the copies go to one beside the database.
    if (folder.isEmpty())
        folder = QFileInfo(source).absoluteDir().filePath(QStringLiteral("copias"));
    // A folder that cannot be made is reported as the file error it is.
    ensureOwnerOnlyFolder(folder);
    // Keeping just the digits leaves 14 of them, from year to second. The random part of the name
    // keeps two copies made within the same second apart.
    QString stamp = QDateTime::currentDateTime().toString(Qt::ISODate);
    stamp.removeIf([](QChar c) { return !c.isDigit(); });
    const QString path = QDir(folder).filePath(
        QStringLiteral("norvan-antes-importar-") + stamp.left(14) + QLatin1Char('-') +
        QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(".sqlite"));
    // The worker opens its own read-only connection and owns copies of both paths, so it shares no
    // connection with the thread that waits.
    QFuture<bool> job = QtConcurrent::run([source, path] {
        try {
            SQLite::Database own(source.toStdString(), SQLite::OPEN_READONLY);
            return verifiedDatabaseCopy(own, path);
        } catch (...) {
            // Any exception in the worker becomes false, so the user gets the one refusal below
            // instead of a database error.
            return false;
        }
    });
    const bool copied = co_await job;
    if (!copied)
        refuse(QStringLiteral("No se pudo hacer la copia previa. No se ha importado nada."));
    co_return path;
}

// Checks, waits for the copy, then writes everything in one go. The plan is a reference and is
// read again after the wait, so the caller must keep it alive until the task has ended.
QCoro::Task<CatalogueImportResult>
CatalogueImportOperations::applyCatalogueImport(const CatalogueImportPlan& plan, QString operationId,
                                                std::optional<QString> reviewedBy,
                                                std::optional<QString> reviewedDigest) {
    PosStore& store = m_store;
    const Employee actor = store.requirePermission(permission::editCatalogue);
    // The employee who confirmed the preview must be the one who is signed in now.
    if (reviewedBy && *reviewedBy != actor.id)
        refuse(QStringLiteral("Ha cambiado el empleado desde la vista previa. Revisa y confirma de nuevo la "
                              "importación."));
    if (operationId.trimmed().isEmpty())
        refuse(QStringLiteral("Falta identificador de operación."));
    if (plan.products.isEmpty())
        refuse(QStringLiteral("No hay artículos que importar."));
    if (plan.products.size() > 5000)
        refuse(QStringLiteral("Son más de 5.000 artículos. Divide el fichero e impórtalo en partes."));
    const QString digest = importDigest(plan);
    // Ties the confirmation to what was reviewed: a plan edited since then gives another digest.
    if (reviewedDigest && *reviewedDigest != digest)
        refuse(QStringLiteral(
            "La importación ha cambiado desde que la revisaste. Revísala y confirma de nuevo."));
    // From here on only the private copy is read. The caller's plan is compared with it rather
    // than hashed again: the same test, without hashing thousands of products three more times.
    const CatalogueImportPlan copy = withoutMarks(plan);
    const auto changed = [&] { return !sameWithoutMarks(plan, copy); };

    // The prefix keeps import ids apart from other operations in the same journal table.
    const QString journalId = QStringLiteral("import:") + operationId;
    const Json request{{"kind", "catalogueImport"}, {"digest", digest}};
    SQLite::Database& db = internal(store).database();
    // Looked up before validation and copy, so a repeated import gets its first result without
    // making another backup.
    const std::optional<Row> stored =
        sql::row(db, "SELECT payload, result FROM serviceOperations WHERE id = ?", journalId);
    if (changed())
        refuse(changedWhilePreparing());
    if (stored) {
        // The stored request includes the digest, so the same operation id with a different plan
        // is refused instead of being answered with the other plan's result.
        if (rowText(*stored, "payload") != compactJson(request))
            refuse(QStringLiteral("La operación ya tiene otros datos."));
        const CatalogueImportResult repeated =
            CatalogueImportResult::fromJson(parseJson(rowText(*stored, "result")));
        co_return repeated;
    }
    CatalogueOperationsInternal catalogue(store);
    // Kept for the comparison inside the write, as the prices are validated against this set.
    const QSet<QString> tariffs = configurationIds(catalogue.configurations(catalogueKind::tariff, db));
    validatePlan(copy, configurationIds(catalogue.configurations(catalogueKind::destination, db)), tariffs);

    // Captured before the wait; a session captured after it would hide a change of employee during
    // the copy.
    const CapturedSession captured = store.captureSession();
    const std::optional<QString> backup = co_await backupBeforeImport();

    WriteRules rules;
    rules.operationId = journalId;
    rules.request = request;
    rules.permission = permission::editCatalogue;
    rules.captured = captured;
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.sessionChanged =
        QStringLiteral("El empleado ha cambiado. Revisa y confirma de nuevo la importación.");
    rules.stock = false;
    const QString resultText = store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& tx = scope.db();
        // The first look at the caller's plan since the copy began.
        if (changed())
            refuse(changedWhilePreparing());
        const QSet<QString> tariffsNow =
            configurationIds(CatalogueOperationsInternal(store).configurations(catalogueKind::tariff, tx));
        // The plan was found to price every tariff of the earlier set; with a tariff added or
        // removed since, that no longer holds.
        if (tariffsNow != tariffs)
            refuse(QStringLiteral("Las tarifas han cambiado. Revisa la importación de nuevo."));

        CatalogueImportResult result;
        result.backup = backup;
        QList<Row> families = familyRows(tx);
        // New families go after the highest position, archived ones included: with 0, 1 and 4
        // stored the first new one gets 5, and with none it gets 1.
        qint64 position = 0;
        for (const Row& row : std::as_const(families))
            position = std::max(position, rowIntegerOr(row, "position", 0));
        ++position;
        QHash<QString, ImportFamilyTarget> targets;
        for (const ImportFamilyPlan& family : std::as_const(copy.families)) {
            const std::optional<Row> match = familyMatch(families, family.name);
            if (!match) {
                const QString id = newId();
                const QString name = family.name.trimmed();
                // The number of families created so far picks the colour, so the ninth starts
                // again with the first of the eight.
                const qint64 colour = kFamilyColours[result.families % std::size(kFamilyColours)];
                sql::exec(tx,
                          "INSERT INTO families(id, name, destination, color, position, active) "
                          "VALUES (?, ?, ?, ?, ?, 1)",
                          id, name, family.destination, colour, position);
                // Added to the rows in memory so that a later plan family whose name folds alike
                // lands on this one instead of creating a second.
                families.append(Row{{QStringLiteral("id"), id},
                                    {QStringLiteral("name"), name},
                                    {QStringLiteral("destination"), family.destination},
                                    {QStringLiteral("position"), position},
                                    {QStringLiteral("active"), qint64(1)}});
                ++position;
                ++result.families;
                targets.insert(family.key, {id, family.destination});
            } else if (!activeRow(*match)) {
                // An archived family is neither revived nor duplicated. Families created earlier
                // in this loop are abandoned with the write.
                refuse(QStringLiteral("La familia «") + family.name +
                       QStringLiteral(
                           "» está archivada. Cambia el nombre en el fichero o crea una familia activa "
                           "con ese nombre."));
            } else {
                // The stored destination wins over the plan's, and new products of this family
                // inherit it.
                targets.insert(family.key, {rowText(*match, "id"), rowText(*match, "destination")});
            }
        }

        // Built once from the rows as they are inside the write, then extended with each product
        // created below.
        ImportMaps maps = CatalogueImportOperationsInternal::importMaps(productRows(tx));
        for (const ImportProductPlan& product : std::as_const(copy.products)) {
            // Always found: validation tied each product to a plan family, and the loop above
            // entered every family or refused.
            const ImportFamilyTarget target = targets.value(product.family);
            const std::optional<Row> match =
                CatalogueImportOperationsInternal::matchImport(product, maps, nameMatchAllowed);
            if (!match) {
                const auto [prices, details] = newProductJson(product, target.destination);
                const QString id = newId();
                const QString name = product.name.trimmed();
                const QString pricesText = compactJson(prices);
                const QString detailsText = compactJson(details);
                sql::exec(tx,
                          "INSERT INTO products(id, name, family, destination, vat, prices, details, code, "
                          "position, active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                          id, name, target.id, target.destination, product.vat, pricesText, detailsText,
                          product.code, product.position);
                // Mirrors the new row with the columns that matching and updating read. Two lines
                // «Agua» without a code thus give one product: the first creates it and the second
                // finds it here.
                const Row row{{QStringLiteral("id"), id},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("code"), product.code},
                              {QStringLiteral("vat"), qint64(product.vat)},
                              {QStringLiteral("prices"), pricesText},
                              {QStringLiteral("details"), detailsText},
                              {QStringLiteral("active"), qint64(1)}};
                maps.names.insert(searchKey(name), row);
                if (const QString code = product.code.trimmed(); !code.isEmpty())
                    maps.codes.insert(code, row);
                ++result.created;
                continue;
            }
            // Refused even when the plan is not meant to update, since skipping the line would
            // leave the user without the product.
            if (!activeRow(*match))
                refuse(QStringLiteral("El artículo «") + product.name +
                       QStringLiteral(
                           "» está archivado. No se ha reactivado ni duplicado: cambia el código o el "
                           "nombre en el fichero."));
            // Without the update option an existing product is left as it is and counted as
            // unchanged, even if the file has other prices.
            if (!copy.update) {
                ++result.unchanged;
                continue;
            }
            // The texts as stored, kept to tell below whether anything has changed; absent details
            // compare as an empty object.
            const QString storedPrices = rowText(*match, "prices");
            const QString storedDetails = rowTextOr(*match, "details", QStringLiteral("{}"));
            Json prices = rowJsonObject(*match, "prices");
            layOver(prices, product.prices);
            Json details = rowJsonObjectOr(*match, "details");
            if (!product.formats.isEmpty()) {
                // Anything but a list under formats is replaced by a new list.
                Json formats = details.contains("formats") && details["formats"].is_array()
                                   ? details["formats"]
                                   : Json::array();
                // Merges the variants by folded name. Those already stored but absent from the
                // file stay, and a matched one keeps its id and other fields and gets new prices.
                for (const ImportFormatPlan& variant : product.formats) {
                    const QString folded = searchKey(variant.name);
                    // Points into formats, which push_back may reallocate. It is looked up afresh
                    // for each variant, and the list grows only when nothing was found.
                    Json* same = nullptr;
                    int count = 0;
                    for (Json& format : formats)
                        if (format.is_object() && searchKey(QString::fromStdString(
                                                      format.value("name", std::string()))) == folded) {
                            same = &format;
                            ++count;
                        }
                    // With two stored variants of the same name there is no telling which one the
                    // file means.
                    if (count > 1)
                        refuse(QStringLiteral("El artículo «") + product.name +
                               QStringLiteral("» ya tiene variantes con el mismo nombre. Revísalas antes de "
                                              "importar."));
                    if (!same) {
                        formats.push_back(Json{
                            {"id", newId()}, {"name", variant.name}, {"prices", pricesJson(variant.prices)}});
                    } else {
                        Json variantPrices = (*same).contains("prices") && (*same)["prices"].is_object()
                                                 ? (*same)["prices"]
                                                 : Json::object();
                        // Tariffs the file does not name keep their price in the variant, as they
                        // do in the product.
                        layOver(variantPrices, variant.prices);
                        (*same)["prices"] = variantPrices;
                    }
                }
                details["formats"] = formats;
            }
            // A product without variants in the file keeps its stored name, so a match by code
            // does not rename it; one with variants takes the file's name.
            const QString name = product.formats.isEmpty() ? rowText(*match, "name") : product.name.trimmed();
            const QString pricesText = compactJson(prices);
            const QString detailsText = compactJson(details);
            // Compares JSON as text, not by value, so stored JSON laid out differently from what
            // compactJson writes counts as an update even with equal prices.
            if (pricesText != storedPrices || product.vat != rowInteger(*match, "vat") ||
                detailsText != storedDetails || name != rowText(*match, "name")) {
                sql::exec(tx,
                          "UPDATE products SET prices = ?, vat = ?, details = ?, name = ? WHERE id = ? AND "
                          "active = 1",
                          pricesText, product.vat, detailsText, name, rowText(*match, "id"));
                ++result.updated;
            } else {
                ++result.unchanged;
            }
        }
        // Looks at the plan once more after the last row, so a change made while writing still
        // abandons the import.
        if (changed())
            refuse(changedWhilePreparing());
        // The person who started the import must still be signed in, and still hold the
        // permission, when the write ends.
        const std::optional<Employee>& now = store.session().actor;
        if (!now || now->id != actor.id)
            refuse(QStringLiteral("El empleado ha cambiado durante la importación."));
        store.requirePermission(permission::editCatalogue);
        scope.audit(QStringLiteral("catalogueImported"), QStringLiteral("catalogue"),
                    copy.source + QStringLiteral(" · ") + result.summary());
        // Returned as text because the journal keeps results in that form; a repeated call parses
        // it with the same fromJson.
        return compactJson(result.toJson());
    });
    const CatalogueImportResult result = CatalogueImportResult::fromJson(parseJson(resultText));
    co_return result;
}

} // namespace norvan
