/*
 * Builds the shared pieces of prompt sheets and maps a physical keyboard to an on-screen keypad.
 * The functions keep no state of their own, and the widgets they create belong to the parent
 * passed in. The private button and chip classes adjust themselves again when a style sheet is
 * applied, because it changes the sizes they set or measured before. The scroll area likewise asks
 * its enclosing sheet to refit after it is shown.
 */
#include "presentation/shell/sheet_parts.h"

#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/terminal_draft_scope.h"
#include "presentation/shell/theme.h"
#include "presentation/shell/touch_key.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

QLabel* sheetTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("promptTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    label->setFont(font);
    return label;
}

namespace {

// The window's style sheet replaces a button's minimum size when it polishes the button.
class ActionButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent* event) override {
        // The base class runs first, since its handling is where the style sheet's minimum
        // arrives; the floor is raised again afterwards. std::max keeps a larger minimum: 120 × 30
        // becomes 120 × 56.
        const bool handled = QPushButton::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            setMinimumSize(std::max(minimumWidth(), 96), std::max(minimumHeight(), 56));
        return handled;
    }
};

} // namespace

QPushButton* sheetButton(const QString& text, const QString& id, QWidget* parent) {
    auto* b = new ActionButton(text, parent);
    b->setObjectName(id);
    b->setMinimumSize(96, 56);
    return b;
}

QPushButton* filledSheetButton(const QString& text, const QString& id, QWidget* parent) {
    QPushButton* b = sheetButton(text, id, parent);
    b->setProperty("filled", true);
    return b;
}

QToolButton* pageBackButton(const QString& id, QWidget* parent) {
    auto* back = new QToolButton(parent);
    back->setObjectName(id);
    back->setIcon(symbolIcon(Symbol::back, parent->palette().color(QPalette::Text)));
    back->setMinimumSize(56, 56);
    back->setToolTip(QStringLiteral("Volver"));
    return back;
}

namespace {

// Wrapped text needs more height the narrower it gets, so a widget that can tell its height for
// this width is asked for it; a plain size hint may assume another width.
int heightAt(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// Asks for the whole content; the navigator shortens it to the window and then it scrolls.
class ContentScroll : public QScrollArea {
public:
    ContentScroll(int width, QWidget* parent) : QScrollArea(parent), m_width(width) {}
    QSize sizeHint() const override {
        // The bar's width is reserved beside the content even while no bar shows, so its
        // appearance takes nothing from the content: a width of 400 with a bar of 12 and no frame
        // asks for 412.
        const int bar = verticalScrollBar()->sizeHint().width();
        const int height = widget() ? heightAt(widget(), m_width) : 0;
        return {m_width + bar + 2 * frameWidth(), height + 2 * frameWidth()};
    }

protected:
    // The style sheets of the content apply when it is first shown, after the navigator has
    // sized the sheet from the unstyled content: size it again once they have.
    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        // Queued, so that it runs after the current show handling is over; if the scroll area is
        // deleted first, Qt drops the call. The nearest Sheet above does the refit, however many
        // widgets lie between.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                    if (auto* sheet = qobject_cast<Sheet*>(w)) {
                        sheet->fitContent(this);
                        return;
                    }
            },
            Qt::QueuedConnection);
    }

private:
    int m_width;
};

} // namespace

QVBoxLayout* dialogLayout(QWidget* owner, const QString& title) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(sheetTitle(title, owner));
    return layout;
}

QVBoxLayout* contentColumn(QWidget* content, int spacing) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

TerminalDraftScope* scopedForm(Sheet* sheet, QWidget* form, const QString& accessKey) {
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scope = new TerminalDraftScope(
        accessKey, form, [sheet] { sheet->finish(QVariant()); }, sheet);
    outer->addWidget(scope);
    return scope;
}

