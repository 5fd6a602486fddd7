/*
 * Builds the side panel of the floor editor, which shows one of three forms: the selected drawing,
 * the selected table or, with neither, the current zone. redraw() throws the old form away and
 * builds the new one from the draft. The controls write straight to the draft through callbacks
 * and show the result once redraw() has run again. The three text fields are the exception: they
 * are made once, lent to whichever form needs them and taken back before the next build, so typing
 * is not cut off. Helpers at the top build the rows, chips and colour buttons shared by the forms.
 */
#include "presentation/floor/floor_editor_panels.h"

#include "data/store/pos_store.h"
#include "domain/plural.h"
#include "presentation/floor/floor_editor_draft.h"
#include "presentation/floor/floor_geometry.h"
#include "presentation/floor/floor_item_icons.h"
#include "presentation/floor/floor_item_shape.h"
#include "presentation/prompts.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace norvan {
namespace {

// The panel is 320 px wide and each form has 16 px margins, which leaves 288 px for a picker of
// this width.
constexpr int kDropDownWidth = 280;

// The key is written as it stands into DiningTable::shape and also ends the chip's object name, so
// changing one changes what the draft stores. The label is only shown, and is read as UTF-8.
struct ShapeChoice {
    const char* key;
    const char* label;
};
constexpr ShapeChoice kShapes[] = {
    {"square", "Cuadrada"}, {"round", "Redonda"}, {"rectangle", "Rectangular"}, {"bar", "Barra"}};

// Plain text is forced because zone names typed by the user pass through here: a name such as
// "<b>Bar" must appear as typed, while a QLabel left to itself would take it for markup.
QLabel* text(const QString& value, QWidget* parent, const QString& id = {}) {
    auto* label = new QLabel(value, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!id.isEmpty())
        label->setObjectName(id);
    return label;
}

// Enlarges the label's own font by 1.3, so 10 pt becomes 13 pt. This needs a font sized in points,
// since Qt reports a point size of -1 for one sized in pixels.
QLabel* title(const QString& value, QWidget* parent, const QString& id = {}) {
    QLabel* label = text(value, parent, id);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    label->setFont(bold);
    return label;
}

QLabel* errorText(const QString& value, QWidget* parent, const QString& id) {
    QLabel* label = text(value, parent, id);
    label->setStyleSheet(themed(QStringLiteral("color: {danger};")));
    return label;
}

// A titled block, 14 above it and 6 between the title and its content.
void section(QVBoxLayout* column, const QString& heading, QWidget* parent) {
    column->addSpacing(14);
    QLabel* label = text(heading, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    column->addWidget(label);
    column->addSpacing(6);
}

// Minus, the value and plus; a button shows only when its step stays within the bounds.
QWidget* stepper(const QString& name, qint64 value, qint64 minimum, qint64 maximum, qint64 step,
                 std::function<void(qint64)> change, const QString& suffix, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The name becomes the prefix of three object names: "seats" gives "seats-less", "seats-value"
    // and "seats-more".
    QPushButton* less = stepperKey(false, name + QStringLiteral("-less"), QStringLiteral("Menos"), row);
    // The whole step must fit, and values are not clamped to the bound. With a minimum of 64 and a
    // step of 10, 74 can still go down to 64, but 70 cannot go down because 60 is too small.
    less->setEnabled(value - step >= minimum);
    // The value is captured as it was when the row was built, so a click reports that value less
    // one step. The next step counts from the new value only after the panel has been rebuilt.
    QObject::connect(less, &QPushButton::clicked, row, [change, value, step] { change(value - step); });
    QLabel* shown = text(QString::number(value) + suffix, row, name + QStringLiteral("-value"));
    shown->setFixedWidth(96);
    shown->setAlignment(Qt::AlignCenter);
    QFont font = shown->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    shown->setFont(font);
    QPushButton* more = stepperKey(true, name + QStringLiteral("-more"), QStringLiteral("Más"), row);
    more->setEnabled(value + step <= maximum);
    QObject::connect(more, &QPushButton::clicked, row, [change, value, step] { change(value + step); });
    layout->addWidget(less);
    layout->addWidget(shown);
    layout->addWidget(more);
    layout->addStretch();
    return row;
}

QWidget* labelled(const QString& label, QWidget* content, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* name = text(label, row);
    name->setFixedWidth(56);
    layout->addWidget(name);
    // The content arrives as a child of the panel and moves under this row, which then owns it.
    content->setParent(row);
    layout->addWidget(content, 1);
    return row;
}

// Chips in rows of two or four.
QWidget* chips(const QList<std::pair<QString, QString>>& choices, const QString& chosen,
               std::function<void(const QString&)> choose, QWidget* parent) {
    auto* box = new QWidget(parent);
    // Exactly four choices make a two by two grid, as with the shapes and the table's turns. Any
    // other number goes four to a row, so the eight turns of a drawing fill two rows.
    const int columns = choices.size() == 4 ? 2 : 4;
    // Four to a row fit the 320 px panel only without the theme's wide side padding.
    if (columns == 4)
        box->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 4px; }"));
    QGridLayout* grid = buttonGrid(box, columns);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const auto& [id, label] = choices[i];
        QPushButton* chip = sheetChip(label, id, box, 48);
        // If no id equals the chosen one, no chip is marked, for example for a table whose stored
        // rotation is not among the angles offered.
        setChipChosen(chip, id == chosen);
        // The click comes long after the list of choices may be gone, so the callback keeps its
        // own copy of the id.
        const QString picked = id;
        QObject::connect(chip, &QPushButton::clicked, box, [choose, picked] { choose(picked); });
        grid->addWidget(chip, int(i / columns), int(i % columns));
    }
    return box;
}

