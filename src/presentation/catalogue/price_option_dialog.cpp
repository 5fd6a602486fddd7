/*
 * Shows one priced option as an editable sheet and hands it back as JSON text. The model holds the
 * whole state: each widget writes its edit there, and followBase() copies back what that edit
 * changed in other rows. Switching a tariff between its rule and its own price changes the kind of
 * field, so buildRows() makes all price rows anew. Saving shows the errors and finishes only when
 * the model gives a result; dismissing asks first if something changed. showPriceOption() wraps
 * this for callers and parses the answer.
 */
#include "presentation/catalogue/price_option_dialog.h"

#include "domain/product_details.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/prompts/confirm_sheet.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kFormWidth = 600;

QLineEdit* field(const QString& key, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(key);
    edit->setMinimumHeight(52);
    return edit;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Captions carry tariff names, which are data; plain text keeps a name holding markup from
    // being rendered as such.
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    label->setFont(small);
    return label;
}

} // namespace

PriceOptionDialog::PriceOptionDialog(PriceOptionRequest request, QPointer<Navigator> navigator,
                                     QWidget* parent)
    : Sheet(parent), m_model(std::move(request)), m_navigator(std::move(navigator)) {
    setObjectName(QStringLiteral("priceOptionDialog"));
    setDismissible(false);
    QVBoxLayout* layout = dialogLayout(this, m_model.request().title);
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);

    if (m_model.request().askName) {
        column->addWidget(caption(QStringLiteral("Nombre"), content));
        m_name = field(QStringLiteral("price-option-name"), m_model.name(), content);
        connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_model.setName(text);
            clearRefusal(m_nameError);
        });
        column->addWidget(m_name);
        m_nameError = sheetRefusal(QStringLiteral("price-option-name-error"), content);
        column->addWidget(m_nameError);
    }

    // The rows get a container of their own, so a rebuild puts them back between the name and the
    // allergens.
    auto* rows = new QWidget(content);
    m_rowsColumn = new QVBoxLayout(rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows);
    buildRows();

    if (m_model.request().showAllergens) {
        for (const QString& allergen : allergenLabels()) {
            auto* row = new QWidget(content);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* tick = new QCheckBox(row);
            tick->setObjectName(QStringLiteral("price-allergen-") + allergen);
            tick->setMinimumSize(48, 48);
            // Ticked before the signal is connected, so opening the sheet does not run
            // setAllergen().
            tick->setChecked(m_model.allergies().contains(allergen));
            connect(tick, &QCheckBox::toggled, this,
                    [this, allergen](bool on) { m_model.setAllergen(allergen, on); });
            line->addWidget(tick, 0, Qt::AlignVCenter);
            line->addWidget(new AllergenLabel(allergen, false, row), 1, Qt::AlignVCenter);
            column->addWidget(row);
        }
    }
    column->addStretch();
    layout->addWidget(sheetScroll(content, kFormWidth, this), 1);
    layout->addLayout(
        sheetActions(this, QStringLiteral("price-option"), m_model.request().saveLabel, [this] { save(); }));
}

void PriceOptionDialog::buildRows() {
    // The old rows leave the layout and are hidden at once, but are deleted only when control
    // returns to the event loop.
    if (m_rows) {
        m_rowsColumn->removeWidget(m_rows);
        m_rows->hide();
        m_rows->deleteLater();
    }
    // These maps point into the rows just dropped; followBase() and showErrors() walk them, so
    // they must hold the new widgets only.
    m_fields.clear();
    m_ruled.clear();
    m_errors.clear();
    m_labels.clear();
    m_rows = new QWidget(m_rowsColumn->parentWidget());
    auto* column = new QVBoxLayout(m_rows);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    for (const QString& id : m_model.shownTariffIds())
        column->addWidget(priceRow(id, m_rows));
    m_rowsColumn->addWidget(m_rows);
    followBase();
}

