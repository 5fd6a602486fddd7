/*
 * Makes the editor sections of the designer page: the controls for the selected document or for
 * the preparation-ticket template. The sections run inside rebuildEditors and append to m_column,
 * which is set only during that time. A user's action goes to the model through change, or through
 * restructure when the set of controls itself has to differ afterwards. The way back is the list
 * of refreshers, which set controls from the model on each update and must never cause an edit
 * themselves. Design text entries have no refresher: they start from the stored text and are
 * replaced at the next rebuild.
 */
#include "presentation/printing/design_edits.h"
#include "presentation/printing/ticket_designer_page.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

namespace {

// Takes the palette's placeholder colour instead of a fixed grey, so the text suits a light and a
// dark palette alike.
QLabel* designerSmallPrint(const QString& text, QWidget* parent) {
    QLabel* label = wrappedLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// Each pair is the stored value and the text shown. The value becomes the item's data, which
// callers look up with findData and read back with itemData.
ChoicePicker* designerCombo(Prompts& prompts, const QString& id, const QString& title,
                            const QList<std::pair<QString, QString>>& options, QWidget* parent) {
    auto* combo = new ChoicePicker(prompts, id, title, parent);
    for (const auto& [value, text] : options)
        combo->addItem(text, value);
    return combo;
}

// The button shows only an icon, so the tip also serves as the name a screen reader speaks.
QToolButton* designerIcon(Symbol symbol, const QString& id, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setIcon(symbolIcon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(22, 22));
    button->setMinimumSize(48, 48);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

// A header line: its field beside its controls while the field keeps room to read a line there,
// else the controls under it. Beside them at 1024 px the field had 97 px and showed «el. {telefono}».
class HeaderLineRow : public QWidget {
public:
    // Starts as a horizontal row. Since QHBoxLayout is a QBoxLayout, resizeEvent can later turn
    // the same layout vertical without moving the widgets to another one.
    explicit HeaderLineRow(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(6);
    }
    QHBoxLayout* row() const { return m_layout; }
    // As wide as they need, under the field too (at its left edge).
    void setControls(QWidget* controls) {
        // A fixed policy keeps the controls at their size hint, the width that resizeEvent
        // subtracts, and leaves the remaining room to the field.
        controls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_controls = controls;
        m_layout->addWidget(controls);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // A resize may arrive before setControls, when there is nothing to measure yet.
        if (!m_controls)
            return;
        // With controls 330 px wide and a spacing of 6, a row of 700 px leaves 364 for the field
        // and stays side by side; a row of 600 px leaves 264, under the 280 needed, and stacks.
        const int fieldRoom = width() - m_controls->sizeHint().width() - m_layout->spacing();
        const QBoxLayout::Direction direction =
            fieldRoom >= kReadableField ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Set only when it differs, because setting the direction lays the row out again. The
        // choice rests on the width alone, so the extra height of a stacked row cannot flip it
        // back.
        if (m_layout->direction() != direction)
            m_layout->setDirection(direction);
    }

private:
    // About forty characters of a line: most header lines whole.
    static constexpr int kReadableField = 280;
    QHBoxLayout* m_layout;
    QWidget* m_controls = nullptr;
};

// Can be nested: footer message 0 and day 3 give «designer-footer-day-0-3». List indices count
// from 0 here, although the labels shown to the user count from 1.
QString numberedId(const QString& id, int index) {
    return id + QLatin1Char('-') + QString::number(index);
}

// The logo scaled into the box; none when it does not decode.
QPixmap logoThumbnail(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked before the picture is decoded, so bytes that are no image and pictures
    // over 4096 px on a side are turned away without decoding them.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > 4096 || size.height() > 4096)
        return {};
    // Keeps the proportions inside 120 x 64: a logo of 600 x 200 becomes 120 x 40 and one of 400 x
    // 400 becomes 64 x 64. A smaller logo is enlarged.
    reader.setScaledSize(size.scaled(120, 64, Qt::KeepAspectRatio));
    // A failed read gives a null image and so a null pixmap, the same answer as for a size turned
    // away above.
    return QPixmap::fromImage(reader.read());
}

// The first string of each pair is what designs store. Changing one would leave existing designs
// with a value that no item matches.
const QList<std::pair<QString, QString>> alignOptions{{QStringLiteral("izq"), QStringLiteral("Izquierda")},
                                                      {QStringLiteral("centro"), QStringLiteral("Centro")},
                                                      {QStringLiteral("der"), QStringLiteral("Derecha")}};
const QList<std::pair<QString, QString>> lineSizeOptions{
    {QStringLiteral("pequena"), QStringLiteral("Pequeña")},
    {QStringLiteral("normal"), QStringLiteral("Normal")},
    {QStringLiteral("grande"), QStringLiteral("Grande")},
    {QStringLiteral("enorme"), QStringLiteral("Enorme")}};
// «ninguno» is also the value on which qrEditor stops before making the other QR fields, so the
// two must stay the same.
const QList<std::pair<QString, QString>> designerQrTypes{
    {QStringLiteral("ninguno"), QStringLiteral("Sin QR")},
    {QStringLiteral("resenas"), QStringLiteral("Reseñas (Google, TripAdvisor…)")},
    {QStringLiteral("wifi"), QStringLiteral("Wifi del local")},
    {QStringLiteral("web"), QStringLiteral("Web o redes sociales")},
    {QStringLiteral("texto"), QStringLiteral("Texto libre")}};

// Serves the documents and the preparation template alike, so both store the same three values
// under «fontSize».
QList<std::pair<Json, QString>> letterOptions() {
    return {{"pequena", QStringLiteral("Pequeña")},
            {"normal", QStringLiteral("Normal")},
            {"grande", QStringLiteral("Grande")}};
}

} // namespace

void TicketDesignerPage::sectionTitle(const QString& text, const QString& help) {
    m_column->addSpacing(12);
    QLabel* heading = wrappedLabel(text, m_editors, true);
    QFont font = heading->font();
    // Scales the label's own size, so a 10 pt font gives an 11.5 pt heading.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    heading->setFont(font);
    m_column->addWidget(heading);
    if (!help.isEmpty())
        m_column->addWidget(designerSmallPrint(help, m_editors));
}

void TicketDesignerPage::note(const QString& text) {
    m_column->addWidget(designerSmallPrint(text, m_editors));
}

// A switch for one boolean field of whatever is selected. Both change and target() follow the
// selected kind, so the same code serves documents and the template. The key also ends the object
// name: «showVat» gives «designer-switch-showVat».
void TicketDesignerPage::toggle(const char* key, const QString& label) {
    auto* box = new QCheckBox(label, m_editors);
    box->setObjectName(QStringLiteral("designer-switch-") + QString::fromLatin1(key));
    box->setMinimumHeight(40);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 24px; height: 24px; }"));
    // The closures outlive this call, so they hold a copy of the key rather than the pointer.
    const std::string field(key);
    // Unlike toggled, clicked comes only from a user's action, so setting the box from the model
    // does not write back. The inner edit borrows its values by reference and therefore has to run
    // before change returns.
    connect(box, &QCheckBox::clicked, this,
            [this, field](bool on) { m_model->change([&field, on](Json& target) { target[field] = on; }); });
    m_refreshers.append([this, box, field] {
        const QSignalBlocker quiet(box);
        box->setChecked(design_edits::isOn(target(), field.c_str()));
    });
    m_column->addWidget(box);
}

// One choice out of several for a single field. The buttons keep no state of their own: a click
// stores the value, and each refresher then compares its button's value with the stored one.
void TicketDesignerPage::chips(const QString& label, const char* key,
                               const QList<std::pair<Json, QString>>& options) {
    auto* row = new QWidget(m_editors);
    auto* flow = new FlowLayout(row, 6);
    flow->addWidget(new QLabel(label, row));
    const std::string field(key);
    for (const auto& [value, text] : options) {
        // Strings are used bare, as dump would put quotes round them. Other values are dumped:
        // «guiones» gives «designer-chip-separator-guiones» and 58 gives «designer-chip-width-58».
        const QString id =
            QStringLiteral("designer-chip-") + QString::fromLatin1(key) + QLatin1Char('-') +
            (value.is_string() ? toQString(value.get<std::string>()) : toQString(value.dump()));
        // A button, not a chip: a chip in a flow keeps the text cut at its first width ("En…as").
        QPushButton* chip = sheetButton(text, id, row);
        // Copied because callers pass temporary option lists, which are gone by the time of a
        // click.
        const Json stored = value;
        connect(chip, &QPushButton::clicked, this, [this, field, stored] {
            m_model->change([&field, &stored](Json& target) { target[field] = stored; });
        });
        m_refreshers.append([this, chip, field, stored] {
            // A field missing from the design leaves all the buttons unchosen. The comparison
            // minds the type: a stored text «80» does not match the number 80.
            const auto found = target().find(field);
            setChipChosen(chip, found != target().end() && *found == stored);
        });
        flow->addWidget(chip);
    }
    m_column->addWidget(row);
}

// A captioned text field that reports each keystroke to the given function. Without a row the
// field goes into the sections' column; with one it goes there and takes the stretch, and the
// parent should then be the widget that holds the row.
QLineEdit* TicketDesignerPage::entry(const QString& id, const QString& label, const QString& text,
                                     int maximum, std::function<void(const QString&)> edited, QWidget* parent,
                                     QHBoxLayout* row) {
    QWidget* owner = parent ? parent : m_editors;
    auto* box = new QWidget(owner);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new QLabel(label, box);
    QFont font = caption->font();
    font.setPixelSize(12);
    caption->setFont(font);
    column->addWidget(caption);
    auto* field = new QLineEdit(text, box);
    field->setObjectName(id);
    field->setMinimumHeight(44);
    // A maximum of 0 leaves the line edit's own limit in place.
    if (maximum > 0)
        field->setMaxLength(maximum);
    field->setAccessibleName(label);
    // textEdited fires for the user's typing but not for setText, so a refresher can fill the
    // field without that counting as an edit.
    connect(field, &QLineEdit::textEdited, this, [edited](const QString& typed) { edited(typed); });
    column->addWidget(field);
    if (row)
        row->addWidget(box, 1);
    else
        m_column->addWidget(box);
    return field;
}

void TicketDesignerPage::businessEditor() {
    sectionTitle(QStringLiteral("Datos del negocio"),
                 QStringLiteral("Comunes a todos los documentos. En la cabecera y el pie se escriben como "
                                "{negocio} {nif} {direccion} {telefono} {pie}."));
    // These texts belong to the business and not to a design, so they go through typeBusiness
    // instead of change, and the same values appear whichever document is selected.
    for (const DesignerBusinessField& each : TicketDesignerModel::businessFields()) {
        const QString key = each.key;
        QLineEdit* field =
            entry(QStringLiteral("designer-business-") + key, each.label, m_model->businessText(key),
                  each.maximum, [this, key](const QString& typed) { m_model->typeBusiness(key, typed); });
        // A late load fills only what was never typed into.
        m_refreshers.append([this, field, key] {
            // Setting an equal text again would still move the cursor to the end of the field, so
            // the texts are compared first.
            if (!m_model->editedBusinessKeys().contains(key) && field->text() != m_model->businessText(key))
                field->setText(m_model->businessText(key));
        });
    }
}

// The picture is one for all documents, while the switch and the width below it are stored in the
// selected design.
void TicketDesignerPage::logoEditor() {
    sectionTitle(QStringLiteral("Logo"),
                 QStringLiteral("PNG o JPG de hasta 300 KB. Mejor en blanco y negro."));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* box = new QLabel(m_editors);
    box->setObjectName(QStringLiteral("designer-logo-box"));
    box->setFixedSize(120, 64);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("QLabel { background: white; color: #555; border: 1px solid #bbb; }"));
    row->addWidget(box);
    QPushButton* pick = sheetButton(QString(), QStringLiteral("designer-logo-pick"), m_editors);
    pick->setIcon(symbolIcon(Symbol::photo, palette().color(QPalette::ButtonText)));
    connect(pick, &QPushButton::clicked, this, [this] { start(m_model->pickLogo()); });
    row->addWidget(pick);
    QPushButton* remove =
        sheetButton(QStringLiteral("Quitar"), QStringLiteral("designer-logo-remove"), m_editors);
    remove->setFlat(true);
    connect(remove, &QPushButton::clicked, this, [this] { m_model->removeLogo(); });
    row->addWidget(remove);
    row->addStretch(1);
    m_column->addLayout(row);
    // The box is new and empty, so what was remembered for the previous one no longer applies.
    m_thumbnailBytes.clear();
    m_refreshers.append([this, box, pick, remove] {
        const std::optional<QByteArray>& logo = m_model->logo();
        pick->setText(logo ? QStringLiteral("Cambiar…") : QStringLiteral("Elegir imagen…"));
        remove->setVisible(logo.has_value());
        const QByteArray bytes = logo.value_or(QByteArray());
        // A fresh box has neither text nor picture and is always filled. Afterwards, unchanged
        // bytes return early, which spares decoding the logo on every keystroke elsewhere. The
        // sharing test is a cheap pointer check made before the bytes are compared.
        if (!box->text().isEmpty() || !box->pixmap().isNull()) {
            if (bytes.isSharedWith(m_thumbnailBytes) || bytes == m_thumbnailBytes)
                return;
        }
        m_thumbnailBytes = bytes;
        // No logo and a logo of zero bytes both end here. A QLabel holds either a text or a
        // pixmap, so the text is set last to be the one that stays.
        if (bytes.isEmpty()) {
            box->setPixmap(QPixmap());
            box->setText(QStringLiteral("Sin logo"));
            return;
        }
        box->setText(QString());
        box->setPixmap(logoThumbnail(bytes));
    });