// Paints a filled disc without an outline, as the button's border supplies the ring. With none
// set, a diagonal stroke from lower left to upper right marks the choice that stands for having no
// colour.
QIcon swatchIcon(const QColor& fill, bool none) {
    return paintedIcon(QSize(40, 40), 1, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(1, 1, 38, 38));
        if (none) {
            painter.setPen(QPen(themeColor(Role::greyMark), 2.5));
            painter.drawLine(QPointF(10, 30), QPointF(30, 10));
        }
    });
}

// The nine colours, round, the chosen one ringed in the primary colour.
QWidget* swatches(const QString& prefix, qint64 chosen, const QColor& zeroColor, bool zeroIsNone,
                  const QString& zeroName, std::function<void(qint64)> choose, QWidget* parent) {
    auto* box = new QWidget(parent);
    QGridLayout* grid = buttonGrid(box, 5);
    const QString primary = parent->palette().color(QPalette::Highlight).name();
    for (qsizetype i = 0; i < FloorEditorPanels::palette.size(); ++i) {
        // The unsigned palette entry is widened without a sign, so 0xFF2457C5 becomes 4280571845
        // and not a negative number. The chosen colour must be held the same way for the
        // comparison below to find it.
        const qint64 value = FloorEditorPanels::palette[i];
        auto* swatch = new QToolButton(box);
        swatch->setObjectName(prefix + QString::number(value));
        const bool selected = value == chosen;
        // Zero is not a colour to paint but the absence of one, so the caller decides how it
        // looks. The others are read with their alpha byte.
        swatch->setIcon(value == 0 ? swatchIcon(zeroColor, zeroIsNone)
                                   : swatchIcon(QColor::fromRgba(quint32(value)), false));
        swatch->setIconSize(QSize(36, 36));
        swatch->setFixedSize(44, 44);
        // The zero minimum sizes keep other style rules from stretching the button, and a radius
        // of 22 on a 44 px square gives a circle. The 4 px ring of a chosen swatch leaves 44 - 8 =
        // 36 px, just the size of the icon.
        swatch->setStyleSheet(
            QStringLiteral("QToolButton { min-height: 0px; min-width: 0px; border-radius: 22px; "
                           "border: %1 solid %2; padding: 0px; }")
                .arg(selected ? QStringLiteral("4px") : QStringLiteral("1px"),
                     selected ? primary : themeColor(Role::swatchOutline).name()));
        swatch->setAccessibleName(value == 0 ? zeroName : QStringLiteral("Color"));
        swatch->setCheckable(true);
        swatch->setChecked(selected);
        QObject::connect(swatch, &QToolButton::clicked, box, [choose, value] { choose(value); });
        grid->addWidget(swatch, int(i / 5), int(i % 5));
    }
    return box;
}

