/*
 * Builds the page for one scope's quick modifiers and keeps its widgets in step with m_model,
 * which holds the data. Typed text goes to the model on each edit, while adding, removing or
 * choosing a scope changes the model's rows and then calls rebuildRows(). That method makes the
 * row widgets anew and ends in redraw(), which sets the chips, the save button and the error line
 * from the model. The list is sent to the store only through save().
 */
#include "presentation/configuration/quick_modifiers_editor.h"

#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/window/terminal_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// The label is also set as the accessible name because the visible QLabel above each field is a
// separate widget that is not tied to it as a buddy.
QLineEdit* quickModifierField(const QString& id, const QString& label, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(id);
    field->setMinimumHeight(48);
    field->setAccessibleName(label);
    return field;
}

} // namespace

QuickModifiersEditor::QuickModifiersEditor(PosStore& store, QWidget* parent)
    : QWidget(parent), m_model(store) {
    setObjectName(QStringLiteral("quick-modifiers-editor"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // editorTopBar() receives the addresses of m_back and actions, so the connect and addWidget
    // calls that use them have to come after it.
    QHBoxLayout* actions = nullptr;
    outer->addWidget(editorTopBar(QStringLiteral("modifiers"),
                                  QStringLiteral("Modificadores rápidos y comentarios de cocina"), QString(),
                                  this, &m_back, &actions));
    connect(m_back, &QToolButton::clicked, this, &QuickModifiersEditor::backRequested);
    m_save = filledSheetButton(QStringLiteral("Guardar"), QStringLiteral("modifiers-save"), this);
    m_save->setIcon(symbolIcon(Symbol::save, m_save->palette().color(QPalette::HighlightedText)));
    connect(m_save, &QPushButton::clicked, this, &QuickModifiersEditor::save);
    actions->addWidget(m_save);

    m_scroll = touchList(QStringLiteral("modifiers-list"), this);
    m_body = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(10);
    column->addWidget(sheetText(
        QStringLiteral(
            "Se ven al pulsar NOTAS sobre una línea. Primero los del artículo, después los de su "
            "familia y, si no hay, los de barra o cocina. Con suplemento crean una línea con precio."),
        QStringLiteral("modifiers-help"), m_body));
    auto* scopes = new QWidget(m_body);
    m_scopes = new FlowLayout(scopes, 8);
    column->addWidget(scopes);
    // The rows get a layout of their own, placed now, so rows added later always land between the
    // scope chips and the entry fields.
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(8);
    m_text =
        quickModifierField(QStringLiteral("modifiers-text"), QStringLiteral("Texto («Sin hielo»)"), m_body);
    m_text->setPlaceholderText(QStringLiteral("Texto («Sin hielo»)"));
    // This field is where the length is capped; the model's add() only rejects empty text.
    m_text->setMaxLength(40);
    m_supplement =
        quickModifierField(QStringLiteral("modifiers-supplement"), QStringLiteral("Suplemento (€)"), m_body);
    m_supplement->setPlaceholderText(QStringLiteral("0,00"));
    m_supplement->setToolTip(QStringLiteral("Suplemento (€)"));
    m_supplement->setMaximumWidth(180);
    auto* supplementColumn = new QVBoxLayout;
    supplementColumn->setSpacing(2);
    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(2);
    textColumn->addWidget(new QLabel(QStringLiteral("Texto («Sin hielo»)"), m_body));
    textColumn->addWidget(m_text);
    supplementColumn->addWidget(new QLabel(QStringLiteral("Suplemento (€)"), m_body));
    supplementColumn->addWidget(m_supplement);
    entry->addLayout(textColumn, 1);
    entry->addLayout(supplementColumn);
    m_add = sheetButton(QStringLiteral("Añadir"), QStringLiteral("modifiers-add"), m_body);
    // The fields have a label above them, so bottom alignment puts the button level with the
    // fields and not with the whole column.
    entry->addWidget(m_add, 0, Qt::AlignBottom);
    column->addLayout(entry);
    // textEdited reports only what the user types. The clear() calls below therefore do not come
    // back here, and the model empties its own copies in add().
    connect(m_text, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setText(text); });
    connect(m_supplement, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.setSupplement(text); });
    // Shared by the button and by Enter in either field. When the model refuses the entry, the
    // fields keep what was typed and redraw() shows the error.
    const auto add = [this] {
        if (m_model.add()) {
            m_text->clear();
            m_supplement->clear();
            rebuildRows();
        }
        redraw();
    };
    connect(m_add, &QPushButton::clicked, this, add);
    connect(m_text, &QLineEdit::returnPressed, this, add);
    connect(m_supplement, &QLineEdit::returnPressed, this, add);
    m_error = sheetError(QStringLiteral("modifiers-error"), m_body);
    column->addWidget(m_error);
    column->addStretch();
    // The scroll area takes the widget once its layout is in place, so that it can size the
    // content.
    m_scroll->setWidget(m_body);
    outer->addWidget(m_scroll, 1);

    // The order matters: open() reads the families that rebuildScopes() turns into chips, and
    // rebuildRows() ends in the redraw() that marks the current chip.
    m_model.open();
    rebuildScopes();
    rebuildRows();
}

