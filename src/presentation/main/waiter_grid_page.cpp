/*
 * Builds the full-screen grid of employee tiles with a PIN panel beside it, and shows in both the
 * state that a WaiterGridModel holds: the choice, the digits, the error and whether it is busy.
 * Taps, pad keys and typing are passed to the model, and its `changed` signal leads back to
 * redraw(), which copies the state into the widgets and has placeTiles() rebuild or re-flow the
 * grid. A resize of the page or of the scrolled view comes to the same two methods. The page does
 * not close itself: a sign-in runs the `done` callback, and a close event is refused and becomes a
 * request to return to the previous employee.
 */
#include "presentation/main/waiter_grid_page.h"

#include "data/store/pos_store.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/shell/live_clock.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "presentation/window/terminal_window_menu_anchor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScroller>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// placeTiles() works out the number of columns from these sizes, and the fixed offsets in the
// tile's painting assume them too, so change them together.
constexpr int kTileWidth = 230;
constexpr int kTileHeight = 156;
constexpr int kGap = 12;

// One employee: the PIN kind, the round initial in the employee's colour, the name and the role.
class Tile : public QAbstractButton {
public:
    // The tile keeps its own copy of the employee but only a reference to the model, which it
    // reads at each paint to learn whether it is the chosen one.
    Tile(const WaiterGridModel& model, Employee employee, QWidget* parent)
        : QAbstractButton(parent), m_model(model), m_employee(std::move(employee)) {
        setObjectName(QStringLiteral("waiter-tile-") + m_employee.id);
        setFixedSize(kTileWidth, kTileHeight);
        setAccessibleName(WaiterGridModel::shownName(m_employee));
        setCursor(Qt::PointingHandCursor);
    }
    const Employee& employee() const { return m_employee; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Compared by id, since the model's selection is another copy of the employee; with nobody
        // selected no tile is marked.
        const bool chosen = m_model.selected() && m_model.selected()->id == m_employee.id;
        const qreal border = chosen ? 3 : 1.5;
        // A pen is centred on its path, so the box shrinks by half the border: 1.5 px on each side
        // for the 3 px border of the chosen tile. Without this the outer half would be cut off at
        // the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setPen(
            QPen(chosen ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid), border));
        painter.setBrush(isEnabled() ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
        painter.drawRoundedRect(box, 14, 14);

        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter.setFont(small);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(QRect(12, 8, width() - 24, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         m_model.pinKindLabel(m_employee));

        const QString name = WaiterGridModel::shownName(m_employee);
        // In a tile 230 px wide the circle runs from x = 85 to 145 and from y = 22 to 82, which
        // ends just above the name at 84 or 88.
        const QRectF circle(width() / 2.0 - 30, 22, 60, 60);
        painter.setPen(Qt::NoPen);
        // The number is read as alpha, red, green, blue from the top byte down, so a colour stored
        // with a zero top byte would paint a fully transparent circle.
        painter.setBrush(QColor::fromRgba(quint32(m_employee.color)));
        painter.drawEllipse(circle);
        QFont initialFont = font();
        initialFont.setBold(true);
        initialFont.setPointSizeF(initialFont.pointSizeF() * 1.6);
        painter.setFont(initialFont);
        painter.setPen(themeColor(Role::onFilled));
        painter.drawText(circle, Qt::AlignCenter,
                         name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());

        QFont nameFont = font();
        nameFont.setBold(true);
        painter.setFont(nameFont);
        painter.setPen(palette().color(QPalette::Text));
        // A long name takes two lines rather than lose its end: two waiters of the same first name
        // are told apart by the rest.
        const QFontMetrics metrics(nameFont);
        // Measured with the same bold font that paints the lines, and against the same width less
        // 20 px; a difference in either would break the name in the wrong place.
        const QStringList lines = tileNameLines(name, width() - 20, 2, [&metrics](const QString& text) {
            return metrics.horizontalAdvance(text);
        });
        // A single line gets a 26 px box from y = 88; two lines start 4 px higher and use the
        // font's own height, to leave room for the role.
        const int lineHeight = lines.size() > 1 ? metrics.height() : 26;
        const int top = lines.size() > 1 ? 84 : 88;
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(10, top + i * lineHeight, width() - 20, lineHeight), Qt::AlignCenter,
                             lines.at(i));
        const QString role = m_model.roleLabel(m_employee);
        if (!role.isEmpty()) {
            painter.setFont(small);
            painter.setPen(palette().color(QPalette::PlaceholderText));
            // The role starts at 116 or below the name, whichever is lower. One line ends at 88 +
            // 26 = 114, so 116 holds; two lines of 20 px end at 84 + 40 = 124, and the role moves
            // down to there.
            painter.drawText(QRect(10, std::max(116, top + int(lines.size()) * lineHeight), width() - 20, 22),
                             Qt::AlignCenter, role);
        }
    }