    toggle("showLogo", QStringLiteral("Imprimir el logo en este documento"));
    auto* widthRow = new QWidget(m_editors);
    widthRow->setObjectName(QStringLiteral("designer-logo-width-row"));
    auto* line = new QHBoxLayout(widthRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QStringLiteral("Ancho"), widthRow));
    auto* slider = new QSlider(Qt::Horizontal, widthRow);
    slider->setObjectName(QStringLiteral("designer-logo-width"));
    slider->setRange(20, 100);
    slider->setSingleStep(5);
    slider->setPageStep(5);
    slider->setTickInterval(5);
    slider->setMinimumHeight(40);
    line->addWidget(slider, 1);
    auto* value = new QLabel(widthRow);
    value->setObjectName(QStringLiteral("designer-logo-width-value"));
    value->setMinimumWidth(48);
    line->addWidget(value);
    // Dragging passes through every whole number, so the value is rounded to the nearest step of
    // 5: 62 is stored as 60 and 63 as 65. The refresher below then moves the handle to the stored
    // step.
    connect(slider, &QSlider::valueChanged, this, [this](int moved) {
        const int stop = qRound(moved / 5.0) * 5;
        m_model->change([stop](Json& design) { design["logoWidth"] = stop; });
    });
    m_column->addWidget(widthRow);
    m_refreshers.append([this, widthRow, slider, value] {
        const Json& design = m_model->d();
        // Only the row is hidden when the logo is switched off; the stored width stays in the
        // design and is back when the switch is turned on.
        widthRow->setVisible(design_edits::isOn(design, "showLogo"));
        // A missing field reads as null, which is not an integer, so it shows 60. A fraction such
        // as 55.5 is not an integer either and shows 60 as well.
        const Json stored = design.value("logoWidth", Json());
        const int percent = stored.is_number_integer() ? stored.get<int>() : 60;
        // setValue would emit valueChanged, whose handler edits the design: merely showing a
        // document would mark it as changed.
        const QSignalBlocker quiet(slider);
        slider->setValue(percent);
        value->setText(QString::number(percent) + QStringLiteral(" %"));
    });
}