ChoicePicker* dropDown(Prompts& prompts, const QString& id, const QString& title, QWidget* parent) {
    auto* picker = new ChoicePicker(prompts, id, title, parent);
    picker->setFixedWidth(kDropDownWidth);
    return picker;
}

// Gives an empty string when the key is absent or its value is not a string, so an incomplete
// tariff entry does not throw while the picker is being filled.
QString jsonText(const Json& entry, const char* key) {
    const auto at = entry.find(key);
    return at != entry.end() && at->is_string() ? QString::fromStdString(at->get<std::string>()) : QString();
}

} // namespace

// Opaque ARGB colours in the order the grid shows them, five in the first row and four in the
// second. The leading zero means no colour of its own, and swatches() treats it apart from the
// rest.
const QList<quint32> FloorEditorPanels::palette{0,          0xFF2457C5, 0xFF2E7D32, 0xFFC62828, 0xFFEF6C00,
                                                0xFF6A1B9A, 0xFF00838F, 0xFF5D4037, 0xFF546E7A};

FloorEditorPanels::FloorEditorPanels(FloorEditorDraft& draft, Prompts& prompts, QWidget* parent)
    : QScrollArea(parent), m_draft(draft), m_prompts(prompts) {
    setObjectName(QStringLiteral("editor-panel"));
    setFrameShape(QFrame::NoFrame);
    // The form takes the width of the viewport, so long texts wrap and the panel scrolls only
    // vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fields must exist before redraw() at the end of the constructor, which goes through all
    // three. They belong to this object rather than to a form, and outlive each form they are lent
    // to.
    m_tableName = field(QStringLiteral("table-name"), 0);
    // textEdited fires only for changes made by the user. The setText() call below therefore does
    // not come back as an edit and write to the draft again.
    connect(m_tableName, &QLineEdit::textEdited, this,
            [this](const QString& name) { m_draft.update([&](DiningTable& table) { table.name = name; }); });
    m_roomName = field(QStringLiteral("room-name"), 0);
    connect(m_roomName, &QLineEdit::textEdited, this,
            [this](const QString& name) { m_draft.renameRoom(name); });
    m_itemLabel = field(QStringLiteral("item-label"), 30);
    connect(m_itemLabel, &QLineEdit::textEdited, this, [this](const QString& label) {
        m_draft.updateItem([&](FloorItem& item) { item.label = label; });
    });
    // This is the one place where the fields receive text from the draft; the forms only show
    // them. A rebuild during typing thus leaves text and cursor alone, but a value changed in the
    // draft by other means reaches its field only through this signal.
    connect(&m_draft, &FloorEditorDraft::fieldFilled, this, [this](FloorEditorDraft::Field which) {
        QLineEdit* edit = which == FloorEditorDraft::Field::tableName  ? m_tableName
                          : which == FloorEditorDraft::Field::roomName ? m_roomName
                                                                       : m_itemLabel;
        edit->setText(m_draft.field(which));
    });
    redraw();
}

// Makes a field that stays hidden until a form borrows it. A maxLength of 0 keeps the default
// limit of QLineEdit; drawings use 30.
QLineEdit* FloorEditorPanels::field(const QString& id, int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(id);
    edit->setMinimumHeight(48);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->hide();
    return edit;
}