private:
    const WaiterGridModel& m_model;
    Employee m_employee;
};

// Plain text is forced because a QLabel otherwise guesses the format, and a text that looks like
// markup would be rendered instead of shown as written.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Creates the widgets once and leaves the changing texts empty for the redraw() at the end. The
// model is a child of the page and goes with it. The administration and back buttons exist only in
// some grids, so their pointers may stay null.
WaiterGridPage::WaiterGridPage(PosStore& store, QList<Employee> employees, AccessPurpose purpose,
                               bool adminOnly, std::function<void()> done, QWidget* parent,
                               std::optional<ReturningEmployee> returning)
    : QWidget(parent), m_model(new WaiterGridModel(store, std::move(employees), purpose, adminOnly, this,
                                                   std::move(returning))),
      m_done(std::move(done)) {
    setObjectName(QStringLiteral("waiter-grid"));
    setAutoFillBackground(true);
    // Nobody is signed in under any grid: it ends only with a sign-in. A change of employee hears
    // the close (Escape) and asks the person who left for her PIN instead.
    setProperty("refusesClose", !m_model->canReturn());

    // Nobody is signed in while a grid shows, so no fixed button stands over it.
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(20, 14, 20, 14);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new TerminalWindowMenuAnchor(44, false, this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = plainLabel(m_model->title(), this);
    title->setObjectName(QStringLiteral("waiter-grid-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    m_subtitle = plainLabel(QString(), this);
    m_subtitle->setObjectName(QStringLiteral("waiter-grid-subtitle"));
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    // A grid for administrators alone has nothing to switch to, so `m_admin` stays null there and
    // redraw() skips it.
    if (!adminOnly) {
        m_admin = new QToolButton(this);
        m_admin->setObjectName(QStringLiteral("access-administration"));
        m_admin->setMinimumSize(56, 56);
        connect(m_admin, &QToolButton::clicked, m_model, &WaiterGridModel::toggleAdmin);
        header->addWidget(m_admin);
    }
    auto* clock = new LiveClock([] { return QDateTime::currentDateTime(); }, this);
    clock->setObjectName(QStringLiteral("waiter-grid-clock"));
    header->addWidget(clock);
    // Whether the button exists is settled here for the page's life, but its text is not. With
    // 30000 ms left until the PIN is asked, one redraw is set for 30001 ms, just past the limit,
    // so that backLabel() is read again; a negative value sets no timer.
    if (m_model->canReturn()) {
        m_back = new QPushButton(symbolIcon(Symbol::back, palette().color(QPalette::ButtonText)),
                                 m_model->backLabel(), this);
        m_back->setObjectName(QStringLiteral("waiter-grid-back"));
        m_back->setMinimumHeight(56);
        connect(m_back, &QPushButton::clicked, m_model, &WaiterGridModel::returnToPrevious);
        header->addWidget(m_back);
        // The button names the waiter it takes back only while it takes him back without his PIN.
        if (const qint64 left = m_model->msUntilPinAsked(); left >= 0)
            QTimer::singleShot(int(left) + 1, this, [this] { redraw(); });
    }
    column->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    // The columns follow the view, which takes its width only after the page's own resize.
    scroll->viewport()->installEventFilter(this);
    m_tilesArea = new QWidget(scroll);
    auto* tilesColumn = new QVBoxLayout(m_tilesArea);
    tilesColumn->setContentsMargins(0, 0, 0, 0);
    m_tiles = new QGridLayout;
    m_tiles->setSpacing(kGap);
    tilesColumn->addLayout(m_tiles);
    // Takes the spare height, so that a few rows stay at the top instead of spreading over the
    // view.
    tilesColumn->addStretch();
    // From here on the area's parent is the scroll viewport; eventFilter() and placeTiles() reach
    // the viewport through parentWidget() and depend on that.
    scroll->setWidget(m_tilesArea);
    body->addWidget(scroll, 1);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("waiter-pin-panel"));
    m_panel->setFixedWidth(340);
    // Its room stays taken while it is hidden: choosing a card must not move the others from
    // under the next tap.
    QSizePolicy keepRoom = m_panel->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_panel->setSizePolicy(keepRoom);
    auto* panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    m_panelName = plainLabel(QString(), m_panel);
    m_panelName->setObjectName(QStringLiteral("waiter-pin-name"));
    QFont nameFont = m_panelName->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    m_panelName->setFont(nameFont);
    panel->addWidget(m_panelName);
    m_panelHint = plainLabel(QString(), m_panel);
    m_panelHint->setObjectName(QStringLiteral("waiter-pin-hint"));
    panel->addWidget(m_panelHint);
    panel->addWidget(plainLabel(QStringLiteral("PIN"), m_panel));
    m_field = new QLineEdit(m_panel);
    m_field->setObjectName(QStringLiteral("waiter-pin-field"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setMinimumHeight(52);
    // Limits typing to digits and accepts an empty text as well. The length limit differs by
    // employee and is set in redraw().
    m_field->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("\\d*"))), m_field));
    // textEdited reports the user's edits alone, so the setText() in redraw() does not come back
    // to the model as new input.
    connect(m_field, &QLineEdit::textEdited, m_model, &WaiterGridModel::setPin);
    // The validator accepts an empty text, so Enter in an empty field reaches submit() too.
    connect(m_field, &QLineEdit::returnPressed, m_model, &WaiterGridModel::submit);
    panel->addWidget(m_field);
    m_error = plainLabel(QString(), m_panel);
    m_error->setObjectName(QStringLiteral("waiter-pin-error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    // Its lines are kept while empty: a refusal must not push the pad from under the next PIN.
    m_error->setFixedHeight(2 * m_error->fontMetrics().lineSpacing());
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel->addWidget(m_error);
    auto* pad = new QGridLayout;
    pad->setSpacing(8);
    // The order is the layout: index i goes to row i / 3, column i % 3, so the backspace key (9)
    // lands at row 3, column 0, with 0 and OK to its right.
    const QStringList keys{"1", "2", "3", "4", "5", "6", "7", "8", "9", QStringLiteral("⌫"), "0", "OK"};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto* button = new QPushButton(m_panel);
        // A tap on the pad leaves the focus in the PIN field, so pad and keyboard can be mixed
        // within one PIN.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(56, 56);
        button->setObjectName(QStringLiteral("waiter-pin-key-") + key);
        if (key == QStringLiteral("⌫")) {
            button->setIcon(symbolIcon(Symbol::backspace, palette().color(QPalette::ButtonText)));
            button->setAccessibleName(QStringLiteral("Borrar última cifra"));
        } else {
            button->setText(key);
        }
        // The model gets the key's own string, the backspace sign and OK included; changing an
        // entry of the list changes what the model is sent.
        connect(button, &QPushButton::clicked, m_model, [this, key] { m_model->key(key); });
        pad->addWidget(button, i / 3, i % 3);
        m_keys.append(button);
    }
    panel->addLayout(pad);
    m_submit = new QPushButton(m_model->submitLabel(), m_panel);
    m_submit->setObjectName(QStringLiteral("waiter-pin-submit"));
    m_submit->setProperty("filled", true);
    m_submit->setMinimumHeight(56);
    connect(m_submit, &QPushButton::clicked, m_model, &WaiterGridModel::submit);
    panel->addWidget(m_submit);
    panel->addStretch();
    body->addWidget(m_panel);
    column->addLayout(body, 1);

    m_footer = plainLabel(QString(), this);
    m_footer->setObjectName(QStringLiteral("waiter-grid-footer"));
    m_footer->setWordWrap(true);
    column->addWidget(m_footer);

    connect(m_model, &WaiterGridModel::changed, this, &WaiterGridPage::redraw);
    // `done` may be empty, and calling an empty std::function throws, hence the test here and
    // below.
    connect(m_model, &WaiterGridModel::signedIn, this, [this] {
        if (m_done)
            m_done();
    });
    // A grid over the pages holds a terminal nobody is signed in to: a sign-in made elsewhere ends
    // it too. Its own sign-in ends it through `signedIn` above.
    if (purpose != AccessPurpose::login) {
        // The busy() test leaves out a change that arrives while the grid's own request is
        // running, so that one sign-in does not run `done` by both ways. `store` is held by
        // reference and must outlive the page.
        connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, [this, &store] {
            if (store.session().actor.has_value() && !m_model->busy() && m_done)
                m_done();
        });
    }
    // Must stay last: redraw() uses widget pointers that have no value until the code above has
    // set them.
    redraw();
}

