/*
 * Builds the recipe editor's widgets over RecipeEditorModel and finishes with true once the recipe
 * is stored. The access scope gets form() as a builder; form() lays out the fixed frame with its
 * buttons and replaces the part from rowsPart() at each changed(). Choices, additions and removals
 * go to the model and come back through that signal, while typed quantities go in silently so that
 * the field being edited survives. Work that may wait for an answer is started through
 * startMainFlow().
 */
#include "presentation/catalogue/stock_recipe_editor.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/json_fields.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kRecipeWidth = 640;

QLabel* recipeCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Captions also carry article names, which a label could otherwise take for rich text when
    // they look like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

StockRecipeEditor::StockRecipeEditor(PosStore& store, Prompts& prompts, Product product, QWidget* parent)
    : Sheet(parent), m_store(store), m_prompts(prompts),
      m_model(new RecipeEditorModel(store, prompts, std::move(product), this)) {
    setObjectName(QStringLiteral("stockRecipeEditor"));
    setDismissible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<StockRecipeEditor> self(this);
    // The scope receives functions instead of a finished form. They hold the sheet weakly, so a
    // call after it has gone builds an empty widget or does nothing.
    layout->addWidget(new AccessScope(
        store, QString::fromLatin1(permission::editCatalogue), false, false,
        [self](QWidget* parent) { return self ? self->form(parent) : new QWidget(parent); },
        [self] {
            if (self)
                self->finish(QVariant());
        },
        this));
    // If the form is already built, the signal from this call redraws it with the ingredients'
    // names; if not, the form finds them ready when it is built.
    m_model->loadProducts();
}

void StockRecipeEditor::dismiss() {
    // A close during the store call is ignored, so the editor is still there to show an error or
    // to finish with the result.
    if (!m_model->saving())
        Sheet::dismiss();
}