QLabel* sheetText(const QString& text, const QString& id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* sheetError(const QString& id, QWidget* parent) {
    QLabel* label = sheetText(QString(), id, parent);
    label->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    label->hide();
    return label;
}

QLabel* sheetRefusal(const QString& id, QWidget* parent) {
    QLabel* label = sheetError(id, parent);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    // As tall as one line of its own shows.
    label->ensurePolished();
    // A single letter stands in for the message: at 400 wide it takes one line, and that height
    // stays as the minimum after the text is cleared. A longer refusal that wraps can still grow
    // beyond it.
    label->setText(QStringLiteral("M"));
    label->setMinimumHeight(label->heightForWidth(400));
    label->clear();
    return label;
}

QScrollArea* sheetScroll(QWidget* content, int width, QWidget* parent) {
    auto* scroll = new ContentScroll(width, parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);
    // While no bar shows the viewport is wider than this; the content still stays at the width
    // that sizeHint measured its height for.
    content->setMaximumWidth(width);
    // setWidget turns the content's background filling on, so switching it off has to come
    // afterwards.
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // the sheet's own background shows through
    return scroll;
}

namespace {

// A chip's lines cut in the middle to its width, so that a supplement at the end stays in sight.
// The whole text is its accessible name and, when cut, its tooltip.
class Chip : public TouchKey {
public:
    Chip(QString text, QWidget* parent, int height) : TouchKey(parent, height), m_full(std::move(text)) {
        setAccessibleName(m_full);
        elide();
    }
    void keepWhole() {
        m_whole = true;
        fitWhole();
    }

protected:
    bool event(QEvent* event) override {
        const bool handled = TouchKey::event(event);
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::FontChange) {
            // The minimum comes first because it may change the width that the cut below measures.
            fitWhole();
            // A chosen chip's style (its font, its padding) may give its words more or less room
            // without a resize: cut them again for the room they have now.
            elide();
        }
        return handled;
    }
    void resizeEvent(QResizeEvent* event) override {
        TouchKey::resizeEvent(event);
        elide();
    }

private:
    // Measured in the font and padding it has once polished: measured before, the window's style
    // sheet made it wider and the words were cut.
    void fitWhole() {
        if (!m_whole)
            return;
        QStyleOptionButton option;
        initStyleOption(&option);
        // The widest line decides: lines of 80 and 120 give 122 with the 2 of slack, to which the
        // style adds its padding and border. The height passed on is that of one line only, which
        // does no harm because just the width of the result is used. The minimum never falls below
        // the touch size.
        int widest = 0;
        for (const QString& line : m_full.split(QLatin1Char('\n')))
            widest = std::max(widest, fontMetrics().horizontalAdvance(line));
        const QSize contents(widest + 2, fontMetrics().height());
        setMinimumWidth(std::max(
            kMinimumSize, style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this).width()));
    }

    void elide() {
        QStyleOptionButton option;
        initStyleOption(&option);
        const int room =
            std::max(0, style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width());
        QStringList lines = m_full.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = fontMetrics().elidedText(line, Qt::ElideMiddle, room);
        const QString shown = lines.join(QLatin1Char('\n'));
        setToolTip(shown == m_full ? QString() : m_full);
        // A push button takes a single & as a shortcut mark, so it is doubled to show as one. This
        // comes last: doubled earlier, it would count towards the width and make an uncut text
        // differ from m_full, giving it a needless tooltip.
        setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    }

    // Stays as given, since each cut starts from it; cutting the shown text again would never
    // bring words back when the chip widens.
    QString m_full;
    bool m_whole = false;
};

} // namespace

QPushButton* sheetChip(const QString& text, const QString& id, QWidget* parent, int height) {
    auto* chip = new Chip(text, parent, height);
    chip->setObjectName(id);
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return chip;
}

void keepChipWhole(QPushButton* chip) {
    // Chip declares no Q_OBJECT, so qobject_cast cannot tell it apart. A button of another kind,
    // or null, is left as it is.
    if (auto* own = dynamic_cast<Chip*>(chip))
        own->keepWhole();
}

void setChipChosen(QPushButton* chip, bool chosen) {
    if (chip->property("chosen").toBool() == chosen)
        return;
    chip->setProperty("chosen", chosen);
    // Style sheet rules that select on a property are not looked up again when it changes;
    // unpolishing and polishing applies them. The early return above spares that work when nothing
    // changed, and a chip never marked counts as not chosen.
    chip->style()->unpolish(chip);
    chip->style()->polish(chip);
}

