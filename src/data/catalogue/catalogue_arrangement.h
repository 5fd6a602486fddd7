#pragma once

#include "domain/product.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// The order of the sale buttons: how two products compare under the terminal's sort mode, the
// manual order dragged on the button layout page, and the choice of mode.
class CatalogueArrangement {
public:
    explicit CatalogueArrangement(PosStore& store) : m_store(store) {}

    // Negative, 0 or positive as a goes before, with or after b. `popular` forces the
    // best-sellers order whatever the option says. Reads only the cached options.
    int compareSaleProducts(const Product& a, const Product& b, const QHash<QString, qint64>& popularity,
                            bool popular = false) const;
    // The mode the comparison above follows.
    QString saleSortMode(bool popular = false) const;
    // The same comparison with the mode read once and the names' search keys made by the caller:
    // a sort of the whole catalogue would otherwise fold every name at each comparison.
    static int compareSaleProducts(const QString& mode, const Product& a, const QString& aKey,
                                   const Product& b, const QString& bKey,
                                   const QHash<QString, qint64>& popularity);
    // The same order for a whole list, stable, each name folded once.
    void sortSaleProducts(QList<Product>& products, const QHash<QString, qint64>& popularity,
                          bool popular = false) const;
    // `table` is "families" or "products"; `ids` every active record of it (of the family, when
    // one is given) in the new order. Needs editCatalogue; idempotent by operation id.
    void saveCataloguePositions(const QString& table, const QStringList& ids, const QString& operationId,
                                const std::optional<QString>& family = std::nullopt);
    // One of "manual", "az", "za", "favorites", "popular"; families take only the first three.
    // Needs editCatalogue.
    void setCatalogueSort(bool families, const QString& mode);

private:
    PosStore& m_store;
};

} // namespace norvan
