/*
 * Lists the parsed rows of a catalogue CSV on a sheet, one tile per row with a title and either
 * its error or a ready message. The constructor makes one pass over the rows, noting on the way
 * whether any has an error, and the import button is enabled or disabled from that result.
 */
#include "presentation/catalogue/catalogue_csv_preview.h"

#include "presentation/shell/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kPreviewWidth = 600;

} // namespace

// A name from the parsed values wins over the row's own name; with neither, the title still
// carries the row number.
QString CatalogueCsvPreview::rowTitle(const CatalogueCsvRow& row) {
    return QStringLiteral("Fila ") + QString::number(row.row) + QStringLiteral(": ") +
           (row.values            ? row.values->name
            : !row.name.isEmpty() ? row.name
                                  : QStringLiteral("Error"));
}

CatalogueCsvPreview::CatalogueCsvPreview(const QList<CatalogueCsvRow>& rows, QWidget* parent)
    : Sheet(parent) {
    setObjectName(QStringLiteral("catalogueCsvPreview"));
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("Vista previa · carta"));
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);
    bool anyError = false;
    for (const CatalogueCsvRow& row : rows) {
        auto* tile = new QWidget(content);
        tile->setObjectName(QStringLiteral("csv-row-") + QString::number(row.row));
        auto* texts = new QVBoxLayout(tile);
        texts->setContentsMargins(0, 4, 0, 4);
        texts->setSpacing(2);
        QLabel* title = sheetText(rowTitle(row), QString(), tile);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        QLabel* state = row.error ? sheetError(QString(), tile) : sheetText(QString(), QString(), tile);
        state->setText(row.error.value_or(QStringLiteral("Lista para importar")));
        state->setVisible(true);
        texts->addWidget(state);
        column->addWidget(tile);
        anyError = anyError || row.error.has_value();
    }
    column->addStretch();
    layout->addWidget(sheetScroll(content, kPreviewWidth, this), 1);
    // Filled in by sheetActions, so it can be used only after that call. An empty list leaves
    // anyError false and the button enabled.
    QPushButton* import = nullptr;
    layout->addLayout(sheetActions(
        this, QStringLiteral("csv-preview"), QStringLiteral("Importar carta"), [this] { finish(true); },
        &import));
    import->setEnabled(!anyError);
}

} // namespace norvan
