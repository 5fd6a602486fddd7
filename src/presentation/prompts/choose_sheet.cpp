/*
 * Builds a sheet of options as tall rows and answers the index of the row tapped, or an invalid
 * QVariant on cancel. Under the title comes either a notice that there is nothing to choose or a
 * scrolling list, then the cancel button. `buttonText` breaks labels to the width a row has, and
 * `OptionList` sizes itself to the rows and brings the current one into sight. With a session key
 * the contents are built in a separate widget, which `scopedForm` receives once it is complete.
 */
#include "presentation/prompts/choose_sheet.h"

#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTextLayout>
#include <QVBoxLayout>

namespace norvan {

namespace {

// A push button neither wraps its text nor leaves "&" alone: an item's label is broken into lines
// that fit and its ampersands are doubled.
QString buttonText(const QString& label, const QFont& font, int width) {
    QTextLayout layout(label, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // `createLine` gives an invalid line once the text is used up, which ends the loop. The width
    // must be set first, as it decides where the line ends.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(label.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // Doubling comes after the line breaks: a doubled ampersand is drawn as one, so measuring it
    // doubled would break lines too early.
    return lines.join(QLatin1Char('\n')).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Grows with its rows; the navigator bounds the sheet, and what does not fit scrolls.
class OptionList : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The scroll bar's width is counted even when it is hidden, so its appearing takes no room
    // from the rows.
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {content.width() + verticalScrollBar()->sizeHint().width(), content.height()};
    }
    // At least two rows of 56 and the gap of 6 stay visible, 118 in all, or the whole content when
    // that is shorter.
    QSize minimumSizeHint() const override { return {0, std::min(sizeHint().height(), 2 * 56 + 6)}; }
    // The row marked as chosen comes into sight as the list is laid out (a year far down a long list).
    void setCurrent(QWidget* row) { m_current = row; }

protected:
    // Scrolling to a row needs the real height of the view, which is known only once it has been
    // resized.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (m_current)
            ensureWidgetVisible(m_current, 0, 0);
    }

private:
    // Becomes null if the row is deleted, so a later resize skips it.
    QPointer<QWidget> m_current;
};

} // namespace

ChooseSheet::ChooseSheet(const ChooseRequest& request, QWidget* parent) : Sheet(parent) {
    constexpr int sheetWidth = 400;
    constexpr int margin = 28;
    setObjectName(QStringLiteral("chooseSheet"));
    setQuestion(true);
    setMaximumWidth(sheetWidth);
    // Asked under a session: its options sit inside that session's scope.
    QWidget* owner = request.sessionKey ? new QWidget : static_cast<QWidget*>(this);
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, 24, margin, 20);
    layout->setSpacing(12);
    // A spacer without height that asks for 400 - 2 * 28 = 344 of width, so short options do not
    // make a narrow sheet; Preferred still lets it shrink.
    layout->addSpacerItem(
        new QSpacerItem(sheetWidth - 2 * margin, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    layout->addWidget(sheetTitle(request.title, owner));

    if (request.options.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No hay opciones disponibles."), owner);
        empty->setObjectName(QStringLiteral("promptEmpty"));
        empty->setWordWrap(true);
        layout->addWidget(empty);
    } else {
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        if (!request.subtitle.isEmpty()) {
            auto* subtitle = new QLabel(request.subtitle, rows);
            subtitle->setObjectName(QStringLiteral("promptSubtitle"));
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setWordWrap(true);
            column->addWidget(subtitle);
            // The layout already leaves 6 between widgets, so 2 more make a gap of 8 under the
            // subtitle.
            column->addSpacing(8 - column->spacing());
        }
        auto* list = new OptionList(owner);
        list->setFrameShape(QFrame::NoFrame);
        list->setWidgetResizable(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Room for the scroll bar and the row's padding, so that no label is cut.
        const int textWidth =
            sheetWidth - 2 * margin - list->verticalScrollBar()->sizeHint().width() - 2 * 16;
        for (int i = 0; i < request.options.size(); ++i) {
            auto* option = new QPushButton(rows);
            option->setObjectName(QStringLiteral("promptOption%1").arg(i));
            option->setMinimumHeight(56);
            option->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 16px; }"));
            // The bold font is set before `buttonText` measures with it, because bold text is
            // wider and may break elsewhere. A `current` of -1 marks no row.
            if (i == request.current) {
                list->setCurrent(option);
                QFont bold = option->font();
                bold.setBold(true);
                option->setFont(bold);
                option->setIcon(symbolIcon(Symbol::confirm, option->palette().color(QPalette::ButtonText)));
            }
            // An icon from the request takes the place of the tick, and the current row then
            // stands out only by its bold font. There may be fewer icons than options.
            if (i < request.icons.size())
                option->setIcon(request.icons[i]);
            // Worked out after both icon steps, so it counts the icon really shown: one 20 wide
            // takes 28 from the text.
            const int iconRoom = option->icon().isNull() ? 0 : option->iconSize().width() + 8;
            option->setText(buttonText(request.options[i], option->font(), textWidth - iconRoom));
            // A disabled option keeps its row, so the index answered still matches its position in
            // the request.
            option->setEnabled(!request.disabled.contains(i));
            connect(option, &QPushButton::clicked, this, [this, i] { finish(i); });
            column->addWidget(option);
        }
        // Takes up spare height, so that a few rows do not spread over the list.
        column->addStretch();
        list->setWidget(rows);
        // Must follow `setWidget`, which turns the background fill on; without it the list would
        // paint over the sheet's own background.
        rows->setAutoFillBackground(false);
        list->viewport()->setAutoFillBackground(false);
        QScroller::grabGesture(list->viewport(), QScroller::TouchGesture);
        layout->addWidget(list, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = sheetButton(request.cancelLabel, QStringLiteral("promptNo"), owner);
    // An invalid QVariant keeps a cancel apart from the first option, whose answer is 0.
    connect(cancel, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    if (request.sessionKey)
        scopedForm(this, owner, *request.sessionKey);
}

} // namespace norvan
