/*
 * Builds the configuration snapshot, one JSON object of table exports and remote settings whose
 * digest decides whether a remote command still fits this terminal. The public method opens a
 * transaction and checks the binding; the internal one does the reading and is also called by the
 * command applier, before and after a change. Table queries are ordered by id, so unchanged data
 * gives the same snapshot each time. Whatever is added to the snapshot also enters the hash.
 */
#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/platform/platform_operations_internal.h"
#include "data/platform/remote_management_internal.h"
#include "data/platform/remote_settings_operations_internal.h"
#include "data/store/platform_binding_internal.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/format_error.h"

#include <SQLiteCpp/Column.h>
#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace norvan {

namespace {

// Part of the hashed snapshot: changing this list changes the hash, and commands made against the
// former one end as conflicts. It is not the list of accepted kinds; productPrices, for instance,
// is accepted but not named here.
const char* const kCapabilities[] = {
    "stockRecipesV1",     "productDefinition",  "productArchive",        "familyDefinition",
    "stockReservationV1", "settingsDefinition", "catalogueDefinitionV2", "staffDefinitionV1",
    "rolePermissionsV1",  "timeCorrectionV1",   "ticketDesignsV1",
};

Json decodedColumn(std::string_view text) {
    // Parsing reports failure through a discarded value. One unreadable column stops the whole
    // snapshot, so a damaged row is never exported as if it were empty.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        throw FormatError(QStringLiteral("Hay datos de la configuración que no se pueden leer."));
    return value;
}

// Every row of a query with every column by its storage class; the named JSON text columns
// decoded. Built straight from the statement: a Row map per row would cost more than the query.
Json exportedRows(SQLite::Database& db, const char* query,
                  std::initializer_list<std::string_view> decoded = {}) {
    sql::CachedStatement st(db, query);
    const int columns = st->getColumnCount();
    std::vector<std::string> names;
    std::vector<bool> decodes;
    for (int i = 0; i < columns; ++i) {
        names.emplace_back(st->getColumnName(i));
        // Worked out once per column, which spares a name search for every cell.
        decodes.push_back(std::find(decoded.begin(), decoded.end(), names.back()) != decoded.end());
    }
    Json rows = Json::array();
    while (st->executeStep()) {
        Json entry = Json::object();
        // Room for all the columns up front avoids regrowing the object for each row.
        entry.get_ref<Json::object_t&>().reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            // The storage class decides before the decoding does: a NULL in a JSON column becomes
            // null and is never handed to the parser, which would fail on it.
            const SQLite::Column column = st->getColumn(i);
            Json& member = entry[names[i]];
            if (column.isInteger())
                member = static_cast<qint64>(column.getInt64());
            else if (column.isFloat())
                member = column.getDouble();
            else if (column.isNull())
                member = nullptr;
            else if (decodes[i])
                member = decodedColumn(
                    std::string_view(column.getText(), static_cast<std::size_t>(column.getBytes())));
            else
                member = std::string(column.getText(), static_cast<std::size_t>(column.getBytes()));
        }
        rows.push_back(std::move(entry));
    }
    return rows;
}

Json exportedTariffs(SQLite::Database& db) {
    Json tariffs =
        exportedRows(db, "SELECT * FROM catalogueConfigs WHERE kind = 'tariff' ORDER BY id", {"data"});
    // A row of any kind under a built-in's id hides the built-in.
    for (const auto& [id, name] : builtInConfigurations(QString::fromLatin1(catalogueKind::tariff))) {
        if (sql::integer(db, "SELECT 1 FROM catalogueConfigs WHERE id = ?", id))
            continue;
        // Has the same members as a plain configuration row, with empty data. These entries follow
        // the stored ones: if salon alone has a row, it comes first and the built-ins without one
        // come after it.
        tariffs.push_back(Json{{"id", id},
                               {"kind", catalogueKind::tariff},
                               {"name", name},
                               {"active", 1},
                               {"data", Json::object()}});
    }
    return tariffs;
}

Json exportedDestinations(PosStore& store, SQLite::Database& db) {
    Json destinations = Json::array();
    // The returned list is a temporary, so its entries can be moved out instead of copied.
    for (Json& entry : CatalogueOperationsInternal(store).configurations(
             QString::fromLatin1(catalogueKind::destination), db))
        destinations.push_back(std::move(entry));
    // Inactive destinations are read separately and placed last, ordered by id.
    for (Json& archived : exportedRows(
             db, "SELECT * FROM catalogueConfigs WHERE kind = 'destination' AND active = 0 ORDER BY id",
             {"data"}))
        destinations.push_back(std::move(archived));
    return destinations;
}

} // namespace

Json PlatformOperations::platformConfiguration(const QString& establishmentId) {
    // One transaction around the check and all the reads keeps the tables consistent with each
    // other.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        return PlatformOperationsInternal(m_store).platformConfiguration(db);
    });
}

Json PlatformOperationsInternal::platformConfiguration(SQLite::Database& transaction) {
    Json snapshot = Json::object();
    // The reference points into the snapshot and is used up before the next member is added, since
    // an insertion may move the existing members.
    Json& capabilities = snapshot["capabilities"] = Json::array();
    for (const char* capability : kCapabilities)
        capabilities.push_back(capability);
    snapshot["remoteManagement"] = RemoteManagementInternal(m_store).remoteManagement(transaction);
    snapshot["remoteSettings"] = RemoteSettingsOperationsInternal(m_store).remoteSettings(transaction);
    // No filter on active: archived products are exported too, and archiving one changes the hash
    // through its active column. SELECT * likewise brings any new table column into the snapshot.
    snapshot["products"] =
        exportedRows(transaction, "SELECT * FROM products ORDER BY id", {"prices", "details"});
    snapshot["families"] = exportedRows(transaction, "SELECT * FROM families ORDER BY id");
    snapshot["tariffs"] = exportedTariffs(transaction);
    snapshot["rooms"] = exportedRows(transaction, "SELECT * FROM rooms ORDER BY id");
    snapshot["tables"] = exportedRows(transaction, "SELECT * FROM diningTables ORDER BY id");
    snapshot["destinations"] = exportedDestinations(m_store, transaction);
    snapshot["modifiers"] = exportedRows(
        transaction, "SELECT * FROM catalogueConfigs WHERE kind = 'modifier' ORDER BY id", {"data"});
    return snapshot;
}

} // namespace norvan