QWidget* StockRecipeEditor::form(QWidget* parent) {
    auto* form = new QWidget(parent);
    // A form built under another session has no fields and no save button. save() checks again,
    // because the key can also change after the form is built.
    if (m_model->sessionChanged()) {
        QVBoxLayout* notice = dialogLayout(form, QStringLiteral("La sesión ha cambiado"));
        notice->addWidget(sheetText(QStringLiteral("Cierra y vuelve a abrir el escandallo con tu sesión."),
                                    QStringLiteral("recipe-session-changed"), form));
        return form;
    }
    QVBoxLayout* layout = dialogLayout(form, QStringLiteral("Escandallo · ") + m_model->product().name);
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(recipeCaption(QStringLiteral("Reserva ingredientes al añadir. Solo afecta a nuevas "
                                                   "consumiciones. Lo enviado no se repone al anularlo."),
                                    content));
    // This container stays for the life of the form; only the part inside it is replaced.
    auto* rows = new QWidget(content);
    auto* rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kRecipeWidth, form), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton* cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("recipe-cancel"), form);
    connect(cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(cancel);
    QPushButton* save =
        filledSheetButton(QStringLiteral("Guardar escandallo"), QStringLiteral("recipe-save"), form);
    connect(save, &QPushButton::clicked, this, [this] {
        const QPointer<StockRecipeEditor> self(this);
        // The lambda captures nothing on purpose: it is a coroutine, and its captures would die
        // with the lambda object at the end of this slot. Parameters are kept in the coroutine's
        // own frame until it ends.
        auto flow = [](QPointer<StockRecipeEditor> editor, QCoro::Task<bool> saving) -> QCoro::Task<void> {
            const bool saved = co_await std::move(saving);
            // When nothing was stored the editor stays open with the rows as typed, and the redraw
            // shows the model's error.
            if (editor && saved)
                editor->finish(true);
        };
        startMainFlow(flow(self, m_model->save()), m_store.databasePath());
    });
    actions->addWidget(save);
    layout->addLayout(actions);

    const QPointer<QWidget> shownRows(rows);
    const auto redraw = [this, rows, rowsColumn, cancel, save] {
        // The redraw often starts from a signal of a widget inside the old part, such as a remove
        // button or the checkbox, so that part cannot be deleted on the spot. It is hidden at
        // once, or it would show beside the new one until the event loop deletes it. Only direct
        // children are taken, as the deeper ones go with their parents.
        for (QWidget* old : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        QWidget* part = rowsPart(rows);
        rowsColumn->addWidget(part);
        // Disabled under the same condition that makes dismiss() do nothing.
        cancel->setEnabled(!m_model->saving());
        save->setEnabled(!m_model->saving());
        fitContent(part);
    };
    // The connection belongs to the container, not to the sheet, so it ends when this form's
    // widgets go and cannot draw into them afterwards.
    connect(m_model, &RecipeEditorModel::changed, rows, redraw);
    // The signal tells of changes only, so the first part is drawn by hand.
    redraw();
    return form;
}

// Draws the whole part from the model and keeps nothing of its own. Whatever the model does not
// hold, such as the unfolded example or the text in the search field, starts afresh at each
// redraw.
QWidget* StockRecipeEditor::rowsPart(QWidget* parent) {
    auto* part = new QWidget(parent);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const bool idle = !m_model->saving();

    column->addWidget(recipeCaption(QStringLiteral("Receta para"), part));
    auto* selector =
        new ChoicePicker(m_prompts, QStringLiteral("recipe-for"), QStringLiteral("Receta para"), part);
    // The general recipe carries an empty id, the same value that stands for it in selected().
    selector->addItem(QStringLiteral("Artículo / receta general"), QString());
    for (const Json& format : m_model->formats()) {
        // Ids are turned into text as loadRecipe() does it, so the chosen id finds its format
        // again there.
        const QString id = jsonTextForm(format.value("id", Json()));
        selector->addItem(jsonTextForm(format.value("name", Json())), id);
        // The entry just added is the last one, hence count() - 1.
        if (id == m_model->selected())
            selector->setCurrentIndex(selector->count() - 1);
    }
    selector->setEnabled(idle);
    connect(selector, &ChoicePicker::activated, this, [this, selector] {
        startMainFlow(m_model->select(selector->currentData().toString()), m_store.databasePath());
    });
    column->addWidget(selector);
    // Only a format can fall back on the general recipe, so the checkbox is left out for the
    // general recipe itself.
    if (!m_model->selected().isEmpty()) {
        auto* inherit = new QCheckBox(QStringLiteral("Usar receta general"), part);
        inherit->setObjectName(QStringLiteral("recipe-inherit"));
        inherit->setMinimumHeight(48);
        // Set before the signal is connected: a tick made while building would otherwise call
        // setInherit(), whose changed() would start a redraw inside this one.
        inherit->setChecked(m_model->inherit());
        inherit->setEnabled(idle);
        connect(inherit, &QCheckBox::toggled, this, [this](bool on) { m_model->setInherit(on); });
        column->addWidget(inherit);
    }
    auto* units = new QToolButton(part);
    units->setObjectName(QStringLiteral("recipe-units"));
    units->setText(QStringLiteral("Unidades y ejemplo"));
    units->setCheckable(true);
    units->setMinimumHeight(48);
    units->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    units->setIcon(symbolIcon(Symbol::unfold, palette().color(QPalette::ButtonText)));
    column->addWidget(units);
    QLabel* example = recipeCaption(
        QStringLiteral(
            "Cantidad en la unidad base que uses al asignar stock en Norvan Web. Ej.: 0,050 de una "
            "botella de 1 litro, o 50 si gestionas ese ingrediente en mililitros. No se convierten "
            "unidades automáticamente."),
        part);
    example->setVisible(false);
    // Folding is a matter of display alone: it does not reach the model, so the part is not
    // rebuilt and has to be fitted again here.
    connect(units, &QToolButton::toggled, example, [this, units, example, part](bool open) {
        units->setIcon(
            symbolIcon(open ? Symbol::fold : Symbol::unfold, palette().color(QPalette::ButtonText)));
        example->setVisible(open);
        fitContent(part);
    });
    column->addWidget(example);
    if (const std::optional<QString>& error = m_model->error()) {
        QLabel* shown = sheetError(QStringLiteral("recipe-error"), part);
        shown->setText(*error);
        shown->setVisible(true);
        column->addWidget(shown);
    }

    const bool rowsEnabled = m_model->rowsEnabled();
    const QList<RecipeEditorModel::Row>& rows = m_model->rows();
    for (int index = 0; index < rows.size(); ++index) {
        auto* row = new QWidget(part);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(recipeCaption(m_model->rowLabel(rows[index].product), row));
        // The text is given before the connection below, so filling the field does not write back
        // to the model.
        auto* quantity = new QLineEdit(rows[index].text, row);
        quantity->setObjectName(QStringLiteral("recipe-quantity-") + rows[index].product);
        quantity->setMinimumHeight(52);
        quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        quantity->setEnabled(rowsEnabled);
        // setRowText() emits nothing, so the field is not replaced under the cursor. It does not
        // check the index either; the number holds because adding or removing a row replaces these
        // fields with newly numbered ones.
        connect(quantity, &QLineEdit::textChanged, this,
                [this, index](const QString& text) { m_model->setRowText(index, text); });
        texts->addWidget(quantity);
        texts->addWidget(recipeCaption(QStringLiteral("Por una consumición"), row));
        line->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("recipe-remove-") + rows[index].product);
        remove->setToolTip(QStringLiteral("Quitar ingrediente"));
        remove->setIcon(symbolIcon(Symbol::remove, palette().color(QPalette::ButtonText)));
        remove->setFixedSize(48, 48);
        remove->setEnabled(rowsEnabled);
        connect(remove, &QToolButton::clicked, this, [this, index] { m_model->removeRow(index); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }

    column->addWidget(recipeCaption(QStringLiteral("Añadir ingrediente"), part));
    column->addWidget(addPart(part));
    // With no rows the article is not tied to any ingredient, and the note says what then counts.
    if (rows.isEmpty())
        column->addWidget(recipeCaption(
            QStringLiteral(
                "Sin ingredientes: conserva el control de stock directo del artículo, si tiene asignación."),
            part));
    return part;
}

QWidget* StockRecipeEditor::addPart(QWidget* parent) {
    auto* part = new QWidget(parent);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* field = new QLineEdit(part);
    field->setObjectName(QStringLiteral("recipe-add"));
    field->setPlaceholderText(QStringLiteral("Busca o elige un artículo"));
    field->setMinimumHeight(52);
    // Off while saving, while inheriting, and once there are 20 rows.
    field->setEnabled(m_model->canAdd());
    column->addWidget(field);
    auto* matches = new QWidget(part);
    matches->setObjectName(QStringLiteral("recipe-matches"));
    auto* rows = new QVBoxLayout(matches);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    column->addWidget(matches);
    // The list is built anew at each keystroke. An empty text matches nothing, so clearing the
    // field also empties the list.
    connect(field, &QLineEdit::textChanged, this, [this, field, matches, rows](const QString& text) {
        // The tapped row may be the sender of this change: it goes later.
        for (QPushButton* old : matches->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        for (const Product& candidate : m_model->addableMatching(text)) {
            // A button takes a single & as the mark of a shortcut key, so it is doubled: "Pan &
            // vino" is passed as "Pan && vino" and shows one &.
            auto* row = new QPushButton(
                QString(candidate.name).replace(QLatin1Char('&'), QStringLiteral("&&")), matches);
            row->setObjectName(QStringLiteral("recipe-match-") + candidate.id);
            // Its own style sheet: the theme's polish would set the minimum back.
            row->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; padding: 4px 16px; min-height: 56px; }"));
            // The id is copied into the handler, since the candidate lives only for this turn of
            // the loop.
            connect(row, &QPushButton::clicked, this, [this, field, id = candidate.id] {
                // Cleared first, because addRow() leads to a redraw that retires this field and
                // the tapped button. Both are deleted later, so the handler can still run to its
                // end.
                field->clear();
                m_model->addRow(id);
            });
            rows->addWidget(row);
        }
        fitContent(matches);
    });
    return part;
}

// The coroutine holds the store and the prompts by reference, so both must outlive the open sheet.
QCoro::Task<bool> showStockRecipeEditor(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                        Product product) {
    if (!navigator)
        co_return false;
    const QVariant answer =
        co_await navigator->showSheet(new StockRecipeEditor(store, prompts, std::move(product)));
    // An answer without a value reads as false, so the caller gets true only after a recipe was
    // stored.
    co_return answer.toBool();
}

} // namespace norvan