// Makes one row per header line: text, alignment, size, bold, up and remove. Typing and choosing
// go through change and leave the rows alone; moving, removing and adding go through restructure,
// because they alter which line stands at which index.
void TicketDesignerPage::headerEditor() {
    sectionTitle(QStringLiteral("Cabecera"),
                 QStringLiteral("Una línea con un dato vacío (por ejemplo, sin teléfono) no se imprime."));
    // A copy, so the references to its lines taken below stay valid throughout the building. The
    // closures do not use it; they find their line in the live design by index.
    const Json design = m_model->d();
    const int lines = design_edits::listSize(design, "header");
    // The closures made here are bound to the position, not to the line. After a removal or a move
    // the same index means another line, so all rows must then be made again. The loop also keeps
    // the const lookup of «header» from running when no lines were counted.
    for (int index = 0; index < lines; ++index) {
        const Json& line = design["header"][static_cast<std::size_t>(index)];
        auto* lineRow = new HeaderLineRow(m_editors);
        auto* controls = new QWidget(lineRow);
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        entry(
            numberedId(QStringLiteral("designer-header"), index), QStringLiteral("Línea %1").arg(index + 1),
            design_edits::textOf(line, "text"), 64,
            [this, index](const QString& typed) {
                // Must stay change: restructure would replace the field being typed in and take
                // away its focus and cursor at each keystroke.
                m_model->change([index, typed](Json& edited) {
                    design_edits::listEntry(edited, "header", index)["text"] = typed;
                });
            },
            lineRow, lineRow->row());
        ChoicePicker* align =
            designerCombo(m_prompts, numberedId(QStringLiteral("designer-header-align"), index),
                          QStringLiteral("Alineación"), alignOptions, controls);
        // The maximum with 0 turns a failed search into the first item, so a stored value outside
        // the options shows as «Izquierda».
        align->setCurrentIndex(
            std::max(0, align->findData(design_edits::textOf(line, "align", QStringLiteral("centro")))));
        ChoicePicker* size =
            designerCombo(m_prompts, numberedId(QStringLiteral("designer-header-size"), index),
                          QStringLiteral("Tamaño"), lineSizeOptions, controls);
        // An unset size asks for «normal», which is index 1. A value outside the options falls to
        // index 0, «Pequeña», and is not rewritten in the design until the user picks something.
        size->setCurrentIndex(
            std::max(0, size->findData(design_edits::textOf(line, "size", QStringLiteral("normal")))));
        // The two pickers differ only in the field they write, so they share the handler and the
        // key tells them apart.
        for (auto [combo, key] : {std::pair{align, "align"}, std::pair{size, "size"}}) {
            // A width that followed the choice moved the row's buttons after it.
            combo->keepWidestWidth();
            const std::string field(key);
            connect(combo, &ChoicePicker::activated, this, [this, combo, field, index](int chosen) {
                const QString stored = combo->itemData(chosen).toString();
                // The edit borrows the field and the value by reference, which holds because it
                // runs within this call.
                m_model->change(
                    [&](Json& edited) { design_edits::listEntry(edited, "header", index)[field] = stored; });
            });
            row->addWidget(combo);
        }
        auto* bold = new QToolButton(controls);
        bold->setObjectName(numberedId(QStringLiteral("designer-header-bold"), index));
        bold->setText(QStringLiteral("N"));
        bold->setToolTip(QStringLiteral("Negrita"));
        bold->setAccessibleName(QStringLiteral("Negrita"));
        bold->setCheckable(true);
        bold->setChecked(design_edits::isOn(line, "bold"));
        bold->setMinimumSize(48, 48);
        QFont heavy = bold->font();
        heavy.setBold(true);
        bold->setFont(heavy);
        // The click flips the checkable button by itself while toggleBold changes the design; the
        // refresher below then sets the button from the design, so the two cannot drift apart.
        connect(bold, &QToolButton::clicked, this, [this, index] {
            m_model->change([index](Json& edited) { design_edits::toggleBold(edited, index); });
        });
        m_refreshers.append([this, bold, index] {
            const QSignalBlocker quiet(bold);
            bold->setChecked(
                design_edits::isOn(design_edits::listEntryOf(m_model->d(), "header", index), "bold"));
        });
        row->addWidget(bold);
        QToolButton* up =
            designerIcon(Symbol::moveUp, numberedId(QStringLiteral("designer-header-up"), index),
                         QStringLiteral("Subir"), controls);
        // The first line has nowhere to go. There is no button for moving down: in A, B, C,
        // raising B is what lowers A and gives B, A, C.
        up->setEnabled(index > 0);
        connect(up, &QToolButton::clicked, this, [this, index] {
            m_model->restructure([index](Json& edited) { design_edits::moveHeaderLineUp(edited, index); });
        });
        row->addWidget(up);
        QToolButton* remove =
            designerIcon(Symbol::remove, numberedId(QStringLiteral("designer-header-remove"), index),
                         QStringLiteral("Quitar"), controls);
        // Removing a line shifts the ones after it, so the rows are remade; the old button is
        // deleted only later, which lets its click handler finish.
        connect(remove, &QToolButton::clicked, this, [this, index] {
            m_model->restructure(
                [index](Json& edited) { design_edits::removeListEntry(edited, "header", index); });
        });
        row->addWidget(remove);
        // Comes after entry has put the field in the same layout, so the controls stand to the
        // right of the field or, when stacked, below it.
        lineRow->setControls(controls);
        m_column->addWidget(lineRow);
    }
    // At the limit the button is left out rather than disabled. It returns after a removal,
    // because that remakes the section and this test runs again.
    if (lines < design_edits::maxHeaderLines) {
        QPushButton* add =
            sheetButton(QStringLiteral("Añadir línea"), QStringLiteral("designer-header-add"), m_editors);
        add->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
        add->setFlat(true);
        connect(add, &QPushButton::clicked, this,
                [this] { m_model->restructure([](Json& edited) { design_edits::addHeaderLine(edited); }); });
        m_column->addWidget(add, 0, Qt::AlignLeft);
    }
}

