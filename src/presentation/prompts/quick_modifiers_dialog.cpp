/*
 * Lets the user mark quick modifiers on an order line, with a note, the units they apply to and
 * counts for its extras. The handlers of chips, note and steppers work the same way: they change
 * m_model, then call render(), which brings the widgets into line with the model. The widgets are
 * built once in the constructor and are only hidden, enabled or relabelled after that. submit()
 * asks the model for a result and closes the sheet with it; showQuickModifiers() opens the sheet
 * and gives the caller that result.
 */
#include "presentation/prompts/quick_modifiers_dialog.h"

#include "presentation/input/touch_text_entry.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/terminal_access.h"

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

constexpr int kContentWidth = 760;
constexpr int kChipColumns = 4;
constexpr int kUnitColumns = 6;

// The minimum width leaves the keys beside it where they are while the number has few digits.
QLabel* countLabel(const QString& id, QWidget* parent) {
    QLabel* count = sheetText(QString(), id, parent);
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(48);
    QFont bold = count->font();
    bold.setBold(true);
    count->setFont(bold);
    return count;
}

} // namespace

QuickModifiersDialog::QuickModifiersDialog(QuickModifiersRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request), TerminalAccess::instance().value()) {
    setObjectName(QStringLiteral("quickModifiersDialog"));
    auto* form = new QWidget;
    QVBoxLayout* layout = dialogLayout(form, m_model.title());

    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(sheetText(
        QStringLiteral(
            "Se imprimen en la comanda debajo del artículo. Los que tienen precio suman a la cuenta."),
        QStringLiteral("quick-mod-help"), content));

    auto* chips = new QWidget(content);
    QGridLayout* grid = buttonGrid(chips, kChipColumns);
    for (int i = 0; i < m_model.modifiers().size(); ++i) {
        const Json& modifier = m_model.modifiers()[i];
        QPushButton* chip = sheetChip(QuickModifiersModel::chipText(modifier),
                                      QStringLiteral("quick-mod-chip-%1").arg(i), chips);
        // The lambda keeps its own copy of the modifier, so a tap does not depend on the model's
        // list staying in place.
        connect(chip, &QPushButton::clicked, this, [this, modifier] {
            m_model.toggle(modifier);
            render();
        });
        // Fills the grid row by row: with 4 columns, chip 5 goes to row 1, column 1.
        grid->addWidget(chip, i / kChipColumns, i % kChipColumns);
        m_chips.append({modifier, chip});
    }
    column->addWidget(chips);

    TouchTextEntryOptions note;
    note.label = QStringLiteral("Nota de preparación (texto libre)");
    note.fieldKey = QStringLiteral("quick-mod-note");
    note.maxLength = QuickModifiersModel::kNoteLength;
    m_note = new TouchTextEntry(std::move(note), content);
    // Filled before textChanged is connected, so the first text does not run setNote() and
    // render() on a half-built form.
    m_note->setText(m_model.note());
    // Typed text may make a chip's text a part of the note, or stop it being one.
    connect(m_note->field(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setNote(text);
        render();
    });
    connect(m_note, &TouchTextEntry::submitted, this, &QuickModifiersDialog::submit);
    connect(m_note, &TouchTextEntry::keyboardShownChanged, this, [this] { fitContent(m_note); });
    column->addWidget(m_note);
    if (m_model.showsUnitChips())
        column->addWidget(buildUnits(content));
    column->addWidget(buildExtras(content));
    column->addStretch();
    layout->addWidget(sheetScroll(content, kContentWidth, form), 1);
    layout->addLayout(
        sheetActions(this, QStringLiteral("quick-mod"), QStringLiteral("Aceptar"), [this] { submit(); }));
    scopedForm(this, form, m_model.accessKey());
    setFocusProxy(m_note);
    // render() reads m_note and the lists filled above, so it has to come after them.
    render();
}

QWidget* QuickModifiersDialog::buildUnits(QWidget* parent) {
    auto* units = new QWidget(parent);
    QVBoxLayout* column = contentColumn(units, 8);
    column->addWidget(sheetText(QStringLiteral("Aplicar a:"), QStringLiteral("quick-mod-apply"), units));
    auto* chips = new QWidget(units);
    QGridLayout* grid = buttonGrid(chips, kUnitColumns);
    for (const qint64 n : m_model.unitChips()) {
        QPushButton* chip =
            sheetChip(m_model.unitChipText(n), QStringLiteral("quick-mod-units-%1").arg(n), chips);
        connect(chip, &QPushButton::clicked, this, [this, n] {
            m_model.setUnits(n);
            render();
        });
        // Units count from 1 but the grid from 0: with 6 columns, n = 7 lands in row 1, column 0.
        grid->addWidget(chip, int(n - 1) / kUnitColumns, int(n - 1) % kUnitColumns);
        m_unitChips.append({n, chip});
    }
    column->addWidget(chips);
    if (m_model.showsUnitsRow()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(
            sheetText(QStringLiteral("Unidades: "), QStringLiteral("quick-mod-units-label"), units));
        m_fewerUnits = stepperKey(false, QStringLiteral("quick-mod-units-less"),
                                  QStringLiteral("Una unidad menos"), units);
        m_unitsValue = countLabel(QStringLiteral("quick-mod-units-value"), units);
        m_moreUnits =
            stepperKey(true, QStringLiteral("quick-mod-units-more"), QStringLiteral("Una unidad más"), units);
        QPushButton* all = sheetButton(QStringLiteral("Todas (%1)").arg(m_model.quantity()),
                                       QStringLiteral("quick-mod-units-all"), units);
        // Without focus on the button, a tap leaves the text cursor in the note.
        all->setFocusPolicy(Qt::NoFocus);
        connect(m_fewerUnits, &QPushButton::clicked, this, [this] {
            // The end of the range is kept by render(), which disables this key when
            // canFewerUnits() is false.
            m_model.setUnits(m_model.units() - 1);
            render();
        });
        connect(m_moreUnits, &QPushButton::clicked, this, [this] {
            m_model.setUnits(m_model.units() + 1);
            render();
        });
        connect(all, &QPushButton::clicked, this, [this] {
            m_model.setUnits(m_model.quantity());
            render();
        });
        row->addWidget(m_fewerUnits);
        row->addWidget(m_unitsValue);
        row->addWidget(m_moreUnits);
        row->addWidget(all);
        row->addStretch();
        column->addLayout(row);
    }
    return units;
}

