#pragma once

#include "domain/product.h"

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStringList>
#include <optional>

namespace norvan {

class SaleModel;

// What one tile of the classic grid shows, for the account's tariff.
struct ClassicTileLook {
    QString name;
    QString status;
    QString allergens;   // names joined by ", "; empty without any
    QStringList formats; // format names, in the product's order
    QStringList formatIds;
    QList<bool> formatEnabled;
    bool soldOut = false;  // marked sold out
    bool tappable = false; // a tap on the tile adds it or opens the alternatives
    bool busy = false;
    QColor color;
};

// The status line: sold out, "Pide precio", the price for the tariff or "Precio pendiente".
QString classicTileStatus(const SaleModel& sale, const Product& product, const QString& tariffId);
// A price for the tariff, or a price asked at the sale.
bool classicTileHasPrice(const Product& product, const QString& tariffId);
ClassicTileLook classicTileLook(const SaleModel& sale, const Product& product, const QString& tariffId);

// Where the parts of a tile lie inside its rectangle: painted there, tapped there.
struct ClassicTileParts {
    QRect name;
    QRect status;
    QRect allergens;
    QList<QRect> formats;
    QRect soldOut;
    QRect info; // empty without allergens
};
ClassicTileParts classicTileParts(const QRect& tile, const ClassicTileLook& look,
                                  const QFontMetrics& metrics);

// What a tap at a point of a tile meant.
struct ClassicTileHit {
    enum Kind { tile, formatButton, soldOut, info } kind = tile;
    int format = -1;
};
ClassicTileHit classicTileHit(const ClassicTileParts& parts, const QPoint& point);

// The products shown: positions into the screen data's list, which the model shares.
class ClassicProductModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setProducts(QList<Product> all, QList<qsizetype> shown);
    const Product& product(int row) const { return m_all.at(m_shown.at(row)); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Product> m_all;
    QList<qsizetype> m_shown;
};

// The tile size for a grid of the given width: at most 210 wide, 10 apart, filling the width.
QSize classicTileSize(int width, bool tall);

// The classic sale's product grid: a list view of painted tiles. A tap goes to the product tap
// queue, a format button adds that format, the bottom row toggles "86" or opens the allergens.
class ClassicProductGrid : public QListView {
public:
    ClassicProductGrid(SaleModel& sale, QWidget* parent = nullptr);

    // Takes the filtered products when they changed and the enabled state of the buttons.
    void redraw();
    ClassicProductModel& products() { return *m_model; }
    ClassicTileLook look(int row) const;
    QRect tileRect(int row) const;
    // What a tap at a point of the row's tile does.
    void tap(int row, const QPoint& point);
    // The tip of the part under a point: "Ver alérgenos de " and the name over the information
    // button; empty elsewhere.
    QString toolTipAt(const QPoint& point) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTiles();

    SaleModel& m_sale;
    ClassicProductModel* m_model;
    QList<qsizetype> m_shown;
    const void* m_shownList = nullptr;
    bool m_formatsShown = false;
};

} // namespace norvan