void TicketDesignerPage::itemsEditor() {
    sectionTitle(QStringLiteral("Título y artículos"));
    // The title's field is made with the text stored now and then only reports typing, which is
    // stored under «title» of the selected document.
    entry(QStringLiteral("designer-doc-title"), QStringLiteral("Título del documento"),
          design_edits::textOf(m_model->d(), "title"), 40, [this](const QString& typed) {
              m_model->change([&typed](Json& design) { design["title"] = typed; });
          });
    chips(QStringLiteral("Artículos"), "itemMode",
          {{"columnas", QStringLiteral("En columnas")}, {"lineas", QStringLiteral("En dos líneas")}});
    toggle("showUnitPrice", QStringLiteral("Precio por unidad"));
    toggle("showOptions", QStringLiteral("Opciones y notas de cada artículo"));
    toggle("uppercaseItems", QStringLiteral("Artículos en MAYÚSCULAS"));
    chips(QStringLiteral("Separador"), "separator",
          {{"guiones", QStringLiteral("Guiones - - -")},
           {"iguales", QStringLiteral("Iguales = = =")},
           {"puntos", QStringLiteral("Puntos · · ·")},
           {"linea", QStringLiteral("Línea continua")},
           {"ninguno", QStringLiteral("Sin separador")}});
    chips(QStringLiteral("Letra"), "fontSize", letterOptions());
    chips(QStringLiteral("Total"), "totalSize",
          {{"normal", QStringLiteral("Normal")},
           {"grande", QStringLiteral("Grande")},
           {"enorme", QStringLiteral("Enorme")}});
    // The widths are stored as numbers, not texts, and the chosen button is found by comparing
    // with a number.
    chips(QStringLiteral("Papel"), "width", {{58, QStringLiteral("58 mm")}, {80, QStringLiteral("80 mm")}});
    // A paper set for the ticket printer comes before the design's own width in the model, so the
    // note explains why choosing another width here does not alter the preview.
    if (const std::optional<int> paper = m_model->ticketPrinterWidth())
        note(QStringLiteral("En Impresión está configurado el papel de ") + QString::number(*paper) +
             QStringLiteral(" mm: es el que se usa."));
}