// Builds a row for each extra of the model up front, though not all may show; render() hides those
// left out of extraRows(). The row, its keys and its count go into m_extraRows together so that
// render() can update them by extra id.
QWidget* QuickModifiersDialog::buildExtras(QWidget* parent) {
    auto* extras = new QWidget(parent);
    QVBoxLayout* column = contentColumn(extras, 8);
    for (const OrderLine& extra : m_model.extras()) {
        auto* row = new QWidget(extras);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(sheetText(QuickModifiersModel::extraRowText(extra),
                                  QStringLiteral("quick-mod-extra-") + extra.id, row),
                        1);
        QPushButton* less = stepperKey(false, QStringLiteral("quick-mod-extra-less-") + extra.id,
                                       QStringLiteral("Uno menos con la nota"), row);
        QLabel* count = countLabel(QStringLiteral("quick-mod-extra-count-") + extra.id, row);
        QPushButton* more = stepperKey(true, QStringLiteral("quick-mod-extra-more-") + extra.id,
                                       QStringLiteral("Uno más con la nota"), row);
        connect(less, &QPushButton::clicked, this, [this, extra] {
            m_model.lessExtra(extra);
            render();
        });
        connect(more, &QPushButton::clicked, this, [this, extra] {
            m_model.moreExtra(extra);
            render();
        });
        line->addWidget(less);
        line->addWidget(count);
        line->addWidget(more);
        column->addWidget(row);
        m_extraRows.append({extra, row, less, count, more});
    }
    return extras;
}

void QuickModifiersDialog::render() {
    for (const Chip& chip : std::as_const(m_chips))
        setChipChosen(chip.button, m_model.chipChosen(chip.modifier));
    // A note changed by a chip is written to the field, which fires textChanged and a nested
    // render(); this test ends the chain as soon as field and model agree.
    if (m_note->text() != m_model.note())
        m_note->setText(m_model.note());
    for (const auto& [n, chip] : std::as_const(m_unitChips))
        setChipChosen(chip, n == m_model.units());
    // The stepper exists only when buildUnits() ran and showsUnitsRow() held; m_unitsValue stands
    // for all three widgets.
    if (m_unitsValue) {
        m_unitsValue->setText(QString::number(m_model.units()));
        m_fewerUnits->setEnabled(m_model.canFewerUnits());
        m_moreUnits->setEnabled(m_model.canMoreUnits());
    }
    const QList<OrderLine> shown = m_model.extraRows();
    bool changed = false;
    for (const ExtraRow& row : std::as_const(m_extraRows)) {
        const bool visible = std::any_of(shown.cbegin(), shown.cend(),
                                         [&](const OrderLine& extra) { return extra.id == row.extra.id; });
        // isHidden() is the row's own flag; isVisible() would stay false until the whole sheet is
        // on screen. The flag equals `visible` exactly when the row must switch: hidden but
        // wanted, or shown but unwanted.
        changed = changed || row.row->isHidden() == visible;
        row.row->setHidden(!visible);
        row.count->setText(QString::number(m_model.manual(row.extra.id)));
        row.less->setEnabled(m_model.canLessExtra(row.extra));
        row.more->setEnabled(m_model.canMoreExtra(row.extra));
    }
    // Some row has changed, so the list is not empty and first() has an element; the sheet is
    // refitted here only when rows come or go.
    if (changed)
        fitContent(m_extraRows.first().row);
}

void QuickModifiersDialog::submit() {
    // The button and the note's submitted signal both lead here, so a second call after the answer
    // is ignored.
    if (answered())
        return;
    // Without a result the sheet stays open.
    if (const std::optional<QuickModsResult> result = m_model.submit())
        finish(QVariant::fromValue(*result));
}

QCoro::Task<std::optional<QuickModsResult>> showQuickModifiers(QPointer<Navigator> navigator,
                                                               QuickModifiersRequest request) {
    if (!navigator)
        co_return std::nullopt;
    const QVariant answer = co_await navigator->showSheet(new QuickModifiersDialog(std::move(request)));
    // An invalid answer means the sheet closed without a result; the caller gets nothing, as when
    // the navigator is already gone.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return std::optional(answer.value<QuickModsResult>());
}

} // namespace norvan
