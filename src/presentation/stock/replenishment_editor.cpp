/*
 * Shows the form for one shopping-list entry and carries what is typed into a
 * ReplenishmentEditorModel. The text entries and the checkbox write straight into the model's
 * public fields, so submit() has nothing to collect before it calls the model's save(). A save
 * that succeeds finishes the sheet with true; otherwise render() copies the model's error and
 * saving state back onto the widgets. showReplenishmentEditor() puts the sheet on a navigator and
 * turns its answer into a bool.
 */
#include "presentation/stock/replenishment_editor.h"

#include "presentation/input/terminal_text_commit.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/shell/sheet_parts.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 640; // the on-screen keyboard needs 614

} // namespace

ReplenishmentEditor::ReplenishmentEditor(ReplenishmentEditorRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request)) {
    setObjectName(QStringLiteral("replenishment-editor"));
    setDismissible(false);
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, m_model.title());

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(entry(QStringLiteral("Qué hay que comprar"), QStringLiteral("replenishment-name"), 120,
                            m_model.name, content));
    TouchTextEntry* quantity = entry(QStringLiteral("Cantidad"), QStringLiteral("replenishment-quantity"), 0,
                                     m_model.quantity, content);
    // Adds to the hints already set instead of replacing them. A hint does not validate: what is
    // typed stays text until the model's readQuantity() reads it at save time.
    quantity->field()->setInputMethodHints(quantity->field()->inputMethodHints() | Qt::ImhDigitsOnly);
    column->addWidget(quantity);
    column->addWidget(entry(QStringLiteral("Unidad (cajas, botellas…)"), QStringLiteral("replenishment-unit"),
                            40, m_model.unit, content));
    column->addWidget(entry(QStringLiteral("Nota opcional"), QStringLiteral("replenishment-note"), 500,
                            m_model.note, content));
    m_priority = new QCheckBox(QStringLiteral("Prioritario"), content);
    m_priority->setObjectName(QStringLiteral("replenishment-priority"));
    m_priority->setMinimumHeight(52);
    m_priority->setChecked(m_model.priority);
    connect(m_priority, &QCheckBox::toggled, this, [this](bool on) { m_model.priority = on; });
    column->addWidget(m_priority);
    m_error = sheetError(QStringLiteral("replenishment-editor-error"), content);
    column->addWidget(m_error);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kContentWidth, form), 1);
    QHBoxLayout* actions = sheetActions(
        this, QStringLiteral("replenishment"), QStringLiteral("Guardar"), [this] { submit(); }, &m_save);
    // sheetActions() hands back only the save button, so this one is looked up by object name;
    // render() allows for it not being found.
    m_cancel = findChild<QPushButton*>(QStringLiteral("replenishment-cancel"));
    layout->addLayout(actions);

    scopedForm(this, new TerminalTextCommit([this] { submit(); }, form), m_model.accessKey());
    setFocusProxy(m_entries.first()->field());
    // Must come after the widgets are built: render() uses the checkbox, the save button and the
    // error label without null checks.
    render();
}

// `target` is captured by reference and written long after this call returns, so it must be a
// field that lives as long as the editor, as those of m_model do. The starting text is set before
// the connection, so filling the field does not write back.
TouchTextEntry* ReplenishmentEditor::entry(const QString& label, const QString& key, int maxLength,
                                           QString& target, QWidget* parent) {
    TouchTextEntryOptions options;
    options.label = label;
    options.fieldKey = key;
    options.maxLength = maxLength;
    options.keysWhileFocused = true;
    auto* entry = new TouchTextEntry(std::move(options), parent);
    entry->setText(target);
    connect(entry->field(), &QLineEdit::textChanged, this,
            [&target](const QString& typed) { target = typed; });
    connect(entry, &TouchTextEntry::keyboardShownChanged, this, [this, entry] { fitContent(entry); });
    m_entries.append(entry);
    return entry;
}

void ReplenishmentEditor::render() {
    const bool saving = m_model.saving();
    for (TouchTextEntry* entry : std::as_const(m_entries))
        entry->setEnabled(!saving);
    m_priority->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("Guardando…") : QStringLiteral("Guardar"));
    if (m_cancel)
        m_cancel->setEnabled(!saving);
    const QString error = m_model.error().value_or(QString());
    // Compared before the label changes, so the form scrolls to the error only when its text
    // differs, not at each redraw.
    const bool newError = m_error->text() != error;
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (newError)
        fitContent(m_error);
}

void ReplenishmentEditor::submit() {
    // Both the save button and the text commit lead here, so a second call after the answer or
    // during a save must do nothing.
    if (answered() || m_model.saving())
        return;
    if (m_model.save()) {
        finish(true);
        return;
    }
    render();
}

void ReplenishmentEditor::dismiss() {
    if (!m_model.saving())
        Sheet::dismiss();
}

QCoro::Task<bool> showReplenishmentEditor(QPointer<Navigator> navigator, ReplenishmentEditorRequest request) {
    // The store is tested before the editor exists because the model's constructor dereferences
    // it.
    if (!navigator || !request.store)
        co_return false;
    const QVariant answer = co_await navigator->showSheet(new ReplenishmentEditor(std::move(request)));
    // An answer that holds no value converts to false, the same as not saved.
    co_return answer.toBool();
}

} // namespace norvan
