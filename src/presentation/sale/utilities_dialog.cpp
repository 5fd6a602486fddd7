/*
 * Shows a page of action tiles beside a column with a search field and one button per section.
 * Section taps and typing change only the model; redraw() then reads selection, heading and tile
 * list back from it and builds a new grid. A tapped tile ends the page with its index in the
 * request's action list, and "Volver" ends it with an empty QVariant. Tile height takes two
 * passes: each tile reports the height its text needs, then all get the largest. The constructor
 * must build the bar, the column and the right side before its first redraw(), which writes into
 * their widgets.
 */
#include "presentation/sale/utilities_dialog.h"

#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Text cut to `lines` lines of `width`, the last one ending in "…" when it does not fit.
QString wrapped(const QFontMetrics& metrics, const QString& text, int width, int lines) {
    // simplified() turns line breaks and runs of blanks into single spaces, so stepping over one
    // character after a cut lands on the next word.
    QStringList out;
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < lines) {
        // Qt's elidedText cuts some texts its own horizontalAdvance says fit.
        if (metrics.horizontalAdvance(rest) <= width) {
            out.append(rest);
            break;
        }
        // The last row allowed takes all the remaining text and elides it, instead of breaking at
        // a word and dropping the rest unmarked.
        if (out.size() == lines - 1) {
            out.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The cut starts at the full length and moves back one space at a time until the piece
        // fits. With room for "Abrir cajón", the text "Abrir cajón ahora" goes from cut 17 to 11;
        // the row gets the first 11 characters and the rest starts at 12, "ahora".
        qsizetype cut = rest.size();
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width)
            cut = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
        // lastIndexOf returns -1 when no space is left. The elided word then closes the text, even
        // if more rows were allowed.
        if (cut <= 0) { // one word wider than the line
            out.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(rest.left(cut));
        rest = rest.mid(cut + 1);
    }
    // Callers count rows as line breaks plus one. An empty text also has no breaks, so it has to
    // be told apart before counting.
    return out.join(QLatin1Char('\n'));
}

// The screen's text scale, kept between 1 and 1.4.
double textScale(const QWidget* widget) {
    // 11 pt counts as scale 1: 13.2 pt gives 1.2, while 16.5 pt would give 1.5 and is held at 1.4.
    // QFontInfo reports the size of the font really in use, in points even if it was set in
    // pixels.
    return std::clamp(QFontInfo(widget->font()).pointSizeF() / 11.0, 1.0, 1.4);
}

// A painted section row: symbol in a circle, name above, count below. Its checked state follows
// the model's selection, which redrawSections() matches by accessible name, so that name must stay
// equal to the section's.
class SectionButton : public QAbstractButton {
public:
    SectionButton(QString name, QString count, QWidget* parent)
        : QAbstractButton(parent), m_name(std::move(name)), m_count(std::move(count)),
          m_style(utilitySectionStyle(m_name)) {
        setObjectName(QStringLiteral("utilities-section-") + m_name);
        setAccessibleName(m_name);
        // Being checkable, the button flips itself before clicked is emitted, so tapping the
        // selected section unchecks it. The redraw at the end of the click handler checks it
        // again.
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 64}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0, 2, 0, -2);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(m_style.color, 0.14));
            p.drawRoundedRect(area, 10, 10);
            p.setBrush(m_style.color);
            p.drawRect(QRectF(area.left(), area.top(), 4, area.height()));
        }
        // The 22 px symbol is centred by stepping back 11 px from the middle of this 40 px circle.
        // The texts start 12 px after its right edge, at x = 64.
        const QRectF circle(12, area.center().y() - 20, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_style.color, 0.16));
        p.drawEllipse(circle);
        p.drawPixmap(circle.center() - QPointF(11, 11),
                     symbolIcon(m_style.icon, m_style.color).pixmap(22, 22));
        const int left = int(circle.right()) + 12;
        const int width = this->width() - left - 8;
        QFont name = font();
        // Bold is wider than Medium, so the weight is set before the name is measured and elided
        // with this same font.
        name.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
        p.setFont(name);
        p.setPen(palette().color(QPalette::WindowText));
        // The two texts share the height without overlapping: in a 64 px row the name takes y 10
        // to 34, aligned to the bottom, and the count starts at 34, aligned to the top.
        p.drawText(QRect(left, int(area.top()) + 8, width, int(area.height() / 2) - 6),
                   Qt::AlignLeft | Qt::AlignBottom,
                   QFontMetrics(name).elidedText(m_name, Qt::ElideRight, width));
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        p.setFont(small);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRect(left, int(area.center().y()) + 2, width, int(area.height() / 2) - 8),
                   Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(small).elidedText(m_count, Qt::ElideRight, width));
    }

