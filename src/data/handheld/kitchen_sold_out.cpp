// Sold-out marks set from a kitchen screen.
#include "data/handheld/kitchen_sold_out.h"
#include "data/handheld/kitchen_operations_internal.h"
#include "data/handheld/pda_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/store/service_journal.h"
#include "data/store/sql.h"
#include "domain/json_fields.h"
#include "domain/platform_sentences.h"

#include <algorithm>

namespace norvan {

namespace {

// Lists the active products prepared at a kitchen destination and sets their sold-out flag for a
// kitchen device. Both calls validate the destination, then check the device's kitchen record
// inside their transaction, and both use the same rule for what a destination prepares, so a
// screen can mark only what it could list. A change is saved in the journal under its device and
// operation id, which lets a repeat answer without writing again.
const QString kReceiptTarget = QStringLiteral("ticket");

} // namespace

// A named destination must match exactly. An empty one accepts any destination other than the
// receipt: a product with "ticket" and "bar" counts, one with only "ticket" does not. The named
// branch does not exclude "ticket" itself, so callers run validDestination first.
bool KitchenSoldOut::kitchenPrepares(const Product& product, const QString& destination) {
    const QStringList destinations = product.destinations();
    if (!destination.isEmpty())
        return destinations.contains(destination);
    return std::any_of(destinations.begin(), destinations.end(), [](const QString& prepared) {
        return !prepared.isEmpty() && prepared != kReceiptTarget;
    });
}

// An empty destination passes, since it stands for all preparation destinations.
void KitchenSoldOut::validDestination(const QString& destination) {
    if (destination.size() > 80 || destination == kReceiptTarget)
        throw PosException(QStringLiteral("Destino de cocina no válido."));
}

Json KitchenSoldOut::kitchenProducts(const QString& deviceId, const QString& destination) {
    validDestination(destination);
    // A read checked against the kitchen record; it writes nothing.
    QList<Product> products = internal(m_store).transaction([&](SQLite::Database& db) {
        KitchenOperationsInternal(m_store).requireKitchen(db, deviceId);
        QList<Product> prepared;
        for (const Row& row : sql::rows(db, "SELECT * FROM products WHERE active = 1")) {
            Product product = Product::fromRow(row);
            if (kitchenPrepares(product, destination))
                prepared.append(std::move(product));
        }
        return prepared;
    });
    // Unicode case folding: SQLite's NOCASE folds ASCII only, so "Ñ" and "ñ" would part.
    std::sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
        // Equal names fall back to the id, because std::sort does not keep the order of equal
        // elements and the list could otherwise shift between refreshes. The comparison is by
        // character code, not by language, so "ñ" comes after "z".
        const int byName = QString::compare(a.name.toCaseFolded(), b.name.toCaseFolded());
        return byName != 0 ? byName < 0 : a.id < b.id;
    });
    Json listed = Json::array();
    for (const Product& product : products)
        listed.push_back(Json{{"id", product.id}, {"name", product.name}, {"soldOut", product.soldOut}});
    return Json{{"destination", destination}, {"products", std::move(listed)}};
}

KitchenSoldOutChange KitchenSoldOut::kitchenSetSoldOut(const QString& deviceId, const QString& productId,
                                                       const QString& destination, const QString& operationId,
                                                       bool soldOut) {
    validDestination(destination);
    if (!pdaIdentifier(operationId) || productId.isEmpty() || productId.size() > 80)
        throw PosException(QStringLiteral("Operación de cocina no válida."));
    const ServiceJournal journal(m_store);
    const PosException unavailable(QStringLiteral("Artículo no disponible."));
    // Hand-written: a kitchen screen is a device, not an employee the write path could capture.
    return internal(m_store).stockTransaction([&](SQLite::Database& db) {
        const Json record = KitchenOperationsInternal(m_store).requireKitchen(db, deviceId);
        // Read without the active condition, so that a repeat can still return the name of a
        // product deactivated since the first call.
        const auto row = sql::row(db, "SELECT * FROM products WHERE id = ?", productId);
        if (!row)
            throw unavailable;
        const Product product = Product::fromRow(*row);
        const QString markId =
            QStringLiteral("kitchen-sold-out:") + deviceId + QLatin1Char(':') + operationId;
        const QString request =
            compactJson(Json{{"product", productId}, {"soldOut", soldOut}, {"destination", destination}});
        // Stands before the active and destination checks: a request already carried out is
        // answered even if the product has since changed. The same id with a different product,
        // flag or destination is refused.
        if (const auto done = ServiceJournal::find(db, markId)) {
            if (done->payload != request)
                throw PosException(QStringLiteral("Identificador ya utilizado con otra operación."));
            return KitchenSoldOutChange{false, product.name};
        }
        if (!rowFlag(*row, "active"))
            throw unavailable;
        if (!kitchenPrepares(product, destination))
            throw PosException(platformSentence(PlatformSentence::kitchenSoldOutElsewhere));
        // Setting the value the flag already has touches neither the product nor the audit, but
        // the operation is still saved below, so its id stays taken.
        const bool changed = product.soldOut != soldOut;
        if (changed) {
            sql::exec(db, "UPDATE products SET soldOut = ? WHERE id = ? AND active = 1", soldOut ? 1 : 0,
                      productId);
            const QString label = jsonTextOrEmpty(record, "label");
            const QString screen = label.isEmpty() ? QStringLiteral("Cocina") : label;
            journal.auditAs(db, QStringLiteral("kitchen:") + deviceId, QStringLiteral("soldOutChanged"),
                            productId,
                            (soldOut ? QStringLiteral("86 · agotado") : QStringLiteral("Disponible")) +
                                QStringLiteral(" · desde ") + screen);
        }
        // The payload must be exactly the request, because the repeat check compares it; the
        // outcome goes in the separate last argument.
        journal.save(db, markId, request, changed ? QStringLiteral("changed") : QStringLiteral("same"));
        return KitchenSoldOutChange{changed, product.name};
    });
}

} // namespace norvan
