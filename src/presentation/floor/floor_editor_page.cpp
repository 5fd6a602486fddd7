/*
 * Lays out the floor editor's page and ties its buttons to one shared draft. Clicks call steps on
 * the draft, the draft signals a change, and redraw brings the toolbar, canvas, panels and status
 * line up to date from it. The body sits inside an access scope that can build it more than once,
 * so the draft belongs to the page and outlasts the widgets. Ways out that carry a result go
 * through finish, which reports it once.
 */
#include "presentation/floor/floor_editor_page.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/plural.h"
#include "presentation/floor/floor_editor_canvas.h"
#include "presentation/floor/floor_editor_panels.h"
#include "presentation/floor/floor_item_icons.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kWidePanel = 380;
constexpr int kNarrowPanel = 320;
constexpr int kWideWindow = 1200;

QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* divider = new QFrame(parent);
    divider->setFrameShape(shape);
    divider->setStyleSheet(themed(QStringLiteral("color: {divider};")));
    return divider;
}

} // namespace

FloorEditorPage::FloorEditorPage(PosStore& store, Prompts& prompts, std::optional<QString> roomId,
                                 Close close, const FloorEditorDraft::Reader& reader, QWidget* parent)
    : QWidget(parent), m_store(store), m_prompts(prompts), m_close(std::move(close)),
      m_draft(new FloorEditorDraft(store, std::move(roomId), this)) {
    setObjectName(QStringLiteral("floorEditorPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Gets two callbacks: one builds the body, the other ends the page without a result.
    m_scope = new AccessScope(
        store, QString::fromLatin1(permission::editFloor), false, false,
        [this](QWidget* parent) { return content(parent); }, [this] { finish(std::nullopt); }, this);
    layout->addWidget(m_scope);
    // Connected before the load, so a change signalled while the plan is read already finds its
    // listener.
    connect(m_draft, &FloorEditorDraft::changed, this, &FloorEditorPage::redraw);
    m_draft->load(reader);
}

// Can be null: the canvas exists only once the body has been built.
FloorEditorCanvas* FloorEditorPage::canvas() const {
    return m_canvas.data();
}

// Builds the body from the draft's present state and replaces the widget pointers the other
// methods use. It must not assume a fresh draft, since edits may already be in it.
QWidget* FloorEditorPage::content(QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar(content));
    column->addWidget(line(QFrame::HLine, content));
    column->addWidget(toolbar(content));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    m_canvas = new FloorEditorCanvas(*m_draft, content);
    row->addWidget(m_canvas, 1);
    row->addWidget(line(QFrame::VLine, content));
    m_panels = new FloorEditorPanels(*m_draft, m_prompts, content);
    // Set here as well as in resizeEvent, because a body built again at an unchanged page size
    // brings no resize event. A page 1200 wide gets a panel of 380, one of 1199 gets 320.
    m_panels->setFixedWidth(width() >= kWideWindow ? kWidePanel : kNarrowPanel);
    row->addWidget(m_panels);
    column->addLayout(row, 1);
    column->addWidget(line(QFrame::HLine, content));
    column->addWidget(bottomBar(content));
    // Built again after a refusal: the fields show the draft as it was left.
    m_draft->syncRoomName();
    // Queued, so the first drawing runs from the event loop after this method has returned the
    // finished body. Qt drops the call if the page is destroyed before that.
    QMetaObject::invokeMethod(
        this, [this] { redraw(); }, Qt::QueuedConnection);
    return content;
}

QWidget* FloorEditorPage::appBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 0, 4);
    m_closeButton = sheetButton(QStringLiteral("✕"), QStringLiteral("editor-close"), bar);
    m_closeButton->setToolTip(QStringLiteral("Descartar y salir"));
    m_closeButton->setAccessibleName(QStringLiteral("Descartar y salir"));
    m_closeButton->setFixedWidth(56);
    connect(m_closeButton, &QPushButton::clicked, this,
            [this] { startMainFlow(discard(), m_store.databasePath()); });
    row->addWidget(m_closeButton);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Editar salón"), bar);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    title->setFont(bold);
    auto* subtitle = new ElidedLabel(bar);
    subtitle->setObjectName(QStringLiteral("editor-subtitle"));
    QFont small = subtitle->font();
    small.setPixelSize(12);
    subtitle->setFont(small);
    subtitle->setFullText(QStringLiteral("La venta queda en pausa mientras editas · Fiscal no conectado"));
    // Ignoring the title's preferred width lets a narrow window cut it, rather than the title
    // holding the window wide.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    row->addWidget(new FixedButtonsGap(bar));
    return bar;
}

