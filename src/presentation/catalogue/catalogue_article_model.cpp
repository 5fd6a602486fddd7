/*
 * Serves the article list from two things setProducts swaps in together, the filtered rows and the
 * raw photo bytes. Families, tariffs and availability are not copied: data reads them from the
 * context each time a view asks for a role. Photos take a longer path, decoded on first request
 * and kept in a cache that survives later resets.
 */
#include "presentation/catalogue/catalogue_article_model.h"

#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_screen_data.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace norvan {
namespace {

// Cropped to fill the square, with rounded corners; null when the bytes do not decode.
QPixmap roundedArticlePhoto(const QByteArray& bytes, int side) {
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Centres the square on the longer side: a 100×50 photo with side 52 is scaled to 104×52, so
    // the crop starts at x = 26, y = 0.
    const QRect crop((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    QPixmap rounded(side, side);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 8, 8);
    // The clip must be set before drawing, or the photo would cover the transparent corners.
    painter.setClipPath(clip);
    painter.drawImage(QPoint(0, 0), image, crop);
    return rounded;
}

} // namespace

CatalogueArticleModel::CatalogueArticleModel(const MainContext& context, QObject* parent)
    : QAbstractListModel(parent), m_context(context) {}

void CatalogueArticleModel::setProducts(CatalogueRows rows, QHash<QString, QByteArray> photos) {
    // The reset makes views drop their old indexes. m_decoded stays, so an unchanged photo is not
    // decoded again.
    beginResetModel();
    m_rows = std::move(rows);
    m_photos = std::move(photos);
    endResetModel();
}

int CatalogueArticleModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent gets zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CatalogueArticleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Product& product = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case titleRole:
        return catalogueRowTitle(product);
    case familyRole:
        return catalogueRowFamily(product, m_context.data().families);
    case pricesRole:
        return catalogueRowPrices(
            product, m_context.data().tariffs,
            [this, &product](const QString& tariffId, const std::optional<QString>& formatId) {
                return shownPrice(m_context.store(), product, tariffId, formatId);
            });
    case bandRole:
        return shownBandMark(m_context.store(), product, m_context.data().tariffs);
    case photoRole:
        return photo(product.id);
    case noticeRole: {
        const AvailabilityMap& availability = m_context.data().saleAvailability;
        const auto entry = availability.constFind(product.id);
        // The entry's reason counts only while it is sold out; otherwise the notice receives an
        // empty one.
        const QString reason = entry != availability.cend() && entry->soldOut ? entry->reason : QString();
        return catalogueRowNotice(product, m_context.data().tariffs, reason);
    }
    default:
        return {};
    }
}

QPixmap CatalogueArticleModel::photo(const QString& productId) const {
    const auto bytes = m_photos.constFind(productId);
    if (bytes == m_photos.constEnd())
        return {};
    const auto decoded = m_decoded.constFind(productId);
    // Comparing the bytes as well as the id makes a replaced photo miss the cache, and the insert
    // below overwrites its old entry. Bytes that fail to decode leave a null pixmap here, so they
    // are not tried again on each paint.
    if (decoded != m_decoded.constEnd() && decoded->bytes == *bytes)
        return decoded->pixmap;
    const QPixmap pixmap = roundedArticlePhoto(*bytes, photoSide);
    m_decoded.insert(productId, {*bytes, pixmap});
    return pixmap;
}

} // namespace norvan
