// Product photos with their in-memory cache, and sold-out marks.
#include "data/catalogue/catalogue_config.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "data/store/write_scope.h"

namespace norvan {

namespace {

// Base64 text longer than this cannot hold an allowed photo: it is skipped before decoding.
constexpr qsizetype kMaxPhotoBase64 = (kMaxProductPhotoBytes + 2) / 3 * 4;

// Count, total data length and highest row id of the active photos: any saved, replaced or
// removed photo changes it, since a photo row is always inserted above every row id in use.
QString photoSignature(SQLite::Database& db) {
    // An aggregate query without GROUP BY gives exactly one row even when nothing matches, so the
    // row is dereferenced directly. With no active photos the result is "0:0:0".
    const std::optional<Row> row = sql::row(
        db,
        "SELECT COUNT(*) AS photos, COALESCE(SUM(LENGTH(data)), 0) AS length, "
        "COALESCE(MAX(rowid), 0) AS last FROM catalogueConfigs WHERE kind = 'productPhoto' AND active = 1");
    // The colons keep the numbers apart: two photos with 1500 characters of data in total and 9 as
    // highest row id give "2:1500:9".
    return QString::number(rowIntegerOr(*row, "photos", 0)) + QLatin1Char(':') +
           QString::number(rowIntegerOr(*row, "length", 0)) + QLatin1Char(':') +
           QString::number(rowIntegerOr(*row, "last", 0));
}

// The picture of a stored photo row, or none when it does not read as an allowed photo.
std::optional<std::pair<QString, QByteArray>> storedPhoto(const QString& dataText) {
    // Every failed step returns nullopt rather than throwing, so one damaged row costs its own
    // photo and not the whole load.
    const Json data = parseJson(dataText);
    if (!data.is_object())
        return std::nullopt;
    const auto productId = data.find("productId");
    const auto image = data.find("image");
    if (productId == data.end() || image == data.end() || !productId->is_string() || !image->is_string())
        return std::nullopt;
    const std::string& encoded = image->get_ref<const std::string&>();
    if (static_cast<qsizetype>(encoded.size()) > kMaxPhotoBase64)
        return std::nullopt;
    // Without the abort flag Qt skips characters that are not Base64 and decodes the rest, which
    // would turn damaged text into wrong bytes.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() > kMaxProductPhotoBytes || !hasPhotoSignature(decoded.decoded))
        return std::nullopt;
    return std::pair{toQString(productId->get<std::string>()), decoded.decoded};
}

} // namespace

// The id is derived from the product, so a product has at most one photo row and a save can find
// the earlier one without searching.
QString productPhotoConfigId(const QString& productId) {
    return QStringLiteral("photo-") + productId;
}

bool hasPhotoSignature(const QByteArray& bytes) {
    // The cast matters where char is signed: byte 137 would read as -119 and never match. The size
    // tests below come first because at() needs a valid index.
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const bool png = bytes.size() > 8 && byte(0) == 137 && byte(1) == 80 && byte(2) == 78 && byte(3) == 71;
    const bool jpeg = bytes.size() > 3 && byte(0) == 255 && byte(1) == 216;
    return png || jpeg;
}

void checkProductPhoto(const QByteArray& bytes) {
    // Empty input fails here, since both signatures ask for a minimum size.
    if (!hasPhotoSignature(bytes))
        refuse("La foto debe ser PNG o JPEG.");
    if (bytes.size() > kMaxProductPhotoBytes)
        refuse("La foto es demasiado grande.");
}

// Without bytes the call removes the photo; with bytes it replaces any earlier one. The bytes are
// checked before the write begins.
void CatalogueOperations::saveProductPhoto(const QString& productId, const std::optional<QByteArray>& bytes) {
    const QString permission = permission::editCatalogue;
    m_store.requirePermission(permission);
    if (bytes)
        checkProductPhoto(*bytes);

    const QString configId = productPhotoConfigId(productId);
    m_store.write(
        editRules(permission, QStringLiteral("El empleado ha cambiado. Vuelve a guardar.")),
        [&](WriteScope& scope) {
            SQLite::Database& db = scope.db();
            const std::optional<QString> name =
                sql::text(db, "SELECT name FROM products WHERE id = ?", productId);
            if (!name)
                refuse("Artículo no disponible.");
            // Taken before the delete, and over the whole table because all kinds share its row
            // ids. If the old photo held the highest row id, 7, the new one gets 8. Computed after
            // the delete it could get 7 again, and a replacement of equal length would leave
            // photoSignature unchanged.
            const qint64 nextRow =
                sql::integer(db, "SELECT COALESCE(MAX(rowid), 0) + 1 FROM catalogueConfigs").value_or(1);
            // Deleting covers replacement and removal alike. When there was no photo it deletes
            // nothing and the removal is still audited.
            sql::exec(db, "DELETE FROM catalogueConfigs WHERE id = ?", configId);
            if (bytes) {
                const Json data = {{"productId", productId}, {"image", bytes->toBase64().toStdString()}};
                sql::exec(db,
                          "INSERT INTO catalogueConfigs(rowid, id, kind, name, data, active) "
                          "VALUES (?, ?, 'productPhoto', ?, ?, 1)",
                          nextRow, configId, *name, compactJson(data));
            }
            scope.audit(bytes ? QStringLiteral("productPhotoSaved") : QStringLiteral("productPhotoRemoved"),
                        productId, *name);
        });
    // A signature contains colons and so never equals an empty key, which makes the next line read
    // the photos again.
    m_store.caches().photoKey.clear();
    loadProductPhotos();
}

QHash<QString, QByteArray> CatalogueOperations::loadProductPhotos() {
    SQLite::Database& db = internal(m_store).database();
    const QString signature = photoSignature(db);
    if (signature == m_store.caches().photoKey)
        return productPhotos();
    QHash<QString, QByteArray>& cache = m_store.caches().photos;
    cache.clear();
    for (const Row& row :
         sql::rows(db, "SELECT data FROM catalogueConfigs WHERE kind = 'productPhoto' AND active = 1")) {
        // Rows that do not read as a photo are left out but still count in the signature, so they
        // do not cause a reload on every call.
        if (auto photo = storedPhoto(rowTextOr(row, "data")))
            cache.insert(photo->first, photo->second);
    }
    // Stored last: if reading throws halfway, the key does not vouch for a half-filled cache.
    m_store.caches().photoKey = signature;
    return productPhotos();
}

QHash<QString, QByteArray> CatalogueOperations::productPhotos() const {
    // Implicitly shared: the copy is cheap and a later reload never changes it.
    return m_store.caches().photos;
}

void CatalogueOperations::setSoldOut(const QString& productId, bool soldOut) {
    // Any signed-in employee may mark a product, so an actor is required and the permission passed
    // below is empty.
    m_store.requireActor();
    m_store.write(editRules(QString(), QStringLiteral("El empleado ha cambiado. Vuelve a guardar.")),
                  [&](WriteScope& scope) {
                      SQLite::Database& db = scope.db();
                      // Archived and unknown products match no row and are refused. Setting the
                      // mark a product already has still matches one row and passes.
                      if (sql::exec(db, "UPDATE products SET soldOut = ? WHERE id = ? AND active = 1",
                                    soldOut ? 1 : 0, productId) != 1)
                          refuse("Artículo no disponible.");
                      scope.audit(QStringLiteral("soldOutChanged"), productId,
                                  soldOut ? QStringLiteral("86 · agotado") : QStringLiteral("Disponible"));
                  });
}

} // namespace norvan
