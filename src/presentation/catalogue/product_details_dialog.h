#pragma once

#include "presentation/catalogue/product_details_model.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvan {

// Everything of an article that its form does not show, on a sheet, saved through the store.
// Answers true after a save; nothing when cancelled.
class ProductDetailsDialog : public Sheet {
    Q_OBJECT

public:
    ProductDetailsDialog(PosStore& store, Prompts& prompts, Product product, QWidget* parent = nullptr);

    ProductDetailsModel& model() const { return *m_model; }

private:
    void redraw();
    // After a refused save.
    void showRefusal();
    QWidget* editedPart();
    QWidget* section(const QString& title, const QString& key, QWidget* body, QWidget* parent);
    QWidget* tickRow(const QString& key, bool ticked, QWidget* label, std::function<void(bool)> toggled,
                     QWidget* parent);
    QWidget* listRow(const QString& key, const QString& title, const QString& removeTip,
                     std::function<void()> open, std::function<void()> remove, QWidget* parent);
    void start(QCoro::Task<void> task);

    PosStore& m_store;
    ProductDetailsModel* m_model;
    QVBoxLayout* m_partColumn;
    QWidget* m_part = nullptr;
    QSet<QString> m_open; // the expanded sections, kept across redraws
    QLabel* m_error;
    QPushButton* m_recipe;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

QCoro::Task<bool> showProductDetails(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                     Product product);

} // namespace norvan