// Both outcomes redraw, to show or clear the error. The notice appears only after a successful
// save and only if the page sits in a terminal window.
void QuickModifiersEditor::save() {
    if (!m_model.save()) {
        redraw();
        return;
    }
    redraw();
    if (TerminalWindow* window = TerminalWindow::of(this))
        Q_EMIT window->notices().snackBarNotice(Notice{QuickModifiersEditorModel::saved, false, 4000});
}

void QuickModifiersEditor::rebuildScopes() {
    for (QPushButton* old : std::as_const(m_scopeChips)) {
        // deleteLater() keeps the chip alive until control returns to the event loop, so it is
        // hidden to vanish at once.
        old->hide();
        old->deleteLater();
    }
    m_scopeChips.clear();
    for (const QuickModifiersEditorModel::ScopeChoice& choice : m_model.scopes()) {
        QPushButton* chip = sheetChip(choice.label, QStringLiteral("modifiers-scope-") + choice.key,
                                      m_scopes->parentWidget(), 48);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Whole, never elided, as the floor editor's zone chips.
        chip->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; }")
                                .arg(chip->fontMetrics().horizontalAdvance(choice.label) + 24));
        // The handler outlives this loop and the temporary list behind choice, so it holds its own
        // copy of the key.
        const QString key = choice.key;
        connect(chip, &QPushButton::clicked, this, [this, key] {
            m_model.chooseScope(key);
            // The model may have kept its old scope because a save is running; rebuilding from the
            // model shows whichever scope holds.
            rebuildRows();
        });
        m_scopes->addWidget(chip);
        m_scopeChips.append(chip);
    }
}

// Makes all rows anew from the model. The remove button just clicked can be among the old widgets
// with its handler still running, so they are hidden now and deleted later.
void QuickModifiersEditor::rebuildRows() {
    for (QWidget* old : std::as_const(m_rowWidgets)) {
        old->hide();
        old->deleteLater();
    }
    m_rowWidgets.clear();
    const QList<QuickModifierEntry>& rows = m_model.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const QuickModifierEntry& entry = rows.at(i);
        auto* frame = new QFrame(m_body);
        frame->setObjectName(QStringLiteral("modifiers-row-%1").arg(i));
        frame->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(frame);
        line->setContentsMargins(12, 4, 8, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(entry.text, frame);
        // Modifier text is free input; as plain text, anything in it that looks like markup is
        // shown literally.
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        texts->addWidget(name);
        texts->addWidget(new QLabel(QuickModifiersEditorModel::caption(entry), frame));
        line->addLayout(texts, 1);
        QToolButton* remove = editorIconButton(Symbol::remove, QStringLiteral("modifiers-remove-%1").arg(i),
                                               QStringLiteral("Quitar ") + entry.text, frame);
        // The handler holds the row's position, which is why one removal rebuilds all rows. With
        // three rows, removing row 1 turns the old row 2 into row 1, and its former handler would
        // point past the end.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            m_model.remove(i);
            rebuildRows();
        });
        line->addWidget(remove);
        m_rows->addWidget(frame);
        m_rowWidgets.append(frame);
    }
    redraw();
}

void QuickModifiersEditor::redraw() {
    const bool idle = !m_model.saving();
    // Chips are matched by object name, so the prefix here must stay the same as the one in
    // rebuildScopes().
    for (QPushButton* chip : std::as_const(m_scopeChips))
        setChipChosen(chip, chip->objectName() == QStringLiteral("modifiers-scope-") + m_model.scope());
    m_save->setEnabled(idle);
    // Lets mouse input pass by the list and everything in it during a save. The model also refuses
    // to add, remove or change scope in that time.
    m_scroll->setAttribute(Qt::WA_TransparentForMouseEvents, !idle);
    const std::optional<QString>& error = m_model.error();
    m_error->setText(error.value_or(QString()));
    // Hidden when there is no error, so the empty line takes no room in the column.
    m_error->setVisible(error.has_value());
}

} // namespace norvan
