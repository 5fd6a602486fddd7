#pragma once

#include "presentation/catalogue/recipe_editor_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QVBoxLayout;

namespace norvan {

// What one serving of an article (or of one of its formats) takes from stock, on a sheet shown
// only to staff who edit the catalogue. Answers true after a save; nothing when cancelled.
class StockRecipeEditor : public Sheet {
    Q_OBJECT

public:
    StockRecipeEditor(PosStore& store, Prompts& prompts, Product product, QWidget* parent = nullptr);

    RecipeEditorModel& model() const { return *m_model; }
    void dismiss() override;

private:
    QWidget* form(QWidget* parent);
    QWidget* rowsPart(QWidget* parent);
    // The field that finds an ingredient and the matches under it.
    QWidget* addPart(QWidget* parent);

    PosStore& m_store;
    Prompts& m_prompts;
    RecipeEditorModel* m_model;
};

QCoro::Task<bool> showStockRecipeEditor(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                        Product product);

} // namespace norvan
