/*
 * Builds the form for an item outside the menu and passes what is typed and tapped to a
 * FreeItemModel, which holds the values and judges them. Text fields write into the model as they
 * change; chips and the family picker write into it and then call render(), which paints the
 * choices and the error back from the model. The button, Enter on the price and the terminal's
 * text commit all end in submit(), which finishes the sheet with the item or shows the refusal.
 * showFreeItem() wraps this as an awaitable answer.
 */
#include "presentation/prompts/free_item_dialog.h"

#include "presentation/input/terminal_text_commit.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_access.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 640; // the on-screen keyboard needs 614
constexpr int kMenuWidth = 400;
constexpr int kChipColumns = 4;

} // namespace

// The model receives the access key in force at this moment. Its submit() compares that key with
// the current one, so a dialog left open across a change of session gives no item.
FreeItemDialog::FreeItemDialog(FreeItemRequest request, Prompts& prompts, QWidget* parent)
    : Sheet(parent), m_prompts(prompts), m_model(std::move(request), TerminalAccess::instance().value()) {
    setObjectName(QStringLiteral("freeItemDialog"));
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, m_model.title());

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    // Without a name field m_name stays null, so later uses of it must allow for that, as the
    // focus proxy below does.
    if (m_model.showsName()) {
        TouchTextEntryOptions name;
        name.label = QStringLiteral("Nombre (vacío = «Varios»)");
        name.fieldKey = QStringLiteral("free-item-name");
        name.maxLength = FreeItemModel::kNameLength;
        name.keysWhileFocused = true;
        m_name = new TouchTextEntry(std::move(name), content);
        connect(m_name->field(), &QLineEdit::textChanged, this,
                [this](const QString& text) { m_model.setName(text); });
        // Until the terminal's own keyboard confirms names, Enter here is that confirmation.
        connect(m_name, &TouchTextEntry::submitted, this,
                [this] { TerminalTextCommit::commitAround(m_name->field()); });
        connect(m_name, &TouchTextEntry::keyboardShownChanged, this, [this] { fitContent(m_name); });
        column->addWidget(m_name);
    }
    TouchTextEntryOptions price;
    price.label = QStringLiteral("Precio por unidad con IVA (€)");
    price.fieldKey = QStringLiteral("free-item-price");
    price.keysWhileFocused = true;
    price.decimalComma = true;
    m_price = new TouchTextEntry(std::move(price), content);
    // Filled before the signal is connected: the text comes from the model and need not be written
    // back to it.
    m_price->setText(m_model.priceText());
    connect(m_price->field(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setPriceText(text); });
    connect(m_price, &TouchTextEntry::submitted, this, &FreeItemDialog::submit);
    connect(m_price, &TouchTextEntry::keyboardShownChanged, this, [this] { fitContent(m_price); });
    column->addWidget(m_price);
    column->addWidget(buildChoices(content));
    m_error = sheetError(QStringLiteral("free-item-error"), content);
    column->addWidget(m_error);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kContentWidth, form), 1);
    layout->addLayout(
        sheetActions(this, QStringLiteral("free-item"), QStringLiteral("Añadir"), [this] { submit(); }));

    // The scope gets the same key that the model checks on submit, so both follow the session the
    // dialog opened with.
    scopedForm(this, new TerminalTextCommit([this] { submit(); }, form), m_model.accessKey());
    // The navigator focuses the sheet once it shows: the name, or the price without one.
    setFocusProxy((m_name ? m_name : m_price)->field());
    // Must come after the chips and the error label exist, since render() uses m_error without
    // checking it. It also marks the model's initial VAT rate and destination as chosen.
    render();
}

