/*
 * Shows the form that turns a receipt into an invoice or a delivery note. The widgets write each
 * edit straight into the model, which decides the chosen kind, the refusal and the result.
 * Submitting either shows the refusal and keeps the sheet open, or finishes it with the model's
 * answer, which showInvoiceDialog unpacks for its caller.
 */
#include "presentation/documents/invoice_dialog.h"

#include "presentation/input/touch_text_entry.h"
#include "presentation/shell/sheet_parts.h"

#include <QCoro/QCoroFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {

namespace {

constexpr int kInvoiceContentWidth = 640;

} // namespace

InvoiceDialog::InvoiceDialog(const InvoiceRequest& request, QWidget* parent)
    : Sheet(parent), m_model(request) {
    setObjectName(QStringLiteral("invoiceDialog"));
    QVBoxLayout* layout = dialogLayout(this, m_model.title());
    // Created before the fields and chips, because their handlers hide it.
    m_refusal = sheetRefusal(QStringLiteral("invoice-refusal"), this);
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(sheetText(InvoiceDialogModel::notice(), QStringLiteral("invoice-notice"), content));

    auto* kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    m_factura = sheetChip(QStringLiteral("Factura"), QStringLiteral("invoice-kind-factura"), content);
    m_albaran = sheetChip(QStringLiteral("Albarán"), QStringLiteral("invoice-kind-albaran"), content);
    connect(m_factura, &QPushButton::clicked, this, [this] { chooseKind(QStringLiteral("factura")); });
    connect(m_albaran, &QPushButton::clicked, this, [this] { chooseKind(QStringLiteral("albaran")); });
    kinds->addWidget(m_factura, 1);
    kinds->addWidget(m_albaran, 1);
    column->addLayout(kinds);

    // Name and address take a row each; the rest sit in pairs.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    // The next free cell of a two-column grid. After a wide field in row 0, two narrow ones fill
    // row 1 and a third starts row 2.
    int row = 0;
    int gridColumn = 0;
    for (const InvoiceField& field : InvoiceDialogModel::fields()) {
        TouchTextEntryOptions options;
        options.label = field.label;
        options.fieldKey = QStringLiteral("invoice-") + field.key;
        options.keysWhileFocused = true;
        auto* entry = new TouchTextEntry(std::move(options), content);
        // Filled before the signal is connected, so the initial text is not written back to the
        // model as an edit.
        entry->setText(m_model.text(field.key));
        if (field.numeric)
            entry->field()->setInputMethodHints(Qt::ImhDigitsOnly);
        // Copied for the handler, which outlives this pass of the loop.
        const QString key = field.key;
        connect(entry->field(), &QLineEdit::textChanged, this, [this, key](const QString& text) {
            m_model.setText(key, text);
            m_refusal->hide();
        });
        connect(entry, &TouchTextEntry::keyboardShownChanged, this, [this, entry] { fitContent(entry); });
        m_entries.insert(field.key, entry);
        if (field.wide) {
            // A wide field needs both columns, so a row holding one narrow field is left as it is
            // and the wide one goes to the next.
            if (gridColumn == 1) {
                ++row;
                gridColumn = 0;
            }
            grid->addWidget(entry, row++, 0, 1, 2);
        } else {
            grid->addWidget(entry, row, gridColumn);
            if (++gridColumn == 2) {
                gridColumn = 0;
                ++row;
            }
        }
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addWidget(
        sheetText(InvoiceDialogModel::discountNote(), QStringLiteral("invoice-discount-note"), content));
    column->addStretch();
    layout->addWidget(sheetScroll(content, kInvoiceContentWidth, this), 1);
    layout->addWidget(m_refusal);
    layout->addLayout(sheetActions(this, QStringLiteral("invoice"), QStringLiteral("Crear documento local"),
                                   [this] { submit(); }));
    // Marks the chip of the starting kind, now that both chips exist.
    chooseKind(m_model.kind());
}

void InvoiceDialog::chooseKind(const QString& kind) {
    m_model.setKind(kind);
    m_refusal->hide();
    // The chips follow the model rather than the argument, because setKind ignores an unknown
    // kind.
    setChipChosen(m_factura, m_model.kind() == QStringLiteral("factura"));
    setChipChosen(m_albaran, m_model.kind() == QStringLiteral("albaran"));
}

void InvoiceDialog::submit() {
    // Refused here, the sheet stays with what was typed.
    if (const QString refusal = m_model.refusal(); !refusal.isEmpty()) {
        m_refusal->setText(refusal);
        m_refusal->show();
        revealRefusal(m_refusal);
        return;
    }
    // The input travels as a QVariant, and showInvoiceDialog must read it back as the same type.
    finish(QVariant::fromValue(m_model.result()));
}

QCoro::Task<std::optional<InvoiceInput>> showInvoiceDialog(QPointer<Navigator> navigator,
                                                           InvoiceRequest request) {
    // The navigator may have been destroyed by the time this runs.
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new InvoiceDialog(request));
    // An invalid answer means the sheet closed without a submitted form.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<InvoiceInput>());
}

} // namespace norvan