// The whole page is redrawn because the administration button shows or drops its text with the
// page's width. The view may still have its old width here; eventFilter() corrects the columns
// once it has changed.
void WaiterGridPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw();
}

// Only watches: the event is passed on, so the viewport still handles its own resize.
bool WaiterGridPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_tilesArea->parentWidget())
        placeTiles();
    return QWidget::eventFilter(watched, event);
}

void WaiterGridPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The panel open from the start takes the keyboard once the page is on screen, unless a field
    // elsewhere holds it (the lock grid on the cover above): the keys typed there stay there.
    QTimer::singleShot(0, this, [this] {
        // Only a visible line edit outside this page keeps the focus; a button, a hidden field or
        // a widget of this page gives way to the PIN field.
        const QWidget* focus = QApplication::focusWidget();
        if (focus && !isAncestorOf(focus) && focus->isVisible() && focus->inherits("QLineEdit"))
            return;
        if (m_panel->isVisible() && m_field->isEnabled())
            m_field->setFocus();
    });
}

// Refused whatever the state. The model is asked without a look at canReturn(), so
// returnToPrevious() itself must cope with a grid that has no one to return to.
void WaiterGridPage::closeEvent(QCloseEvent* event) {
    event->ignore();
    m_model->returnToPrevious();
}

// Does the least that is needed: nothing when employees and columns are unchanged, a move of the
// existing tiles when only the columns differ, new tiles when the list differs. That makes it
// cheap enough to run on each redraw.
void WaiterGridPage::placeTiles() {
    const QList<Employee> shown = m_model->visibleEmployees();
    // Sizes are compared first so that at(i) stays in range. The ids must match in order, so a
    // mere reordering also rebuilds the tiles.
    bool same = shown.size() == m_tileWidgets.size();
    // The cast holds because nothing but a Tile is ever appended to `m_tileWidgets`.
    for (int i = 0; same && i < shown.size(); ++i)
        same = static_cast<Tile*>(m_tileWidgets.at(i))->employee().id == shown.at(i).id;
    // The view's width, not the tiles area's: the area keeps the width its columns needed, so a
    // narrower window left the last column under a scroll bar.
    const int available = std::max(kTileWidth, m_tilesArea->parentWidget()->width());
    // n tiles need n - 1 gaps, so one gap is added to the width before dividing. At 1000 px, 1012
    // / 242 gives 4 columns, which fill 956 px.
    const int columns = std::max(1, (available + kGap) / (kTileWidth + kGap));
    if (same && columns == m_columns)
        return;
    // Starts at 0 while `columns` is at least 1, so the first call always lays the grid out.
    m_columns = columns;
    if (!same) {
        qDeleteAll(m_tileWidgets);
        m_tileWidgets.clear();
        for (const Employee& employee : shown) {
            auto* tile = new Tile(*m_model, employee, m_tilesArea);
            // The employee is captured by value: the loop variable refers into a local list that
            // is gone when the click comes.
            connect(tile, &QAbstractButton::clicked, m_model, [this, employee] { m_model->pick(employee); });
            m_tileWidgets.append(tile);
        }
    }
    // Adding a widget that the grid already holds moves it. The sixth tile (i = 5) sits at row 1,
    // column 1 with four columns and at row 1, column 2 with three.
    for (int i = 0; i < m_tileWidgets.size(); ++i)
        m_tiles->addWidget(m_tileWidgets.at(i), i / columns, i % columns, Qt::AlignLeft | Qt::AlignTop);
    // Only the column past the last tile stretches; an earlier count left its own stretch behind.
    for (int column = 0; column < m_tiles->columnCount(); ++column)
        m_tiles->setColumnStretch(column, column == columns ? 1 : 0);
    // Set apart from the loop because that column may not exist yet, and columnCount() then stops
    // short of it.
    m_tiles->setColumnStretch(columns, 1);
}

