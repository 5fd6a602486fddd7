/*
 * Swaps the shown article form by index into a list the browser owns. The constructor picks the
 * starting index and showForm builds a model and a dialog for it; the model gets two callbacks,
 * one to save and one to step, and stepping leads back to showForm. A save runs as a coroutine
 * that may end after the browser has stepped on or been destroyed, so it carries its own copies
 * and checks the browser before writing back.
 */
#include "presentation/catalogue/product_browser_dialog.h"

#include "presentation/catalogue/product_dialog.h"
#include "presentation/catalogue/product_form_model.h"

#include <QVBoxLayout>
#include <algorithm>

namespace norvan {

ProductBrowserDialog::ProductBrowserDialog(Prompts& prompts, QList<Product> products,
                                           const QString& initialId, QList<Family> families,
                                           QList<Json> tariffs, QHash<QString, QByteArray> photos,
                                           SaveCallback onSave, QWidget* parent)
    : QWidget(parent), m_prompts(prompts), m_items(std::move(products)), m_families(std::move(families)),
      m_tariffs(std::move(tariffs)), m_photos(std::move(photos)), m_onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("productBrowserDialog"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&initialId](const Product& product) { return product.id == initialId; });
    // An id that is not in the list opens the first article; with an empty list the index is also
    // 0, and showForm returns before using it.
    m_index = found != m_items.end() ? int(found - m_items.begin()) : 0;
    showForm();
}

void ProductBrowserDialog::showForm() {
    if (m_form) {
        m_form->hide();
        // Deleted later, not at once: a step is asked for by the old form's model, whose code may
        // still be running here.
        m_form->deleteLater();
    }
    if (m_items.isEmpty())
        return;
    const Product product = m_items.at(m_index);
    const auto photo = m_photos.constFind(product.id);
    const QPointer<ProductBrowserDialog> self(this);
    const SaveCallback onSave = m_onSave;
    // Fixed per form, so a save started on article 2 still updates entry 2 if the user has moved
    // to 3 meanwhile.
    const int index = m_index;
    auto* model = new ProductFormModel(
        m_prompts, product, m_families, m_tariffs,
        photo != m_photos.constEnd() ? std::optional<QByteArray>(*photo) : std::nullopt,
        [self, onSave, index, product](ProductInput input) {
            return saveShown(self, onSave, index, product, std::move(input));
        },
        [self](int step) {
            if (self)
                self->navigate(step);
        },
        m_index, int(m_items.size()));
    model->setCatalogue(m_catalogue);
    m_form = new ProductDialog(model, this);
    m_form->setObjectName(QStringLiteral("productDialog-") + product.id);
    connect(model, &ProductFormModel::closeRequested, this, &ProductBrowserDialog::closeRequested);
    m_layout->addWidget(m_form);
}

void ProductBrowserDialog::setCatalogue(QList<Product> products) {
    m_catalogue = std::move(products);
    if (m_form)
        m_form->model().setCatalogue(m_catalogue);
}

void ProductBrowserDialog::navigate(int step) {
    const int next = m_index + step;
    if (next < 0 || next >= m_items.size())
        return;
    m_index = next;
    showForm();
}

QCoro::Task<void> ProductBrowserDialog::saveShown(QPointer<ProductBrowserDialog> browser, SaveCallback onSave,
                                                  int index, Product product, ProductInput input) {
    // Read before the input is moved into onSave.
    const bool photoChanged = input.photoChanged;
    const std::optional<QByteArray> photo = input.photo;
    const Product stored = co_await onSave(std::move(product), std::move(input));
    // The wait may outlast the browser.
    if (!browser || index >= browser->m_items.size())
        co_return;
    browser->m_items[index] = stored;
    if (photoChanged) {
        if (photo)
            browser->m_photos.insert(stored.id, *photo);
        else
            browser->m_photos.remove(stored.id);
    }
}

} // namespace norvan
