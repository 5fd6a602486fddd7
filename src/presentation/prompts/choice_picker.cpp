/*
 * Stands in for a drop-down: a button shows the current option, and a tap opens all of them as a
 * sheet. In `ChoicePicker` a click starts `pick`, which awaits `pickChoice`, moves the index and
 * then emits `activated`. The index changes only in `setCurrentIndex`, which also refreshes the
 * label through `showCurrent`; a resize refreshes it too, since the cut depends on the width.
 */
#include "presentation/prompts/choice_picker.h"

#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace norvan {

namespace {

// Shared by `pickerButton` and `ChoicePicker`. The right padding of 48 keeps text clear of the
// arrow, 20 wide with a margin of 14. `showCurrent` subtracts the same 16 and 48, so the numbers
// must change together.
void shapePicker(QPushButton* button, const QString& id) {
    button->setObjectName(id);
    // Its own style sheet: the theme's polish would set the minimum back.
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 4px 48px 4px 16px; min-height: 56px; }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 14, 0);
    row->addStretch();
    auto* arrow = new QLabel(button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setPixmap(
        symbolIcon(Symbol::unfold, button->palette().color(QPalette::ButtonText)).pixmap(20, 20));
    row->addWidget(arrow);
}

} // namespace

QPushButton* pickerButton(const QString& id, QWidget* parent) {
    auto* button = new QPushButton(parent);
    shapePicker(button, id);
    return button;
}

QPushButton* wholeChip(const QString& text, const QString& id, QWidget* parent, int height) {
    QPushButton* chip = sheetChip(text, id, parent, height);
    // Measured in bold, so the text still fits if the chip is drawn bold.
    QFont bold = chip->font();
    bold.setBold(true);
    // A style sheet width survives the polish that a chosen chip gets again.
    chip->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; }")
                            .arg(QFontMetrics(bold).horizontalAdvance(text) + 8));
    return chip;
}

QCoro::Task<std::optional<int>> pickChoice(Prompts& prompts, QString title, QStringList options,
                                           int current) {
    ChooseRequest request;
    request.title = std::move(title);
    request.options = std::move(options);
    request.current = current;
    const std::optional<int> chosen = co_await prompts.choose(std::move(request));
    // A `current` of -1 matches no row, so any row then counts as a choice. The upper bound is not
    // checked here; `pick` does that against its own items.
    if (!chosen || *chosen < 0 || *chosen == current)
        co_return std::nullopt;
    co_return chosen;
}

ChoicePicker::ChoicePicker(Prompts& prompts, const QString& id, const QString& title, QWidget* parent)
    : QPushButton(parent), m_prompts(prompts), m_title(title) {
    shapePicker(this, id);
    connect(this, &QPushButton::clicked, this, [this] { startMainFlow(pick(), QString()); });
}

void ChoicePicker::addItem(const QString& text, const QVariant& data) {
    m_items.append({text, data});
    if (m_widest)
        updateGeometry();
    // Adding the first option to an empty picker emits `currentIndexChanged(0)`, so a listener
    // connected before filling hears it.
    if (m_current < 0)
        setCurrentIndex(0);
}

void ChoicePicker::addItems(const QStringList& texts) {
    for (const QString& text : texts)
        addItem(text);
}

void ChoicePicker::clear() {
    m_items.clear();
    if (m_widest)
        updateGeometry();
    // The items are gone before this call, so a listener told of -1 finds an empty picker. Nothing
    // is emitted if no option was current.
    setCurrentIndex(-1);
}

// An index out of range means no option: with 3 items, both 3 and -5 become -1. `m_current` is set
// before the signal, so listeners read the new value.
void ChoicePicker::setCurrentIndex(int index) {
    if (index < -1 || index >= count())
        index = -1;
    const bool changed = index != m_current;
    m_current = index;
    // Shown even when unchanged: the option's text may have been replaced.
    showCurrent();
    if (changed)
        Q_EMIT currentIndexChanged(index);
}

void ChoicePicker::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    showCurrent();
}

// Ampersands are doubled as in `showCurrent`, because a push button takes a single one as a
// shortcut mark. The style then adds its paddings to the bare text size.
QSize ChoicePicker::measure(const QString& text) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QSize size = fontMetrics().size(Qt::TextShowMnemonic, option.text);
    option.rect.setSize(size);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, size, this);
}

QSize ChoicePicker::sizeHint() const {
    if (m_widest) {
        // Starting from an empty text gives a usable size even with no items.
        QSize widest = measure(QString());
        for (const Item& item : m_items)
            widest = widest.expandedTo(measure(item.text));
        return widest;
    }
    if (m_shown == currentText())
        return QPushButton::sizeHint();
    return measure(currentText());
}

void ChoicePicker::keepWidestWidth() {
    m_widest = true;
    updateGeometry();
}

void ChoicePicker::showCurrent() {
    // A field 200 wide leaves 200 - 16 - 48 = 136 for the text.
    const QString whole = currentText();
    // The style sheet's side paddings, the arrow's among them.
    const int room = width() - 16 - 48;
    // Before its first layout the field has a made-up width.
    m_shown = testAttribute(Qt::WA_Resized) && room > 0
                  ? fontMetrics().elidedText(whole, Qt::ElideRight, room)
                  : whole;
    // `m_shown` keeps single ampersands so that `sizeHint` can compare it with `currentText`; only
    // the button's own text gets them doubled.
    setText(QString(m_shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setToolTip(m_shown == whole ? QString() : whole);
}

QString ChoicePicker::itemText(int index) const {
    return index >= 0 && index < count() ? m_items[index].text : QString();
}

QVariant ChoicePicker::itemData(int index) const {
    return index >= 0 && index < count() ? m_items[index].data : QVariant();
}

int ChoicePicker::findData(const QVariant& data) const {
    // With duplicates the first match wins.
    for (int i = 0; i < count(); ++i)
        if (m_items[i].data == data)
            return i;
    return -1;
}

int ChoicePicker::findText(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (m_items[i].text == text)
            return i;
    return -1;
}

QStringList ChoicePicker::texts() const {
    QStringList out;
    for (const Item& item : m_items)
        out.append(item.text);
    return out;
}

QCoro::Task<void> ChoicePicker::pick() {
    // A second tap while the list is up would stack another list.
    if (m_asking)
        co_return;
    m_asking = true;
    // The picker may be destroyed while the list is up. The pointer is then null, and it must be
    // checked before any member is touched after the wait.
    QPointer<ChoicePicker> self(this);
    const std::optional<int> chosen = co_await pickChoice(m_prompts, m_title, texts(), m_current);
    if (!self)
        co_return;
    // Cleared before the result is looked at, since a cancelled list must also leave the picker
    // able to open again.
    m_asking = false;
    // Options may have been removed while the list was up, so the index is checked against the
    // present count.
    if (!chosen || *chosen >= count())
        co_return;
    // `currentIndexChanged` goes out first, then `activated`; a listener of either reads the new
    // option.
    setCurrentIndex(*chosen);
    Q_EMIT activated(*chosen);
}

// The caption and the picker sit in one box, and that box is what `row` lays out. Hiding the
// returned picker alone leaves its caption in view.
ChoicePicker* captionedPicker(Prompts& prompts, const QString& caption, const QString& id, QWidget* parent,
                              QLayout* row) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new QLabel(caption, box));
    auto* picker = new ChoicePicker(prompts, id, caption, box);
    column->addWidget(picker);
    row->addWidget(box);
    return picker;
}

} // namespace norvan