QWidget* PriceOptionDialog::priceRow(const QString& id, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    QLabel* label = caption(m_model.label(id), row);
    m_labels.insert(id, label);
    stack->addWidget(label);
    const PriceOptionModel::Row kind = m_model.row(id);
    // A ruled value goes into m_ruled and not m_fields: it has no text handler and is refreshed
    // from the rule, never read back as typed.
    if (kind == PriceOptionModel::Row::ruled) {
        QLineEdit* value = field(QStringLiteral("price-ruled-") + id, m_model.ruledText(id), row);
        value->setReadOnly(true);
        m_ruled.insert(id, value);
        stack->addWidget(value);
    } else {
        const QString key =
            kind == PriceOptionModel::Row::own ? QStringLiteral("price-own-") : QStringLiteral("price-");
        QLineEdit* edit = field(key + id, m_model.priceText(id), row);
        // Left empty, the field stands for the tariff's normal price, shown where it would be typed.
        edit->setPlaceholderText(m_model.normalText(id));
        // Connected after the field has its text; otherwise filling it would count as typing and
        // could make this tariff the leader. The model is updated first, because followBase()
        // reads from it.
        connect(edit, &QLineEdit::textChanged, this, [this, id](const QString& text) {
            m_model.setPriceText(id, text);
            clearRefusal(m_errors.value(id));
            followBase();
        });
        m_fields.insert(id, edit);
        stack->addWidget(edit);
    }
    // Shown for a price of its own too, so the rule it replaces stays in view.
    if (m_model.hasRule(id))
        stack->addWidget(caption(m_model.ruleLine(id), row));
    QLabel* error = sheetRefusal(QStringLiteral("price-error-") + id, row);
    m_errors.insert(id, error);
    stack->addWidget(error);
    line->addLayout(stack, 1);
    if (m_model.hasRule(id)) {
        QPushButton* chip =
            sheetChip(QStringLiteral("Precio propio"), QStringLiteral("price-own-toggle-") + id, row, 56);
        setChipChosen(chip, m_model.own(id));
        connect(chip, &QPushButton::clicked, this, [this, id] {
            m_model.setOwn(id, !m_model.own(id));
            // Queued: the chip that was tapped goes with the old rows.
            QMetaObject::invokeMethod(
                this, [this] { buildRows(); }, Qt::QueuedConnection);
        });
        line->addWidget(chip, 0, Qt::AlignTop);
    }
    return row;
}

void PriceOptionDialog::followBase() {
    for (auto it = m_ruled.cbegin(); it != m_ruled.cend(); ++it)
        it.value()->setText(m_model.ruledText(it.key()));
    // The field being typed in already equals the model's text and is skipped; setting it again
    // would move the cursor to the end.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        // Quiet: a follower's field set here is not the person typing in it.
        if (it.value()->text() != m_model.priceText(it.key())) {
            // Unblocked, textChanged would reach setPriceText(), which takes this tariff out of
            // the followers, and would enter followBase() again.
            const QSignalBlocker quiet(it.value());
            it.value()->setText(m_model.priceText(it.key()));
            // The blocked signal also skips the handler that clears a refusal, so it is cleared
            // here.
            clearRefusal(m_errors.value(it.key()));
        }
    }
    for (auto it = m_labels.cbegin(); it != m_labels.cend(); ++it)
        it.value()->setText(m_model.label(it.key()));
}

void PriceOptionDialog::clearRefusal(QLabel* error) {
    // Looking up an id without an error label in m_errors gives null, which is accepted here.
    if (!error)
        return;
    error->clear();
    error->hide();
}

void PriceOptionDialog::showErrors() {
    if (m_nameError) {
        const std::optional<QString> name = m_model.nameError();
        m_nameError->setText(name.value_or(QString()));
        m_nameError->setVisible(name.has_value());
    }
    // Goes over all rows, not just up to the first failure, and hides the labels of those that are
    // now valid.
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
        const std::optional<QString> error = m_model.priceError(it.key());
        it.value()->setText(error.value_or(QString()));
        it.value()->setVisible(error.has_value());
    }
}

void PriceOptionDialog::save() {
    showErrors();
    // Without a result the sheet stays open with the errors just shown. The answer travels as
    // text, which showPriceOption() parses again.
    if (const std::optional<Json> result = m_model.result())
        finish(compactJson(*result));
}

void PriceOptionDialog::dismiss() {
    // While the question is open, a second dismissal must not put another one on top.
    if (m_asking || answered())
        return;
    if (!m_navigator || !m_model.changed()) {
        Sheet::dismiss();
        return;
    }
    m_asking = true;
    const ConfirmRequest request = discardChangesRequest(m_model.keptName());
    // The lambda captures nothing on purpose: it is destroyed when dismiss() returns, while the
    // coroutine may still be waiting. Its parameters live in the coroutine's own frame.
    auto flow = [](QPointer<PriceOptionDialog> dialog, QPointer<Navigator> navigator,
                   ConfirmRequest question) -> QCoro::Task<void> {
        const QVariant answer = co_await navigator->showSheet(new ConfirmSheet(question));
        // The dialog can be destroyed during the wait; the QPointer is then null.
        if (!dialog)
            co_return;
        // Reset before the answer is used, so after a refusal the next dismissal can ask again.
        dialog->m_asking = false;
        if (answer.toBool())
            dialog->Sheet::dismiss();
    };
    startMainFlow(flow(QPointer<PriceOptionDialog>(this), m_navigator, request), QString());
}

QCoro::Task<std::optional<Json>> showPriceOption(QPointer<Navigator> navigator, PriceOptionRequest request) {
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new PriceOptionDialog(std::move(request), navigator);
    const QVariant answer = co_await navigator->showSheet(dialog);
    // An invalid answer means that nothing was saved; callers get no value rather than an empty
    // option.
    if (!answer.isValid())
        co_return std::nullopt;
    const Json parsed = parseJson(answer.toString());
    if (!parsed.is_object())
        co_return std::nullopt;
    co_return std::optional<Json>(parsed);
}

} // namespace norvan
