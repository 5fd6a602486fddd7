#pragma once

#include "domain/json.h"
#include "domain/product.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;
class Prompts;

// The stock recipe editor without widgets: the general recipe of an article or one format's, its
// ingredient rows as typed, and the one store call that saves them.
class RecipeEditorModel : public QObject {
    Q_OBJECT

public:
    static constexpr int maxRows = 20;

    struct Row {
        QString product; // the ingredient's id
        QString text;    // the quantity as typed

        bool operator==(const Row&) const = default;
    };

    RecipeEditorModel(PosStore& store, Prompts& prompts, Product product, QObject* parent = nullptr);

    const Product& product() const { return m_product; }
    // The article's formats (`id`, `name`); empty when its details are broken.
    const QList<Json>& formats() const { return m_formats; }
    // Empty for the general recipe.
    const QString& selected() const { return m_selected; }
    bool inherit() const { return m_inherit; }
    void setInherit(bool on);
    const QList<Row>& rows() const { return m_rows; }
    void setRowText(int index, const QString& text) { m_rows[index].text = text; }
    void addRow(const QString& productId);
    void removeRow(int index);
    // The active articles but this one, in catalogue order; empty until read.
    const QList<Product>& candidates() const { return m_candidates; }
    // The candidates not already a row.
    QList<Product> addable() const;
    // The first addable articles whose name holds the text, case aside; none for an empty text.
    QList<Product> addableMatching(const QString& text) const;
    static constexpr int maxMatches = 6;
    bool canAdd() const { return !m_saving && !m_inherit && m_rows.size() < maxRows; }
    bool rowsEnabled() const { return !m_saving && !m_inherit; }
    // The ingredient's name, or "Ingrediente retirado".
    QString rowLabel(const QString& productId) const;
    // Rises at each choice of recipe, kept or not, so the selector shows the selection again.
    int selectorGeneration() const { return m_generation; }
    const QString& operationId() const { return m_operationId; }
    // The session's access key no longer is the one the editor opened under.
    bool sessionChanged() const;
    const std::optional<QString>& error() const { return m_error; }
    bool saving() const { return m_saving; }

    // The names of the rows' articles that have no confirmed stock assigned: while one lacks it, the
    // article is sold out.
    QStringList unstockedIngredients() const;
    // The rows from the stored recipe of the selection.
    void loadRecipe();
    void loadProducts();
    // Another recipe; with rows on screen only after "Cambiar".
    QCoro::Task<void> select(QString formatId);
    // True when stored (the editor closes with true); otherwise the error is set.
    QCoro::Task<bool> save();

    // Thousandths as "1,500".
    static QString quantityText(qint64 milli);

Q_SIGNALS:
    void changed();

private:
    void renewOperation();

    PosStore& m_store;
    Prompts& m_prompts;
    Product m_product;
    QList<Json> m_formats;
    QString m_initialAccess;
    QString m_selected;
    bool m_inherit = false;
    QList<Row> m_rows;
    QList<Product> m_candidates;
    int m_generation = 0;
    QString m_operationId;
    std::optional<Json> m_sent; // what went out under the operation id, if anything
    std::optional<QString> m_error;
    bool m_saving = false;
};

} // namespace norvan