// Rebuilds the form from the draft's present state. The order matters: rescue the fields, build
// the new form, read the scroll position, hand the form to the scroll area, then restore position
// and focus.
void FloorEditorPanels::redraw() {
    QWidget* focused = nullptr;
    // Takes the fields out of the old form first, since a widget destroys its children when it is
    // deleted. Hiding and reparenting cost a field its focus, so the one that had it is noted
    // before that happens.
    for (QLineEdit* edit : {m_tableName, m_roomName, m_itemLabel}) {
        if (edit->hasFocus())
            focused = edit;
        edit->hide();
        edit->setParent(this);
    }
    // The old panel may hold the button whose click led here.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    QString record;
    // A selected drawing comes before a selected table, and the zone is what remains. The prefix
    // in the record keeps a drawing and a table apart even if their ids were equal.
    if (const FloorItem* item = m_draft.selectedItem()) {
        m_content = itemPanel(*item);
        record = QStringLiteral("item:") + item->id;
    } else if (const DiningTable* table = m_draft.selected()) {
        m_content = tablePanel(*table);
        record = QStringLiteral("table:") + table->id;
    } else {
        m_content = roomPanel();
        record = QStringLiteral("room:") + m_draft.currentRoomId().value_or(QString());
    }
    // A change made low in the panel keeps the panel where it was instead of jumping to its top.
    const int kept = record == m_shownRecord ? verticalScrollBar()->value() : 0;
    // Updated only after the comparison above. Changing the width of a table keeps the same record
    // and its scroll position, while selecting another table gives 0 and starts at the top.
    m_shownRecord = record;
    // Disabling the form disables everything in it, including a borrowed field. Controls that were
    // switched off on their own account stay off even when the form is enabled.
    m_content->setEnabled(m_draft.editable() || m_draft.loading());
    // The forms are created without a parent; from here on the scroll area owns them. It also
    // resets the scroll bars, which is why the position was read before.
    setWidget(m_content);
    if (kept > 0) {
        const QPointer<QScrollBar> bar(verticalScrollBar());
        // The scroll range of the new form is not settled until it has been laid out, and a scroll
        // bar clamps any value to its range. Waiting for the next turn of the event loop lets a
        // position such as 240 be restored.
        QTimer::singleShot(0, this, [bar, kept] {
            if (bar)
                bar->setValue(kept);
        });
    }
    // The field gets the focus back only if the new form has borrowed and shown it. After a switch
    // from a table to a drawing, the table's name field is still hidden and the focus is not
    // forced onto it.
    if (focused && focused->isVisibleTo(m_content))
        focused->setFocus();
}

// Builds the form for the current zone, or just a hint when there is none, in which case the name
// field stays hidden. The caller must hand the result to the scroll area, as it has no parent.
QWidget* FloorEditorPanels::roomPanel() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    const Room* room = m_draft.room();
    if (!room) {
        column->addWidget(
            text(QStringLiteral("Crea una zona para empezar."), panel, QStringLiteral("room-empty")));
        column->addStretch();
        return panel;
    }
    // Named, so a change of zone (a chip, a table moved across) shows which one is edited.
    column->addWidget(title(QStringLiteral("Zona · ") + room->name, panel, QStringLiteral("room-title")));
    column->addSpacing(8);
    column->addWidget(
        text(QStringLiteral("Toca una mesa o un dibujo para editarlo. Arrástralo para moverlo y usa "
                            "sus esquinas para cambiar el tamaño. Con «Añadir dibujo» pones barra, "
                            "puertas, plantas, televisión…"),
             panel));

    section(column, QStringLiteral("Nombre de la zona"), panel);
    // setParent() hides a widget, so show() has to come after it. The other two forms borrow their
    // fields in the same order.
    m_roomName->setParent(panel);
    m_roomName->show();
    column->addWidget(m_roomName);
    if (const std::optional<QString> problem = m_draft.roomNameProblem(*room))
        column->addWidget(errorText(*problem, panel, QStringLiteral("room-name-error")));

    const QString roomTariff = QStringLiteral("Tarifa de la zona");
    section(column, roomTariff, panel);
    ChoicePicker* tariff = dropDown(m_prompts, QStringLiteral("room-tariff-") + room->id, roomTariff, panel);
    for (const Json& entry : m_draft.tariffs())
        tariff->addItem(jsonText(entry, "name"), jsonText(entry, "id"));
    tariff->setCurrentIndex(tariff->findData(room->effectiveTariff()));
    // Connected only after the picker has been filled and set to the current tariff, so building
    // the form does not write to the draft.
    connect(tariff, &ChoicePicker::activated, this,
            [this, tariff](int index) { m_draft.setRoomTariff(tariff->itemData(index).toString()); });
    column->addWidget(tariff);

    const QList<DiningTable> tables = m_draft.roomTables(room->id);
    section(column, QStringLiteral("Mesas y dibujos"), panel);
    column->addWidget(text(countLabel(tables.size(), u"mesa", u"mesas") + QStringLiteral(" y ") +
                               countLabel(m_draft.roomItems(room->id).size(), u"dibujo", u"dibujos") +
                               QStringLiteral(" en esta zona."),
                           panel, QStringLiteral("room-count")));

    column->addSpacing(20);
    // Retiring needs a second active zone and no open account on any table of this one. With two
    // zones and one occupied table here the button is off; it is on again once that table's
    // account is gone.
    const bool lastZone = m_draft.activeRooms().size() < 2;
    const bool open = std::any_of(tables.begin(), tables.end(), [this](const DiningTable& table) {
        return m_draft.openTableIds().contains(table.id);
    });
    QPushButton* archive =
        sheetButton(QStringLiteral("Retirar zona y mesas libres"), QStringLiteral("room-archive"), panel);
    archive->setEnabled(!lastZone && !open);
    // archiveRoom() works with prompts and is started as a flow, unlike archiveTable(), which is a
    // plain call.
    connect(archive, &QPushButton::clicked, this,
            [this] { startMainFlow(m_draft.archiveRoom(m_prompts), m_draft.store().databasePath()); });
    column->addWidget(archive);
    if (lastZone)
        column->addWidget(
            text(QStringLiteral("Debe quedar al menos una zona. Crea otra antes de retirar esta."), panel));
    if (!tables.isEmpty())
        column->addWidget(
            text(QStringLiteral("La retirada se aplica al guardar. Conserva todos los tickets; si hay "
                                "cuentas abiertas, resuélvelas o trasládalas antes."),
                 panel));
    column->addStretch();
    return panel;
}

