#pragma once

#include "domain/product.h"

#include <QAbstractButton>
#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QToolButton;

namespace norvan {

class SaleModel;

// What a product tile shows.
struct ProductTileLook {
    QString name;
    QString priceText;
    QString stockText; // "2 uds. · 104", only the code without stock, empty without either
    QColor color;
    QPixmap photo;
    bool soldOutFlag = false;
    bool unavailable = false;
    QString unavailableReason; // why stock has it sold out, when it says
    int allergens = 0;
    bool hasStock = false;
};

// The price line of a tile: "Pide precio", "Sin precio", "Elegir ›" or the price for the tariff.
QString tilePriceText(const Product& product, const QString& tariffId,
                      const std::function<qint64(const Product&)>& price);
// Whether the tile may hand the product to the entry: a price for the tariff, or formats.
bool tileHasPrice(const Product& product, const QString& tariffId);
QString tileStockText(const Product& product, const std::optional<qint64>& availableMilli);
// What the product grid says with nothing to show under the sale filter: only a menu without
// articles sends the user to add them.
QString emptyProductsText(bool menuEmpty, const std::optional<QString>& filter);

// One product of the grid, painted.
class ProductTile : public QAbstractButton {
public:
    ProductTile(ProductTileLook look, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProductTileLook m_look;
};

// The lower half of the touch sale: the families column with its row of four tiles, and the
// paged product grid. Built again only when what it shows changed.
class CataloguePanel : public QWidget {
public:
    CataloguePanel(SaleModel& sale, QWidget* parent = nullptr);

    // The families column takes this width; the products the rest.
    void setFamiliesWidth(int width);
    void redraw();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* families(int width, int height);
    QWidget* products(int width, int height);
    QWidget* tariffTile(QWidget* parent);
    QAbstractButton* tile(const QString& id, const QString& name, std::optional<qint64> stripe, bool selected,
                          QWidget* parent);

    // Decoded once per photo and kept while its bytes stay the same.
    QPixmap photo(const QString& id, const QByteArray& bytes);

    SaleModel& m_sale;
    QHash<QString, QPair<size_t, QPixmap>> m_photos;
    int m_familiesWidth = 300;
    QWidget* m_families = nullptr;
    QWidget* m_products = nullptr;
    QString m_built;
    QList<QPair<QAbstractButton*, Product>> m_productTiles;
    QList<QWidget*> m_busyControls;
    QList<QPair<QAbstractButton*, bool>> m_pagerArrows; // with whether the page exists
};

} // namespace norvan