QPushButton* stepperKey(bool plus, const QString& id, const QString& tip, QWidget* parent) {
    auto* key = new TouchKey(parent);
    const QColor ink = parent->palette().color(QPalette::ButtonText);
    key->setIcon(plus ? symbolIcon(Symbol::plus, ink) : symbolIcon(Symbol::minus, ink));
    key->setIconSize(QSize(24, 24));
    key->setObjectName(id);
    key->setToolTip(tip);
    key->setAccessibleName(tip);
    key->setFixedSize(TouchKey::kMinimumSize, TouchKey::kMinimumSize);
    // The key's own style sheet wins over outer ones, so their button padding cannot squeeze the
    // icon in the fixed square.
    key->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    return key;
}

QColor primaryContainer(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor primary = palette.color(QPalette::Highlight);
    const qreal share = 0.16;
    // Each channel moves 16 % of the way from base to primary: from 1.0 towards 0.0 it gives 0.84.
    // The alpha of both colours is ignored and the result is opaque.
    return QColor::fromRgbF(base.redF() + (primary.redF() - base.redF()) * share,
                            base.greenF() + (primary.greenF() - base.greenF()) * share,
                            base.blueF() + (primary.blueF() - base.blueF()) * share);
}

QHBoxLayout* sheetActions(Sheet* sheet, const QString& prefix, const QString& yesLabel,
                          std::function<void()> submit, QPushButton** yes) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = sheetButton(QStringLiteral("Cancelar"), prefix + QStringLiteral("-cancel"), sheet);
    no->setFocusPolicy(Qt::NoFocus);
    // This goes through the virtual dismiss(), so a sheet that overrides it, as ScopedSheet does,
    // keeps its say; answerButtons finishes with null directly.
    QObject::connect(no, &QPushButton::clicked, sheet, [sheet] { sheet->dismiss(); });
    auto* confirm = filledSheetButton(yesLabel, prefix + QStringLiteral("-accept"), sheet);
    confirm->setFocusPolicy(Qt::NoFocus);
    QObject::connect(confirm, &QPushButton::clicked, sheet, std::move(submit));
    buttons->addWidget(no);
    buttons->addWidget(confirm);
    if (yes)
        *yes = confirm;
    return buttons;
}

QGridLayout* buttonGrid(QWidget* parent, int columns) {
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    return grid;
}

// "Cancelar" and the confirm button, side by side at the right.
QHBoxLayout* answerButtons(Sheet* sheet, const QString& yesLabel, std::function<void()> submit) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* no = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("promptNo"), sheet);
    no->setFocusPolicy(Qt::NoFocus);
    QObject::connect(no, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant()); });
    auto* yes = filledSheetButton(yesLabel, QStringLiteral("promptYes"), sheet);
    yes->setFocusPolicy(Qt::NoFocus);
    QObject::connect(yes, &QPushButton::clicked, sheet, std::move(submit));
    buttons->addWidget(no);
    buttons->addWidget(yes);
    return buttons;
}

bool keypadKeyPress(const QKeyEvent* event, const KeypadKeys& keys) {
    // Shift and the numeric-pad modifier are not in this mask, so digits typed on the numeric
    // block still count.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        keys.enter();
        return true;
    case Qt::Key_Backspace:
        keys.press(keys.eraseKey);
        return true;
    case Qt::Key_Escape:
        // enter and press are called unchecked and must be set; only escape may be empty, and then
        // the key is reported as not handled.
        if (!keys.escape)
            return false;
        keys.escape();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (keys.comma && (text == QLatin1String(",") || text == QLatin1String("."))) {
        keys.press(QStringLiteral(","));
        return true;
    }
    // The range admits only the ASCII digits; a key with no text, such as an arrow, has size 0 and
    // fails first.
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) {
        keys.press(text);
        return true;
    }
    return false;
}

} // namespace norvan