// Builds the form for one table. The reference is used only while building: the callbacks keep
// copied values or the id, because the draft may have changed its tables by the time of a click.
QWidget* FloorEditorPanels::tablePanel(const DiningTable& table) {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    // Decides three things below: the notice at the top, whether the zone can be changed and
    // whether the table can be archived. Name, seats, look and tariff stay editable.
    const bool open = m_draft.openTableIds().contains(table.id);

    auto* header = new QHBoxLayout;
    header->addWidget(title(QStringLiteral("Mesa"), panel), 1);
    QPushButton* close = sheetButton(QStringLiteral("✕"), QStringLiteral("table-close"), panel);
    close->setFixedWidth(56);
    close->setToolTip(QStringLiteral("Cerrar ficha"));
    close->setAccessibleName(QStringLiteral("Cerrar ficha"));
    // With no selection left, the next redraw() falls through to the zone's form.
    connect(close, &QPushButton::clicked, this, [this] { m_draft.select(std::nullopt); });
    header->addWidget(close);
    column->addLayout(header);

    if (open) {
        // Made directly and not with text(), which forces plain text and would show the tags of
        // this message.
        auto* card = new QLabel(panel);
        card->setObjectName(QStringLiteral("table-open-card"));
        card->setWordWrap(true);
        card->setTextFormat(Qt::RichText);
        card->setText(QStringLiteral(
            "<b>🔒 Tiene una cuenta abierta</b><br>Puedes moverla y cambiar su aspecto, pero no "
            "archivarla ni cambiarla de zona hasta cobrarla o trasladarla."));
        card->setStyleSheet(themed(
            QStringLiteral("QLabel { background: {editorNote}; border-radius: 12px; padding: 10px; }")));
        column->addSpacing(8);
        column->addWidget(card);
    }

    section(column, QStringLiteral("Nombre"), panel);
    m_tableName->setParent(panel);
    m_tableName->show();
    column->addWidget(m_tableName);
    if (const std::optional<QString> problem = m_draft.nameProblem(table))
        column->addWidget(errorText(*problem, panel, QStringLiteral("table-name-error")));

    section(column, QStringLiteral("Plazas"), panel);
    column->addWidget(stepper(
        QStringLiteral("seats"), table.seats, 1, 50, 1,
        [this](qint64 seats) { m_draft.update([seats](DiningTable& changed) { changed.seats = seats; }); },
        QString(), panel));

    section(column, QStringLiteral("Forma"), panel);
    QList<std::pair<QString, QString>> shapes;
    for (const ShapeChoice& shape : kShapes)
        shapes.append({QStringLiteral("shape-") + QLatin1String(shape.key), QString::fromUtf8(shape.label)});
    column->addWidget(chips(
        shapes, QStringLiteral("shape-") + table.shape,
        [this](const QString& id) {
            // Drops the six characters of "shape-", so "shape-round" gives "round". The number
            // must follow the prefix used for the chips above.
            const QString shape = id.mid(6);
            m_draft.update([shape](DiningTable& changed) { changed.shape = shape; });
        },
        panel));

    section(column, QStringLiteral("Tamaño · arrastra las esquinas o ajusta aquí"), panel);
    // The steppers start from the size tableSize() gives rather than the stored fields, where 0
    // stands for automatic. If it gives a width of 96, plus stores 106; the stored height is
    // untouched and, if it was 0, remains automatic.
    const QSizeF size = tableSize(table);
    column->addWidget(labelled(QStringLiteral("Ancho"),
                               stepper(
                                   QStringLiteral("width"), qint64(size.width()), 64, 600, 10,
                                   [this](qint64 width) {
                                       m_draft.update(
                                           [width](DiningTable& changed) { changed.width = width; });
                                   },
                                   QStringLiteral(" px"), panel),
                               panel));
    column->addWidget(labelled(QStringLiteral("Alto"),
                               stepper(
                                   QStringLiteral("height"), qint64(size.height()), 64, 600, 10,
                                   [this](qint64 height) {
                                       m_draft.update(
                                           [height](DiningTable& changed) { changed.height = height; });
                                   },
                                   QStringLiteral(" px"), panel),
                               panel));
    // Either dimension may have been set alone, so one that is not zero is enough to offer the way
    // back. The button clears both in a single update.
    if (table.width != 0 || table.height != 0) {
        QPushButton* automatic = sheetButton(QStringLiteral("Tamaño automático según la forma"),
                                             QStringLiteral("table-auto-size"), panel);
        automatic->setFlat(true);
        connect(automatic, &QPushButton::clicked, this, [this] {
            m_draft.update([](DiningTable& changed) {
                changed.width = 0;
                changed.height = 0;
            });
        });
        column->addWidget(automatic);
    }

    section(column, QStringLiteral("Giro"), panel);
    QList<std::pair<QString, QString>> turns;
    // A half turn lays a rectangle or a circle onto itself, so angles from 180 on would repeat
    // these four. Drawings get the full circle in itemPanel().
    for (int degrees : {0, 45, 90, 135})
        turns.append({QStringLiteral("rotation-%1").arg(degrees), QStringLiteral("%1°").arg(degrees)});
    column->addWidget(chips(
        turns, QStringLiteral("rotation-%1").arg(table.rotation),
        [this](const QString& id) {
            // Skips the nine characters of "rotation-", so "rotation-45" gives 45.
            const qint64 degrees = id.mid(9).toLongLong();
            m_draft.update([degrees](DiningTable& changed) { changed.rotation = degrees; });
        },
        panel));

    section(column, QStringLiteral("Color"), panel);
    // Here zero means no colour, so its swatch is paper coloured with a stroke through it.
    column->addWidget(swatches(
        QStringLiteral("color-"), table.color, themeColor(Role::paper), true, QStringLiteral("Sin color"),
        [this](qint64 color) { m_draft.update([color](DiningTable& changed) { changed.color = color; }); },
        panel));

    const QString zoneTitle = QStringLiteral("Zona");
    section(column, zoneTitle, panel);
    ChoicePicker* zone = dropDown(m_prompts, QStringLiteral("table-zone-") + table.id, zoneTitle, panel);
    for (const Room& room : m_draft.activeRooms())
        zone->addItem(room.name, room.id);
    zone->setCurrentIndex(zone->findData(table.roomId));
    zone->setEnabled(!open);
    connect(zone, &ChoicePicker::activated, this,
            [this, zone](int index) { m_draft.moveTableToRoom(zone->itemData(index).toString()); });
    column->addWidget(zone);
    if (open)
        column->addWidget(text(QStringLiteral("Con cuenta abierta no cambia de zona."), panel,
                               QStringLiteral("table-zone-locked")));

    const QString tableTariff = QStringLiteral("Tarifa habitual de esta mesa");
    section(column, tableTariff, panel);
    ChoicePicker* tariff =
        dropDown(m_prompts, QStringLiteral("table-tariff-") + table.id, tableTariff, panel);
    // Looks up the tariff of the table's zone so that the first entry can name what the table
    // would inherit. It stays empty when the zone is not among the active ones.
    QString zoneTariff;
    for (const Room& candidate : m_draft.activeRooms()) {
        if (candidate.id == table.roomId)
            zoneTariff = candidate.effectiveTariff();
    }
    // This entry carries an empty id, and choosing it clears the table's own tariff. It has to
    // stay first, because the selection below falls back to index 0.
    tariff->addItem(QStringLiteral("La de la zona (") + m_draft.tariffName(zoneTariff) + QStringLiteral(")"),
                    QString());
    for (const Json& entry : m_draft.tariffs())
        tariff->addItem(jsonText(entry, "name"), jsonText(entry, "id"));
    // A tariff that is not in the list gives a negative index, which is raised to 0, the zone's
    // entry. The table's stored id does not change until the user picks something.
    tariff->setCurrentIndex(std::max(0, tariff->findData(table.tariffId)));
    connect(tariff, &ChoicePicker::activated, this, [this, tariff](int index) {
        const QString id = tariff->itemData(index).toString();
        m_draft.update([id](DiningTable& changed) { changed.tariffId = id; });
    });
    column->addWidget(tariff);
    column->addWidget(text(QStringLiteral("Solo nuevas cuentas; las abiertas no cambian."), panel));

    column->addSpacing(20);
    // One above the other: side by side the archive button's text is cut in the 320 px panel.
    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    QPushButton* duplicate =
        sheetButton(QStringLiteral("Duplicar"), QStringLiteral("table-duplicate"), panel);
    // Copied because the callbacks outlive the reference to the table.
    const QString id = table.id;
    connect(duplicate, &QPushButton::clicked, this, [this, id] { m_draft.duplicate(id); });
    QPushButton* archive =
        sheetButton(QStringLiteral("Archivar · conserva historial"), QStringLiteral("table-archive"), panel);
    archive->setEnabled(!open);
    connect(archive, &QPushButton::clicked, this, [this, id] { m_draft.archiveTable(id); });
    actions->addWidget(duplicate);
    actions->addWidget(archive);
    column->addLayout(actions);
    column->addStretch();
    return panel;
}

