/*
 * Builds a sheet of option chips from a product's modifier groups and answers with the options
 * chosen. The model holds the choice and the error: a tap changes the model, and the chips are
 * then repainted from it. Accepting asks the model first, which either closes the sheet with the
 * choice in a QVariant or leaves it open with the error showing. The coroutine at the end shows
 * the sheet and turns the answer back into a typed value.
 */
#include "presentation/sale/product_options_dialog.h"

#include "presentation/catalogue/allergen_label.h"
#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 660;
constexpr int kOptionHeight = 72;
constexpr int kColumns = 3;

} // namespace

ProductOptionsDialog::ProductOptionsDialog(const ProductOptionsRequest& request, QWidget* parent)
    : Sheet(parent), m_model(request) {
    setObjectName(QStringLiteral("productOptionsDialog"));
    QVBoxLayout* layout = dialogLayout(this, m_model.title());

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);
    if (const QString allergens = m_model.allergenLine(); !allergens.isEmpty()) {
        auto* label = new AllergenLabel(allergens, false, content);
        label->setObjectName(QStringLiteral("product-options-allergens"));
        column->addWidget(label);
    }
    for (const ModifierGroup& group : m_model.groups()) {
        QLabel* heading = sheetText(ProductOptionsModel::heading(group),
                                    QStringLiteral("product-options-group-") + group.id, content);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        column->addSpacing(4);
        column->addWidget(heading);
        auto* options = new QWidget(content);
        QGridLayout* grid = buttonGrid(options, kColumns);
        for (int i = 0; i < group.options.size(); ++i) {
            const ModifierOption& option = group.options[i];
            QPushButton* button =
                sheetChip(ProductOptionsModel::optionText(option),
                          QStringLiteral("product-options-option-%1-%2").arg(group.id, option.id), options,
                          kOptionHeight);
            button->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 8px; }"));
            // The ids are copied into the lambda because the loop's references are out of scope by
            // the time a chip is tapped.
            connect(button, &QPushButton::clicked, this, [this, g = group.id, o = option.id] {
                m_model.tap(g, o);
                render();
            });
            // With three columns, i = 4 lands in row 1, column 1.
            grid->addWidget(button, i / kColumns, i % kColumns);
            m_options.append({group.id, option.id, button});
        }
        column->addWidget(options);
    }
    m_error = sheetError(QStringLiteral("product-options-error"), content);
    column->addWidget(m_error);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kContentWidth, this), 1);
    layout->addLayout(sheetActions(this, QStringLiteral("product-options"), QStringLiteral("Añadir artículo"),
                                   [this] { accept(); }));
    // The first paint takes the chips' starting state from the model and hides the empty error
    // label.
    render();
}

void ProductOptionsDialog::accept() {
    if (const std::optional<OptionsByGroup> chosen = m_model.accept())
        finish(QVariant::fromValue(*chosen));
    else
        render();
}

void ProductOptionsDialog::render() {
    for (const Option& option : std::as_const(m_options))
        setChipChosen(option.button, m_model.chosen(option.group, option.option));
    // Compared before the text is overwritten, so the content is refitted only when the message
    // really changed.
    const bool newError = m_error->text() != m_model.error();
    m_error->setText(m_model.error());
    m_error->setVisible(!m_model.error().isEmpty());
    if (newError)
        fitContent(m_error);
}

QCoro::Task<std::optional<OptionsByGroup>> showProductOptions(QPointer<Navigator> navigator,
                                                              ProductOptionsRequest request) {
    // The QPointer reads null once the navigator is destroyed; no sheet is built then.
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new ProductOptionsDialog(request));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<OptionsByGroup>());
}

} // namespace norvan