QWidget* FloorEditorPage::toolbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("editor-toolbar"));
    bar->setAutoFillBackground(true);
    QPalette shade = bar->palette();
    shade.setColor(QPalette::Window, themeColor(Role::editorShade));
    bar->setPalette(shade);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    auto* scroll = new QScrollArea(bar);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(64);
    auto* chips = new QWidget;
    chips->setAutoFillBackground(false);
    m_rooms = new QHBoxLayout(chips);
    m_rooms->setContentsMargins(0, 0, 0, 0);
    // This stretch stays the last entry of the row for good: it keeps the chips to the left, and
    // redrawToolbar counts on it when clearing and inserting.
    m_rooms->addStretch();
    scroll->setWidget(chips);
    row->addWidget(scroll, 1);
    // The toolbar is made again with each body, so the list must hold only the buttons of the
    // current one.
    m_toolbarButtons.clear();
    const QColor ink = bar->palette().color(QPalette::Highlight);
    // Puts a button in the row and remembers it, so that redrawToolbar can switch it on and off.
    const auto button = [&](const QString& label, const QString& id, bool filled, const QIcon& icon,
                            auto action) {
        QPushButton* pushed = filled ? filledSheetButton(label, id, bar) : sheetButton(label, id, bar);
        pushed->setIcon(icon);
        pushed->setIconSize(QSize(20, 20));
        connect(pushed, &QPushButton::clicked, this, action);
        row->addWidget(pushed);
        m_toolbarButtons.append(pushed);
    };
    button(QStringLiteral("Editar zona"), QStringLiteral("editor-manage-room"), false,
           symbolIcon(Symbol::pencil, ink), [this] { m_draft->select(std::nullopt); });
    button(QStringLiteral("Nueva zona"), QStringLiteral("editor-new-room"), false,
           symbolIcon(Symbol::boxedPlus, ink), [this] { m_draft->addRoom(); });
    button(QStringLiteral("Añadir dibujo"), QStringLiteral("editor-add-item"), false,
           QIcon(floorIconPixmap(FloorIcon::flower, 20, ink)), [this] {
               // Held weakly because the flow waits for the user to choose a kind, and the canvas
               // may be gone by then. In that case the drawing is placed as if the view were 640
               // by 480 from the plan's origin.
               const QPointer<FloorEditorCanvas> canvas(m_canvas);
               startMainFlow(m_draft->addItem(m_prompts,
                                              [canvas] {
                                                  return canvas ? canvas->visiblePlan()
                                                                : QRectF(0, 0, 640, 480);
                                              }),
                             m_store.databasePath());
           });
    button(QStringLiteral("Añadir mesa"), QStringLiteral("editor-add-table"), true,
           symbolIcon(Symbol::plus, bar->palette().color(QPalette::HighlightedText)),
           [this] { m_draft->addTable(); });
    m_toolbar = bar;
    return bar;
}

QWidget* FloorEditorPage::bottomBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    m_status = new QLabel(bar);
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_status, 1);
    m_discard = sheetButton(QStringLiteral("Descartar"), QStringLiteral("editor-discard"), bar);
    connect(m_discard, &QPushButton::clicked, this,
            [this] { startMainFlow(discard(), m_store.databasePath()); });
    row->addWidget(m_discard);
    m_save = filledSheetButton(QStringLiteral("Guardar cambios"), QStringLiteral("editor-save"), bar);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    return bar;
}