private:
    // Must stay declared before m_style, which is initialised from it; the constructor's own name
    // argument has already been moved from by then.
    QString m_name;
    QString m_count;
    UtilitySection m_style;
};

// A card for one action. fitText() wraps the texts into m_title and m_line whenever size or font
// changes, and paintEvent() draws those strings as they are, so a change that affects the wrapping
// has to go through fitText().
class UtilityTile : public QAbstractButton {
    static constexpr int kTitleTop = 60; // under the 40 px symbol square and its 12 px margin

public:
    UtilityTile(const UtilityAction& action, QColor color, int width, QWidget* parent)
        : QAbstractButton(parent), m_action(action), m_color(std::move(color)) {
        setObjectName(QStringLiteral("utility-") + action.title);
        setAccessibleName(action.title);
        // An action that is not available gives its reason where the subtitle would be, here and
        // on the card.
        setAccessibleDescription(action.available() ? action.subtitle : action.reason());
        setFocusPolicy(Qt::NoFocus);
        // A disabled button emits no clicked, so an unavailable action can't become the page's
        // answer.
        setEnabled(action.available());
        // The square is only a starting size: the width is final, and redraw() sets the common
        // height later. It comes before fitText(), which wraps to the current width and height.
        setFixedSize(width, width);
        fitText();
    }

    // The height that shows the title (three lines at most) and the line below whole.
    int neededHeight() const {
        const QFontMetrics titleMetrics(titleFont());
        const QFontMetrics lineMetrics(lineFont());
        // 12 px of margin on each side; fitText() and paintEvent() use the same 24, and the row
        // counts agree only while they do.
        const int textWidth = width() - 24;
        const auto rows = [textWidth](const QFontMetrics& metrics, const QString& text, int most) {
            return text.isEmpty() ? 0 : int(wrapped(metrics, text, textWidth, most).count(u'\n') + 1);
        };
        // With title rows of 20 px and lower rows of 17 px, two and three rows need 60 + 40 + 10 +
        // 51 = 161. fitText() takes off the same 60, 40 and 10 and gets its three rows back from
        // 51 / 17. Title rows past the third and lower rows past the eighth add no height.
        return kTitleTop + titleMetrics.lineSpacing() * rows(titleMetrics, m_action.title, 3) + 10 +
               lineMetrics.lineSpacing() * rows(lineMetrics, lineText(), 8);
    }

protected:
    void changeEvent(QEvent* event) override {
        QAbstractButton::changeEvent(event);
        // Another font changes both the wrapping and the number of rows that fit, so the stored
        // strings are made again.
        if (event->type() == QEvent::FontChange)
            fitText();
    }
    void showEvent(QShowEvent* event) override {
        QAbstractButton::showEvent(event);
        fitText();
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // The common height set by redraw() arrives here, and a taller card may have room for more
        // rows of the lower text.
        fitText();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool available = m_action.available();
        if (!available)
            p.setOpacity(0.55);
        // The outline is centred on the card's edge, so 0.6 px of its 1.2 px falls outside; the
        // inset of 1 px keeps it from being clipped.
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor base = palette().color(QPalette::Base);
        p.setPen(QPen(available ? withAlpha(m_color, 0.35) : palette().color(QPalette::Mid), 1.2));
        p.setBrush(available ? (isDown() ? withAlpha(m_color, 0.12) : base) : base.darker(106));
        p.drawRoundedRect(card, 14, 14);
        const QRectF square(12, 12, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_color, available ? 0.15 : 0.08));
        p.drawRoundedRect(square, 10, 10);
        p.drawPixmap(square.center() - QPointF(11, 11), symbolIcon(m_action.icon, m_color).pixmap(22, 22));

        const int textWidth = width() - 24;
        const int titleTop = kTitleTop;
        // The breaks put in by fitText() are the only ones: drawText gets no word wrap flag, so
        // this height matches the rows drawn.
        const int titleHeight = QFontMetrics(titleFont()).lineSpacing() * int(m_title.count(u'\n') + 1);
        p.setFont(titleFont());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(12, titleTop, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignTop, m_title);
        p.setFont(lineFont());
        p.setPen(palette().color(QPalette::PlaceholderText));
        // The text starts 2 px under the title and may run to 6 px from the bottom, 2 px more than
        // fitText() counted on, so the rows it chose fit.
        p.drawText(QRect(12, titleTop + titleHeight + 2, textWidth, height() - titleTop - titleHeight - 8),
                   Qt::AlignLeft | Qt::AlignTop, m_line);
    }

