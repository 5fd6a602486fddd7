/*
 * Lists the stock levels held on this terminal and replaces them with the assignment the platform
 * sends. The platform's figure leaves out events still waiting in platformQueue, so their deltas
 * are added before a level is stored. Confirming events, summing the remaining ones and storing
 * the levels share one transaction, and their order matters.
 */
#include "data/catalogue/stock_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/platform_binding_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/json_whole_number.h"

#include <QHash>
#include <QRegularExpression>

namespace norvan {

namespace {

// An assignment with 501 items is refused as a whole, not cut short.
constexpr qint64 kMaxItems = 500;
// Also bounds the remaining amount, which may not exceed the capacity.
constexpr qint64 kMaxCapacity = 1'000'000'000'000;

// Per product, what the pending stock events of the establishment moved and the platform has not counted.
QHash<QString, qint64> pendingDeltas(SQLite::Database& db, const QString& establishmentId) {
    // Two pending events of -2000 and -500 for one product add up to -2500. Products without
    // pending events have no key here, so callers read them with a default of 0.
    QHash<QString, qint64> sums;
    for (const Row& row :
         sql::rows(db,
                   "SELECT payload FROM platformQueue WHERE kind = 'stock' AND status = 'pending' "
                   "AND establishmentId = ? ORDER BY rowid",
                   establishmentId)) {
        const Json payload = parseJson(rowText(row, "payload"));
        const Json* deltas = payload.is_object() && payload.contains("deltas") ? &payload["deltas"] : nullptr;
        if (!deltas || !deltas->is_object())
            continue;
        for (const auto& [product, delta] : deltas->items()) {
            // A delta that is not an integer is passed over, not rounded.
            if (delta.is_number_integer())
                sums[QString::fromStdString(product)] += delta.get<qint64>();
        }
    }
    return sums;
}

} // namespace

QList<StockLevel> StockOperations::availableStock() {
    // availableMilli is returned as stored. acceptPlatformStock has already added the pending
    // deltas, so adding them again would count them twice.
    return m_store.sessionRead([this] {
        QList<StockLevel> levels;
        for (const Row& row : sql::rows(internal(m_store).database(),
                                        "SELECT productId, availableMilli, capacityMilli, revision, ready "
                                        "FROM stockBuckets ORDER BY productId"))
            levels.append({rowText(row, "productId"), rowInteger(row, "availableMilli"),
                           rowInteger(row, "capacityMilli"), rowInteger(row, "revision"),
                           rowFlag(row, "ready")});
        return levels;
    });
}

void StockOperations::acceptPlatformStock(const QString& establishmentId, const QString& terminalId,
                                          const Json& assignment, const QStringList& accepted) {
    static const QRegularExpression productForm(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,128}")));
    // Hand-written: the platform link applies it with nobody signed in, which the write path requires.
    internal(m_store).transaction([&](SQLite::Database& db) {
        // Comes first, so that nothing is confirmed or stored for an establishment that fails the
        // binding check.
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        const Json* items =
            assignment.is_object() && assignment.contains("items") ? &assignment["items"] : nullptr;
        if (!assignment.is_object() || assignment.value("terminalId", Json()) != Json(terminalId) || !items ||
            !items->is_array() || qint64(items->size()) > kMaxItems)
            throw PosException(QStringLiteral("Asignación de stock no válida."));

        // Must come before the sum below. If the platform reports 8000 after counting an event of
        // -1000, leaving that event pending would subtract it again and store 7000. Ids from
        // another establishment are left alone.
        for (const QString& id : accepted)
            sql::exec(db,
                      "UPDATE platformQueue SET status = 'confirmed', error = '' WHERE id = ? AND "
                      "establishmentId = ?",
                      id, establishmentId);
        const QHash<QString, qint64> pending = pendingDeltas(db, establishmentId);

        for (const Json& item : *items) {
            // An item that is not an object gives a null product and is refused below as
            // incomplete.
            const Json product = item.is_object() ? item.value("productId", Json()) : Json();
            const WholeNumber remaining =
                item.is_object() ? jsonWholeNumber(item.value("remainingMilli", Json())) : WholeNumber();
            const WholeNumber capacity =
                item.is_object() ? jsonWholeNumber(item.value("capacityMilli", Json())) : WholeNumber();
            const WholeNumber revision =
                item.is_object() ? jsonWholeNumber(item.value("revision", Json())) : WholeNumber();
            if (!product.is_string() ||
                !productForm.match(QString::fromStdString(product.get<std::string>())).hasMatch() ||
                !remaining.whole || !capacity.whole || !revision.whole)
                throw PosException(QStringLiteral("Stock remoto incompleto."));
            // Zero remaining and zero capacity are valid; revisions start at 1. One bad item
            // throws and ends the whole assignment.
            if (!remaining.fits || !capacity.fits || !revision.fits || remaining.value < 0 ||
                capacity.value < remaining.value || capacity.value > kMaxCapacity || revision.value < 1)
                throw PosException(QStringLiteral("Unidades remotas no válidas."));

            const QString productId = QString::fromStdString(product.get<std::string>());
            const auto stored =
                sql::integer(db, "SELECT revision FROM stockBuckets WHERE productId = ?", productId);
            // Only an older revision is skipped: with 7 stored, 6 is ignored and 7 is applied
            // again. The equal case matters because the pending sum may have changed since the
            // last time.
            if (stored && *stored > revision.value)
                continue;
            // With 10000 remaining and -3000 pending, 7000 is stored. A result below zero or above
            // the capacity means the two sides disagree, and it is refused, not clamped.
            const qint64 available = remaining.value + pending.value(productId, 0);
            if (available < 0 || available > capacity.value)
                throw PosException(QStringLiteral("El stock remoto no cuadra con las comandas pendientes."));
            // Inserts a product seen for the first time and overwrites a known one; either way it
            // ends up ready.
            sql::exec(db,
                      "INSERT INTO stockBuckets(productId, availableMilli, capacityMilli, revision, ready) "
                      "VALUES (?, ?, ?, ?, 1) ON CONFLICT(productId) DO UPDATE SET "
                      "availableMilli = excluded.availableMilli, capacityMilli = excluded.capacityMilli, "
                      "revision = excluded.revision, ready = 1",
                      productId, available, capacity.value, revision.value);
        }
    });
}

} // namespace norvan
