/*
 * Hosts the widget it is given and turns a close into a question to the form on view. The sheet
 * closes by itself only when no form is visible in it.
 */
#include "presentation/catalogue/product_form_sheet.h"

#include "presentation/catalogue/product_dialog.h"
#include "presentation/shell/main_flow.h"

#include <QVBoxLayout>

namespace norvan {

ProductFormSheet::ProductFormSheet(QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("productFormSheet"));
    setDismissible(false);
    setRouteName(QStringLiteral("product-form"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ProductFormSheet::setContent(QWidget* content) {
    layout()->addWidget(content);
}

void ProductFormSheet::dismiss() {
    // The form shown now: a browser hides the one it replaces before it goes.
    const QList<ProductDialog*> forms = findChildren<ProductDialog*>();
    for (ProductDialog* form : forms) {
        // Asked relative to the sheet, so a form counts as shown even while the sheet itself is
        // hidden.
        if (form->isVisibleTo(this)) {
            startMainFlow(form->model().leave(), QString());
            return;
        }
    }
    Sheet::dismiss();
}

} // namespace norvan