// Which switches exist depends on the kind. Plain conditions are enough, without refreshers,
// because a change of kind remakes the sections. A ticket gets the internal notice, the VAT
// breakdown and the payments; a «Pre-cuenta» gets only the VAT breakdown of these three; an
// invoice gets none of them.
void TicketDesignerPage::showEditor() {
    sectionTitle(QStringLiteral("Qué se muestra"));
    const QString kind = m_model->selectedKind();
    const bool ticket = kind == QLatin1String("ticket");
    if (ticket) {
        toggle("showInternalNotice", QStringLiteral("Aviso «Fiscal no conectado · Control interno»"));
        note(QStringLiteral(
            "Solo cambia los tickets nuevos. No activa ninguna conexión fiscal. Los históricos, la "
            "formación y la marca de reimpresión se conservan."));
    }
    toggle("showTable", QStringLiteral("Mesa o cuenta y tarifa"));
    toggle("showDate", QStringLiteral("Fecha y hora"));
    toggle("showWaiter", QStringLiteral("Camarero que atendió"));
    toggle("showRoundTimes", QStringLiteral("Hora de cada ronda"));
    note(QStringLiteral(
        "Las horas separan las consumiciones por ronda. Estos cambios solo se aplican a documentos "
        "nuevos."));
    toggle("showGuests", QStringLiteral("Comensales"));
    toggle("showNotes", QStringLiteral("Notas de la cuenta"));
    toggle("showItemCount", QStringLiteral("Recuento de artículos"));
    // The invoice has a note in place of the switch, so its breakdown cannot be turned off from
    // this page.
    if (kind == QLatin1String("factura"))
        note(QStringLiteral("La factura lleva siempre el desglose de IVA."));
    else
        toggle("showVat", QStringLiteral("Desglose de IVA"));
    if (ticket)
        toggle("showPayments", QStringLiteral("Formas de pago, entregado y cambio"));
}