// Copies the model's whole state and changes nothing in it, so it can run at any time and any
// number of times.
void WaiterGridPage::redraw() {
    const bool busy = m_model->busy();
    m_subtitle->setText(m_model->subtitle());
    if (m_admin) {
        const bool wide = width() >= 700;
        // The button names the side a press leads to, not the one on show.
        const QString label =
            m_model->admin() ? QStringLiteral("Servicio") : QStringLiteral("Administración");
        m_admin->setIcon(symbolIcon(m_model->admin() ? Symbol::service : Symbol::administration,
                                    m_admin->palette().color(QPalette::ButtonText)));
        m_admin->setText(wide ? label : QString());
        m_admin->setToolTip(label);
        m_admin->setToolButtonStyle(wide ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        m_admin->setEnabled(!busy);
    }
    if (m_back) {
        m_back->setEnabled(!busy);
        m_back->setText(m_model->backLabel());
    }
    placeTiles();
    // The mark of the chosen tile comes from the model, not from a widget property, so Qt cannot
    // tell that it changed and each tile needs an explicit repaint.
    for (QAbstractButton* tile : std::as_const(m_tileWidgets)) {
        tile->setEnabled(!busy);
        tile->update();
    }
    const bool panel = m_model->panelShown();
    m_panel->setVisible(panel);
    if (panel) {
        // Dereferenced without a test, which relies on panelShown() being true only with an
        // employee selected.
        m_panelName->setText(WaiterGridModel::shownName(*m_model->selected()));
        m_panelHint->setText(m_model->panelHint());
        // Set before the text, since setText() cuts at the current limit: a longer PIN would
        // otherwise be shortened to the limit of the employee chosen before.
        m_field->setMaxLength(m_model->maxDigits());
        // setText keeps no undo step with the PIN in it.
        if (m_field->text() != m_model->pin())
            m_field->setText(m_model->pin());
        m_field->setEnabled(!busy);
        // A disabled field loses the focus, so it is given back once the model is no longer busy.
        // A page not on screen leaves the focus alone; showEvent() handles that case.
        if (!busy && isVisible() && !m_field->hasFocus())
            m_field->setFocus();
    }
    m_error->setText(m_model->error().value_or(QString()));
    for (QPushButton* key : std::as_const(m_keys))
        key->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_footer->setText(m_model->footer());
}

} // namespace norvan