// Builds the form for a drawing, with the same structure as tablePanel() but edits going through
// updateItem(). Drawings hold no accounts, so nothing here depends on open tables.
QWidget* FloorEditorPanels::itemPanel(const FloorItem& item) {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    // Some kinds may have no icon; the header then starts with the title.
    if (const std::optional<FloorIcon> icon = floorItemIcon(item.kind)) {
        auto* shown = new QLabel(panel);
        shown->setPixmap(floorIconPixmap(*icon, 28, floorItemColor(item)));
        header->addWidget(shown);
    }
    header->addWidget(title(item.type().label, panel, QStringLiteral("item-panel-title")), 1);
    QPushButton* close = sheetButton(QStringLiteral("✕"), QStringLiteral("item-close"), panel);
    close->setFixedWidth(56);
    close->setToolTip(QStringLiteral("Cerrar ficha"));
    close->setAccessibleName(QStringLiteral("Cerrar ficha"));
    connect(close, &QPushButton::clicked, this, [this] { m_draft.selectItem(std::nullopt); });
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(8);
    column->addWidget(
        text(QStringLiteral("Solo sirve para orientarse en el plano: no se vende ni se abre."), panel));

    // For a text drawing the label is the drawing's content, so the heading does not call it
    // optional. Only the heading differs; the field works alike for all kinds.
    section(column,
            item.kind == QStringLiteral("texto") ? QStringLiteral("Texto")
                                                 : QStringLiteral("Texto (opcional)"),
            panel);
    m_itemLabel->setParent(panel);
    // The field is shared by all drawings, so the placeholder has to be set anew each time or it
    // would still name the previous drawing's type.
    m_itemLabel->setPlaceholderText(item.type().label);
    m_itemLabel->show();
    column->addWidget(m_itemLabel);

    section(column, QStringLiteral("Tamaño · arrastra las esquinas o ajusta aquí"), panel);
    column->addWidget(labelled(QStringLiteral("Ancho"),
                               stepper(
                                   QStringLiteral("item-width"), item.effectiveWidth(), 16, 1200, 10,
                                   [this](qint64 width) {
                                       m_draft.updateItem(
                                           [width](FloorItem& changed) { changed.width = width; });
                                   },
                                   QStringLiteral(" px"), panel),
                               panel));
    column->addWidget(labelled(QStringLiteral("Alto"),
                               stepper(
                                   QStringLiteral("item-height"), item.effectiveHeight(), 16, 1200, 10,
                                   [this](qint64 height) {
                                       m_draft.updateItem(
                                           [height](FloorItem& changed) { changed.height = height; });
                                   },
                                   QStringLiteral(" px"), panel),
                               panel));
    // The steppers move by 10 and keep the last digit: from 85 they reach 75 or 95 but not 90.
    // This button opens the way to other sizes.
    QPushButton* exact =
        sheetButton(QStringLiteral("Medidas exactas"), QStringLiteral("item-exact-size"), panel);
    exact->setEnabled(!m_draft.saving());
    connect(exact, &QPushButton::clicked, this,
            [this] { startMainFlow(m_draft.exactSize(m_prompts), m_draft.store().databasePath()); });
    column->addWidget(exact);

    section(column, QStringLiteral("Giro"), panel);
    QList<std::pair<QString, QString>> turns;
    // Eight angles from 0 to 315, which chips() lays out in two rows of four.
    for (int degrees = 0; degrees < 360; degrees += 45)
        turns.append({QStringLiteral("item-rotation-%1").arg(degrees), QStringLiteral("%1°").arg(degrees)});
    column->addWidget(chips(
        turns, QStringLiteral("item-rotation-%1").arg(item.rotation),
        [this](const QString& id) {
            // The prefix "item-rotation-" has fourteen characters, so "item-rotation-315" gives
            // 315.
            const qint64 degrees = id.mid(14).toLongLong();
            m_draft.updateItem([degrees](FloorItem& changed) { changed.rotation = degrees; });
        },
        panel));

    section(column, QStringLiteral("Color"), panel);
    // A copy with its colour cleared yields the colour the drawing would have without its own.
    // That fills the zero swatch, which therefore has no stroke: here zero is a real colour, that
    // of the type.
    FloorItem uncoloured = item;
    uncoloured.color = 0;
    column->addWidget(swatches(
        QStringLiteral("item-color-"), item.color, floorItemColor(uncoloured), false,
        QStringLiteral("Color del tipo"),
        [this](qint64 color) { m_draft.updateItem([color](FloorItem& changed) { changed.color = color; }); },
        panel));

    column->addSpacing(20);
    auto* actions = new QHBoxLayout;
    const QString id = item.id;
    QPushButton* duplicate = sheetButton(QStringLiteral("Duplicar"), QStringLiteral("item-duplicate"), panel);
    connect(duplicate, &QPushButton::clicked, this, [this, id] { m_draft.duplicateItem(id); });
    QPushButton* remove =
        sheetButton(QStringLiteral("Quitar del plano"), QStringLiteral("item-remove"), panel);
    connect(remove, &QPushButton::clicked, this, [this, id] { m_draft.removeItem(id); });
    actions->addWidget(duplicate);
    actions->addWidget(remove);
    column->addLayout(actions);
    column->addStretch();
    return panel;
}

} // namespace norvan