// Makes one card per footer message: the text, seven day chips and two times. As with the header,
// closures are bound to an index, so adding and removing go through restructure.
void TicketDesignerPage::footerEditor() {
    sectionTitle(
        QStringLiteral("Mensajes del pie"),
        QStringLiteral("Sin días marcados sale todos los días; sin horas, todo el día. Ejemplo: «Martes, 2x1 "
                       "en cañas» solo el lunes de 18:00 a 23:59."));
    // Wednesday is X, as is usual in Spanish, to tell it apart from the M of «martes».
    static const QStringList dayLetters{QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("X"),
                                        QStringLiteral("J"), QStringLiteral("V"), QStringLiteral("S"),
                                        QStringLiteral("D")};
    const Json design = m_model->d();
    const int messages = design_edits::listSize(design, "footer");
    for (int index = 0; index < messages; ++index) {
        const Json& message = design["footer"][static_cast<std::size_t>(index)];
        auto* card = new QFrame(m_editors);
        card->setObjectName(numberedId(QStringLiteral("designer-footer-card"), index));
        card->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(10, 8, 10, 8);
        auto* first = new QHBoxLayout;
        // Captures only the page and the index, so it can be copied into the closures of the
        // fields and used long after this loop has ended.
        const auto editMessage = [this, index](const char* key, QString text) {
            const std::string field(key);
            m_model->change(
                [&](Json& edited) { design_edits::listEntry(edited, "footer", index)[field] = text; });
        };
        // The card is the parent and its first row takes the field, so the entry does not land in
        // the sections' column.
        entry(
            numberedId(QStringLiteral("designer-footer"), index), QStringLiteral("Mensaje %1").arg(index + 1),
            design_edits::textOf(message, "text"), 160,
            [editMessage](const QString& typed) { editMessage("text", typed); }, card, first);
        QToolButton* remove =
            designerIcon(Symbol::remove, numberedId(QStringLiteral("designer-footer-remove"), index),
                         QStringLiteral("Quitar"), card);
        connect(remove, &QToolButton::clicked, this, [this, index] {
            m_model->restructure(
                [index](Json& edited) { design_edits::removeListEntry(edited, "footer", index); });
        });
        first->addWidget(remove);
        column->addLayout(first);

        auto* second = new QWidget(card);
        auto* flow = new FlowLayout(second, 4);
        // Unlike the choice buttons of other sections, several days can be chosen at once: each
        // chip adds or takes out its own number, 1 for Monday to 7 for Sunday.
        for (int day = 1; day <= 7; ++day) {
            QPushButton* chip = sheetChip(
                dayLetters[day - 1],
                numberedId(numberedId(QStringLiteral("designer-footer-day"), index), day), second, 40);
            chip->setMaximumWidth(56);
            connect(chip, &QPushButton::clicked, this, [this, index, day] {
                m_model->change([index, day](Json& edited) {
                    Json& entry = design_edits::listEntry(edited, "footer", index);
                    // Read from the live design at the click, as other chips may have changed the
                    // list since this one was made. A missing list counts as empty, which by the
                    // section's help text means every day.
                    const Json days = entry.value("days", Json::array());
                    const bool chosen =
                        days.is_array() && std::find(days.begin(), days.end(), Json(day)) != days.end();
                    // With days 1 and 5 stored, a click on Friday finds 5 already chosen and asks
                    // for the list without it; a click on Tuesday asks for the list with 2 added.
                    entry["days"] = design_edits::daysWith(days, day, !chosen);
                });
            });
            // The chip's look comes only from the stored list, so it is right after a click as
            // well as after a rebuild.
            m_refreshers.append([this, chip, index, day] {
                const Json days =
                    design_edits::listEntryOf(m_model->d(), "footer", index).value("days", Json::array());
                setChipChosen(chip, days.is_array() &&
                                        std::find(days.begin(), days.end(), Json(day)) != days.end());
            });
            flow->addWidget(chip);
        }
        for (const auto& [key, label] :
             {std::pair{"from", QStringLiteral("Desde")}, std::pair{"to", QStringLiteral("Hasta")}}) {
            auto* time = new QWidget(second);
            auto* holder = new QHBoxLayout(time);
            holder->setContentsMargins(0, 0, 0, 0);
            // The keys are string literals, which last for the whole run, so the closure may keep
            // the bare pointer.
            const char* field = key;
            // Stored at each keystroke with the outer spaces cut off, so the design can hold a
            // half-typed time such as «18:» for a while. An empty field stores an empty text.
            QLineEdit* edit = entry(
                numberedId(QStringLiteral("designer-footer-") + QString::fromLatin1(key), index), label,
                design_edits::textOf(message, key), 0,
                [editMessage, field](const QString& typed) { editMessage(field, typed.trimmed()); }, time,
                holder);
            edit->setPlaceholderText(QStringLiteral("00:00"));
            time->setFixedWidth(80);
            flow->addWidget(time);
        }
        column->addWidget(second);
        m_column->addWidget(card);
    }
    // Works like the header's limit: the button is absent at the maximum and comes back when a
    // removal remakes the section.
    if (messages < design_edits::maxFooterMessages) {
        QPushButton* add =
            sheetButton(QStringLiteral("Añadir mensaje"), QStringLiteral("designer-footer-add"), m_editors);
        add->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
        add->setFlat(true);
        connect(add, &QPushButton::clicked, this, [this] {
            m_model->restructure([](Json& edited) { design_edits::addFooterMessage(edited); });
        });
        m_column->addWidget(add, 0, Qt::AlignLeft);
    }
}

