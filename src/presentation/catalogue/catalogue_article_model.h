#pragma once

#include "domain/product.h"
#include "presentation/catalogue/catalogue_filters.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QPixmap>

namespace norvan {

class MainContext;

// The rows of "Tu carta": the visible articles, their lines computed only for the rows drawn.
class CatalogueArticleModel : public QAbstractListModel {
    Q_OBJECT

public:
    // `bandRole`: what happy-hour bands do to the prices (`shownBandMark`), empty without any.
    enum Role { titleRole = Qt::UserRole + 1, familyRole, pricesRole, photoRole, noticeRole, bandRole };
    static constexpr int photoSide = 52;

    explicit CatalogueArticleModel(const MainContext& context, QObject* parent = nullptr);

    void setProducts(CatalogueRows rows, QHash<QString, QByteArray> photos);
    const CatalogueRows& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QPixmap photo(const QString& productId) const;

    const MainContext& m_context;
    CatalogueRows m_rows;
    QHash<QString, QByteArray> m_photos;
    struct Decoded {
        QByteArray bytes; // what the pixmap was made from
        QPixmap pixmap;
    };
    mutable QHash<QString, Decoded> m_decoded;
};

} // namespace norvan
