#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

class ImportPageModel;

// The review table of the import page: the first products of the plan, each followed by its
// variants. Filled as a whole after each rebuild; the texts are made once, not at each paint.
class ImportPreviewTable : public QAbstractTableModel {
    Q_OBJECT

public:
    // The product's source line on its row (0 on a variant's), and each cell's element key.
    static constexpr int lineRole = Qt::UserRole;
    static constexpr int keyRole = Qt::UserRole + 1;
    static constexpr int familyColumn = 2;

    explicit ImportPreviewTable(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Empty without a preview.
    void fill(const ImportPageModel& page);
    // Products shown (variants not counted).
    int products() const { return m_products; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct PreviewRow {
        int line = 0;
        QStringList cells;
        QStringList keys;
    };

    QStringList m_headers;
    QList<PreviewRow> m_rows;
    int m_products = 0;
};

} // namespace norvan