// The fields depend on the QR type, so picking another type goes through restructure, while typing
// in the fields goes through change.
void TicketDesignerPage::qrEditor() {
    sectionTitle(QStringLiteral("Código QR al final"),
                 QStringLiteral("Para que dejen una reseña, se conecten al wifi o vean la carta."));
    // A design without a QR gives an empty object, and the type then falls back to «ninguno».
    const Json qr = m_model->d().value("qr", Json::object());
    const QString type = design_edits::textOf(qr, "type", QStringLiteral("ninguno"));
    ChoicePicker* types = designerCombo(m_prompts, QStringLiteral("designer-qr-type"),
                                        QStringLiteral("Código QR al final"), designerQrTypes, m_editors);
    types->setCurrentIndex(std::max(0, types->findData(type)));
    connect(types, &ChoicePicker::activated, this, [this, types](int chosen) {
        // Taken into a local before the edit, since restructure has the sections remade and this
        // picker removed from the page.
        const QString picked = types->itemData(chosen).toString();
        m_model->restructure([&picked](Json& design) { design_edits::setQrType(design, picked); });
    });
    m_column->addWidget(types);
    // Without a QR there is nothing more to fill in, so the section ends with the type picker.
    if (type == QLatin1String("ninguno"))
        return;
    const auto editQr = [this](const char* key, const QString& text) {
        const std::string field(key);
        m_model->change([&](Json& design) {
            // Looking up a missing «qr» creates a null. Replacing whatever is not an object with
            // an empty one makes sure the field below can be stored in it.
            if (!design["qr"].is_object())
                design["qr"] = Json::object();
            design["qr"][field] = text;
        });
    };
    // The default label serves the free text type; the other three types replace it.
    QString valueLabel = QStringLiteral("Texto");
    if (type == QLatin1String("wifi"))
        valueLabel = QStringLiteral("Nombre de la red (SSID)");
    else if (type == QLatin1String("resenas"))
        valueLabel = QStringLiteral("Enlace de reseñas (https://…)");
    else if (type == QLatin1String("web"))
        valueLabel = QStringLiteral("Enlace (web, Instagram, carta…)");
    // The same «value» field holds the network name, a link or a free text, depending on the type;
    // only its label differs.
    entry(QStringLiteral("designer-qr-value"), valueLabel, design_edits::textOf(qr, "value"), 0,
          [editQr](const QString& typed) { editQr("value", typed); });
    // The password has its own field in the design and is offered for the wifi type alone.
    if (type == QLatin1String("wifi"))
        entry(QStringLiteral("designer-qr-password"),
              QStringLiteral("Contraseña del wifi (vacía si es abierta)"),
              design_edits::textOf(qr, "password"), 0,
              [editQr](const QString& typed) { editQr("password", typed); });
    entry(QStringLiteral("designer-qr-caption"),
          QStringLiteral("Texto bajo el QR («¡Valóranos!», «Wifi gratis»…)"),
          design_edits::textOf(qr, "caption"), 60,
          [editQr](const QString& typed) { editQr("caption", typed); });
}

