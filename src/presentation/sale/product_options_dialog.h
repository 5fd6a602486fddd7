#pragma once

#include "presentation/prompts/product_options_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

// The options of an article, group by group, before it is added. Answers the chosen option ids
// per group (as a QVariant) or nothing.
class ProductOptionsDialog : public Sheet {
    Q_OBJECT

public:
    explicit ProductOptionsDialog(const ProductOptionsRequest& request, QWidget* parent = nullptr);

    const ProductOptionsModel& model() const { return m_model; }

private:
    struct Option {
        QString group;
        QString option;
        QPushButton* button;
    };
    void accept();
    void render();

    ProductOptionsModel m_model;
    QList<Option> m_options;
    QLabel* m_error = nullptr;
};

QCoro::Task<std::optional<OptionsByGroup>> showProductOptions(QPointer<Navigator> navigator,
                                                              ProductOptionsRequest request);

} // namespace norvan
