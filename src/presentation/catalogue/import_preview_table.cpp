/*
 * Turns the page's import plan into flat rows of ready text for the review table. fill() takes the
 * tariffs and the plan from the page model and builds headers, rows and element keys inside one
 * model reset; the view's later calls only read those lists. Headers, cells and keys run in
 * parallel: four fixed columns, one per tariff, then the state, so a column added to one must be
 * added to the others. A row's source line tells products from variants and decides which family
 * cells can be edited.
 */
#include "presentation/catalogue/import_preview_table.h"

#include "domain/json_fields.h"
#include "domain/plural.h"
#include "presentation/catalogue/import_page_model.h"

namespace norvan {

namespace {

// Archived is tested first, so an archived match reads "Archivado" even when it has an existing id
// and the plan updates.
QString previewState(const ImportProductPlan& product, bool update) {
    if (product.archived)
        return QStringLiteral("Archivado");
    if (!product.existingId)
        return QStringLiteral("Nuevo");
    return update ? QStringLiteral("Actualizar") : QStringLiteral("Ya existe");
}

} // namespace

void ImportPreviewTable::fill(const ImportPageModel& page) {
    // The reset spans the whole refill because both the row count and the column count can change
    // with it.
    beginResetModel();
    m_rows.clear();
    m_products = 0;
    m_headers = {QStringLiteral("Código"), QStringLiteral("Artículo"), QStringLiteral("Familia"),
                 QStringLiteral("IVA")};
    // Gathered in header order; the price loops below walk this list, which keeps each price under
    // its own tariff's name.
    QStringList tariffIds;
    for (const Json& tariff : page.tariffs()) {
        tariffIds.append(jsonTextForm(tariff.value("id", Json())));
        m_headers.append(jsonTextForm(tariff.value("name", Json())));
    }
    m_headers.append(QStringLiteral("Estado"));
    if (const std::optional<ImportBuild>& preview = page.preview()) {
        const CatalogueImportPlan& plan = preview->plan;
        // The limit counts products, not rows: 1200 products with two variants each give 300
        // products in 900 rows.
        m_products = int(std::min<qsizetype>(plan.products.size(), ImportPageModel::kPreviewProducts));
        for (int i = 0; i < m_products; ++i) {
            const ImportProductPlan& product = plan.products.at(i);
            const QString vat = QString::number(product.vat) + QStringLiteral(" %");
            PreviewRow row;
            row.line = product.line;
            row.cells = {product.code,
                         product.formats.isEmpty()
                             ? product.name
                             : product.name + QStringLiteral(" · ") +
                                   countLabel(product.formats.size(), u"variante", u"variantes"),
                         page.familyLabel(page.familyValue(plan, product)), vat};
            // An empty key still holds its column's place, so that key and cell share one index.
            row.keys = {QString(), QString(),
                        QStringLiteral("import-family-row-") + QString::number(product.line), QString()};
            for (const QString& tariff : tariffIds) {
                row.cells.append(page.shownImportPrice(product.prices, tariff));
                row.keys.append(QStringLiteral("import-price-") + product.code + QLatin1Char('-') + tariff);
            }
            row.cells.append(previewState(product, plan.update));
            row.keys.append(QString());
            m_rows.append(std::move(row));
            for (const ImportFormatPlan& variant : product.formats) {
                // The line stays 0 on a variant, which keeps its family cell from being edited;
                // its line in the file is shown as text in the first cell.
                PreviewRow variantRow;
                variantRow.cells = {QStringLiteral("Fila ") + QString::number(variant.line),
                                    QStringLiteral("Variante: ") + variant.name, QString(), vat};
                variantRow.keys = {QString(), QString(), QString(), QString()};
                for (const QString& tariff : tariffIds) {
                    variantRow.cells.append(page.shownImportPrice(variant.prices, tariff, true));
                    variantRow.keys.append(QStringLiteral("import-variant-") + product.code +
                                           QLatin1Char('-') + QString::number(variant.line) +
                                           QLatin1Char('-') + tariff);
                }
                variantRow.cells.append(QStringLiteral("Variante"));
                variantRow.keys.append(QString());
                m_rows.append(std::move(variantRow));
            }
        }
    }
    endResetModel();
}

int ImportPreviewTable::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ImportPreviewTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ImportPreviewTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_headers.size())
        return {};
    const PreviewRow& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells.value(index.column());
    case lineRole:
        return row.line;
    case keyRole:
        return row.keys.value(index.column());
    default:
        return {};
    }
}

QVariant ImportPreviewTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return {};
}

Qt::ItemFlags ImportPreviewTable::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // A product's family is chosen in the cell itself.
    if (index.isValid() && index.column() == familyColumn && data(index, lineRole).toInt() > 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace norvan
