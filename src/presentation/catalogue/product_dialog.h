#pragma once

#include "presentation/catalogue/product_form_model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace norvan {

// The article form: draws its model and forwards input. The route that holds it closes at the
// model's `closeRequested`.
class ProductDialog : public QWidget {
    Q_OBJECT

public:
    // Takes the model over.
    explicit ProductDialog(ProductFormModel* model, QWidget* parent = nullptr);

    ProductFormModel& model() const { return *m_model; }

private:
    struct PriceControl {
        QLabel* label;
        QLineEdit* field;
        QLabel* ruled;
        QLabel* rule;
        QPushButton* own;
        QPushButton* useRule;
        QLabel* error;
    };

    QWidget* photoColumn(QWidget* parent);
    QWidget* fieldsColumn(QWidget* parent);
    PriceControl priceControl(const QString& tariff, QWidget* parent);
    void redraw();
    void redrawVariants();
    void run(QCoro::Task<void> task);

    ProductFormModel* m_model;
    QLabel* m_saveError;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QWidget* m_content;
    QLabel* m_photo;
    QPushButton* m_pickPhoto;
    QPushButton* m_removePhoto;
    QLabel* m_photoError;
    QLineEdit* m_name;
    QLabel* m_nameError;
    QPushButton* m_family;
    QLabel* m_familyError;
    QWidget* m_vat; // the rates as chips
    QCheckBox* m_askPrice;
    QLabel* m_askPriceSubtitle;
    QWidget* m_prices;
    QLabel* m_bands; // the stored bands that change the article's prices at their hours
    QHash<QString, PriceControl> m_priceControls;
    QWidget* m_variants;
    QVBoxLayout* m_variantColumn;
    QString m_variantsDrawn;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

} // namespace norvan
