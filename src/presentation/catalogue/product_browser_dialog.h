#pragma once

#include "domain/family.h"
#include "domain/product.h"
#include "presentation/catalogue/product_input.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace norvan {

class Prompts;
class ProductDialog;

// Steps through a list of articles in the article form, one fresh form per article, keeping its
// own copies of the articles and their photos up to date with each save.
class ProductBrowserDialog : public QWidget {
    Q_OBJECT

public:
    // Stores the record for the article and resolves to the article as stored.
    using SaveCallback = std::function<QCoro::Task<Product>(Product product, ProductInput input)>;

    ProductBrowserDialog(Prompts& prompts, QList<Product> products, const QString& initialId,
                         QList<Family> families, QList<Json> tariffs, QHash<QString, QByteArray> photos,
                         SaveCallback onSave, QWidget* parent = nullptr);

    const QList<Product>& items() const { return m_items; }
    const QHash<QString, QByteArray>& photos() const { return m_photos; }
    int index() const { return m_index; }
    ProductDialog* form() const { return m_form; }
    // Every article, for the form's question about a repeated name.
    void setCatalogue(QList<Product> products);

Q_SIGNALS:
    // The form closed its route.
    void closeRequested();

private:
    void showForm();
    void navigate(int step);
    static QCoro::Task<void> saveShown(QPointer<ProductBrowserDialog> browser, SaveCallback onSave, int index,
                                       Product product, ProductInput input);

    Prompts& m_prompts;
    QList<Product> m_items;
    QList<Family> m_families;
    QList<Json> m_tariffs;
    QHash<QString, QByteArray> m_photos;
    QList<Product> m_catalogue;
    SaveCallback m_onSave;
    int m_index = 0;
    QVBoxLayout* m_layout;
    QPointer<ProductDialog> m_form;
};

} // namespace norvan