// Throws the zone chips away and makes them anew from the draft, so names, table counts, order and
// the chosen zone cannot drift from it. The buttons are kept and only switched on or off.
void FloorEditorPage::redrawToolbar() {
    if (!m_toolbar)
        return;
    // Stops at one entry, the closing stretch.
    while (m_rooms->count() > 1) {
        QLayoutItem* item = m_rooms->takeAt(0);
        if (QWidget* chip = item->widget()) {
            // The chip may be the one whose click led here, so it is deleted later and not inside
            // its own signal. Hiding it keeps it from showing beside its successor until then.
            chip->hide();
            chip->deleteLater();
        }
        // An entry taken from a layout belongs to the caller; deleting it leaves the chip itself
        // alone.
        delete item;
    }
    QWidget* chips = m_rooms->parentWidget();
    int at = 0;
    for (const Room& room : m_draft->activeRooms()) {
        QPushButton* chip = sheetChip(room.name + QStringLiteral(" · ") +
                                          QString::number(m_draft->roomTables(room.id).size()),
                                      QStringLiteral("editor-room-") + room.id, chips, 48);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Whole, never elided: a style sheet width survives the polish a chosen chip gets again,
        // which a fixed width does not.
        chip->setStyleSheet(QStringLiteral("QPushButton { min-width: %1px; }")
                                .arg(chip->fontMetrics().horizontalAdvance(chip->accessibleName()) + 8));
        // Without a current zone the comparison is false for each room, so no chip is chosen.
        setChipChosen(chip, room.id == m_draft->currentRoomId());
        // Copied, because the room belongs to a list that is gone once the loop ends, long before
        // a click.
        const QString id = room.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { m_draft->showRoom(id); });
        // Counting up from 0 keeps the draft's zone order and leaves the stretch behind the last
        // chip.
        m_rooms->insertWidget(at++, chip);
    }
    const bool ready = m_draft->editable() && !m_draft->saving();
    const bool zone = m_draft->room() != nullptr;
    for (QPushButton* button : m_toolbarButtons) {
        // Tables and drawings need a zone to lie in, while a new zone can be added to an empty
        // plan. The names must match the ids given in toolbar; a changed id would leave its button
        // enabled without a zone.
        const bool needsZone = button->objectName() == QStringLiteral("editor-add-item") ||
                               button->objectName() == QStringLiteral("editor-add-table");
        button->setEnabled(ready && (zone || !needsZone));
    }
}

// Runs on each change the draft signals and once after a body is built. It only reads the draft;
// an edit from here would signal again and come back in.
void FloorEditorPage::redraw() {
    // The draft can signal before there is a body to draw on.
    if (!m_status)
        return;
    redrawToolbar();
    if (m_canvas)
        m_canvas->refresh();
    if (m_panels)
        m_panels->redraw();
    const int changes = m_draft->changes();
    const std::optional<QString>& error = m_draft->errorMessage();
    // An error takes the place of the count of changes until the draft drops it, which its next
    // edit does.
    if (error) {
        m_status->setText(*error);
        m_status->setObjectName(QStringLiteral("editor-error"));
        m_status->setStyleSheet(themed(QStringLiteral("QLabel { color: {danger}; font-weight: 600; }")));
    } else {
        m_status->setText(changes > 0
                              ? countLabel(changes, u"cambio", u"cambios") + QStringLiteral(" sin guardar")
                              : QStringLiteral("Sin cambios. Toca una mesa o un dibujo para editarlo."));
        m_status->setObjectName(QStringLiteral("editor-status"));
        m_status->setStyleSheet(QString());
    }
    const bool saving = m_draft->saving();
    // Leaving is blocked only during a save; after a failed read the page can still be closed.
    m_closeButton->setEnabled(!saving);
    m_discard->setEnabled(!saving);
    // A draft whose read failed is not editable, so it cannot be sent to the store.
    m_save->setEnabled(!saving && changes > 0 && m_draft->editable());
}

void FloorEditorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_panels)
        m_panels->setFixedWidth(width() >= kWideWindow ? kWidePanel : kNarrowPanel);
}

// When the save returns false the page stays open and the draft keeps the edits for another try.
void FloorEditorPage::save() {
    if (m_draft->save())
        finish(true);
}

// Asks before leaving with unsaved changes; confirmDiscard says yes at once when there are none.
// Nothing is rolled back, because the edits live only in the draft, which goes with the page.
QCoro::Task<void> FloorEditorPage::discard() {
    if (m_draft->saving() || m_finished)
        co_return;
    // The page may be deleted while the question is open, so it is looked at again before use.
    const QPointer<FloorEditorPage> self(this);
    const bool yes = co_await m_draft->confirmDiscard(m_prompts);
    if (self && yes)
        finish(false);
}

// Reports true after a save, false after a discard and no value when access was refused. Later
// calls do nothing, so the opener gets one result at most.
void FloorEditorPage::finish(std::optional<bool> saved) {
    if (m_finished)
        return;
    // Set before the callback, so that closing the page from inside it passes closeEvent without
    // another question.
    m_finished = true;
    if (m_close)
        m_close(saved);
}

void FloorEditorPage::closeEvent(QCloseEvent* event) {
    // Closed from the refusal or with nothing to lose: at once, without a result.
    if (m_finished || !m_scope->allowed() || (!m_draft->saving() && m_draft->changes() == 0)) {
        m_finished = true;
        event->accept();
        return;
    }
    // The window stays open for now: a confirmed discard ends the page through finish, not through
    // this event. During a save the request is dropped without a question.
    event->ignore();
    if (!m_draft->saving())
        startMainFlow(discard(), m_store.databasePath());
}

} // namespace norvan
