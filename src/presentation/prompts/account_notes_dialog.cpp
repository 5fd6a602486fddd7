/*
 * Lets the user edit an account's notes on a sheet and hands the resulting list to the awaiting
 * caller. The widgets hold no list of their own: chips, close buttons and the text field change
 * the model, and chips and note boxes are then drawn again from it. Enter in the field and the
 * accept button end in the same submit, which closes the sheet only when the model gives a list.
 * The session key is read once, at construction, and the model compares it again on submit.
 */
#include "presentation/prompts/account_notes_dialog.h"

#include "presentation/input/touch_text_entry.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "presentation/shell/touch_key.h"

#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kContentWidth = 760;
constexpr int kNoteWidth = 680;
constexpr int kNoteColumns = 2;

} // namespace

AccountNotesDialog::AccountNotesDialog(AccountNotesRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request.notes), TerminalAccess::instance().value()) {
    setObjectName(QStringLiteral("accountNotesDialog"));
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, QStringLiteral("Notas de la cuenta"));

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(
        sheetText(QStringLiteral("Salen en la cabecera, resaltadas en las comandas y en el ticket. "
                                 "Para una alergia usa «Cliente con alergia»."),
                  QStringLiteral("account-notes-help"), content));
    TouchTextEntryOptions note;
    note.label = QStringLiteral("Otra nota");
    note.fieldKey = QStringLiteral("account-notes-free");
    note.maxLength = AccountNotesModel::kNoteLength;
    note.keysWhileFocused = true;
    m_freeNote = new TouchTextEntry(std::move(note), content);
    // Copies each edit into the model at once, so submit never has to read the field.
    connect(m_freeNote->field(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setFreeNote(text); });
    connect(m_freeNote, &TouchTextEntry::submitted, this, &AccountNotesDialog::submit);
    connect(m_freeNote, &TouchTextEntry::keyboardShownChanged, this, [this] { fitContent(m_freeNote); });
    column->addWidget(m_freeNote);

    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    int index = 0;
    for (const QString& preset : AccountNotesModel::presets()) {
        // The names run from account-notes-preset-0 in the order of the presets, so reordering
        // those renames the chips.
        QPushButton* chip = sheetChip(preset, QStringLiteral("account-notes-preset-%1").arg(index++), chips);
        // Whole words on every chip: the row scrolls sideways instead.
        keepChipWhole(chip);
        // The preset is captured by value because the loop's reference is gone by the time of a
        // click.
        connect(chip, &QPushButton::clicked, this, [this, preset] {
            m_model.preset(preset);
            // Only a preset ending in "…" rewrites the free note. For the others the texts match
            // and the field is left alone, since setText would move the cursor to the end and drop
            // the undo history.
            if (m_freeNote->text() != m_model.freeNote())
                m_freeNote->setText(m_model.freeNote());
            render();
        });
        chipRow->addWidget(chip);
        // The text is kept beside its chip so that render can ask the model whether it is chosen.
        m_chips.append({preset, chip});
    }
    chipRow->addStretch();
    auto* chipScroll = new QScrollArea(content);
    chipScroll->setObjectName(QStringLiteral("account-notes-presets"));
    chipScroll->setWidget(chips);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(72);
    column->addWidget(chipScroll);

    m_notesBox = new QWidget(content);
    m_notesBox->setObjectName(QStringLiteral("account-notes-list"));
    m_notesGrid = new QGridLayout(m_notesBox);
    m_notesGrid->setContentsMargins(0, 0, 0, 0);
    m_notesGrid->setSpacing(8);
    column->addWidget(m_notesBox);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kContentWidth, form), 1);
    layout->addLayout(
        sheetActions(this, QStringLiteral("account-notes"), QStringLiteral("Aceptar"), [this] { submit(); }));

    scopedForm(this, form, m_model.accessKey());
    setFocusProxy(m_freeNote->field());
    // Comes last: render uses the chips, the notes box and its grid, which must exist by now.
    render();
}

// Brings chips and note boxes in line with the model; call it after each change to the notes.
// Chips are only restyled, while the boxes are rebuilt.
void AccountNotesDialog::render() {
    for (const auto& [preset, chip] : std::as_const(m_chips))
        setChipChosen(chip, m_model.chosen(preset));
    // The note boxes are made again; one whose close was tapped may still be delivering the click.
    for (QObject* child : m_notesBox->children()) {
        // The children include the grid layout itself, which the cast skips so that it survives
        // for the new boxes. Hiding takes an old box out of view at once, as its deletion waits
        // for the event loop.
        if (auto* old = qobject_cast<QWidget*>(child)) {
            old->hide();
            old->deleteLater();
        }
    }
    int at = 0;
    for (const QString& text : m_model.notes()) {
        auto* box = new QFrame(m_notesBox);
        box->setObjectName(QStringLiteral("account-note"));
        box->setMaximumWidth(kNoteWidth);
        box->setStyleSheet(themed(
            QStringLiteral("QFrame#account-note { border: 1px solid {noteOutline}; border-radius: 12px; }")));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 0, 0, 0);
        auto* label = new QLabel(box);
        // Notes are free text, so one containing "<b>" must show as typed and not as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        row->addWidget(label, 1);
        auto* close = new TouchKey(box);
        close->setText(QStringLiteral("✕"));
        close->setObjectName(QStringLiteral("account-note-remove"));
        close->setToolTip(QStringLiteral("Quitar nota: ") + text);
        close->setAccessibleName(close->toolTip());
        close->setFixedSize(TouchKey::kMinimumSize, TouchKey::kMinimumSize);
        // Captures the text, not a position, so the button still means the same note after others
        // go.
        connect(close, &QPushButton::clicked, this, [this, text] {
            m_model.remove(text);
            render();
        });
        row->addWidget(close);
        // Fills row by row: with two columns, the fourth note (at = 3) lands in row 1, column 1.
        m_notesGrid->addWidget(box, at / kNoteColumns, at % kNoteColumns);
        ++at;
    }
    m_notesBox->setVisible(at > 0);
}

void AccountNotesDialog::submit() {
    // Enter and the button both lead here, so a second call after the answer does nothing.
    if (answered())
        return;
    // Without a list, because the session changed, the sheet stays open and unanswered.
    if (const std::optional<QStringList> notes = m_model.submit())
        finish(QVariant(*notes));
}

QCoro::Task<std::optional<QStringList>> showAccountNotes(QPointer<Navigator> navigator,
                                                         AccountNotesRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new AccountNotesDialog(std::move(request)));
    // An invalid answer means closed without accepting. Removing every note gives a valid, empty
    // list, which the caller must be able to tell from a cancel.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.toStringList());
}

} // namespace norvan