private:
    QString lineText() const { return m_action.available() ? m_action.subtitle : m_action.reason(); }
    QFont titleFont() const {
        QFont bold = font();
        bold.setBold(true);
        return bold;
    }
    QFont lineFont() const {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        // Italics tell a reason from a subtitle. They are part of the font that is measured, so
        // the wrapping allows for their width.
        small.setItalic(!m_action.available());
        return small;
    }
    // What the tile shows, fitted to its width; also its text, so what is cut can be read.
    void fitText() {
        const int textWidth = width() - 24;
        const QFontMetrics titleMetrics(titleFont());
        m_title = wrapped(titleMetrics, m_action.title, textWidth, 3);
        // The line below takes every row the card has left, not a fixed two.
        const int below =
            height() - kTitleTop - titleMetrics.lineSpacing() * int(m_title.count(u'\n') + 1) - 10;
        const QFontMetrics lineMetrics(lineFont());
        // Whole rows only: a 150 px card with one title row of 20 px leaves 150 - 60 - 20 - 10 =
        // 60, which is three rows of 17. At least one row is asked for, even when the title has
        // used up the height.
        m_line = wrapped(lineMetrics, lineText(), textWidth, std::max(1, below / lineMetrics.lineSpacing()));
        setText(m_line.isEmpty() ? m_title : QString(m_title + u'\n' + m_line));
    }

    // The wrapped texts as painted, with line breaks in them; the full ones stay in m_action.
    QString m_title;
    QString m_line;
    UtilityAction m_action;
    QColor m_color;
};

} // namespace