void TicketDesignerPage::copyEditor() {
    sectionTitle(QStringLiteral("Otros documentos"));
    auto* row = new QWidget(m_editors);
    auto* flow = new FlowLayout(row, 8);
    // The selected document is left out as a target: with the ticket shown, the buttons offer
    // «Copiar a pre-cuenta» and «Copiar a factura».
    for (const QString& kind : TicketDesignerModel::documentKinds()) {
        if (kind == m_model->selectedKind())
            continue;
        QPushButton* copy =
            sheetButton(QStringLiteral("Copiar a ") + TicketDesignerModel::kindLabel(kind).toLower(),
                        QStringLiteral("designer-copy-") + kind, row);
        // copyTo takes the kind by value, so the task keeps its own copy if the sections, and this
        // button with them, are remade before it ends.
        connect(copy, &QPushButton::clicked, this, [this, kind] { start(m_model->copyTo(kind)); });
        flow->addWidget(copy);
    }
    QPushButton* reset =
        sheetButton(QStringLiteral("Volver al diseño de fábrica"), QStringLiteral("designer-factory"), row);
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [this] { start(m_model->factoryReset()); });
    flow->addWidget(reset);
    m_column->addWidget(row);
}

// The only section for the preparation template. «showWaiter», «showGuests», «showItemCount» and
// «fontSize» are also fields of the documents, but with the template selected the switches and
// buttons read and write the template's own values.
void TicketDesignerPage::comandaEditor() {
    sectionTitle(QStringLiteral("Comanda"));
    toggle("showWaiter", QStringLiteral("Camarero"));
    toggle("showGuests", QStringLiteral("Comensales"));
    toggle("showTime", QStringLiteral("Fecha y hora"));
    toggle("showItemCount", QStringLiteral("Recuento «Barra: 5 artículos»"));
    toggle("uppercase", QStringLiteral("Artículos en MAYÚSCULAS"));
    chips(QStringLiteral("Letra"), "fontSize", letterOptions());
    note(QStringLiteral("El ancho de cada comanda se elige en Impresión, por destino (58 u 80 mm)."));
}

} // namespace norvan