// Creates the VAT chips, the destination chips and, where the model allows it, the family picker.
// The chips are stored with their values so that render() can match each one against the model.
QWidget* FreeItemDialog::buildChoices(QWidget* parent) {
    auto* choices = new QWidget(parent);
    QVBoxLayout* column = contentColumn(choices, 8);

    column->addWidget(sheetText(QStringLiteral("IVA"), QStringLiteral("free-item-vat"), choices));
    auto* rates = new QWidget(choices);
    QGridLayout* rateGrid = buttonGrid(rates, kChipColumns);
    for (const qint64 rate : FreeItemModel::vatRates()) {
        QPushButton* chip =
            sheetChip(QStringLiteral("%1 %").arg(rate), QStringLiteral("free-item-vat-%1").arg(rate), rates);
        // The rate is captured by value because the handler runs long after the loop variable is
        // gone.
        connect(chip, &QPushButton::clicked, this, [this, rate] {
            m_model.setVat(rate);
            render();
        });
        // The row is fixed at 0, which works while the rates fit in kChipColumns: four rates take
        // columns 0 to 3. A longer list would need the row and column sums used for the
        // destinations.
        rateGrid->addWidget(chip, 0, int(m_vatChips.size()));
        m_vatChips.append({rate, chip});
    }
    column->addWidget(rates);

    column->addWidget(sheetText(QStringLiteral("Se prepara en"), QStringLiteral("free-item-where"), choices));
    auto* destinations = new QWidget(choices);
    QGridLayout* destinationGrid = buttonGrid(destinations, kChipColumns);
    for (const QString& key : m_model.request().destinations) {
        // The count before appending is the chip's index and gives both its object name and its
        // cell: the fifth destination has index 4, so it goes to row 1, column 0.
        const int i = int(m_destinationChips.size());
        QPushButton* chip = sheetChip(FreeItemModel::destinationChip(key),
                                      QStringLiteral("free-item-destination-%1").arg(i), destinations);
        connect(chip, &QPushButton::clicked, this, [this, key] {
            m_model.setDestination(key);
            render();
        });
        destinationGrid->addWidget(chip, i / kChipColumns, i % kChipColumns);
        m_destinationChips.append({key, chip});
    }
    column->addWidget(destinations);

    if (m_model.showsFamilyMenu()) {
        column->addWidget(sheetText(QStringLiteral("Guardar también en la carta"),
                                    QStringLiteral("free-item-family-label"), choices));
        m_family = new ChoicePicker(m_prompts, QStringLiteral("free-item-family"),
                                    QStringLiteral("Guardar también en la carta"), choices);
        m_family->setFixedWidth(kMenuWidth);
        m_family->setFocusPolicy(Qt::NoFocus);
        m_family->addItems(m_model.familyEntries());
        // The picker's index goes to the model unchanged, so the entries must keep the order of
        // familyEntries(), with "No guardar" at 0.
        connect(m_family, &ChoicePicker::activated, this, [this](int index) {
            m_model.chooseFamilyEntry(index);
            render();
        });
        column->addWidget(m_family);
    }
    return choices;
}

// Chosen chips are derived from the model and not from the tap, so a value the model refuses
// leaves the previous chip marked.
void FreeItemDialog::render() {
    for (const auto& [rate, chip] : std::as_const(m_vatChips))
        setChipChosen(chip, rate == m_model.vat());
    for (const auto& [key, chip] : std::as_const(m_destinationChips))
        setChipChosen(chip, key == m_model.destination());
    // Compared before the label is overwritten, or the difference would be lost. The content is
    // fitted again just when the message changes, so tapping a chip while an old error is on view
    // does not move it.
    const bool newError = m_error->text() != m_model.error();
    m_error->setText(m_model.error());
    m_error->setVisible(!m_model.error().isEmpty());
    if (newError)
        fitContent(m_error);
}

// Several routes lead here and one confirmation could arrive by two of them; once the sheet is
// answered, further calls do nothing. When the session has changed the model gives no item and
// leaves its error as it was, so the dialog stays open without a new message.
void FreeItemDialog::submit() {
    if (answered())
        return;
    const std::optional<FreeItemInput> item = m_model.submit();
    if (item)
        finish(QVariant::fromValue(*item));
    else
        render();
}

// Both pointers are checked before use because the dialog keeps Prompts as a reference, which
// cannot be null and must stay valid while the dialog is open.
QCoro::Task<std::optional<FreeItemInput>> showFreeItem(DialogScreen screen, FreeItemRequest request) {
    if (!screen.navigator || !screen.prompts)
        co_return std::nullopt;
    const QVariant answer =
        co_await screen.navigator->showSheet(new FreeItemDialog(std::move(request), *screen.prompts));
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<FreeItemInput>());
}

} // namespace norvan
