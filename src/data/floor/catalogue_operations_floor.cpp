// The temporary zone and table that the built-in self-test creates.
#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/search_key.h"

namespace norvan {

namespace {

// The floor plan's bounds.
constexpr qint64 kMinSeats = 1;
constexpr qint64 kMaxSeats = 50;
// Applies to both axes; 0 and 5000 themselves are accepted.
constexpr qint64 kMaxGrid = 5000;
const char* const kShapes[] = {"square", "round", "rectangle", "bar"};
const char* const kBaseTariffs[] = {"barra", "salon", "terraza"};

// The comparison is exact, case included, so "Bar" does not match "bar".
bool isOneOf(const QString& text, const auto& list) {
    return std::any_of(std::begin(list), std::end(list),
                       [&text](const char* item) { return text == QLatin1String(item); });
}

// The built-in tariff column of a zone: the tariff itself when it is built in, else the bar tariff,
// as every writer of the layout stores it.
QString builtInTariffFor(const QString& tariffId) {
    // "salon" stays "salon", while a tariff outside the list gives "barra". saveRoomDetails stores
    // the chosen id next to it, so the choice is not lost.
    return isOneOf(tariffId, kBaseTariffs) ? tariffId : QStringLiteral("barra");
}

} // namespace

// Adds a table under a new id and never updates an existing one. The plain values are checked
// first; the zone and the names already in use are checked inside the write that inserts the row.
QString CatalogueOperations::saveTableDetails(const QString& roomId, const QString& name, qint64 seats,
                                              const QString& shape, qint64 gridX, qint64 gridY) {
    const QString permission = permission::editFloor;
    // Asked for before the input is checked, so somebody without the right is told that first.
    m_store.requirePermission(permission);
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty() || !isOneOf(shape, kShapes) || seats < kMinSeats || seats > kMaxSeats ||
        gridX < 0 || gridX > kMaxGrid || gridY < 0 || gridY > kMaxGrid)
        refuse("Revisa mesa, plazas y posición.");

    const QString id = newId();
    m_store.write(
        editRules(permission, QStringLiteral("El empleado ha cambiado. Vuelve a guardar.")),
        [&](WriteScope& scope) {
            SQLite::Database& db = scope.db();
            if (!sql::integer(db, "SELECT 1 FROM rooms WHERE id = ? AND active = 1", roomId))
                refuse("Zona no disponible.");
            // Names are compared by their search key rather than letter by letter. Only active
            // tables of the same zone count, so a name can be used again in another zone or once
            // its table is inactive.
            const QString key = searchKey(trimmedName);
            for (const Row& other :
                 sql::rows(db, "SELECT name FROM diningTables WHERE roomId = ? AND active = 1", roomId)) {
                if (searchKey(rowTextOr(other, "name")) == key)
                    refuse("Ya existe una mesa con este nombre en la zona.");
            }
            // x and y are the grid position divided by 1000 and 650: gridX 500 and gridY 325 both
            // give 0.5. They can exceed 1, as gridX 5000 gives 5.0.
            sql::exec(db,
                      "INSERT INTO diningTables(id, roomId, name, seats, shape, gridX, gridY, x, y, active) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
                      id, roomId, trimmedName, seats, shape, gridX, gridY,
                      static_cast<double>(gridX) / 1000.0, static_cast<double>(gridY) / 650.0);
            scope.audit(QStringLiteral("tableSaved"), id,
                        trimmedName + QStringLiteral(" · ") + QString::number(seats) +
                            QStringLiteral(" plazas · ") + shape);
        });
    return id;
}

// Adds a zone under a new id. The tariff must be one of the configured ones, which are read before
// the write begins.
QString CatalogueOperations::saveRoomDetails(const QString& name, const QString& tariffId) {
    const QString permission = permission::editFloor;
    m_store.requirePermission(permission);
    const QString trimmedName = name.trimmed();
    std::optional<Json> tariff;
    // The matching entry only proves that the tariff exists; what gets stored is the id the caller
    // passed.
    for (const Json& listed : configurations(QString::fromLatin1(catalogueKind::tariff))) {
        if (jsonTextForm(listed.value("id", Json())) == tariffId)
            tariff = listed;
    }
    if (trimmedName.isEmpty() || !tariff)
        refuse("Indica nombre y tarifa de la zona.");

    const QString id = newId();
    const QString builtIn = builtInTariffFor(tariffId);
    m_store.write(
        editRules(permission, QStringLiteral("El empleado ha cambiado. Vuelve a guardar.")),
        [&](WriteScope& scope) {
            SQLite::Database& db = scope.db();
            // `tariff` takes one of the built-in names and `tariffId` the tariff actually chosen.
            // The two differ when the chosen one is not built in.
            sql::exec(db, "INSERT INTO rooms(id, name, tariff, tariffId, active) VALUES (?, ?, ?, ?, 1)", id,
                      trimmedName, builtIn, tariffId);
            scope.audit(QStringLiteral("roomSaved"), id, trimmedName + QStringLiteral(" · ") + tariffId);
        });
    return id;
}

} // namespace norvan