// The model is filled before the body runs, because topBar() reads the hint from it and
// sectionColumn() the sections and counts.
UtilitiesDialog::UtilitiesDialog(UtilitiesRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request)) {
    setObjectName(QStringLiteral("utilities-dialog"));
    setRouteName(QStringLiteral("utilities"));
    auto* form = new QWidget(this);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar());

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(sectionColumn());
    auto* divider = new QFrame(form);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(themed(QStringLiteral("color: {divider};")));
    body->addWidget(divider);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(20, 12, 20, 12);
    right->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    m_headingIcon = new QLabel(form);
    heading->addWidget(m_headingIcon, 0, Qt::AlignTop);
    auto* headingTexts = new QVBoxLayout;
    headingTexts->setSpacing(2);
    m_title = new QLabel(form);
    m_title->setObjectName(QStringLiteral("utilities-title"));
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    big.setBold(true);
    m_title->setFont(big);
    headingTexts->addWidget(m_title);
    m_description = wrappedLabel(QString(), form);
    m_description->setObjectName(QStringLiteral("utilities-description"));
    headingTexts->addWidget(m_description);
    heading->addLayout(headingTexts, 1);
    right->addLayout(heading);
    // Shares the place under the heading with m_scroll: redraw() shows this label when there are
    // no tiles and the list when there are.
    m_empty = wrappedLabel(QStringLiteral("No hay acciones que coincidan con la búsqueda."), form);
    m_empty->setObjectName(QStringLiteral("utilities-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    right->addWidget(m_empty);
    m_scroll = touchList(QString(), form);
    right->addWidget(m_scroll, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    scopedForm(this, form, m_model.request().accessKey);
    redraw();
}

QWidget* UtilitiesDialog::topBar() {
    // Made without a parent; it gets one when the constructor adds it to the form's layout. The
    // column in sectionColumn() works the same way.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("utilities-bar"));
    bar->setMinimumHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 6, 0, 6);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* title = sheetTitle(QStringLiteral("Acciones"), bar);
    title->setObjectName(QStringLiteral("utilities-heading"));
    texts->addWidget(title);
    if (!m_model.request().hint.isEmpty()) {
        auto* hint = new QLabel(m_model.request().hint, bar);
        hint->setObjectName(QStringLiteral("utilities-hint"));
        // Plain text, so characters such as "<" in the hint are shown instead of being read as
        // markup.
        hint->setTextFormat(Qt::PlainText);
        // Wrapped, so a long account label never pushes "Volver" under the fixed buttons.
        hint->setWordWrap(true);
        // Ignored makes the layout disregard the hint's own width; it gets what the row has left
        // and wraps within it.
        hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont small = hint->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        hint->setFont(small);
        hint->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        texts->addWidget(hint);
    }
    row->addLayout(texts, 1);
    QPushButton* back = filledSheetButton(QStringLiteral("Volver"), QStringLiteral("utilities-back"), bar);
    back->setIcon(symbolIcon(Symbol::cash, themeColor(Role::onFilled)));
    back->setFocusPolicy(Qt::NoFocus);
    // The answer must be an empty QVariant and not a number, since 0 is the index of the first
    // action.
    connect(back, &QPushButton::clicked, this, [this] { finish(QVariant()); });
    row->addWidget(back);
    row->addWidget(new FixedButtonsGap(bar));
    return bar;
}

QWidget* UtilitiesDialog::sectionColumn() {
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("utilities-sections"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_search = new QLineEdit(m_column);
    m_search->setObjectName(QStringLiteral("actions-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar acción"));
    m_search->setAccessibleName(QStringLiteral("Buscar acción"));
    m_search->setMinimumHeight(52);
    QToolButton* clear = decorateSearchField(m_search, palette().color(QPalette::Text),
                                             QStringLiteral("actions-search-clear"));
    connect(clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    // textChanged also fires for changes made by code, so the clear button needs no handling of
    // its own: emptying the field updates the model and redraws.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model.setSearch(text);
        redraw();
    });
    column->addWidget(m_search);
    m_sectionList = new QVBoxLayout;
    m_sectionList->setSpacing(4);
    // The buttons are made once, with their counts. That is enough because the model does not
    // change its actions after construction.
    for (const QString& name : m_model.sections()) {
        auto* button = new SectionButton(name, m_model.sectionCount(name), m_column);
        connect(button, &QAbstractButton::clicked, this, [this, name] {
            m_model.selectSection(name);
            m_search->clearFocus();
            // selectSection() has already emptied the model's search. Without the blocker,
            // clearing a field with text in it would fire textChanged and build the grid twice for
            // one tap.
            const QSignalBlocker quiet(m_search);
            m_search->clear();
            redraw();
        });
        m_sectionList->addWidget(button);
    }
    column->addLayout(m_sectionList);
    column->addStretch();
    return m_column;
}

void UtilitiesDialog::redrawSections() {
    for (int i = 0; i < m_sectionList->count(); ++i) {
        // setChecked() does not emit clicked, so updating the buttons here can't start another
        // selection.
        if (auto* button = qobject_cast<QAbstractButton*>(m_sectionList->itemAt(i)->widget()))
            button->setChecked(button->accessibleName() == m_model.selected());
    }
}

void UtilitiesDialog::redraw() {
    redrawSections();
    // During a search the symbol and the tile colour remain those of the selected section, also
    // for matches from other sections.
    const UtilitySection style = utilitySectionStyle(m_model.selected());
    m_headingIcon->setPixmap(symbolIcon(style.icon, style.color).pixmap(32, 32));
    m_title->setText(m_model.title());
    m_description->setText(m_model.description());
    m_description->setVisible(!m_model.description().isEmpty());
    const QList<int> tiles = m_model.tiles();
    m_empty->setVisible(tiles.isEmpty());

    // The old grid may hold the tile whose tap is being handled.
    if (m_grid) {
        m_grid->hide();
        m_grid->deleteLater();
    }
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("utilities-grid-") + m_model.selected());
    auto* flow = new FlowLayout(m_grid, 12);
    flow->setContentsMargins(0, 4, 0, 12);
    // 150 px at the normal text size, growing with the font to about 210 at the 1.4 limit.
    const int tileWidth = int(150 * textScale(this));
    // Square cards, all as tall as the one with the most text: a long title or reason is never cut.
    QList<UtilityTile*> cards;
    // Starting from the width keeps the cards at least square: with a width of 150 and needs of
    // 140 and 161, both cards become 161 tall.
    int tileHeight = tileWidth;
    for (const int index : tiles) {
        const UtilityAction& action = m_model.request().actions.at(index);
        auto* tile = new UtilityTile(action, style.color, tileWidth, m_grid);
        // The index is the action's place in the request, not the tile's place in the grid: if a
        // search leaves actions 4 and 7, the second tile answers 7.
        connect(tile, &QAbstractButton::clicked, this, [this, index] { finish(index); });
        flow->addWidget(tile);
        // Applies the style's font now; a tile that has not been shown could otherwise be measured
        // with a different one.
        tile->ensurePolished();
        tileHeight = std::max(tileHeight, tile->neededHeight());
        cards.append(tile);
    }
    // A second pass, because the largest height is known only after the last tile has been
    // measured.
    for (UtilityTile* tile : std::as_const(cards))
        tile->setFixedSize(tileWidth, tileHeight);
    // The grid goes in once its layout is set and filled, as QScrollArea expects the layout to be
    // there before setWidget().
    m_scroll->setWidget(m_grid);
    m_scroll->setVisible(!tiles.isEmpty());
}

void UtilitiesDialog::resizeEvent(QResizeEvent* event) {
    Sheet::resizeEvent(event);
    // The column is null until sectionColumn() has run. A page 1000 px wide gets the 260 px
    // column, one of 999 the 220 px one.
    if (m_column)
        m_column->setFixedWidth(width() >= 1000 ? 260 : 220);
}

void UtilitiesDialog::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

void UtilitiesDialog::closeEvent(QCloseEvent* event) {
    // Navigation closing the page is its "Volver".
    dismiss();
    event->accept();
}

} // namespace norvan
