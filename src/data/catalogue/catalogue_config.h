#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace norvan {

// Kinds of `catalogueConfigs` rows that the catalogue owns.
namespace catalogueKind {
inline constexpr const char* tariff = "tariff";
inline constexpr const char* destination = "destination";
inline constexpr const char* modifier = "modifier";
inline constexpr const char* productPhoto = "productPhoto";
} // namespace catalogueKind

// The configurations that exist without a row, id and name, in the order they are checked:
// the tariffs barra, salon, terraza; the destinations barra, cocina. Empty for other kinds.
const QList<std::pair<QString, QString>>& builtInConfigurations(const QString& kind);

// The records archiveCatalogue may retire; a caller's table name maps to one of them and never
// reaches SQL text.
enum class CatalogueTable { families, products, rooms, diningTables, catalogueConfigs };
std::optional<CatalogueTable> catalogueTableNamed(const QString& table);

// Product photos: one configuration row per product, "photo-" followed by the product id.
inline constexpr qsizetype kMaxProductPhotoBytes = 614'400;
QString productPhotoConfigId(const QString& productId);
// PNG (more than 8 bytes starting 137 80 78 71) or JPEG (more than 3 bytes starting 255 216),
// recognised by their first bytes only: nothing is decoded.
bool hasPhotoSignature(const QByteArray& bytes);
// Refuses bytes that are not a PNG or JPEG, or are larger than the limit.
void checkProductPhoto(const QByteArray& bytes);

} // namespace norvan
