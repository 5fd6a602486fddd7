/*
 * Builds the options sheet of one article on top of ProductDetailsModel, which holds the edited
 * values. The code, order, favourite and recipe controls are created once, while everything below
 * them is thrown away and rebuilt by redraw whenever the model reports a change. Controls write to
 * the model and the rebuilt part reads it back, so the widgets hold no state of their own except
 * which sections are open, kept in m_open by section key. Saving and the sub-editors run as main
 * flows, and a successful save finishes the sheet with true, which showProductDetails hands to its
 * caller.
 */
#include "presentation/catalogue/product_details_dialog.h"

#include "data/store/pos_store.h"
#include "domain/json_fields.h"
#include "domain/product_details.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/catalogue/happy_hour_dialog.h"
#include "presentation/catalogue/stock_recipe_editor.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/window/terminal_window.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kDetailsWidth = 680;

// One chip of the default course row: the number is what goes into the model's course and into the
// chip's object name, the label is only shown.
struct CourseChoice {
    qint64 course;
    const char* label;
};
constexpr CourseChoice kCourseChoices[] = {{0, "Bebida"}, {1, "Entrante"}, {2, "Principal"}, {3, "Postre"}};

// Plain text is forced because captions also carry group and destination names from stored data,
// which Qt would otherwise render as rich text if they looked like markup.
QLabel* detailsCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Adds the caption and the field to the column in that order. The key becomes the object name,
// which showRefusal uses to find the code field again.
QLineEdit* detailsField(const QString& label, const QString& key, const QString& text, QWidget* parent,
                        QVBoxLayout* column) {
    column->addWidget(detailsCaption(label, parent));
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(key);
    edit->setMinimumHeight(52);
    column->addWidget(edit);
    return edit;
}

} // namespace

// Fills the sheet from top to bottom, then gives the model its editors, and only then connects and
// loads it. The rebuilt part does not exist until the first redraw.
ProductDetailsDialog::ProductDetailsDialog(PosStore& store, Prompts& prompts, Product product,
                                           QWidget* parent)
    : Sheet(parent), m_store(store),
      m_model(new ProductDetailsModel(store, prompts, std::move(product), this)) {
    setObjectName(QStringLiteral("productDetailsDialog"));
    setDismissible(false);
    QVBoxLayout* layout = dialogLayout(this, QStringLiteral("Opciones · ") + m_model->product().name);
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(detailsCaption(QStringLiteral("Fiscal no conectado"), content));
    QLineEdit* code = detailsField(QStringLiteral("Código / PLU"), QStringLiteral("details-code"),
                                   m_model->code, content, column);
    // Assigns the model's field directly and asks for no redraw, so typing does not rebuild the
    // part below on each key.
    connect(code, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->code = text; });
    QLineEdit* order = detailsField(QStringLiteral("Orden en botonera"), QStringLiteral("details-order"),
                                    m_model->order, content, column);
    order->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(order, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->order = text; });
    auto* favorite = new QCheckBox(QStringLiteral("Favorito"), content);
    favorite->setObjectName(QStringLiteral("details-favorite"));
    favorite->setMinimumHeight(48);
    // Set before the connection, so showing the stored value does not count as a tick by the user.
    favorite->setChecked(m_model->favorite());
    connect(favorite, &QCheckBox::toggled, this, [this](bool on) { m_model->setFavorite(on); });
    column->addWidget(favorite);
    m_recipe = sheetButton(QStringLiteral("Escandallo y consumo de ingredientes"),
                           QStringLiteral("details-recipe"), content);
    m_recipe->setIcon(symbolIcon(Symbol::storage, palette().color(QPalette::ButtonText)));
    m_recipe->setMinimumSize(56, 56);
    connect(m_recipe, &QPushButton::clicked, this, [this] { start(m_model->recipe()); });
    column->addWidget(m_recipe, 0, Qt::AlignLeft);

    // A fixed holder for the rebuilt part: redraw swaps the widget inside it, so the part keeps
    // its place between the recipe button and the error line.
    auto* part = new QWidget(content);
    m_partColumn = new QVBoxLayout(part);
    m_partColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(part);
    m_error = sheetError(QStringLiteral("details-error"), content);
    column->addWidget(m_error);
    column->addStretch();
    // Takes all the spare height; the buttons are added to the outer layout, so they stay in view
    // while the content scrolls.
    layout->addWidget(sheetScroll(content, kDetailsWidth, this), 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("details-cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(m_cancel);
    m_save = filledSheetButton(QStringLiteral("Guardar opciones"), QStringLiteral("details-save"), this);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QPointer<ProductDetailsDialog> self(this);
        // Captures nothing and takes what it needs as parameters, because a coroutine copies its
        // parameters into its own frame, while captures would die with this lambda when the click
        // handler returns.
        auto flow = [](QPointer<ProductDetailsDialog> dialog, QCoro::Task<bool> saving) -> QCoro::Task<void> {
            const bool saved = co_await std::move(saving);
            // The sheet may have been destroyed while the save ran; then nobody is left to finish
            // or to show a refusal.
            if (!dialog)
                co_return;
            if (saved)
                dialog->finish(true);
            else
                dialog->showRefusal();
        };
        startMainFlow(flow(self, m_model->save()), m_store.databasePath());
    });
    actions->addWidget(m_save);
    layout->addLayout(actions);

    // The sub-dialogs open over the same window as this one.
    const QPointer<ProductDetailsDialog> self(this);
    // Taken as addresses so the editors below can capture them by value; the store and the prompts
    // must therefore outlive the model that keeps those editors.
    Prompts* asked = &prompts;
    PosStore* shared = &store;
    // Answers no band when the dialog or its window is gone, the same as an optional left empty by
    // the band dialog. After the wait only the local result is read, not the captures.
    m_model->setBandEditor([self, asked](HappyHourRequest request) -> QCoro::Task<std::optional<Json>> {
        TerminalWindow* window = self ? TerminalWindow::of(self) : nullptr;
        if (!window)
            co_return std::nullopt;
        const std::optional<Json> band =
            co_await showHappyHour(window->navigator(), *asked, std::move(request));
        co_return band;
    });
    // Same pattern for the recipe, with false standing for nothing stored when there is no window
    // to open over.
    m_model->setRecipeEditor([self, shared, asked](Product edited) -> QCoro::Task<bool> {
        TerminalWindow* window = self ? TerminalWindow::of(self) : nullptr;
        if (!window)
            co_return false;
        const bool stored =
            co_await showStockRecipeEditor(window->navigator(), *shared, *asked, std::move(edited));
        co_return stored;
    });
    // Connected before load, because the constructor never calls redraw itself: the part below the
    // recipe button first appears through this signal.
    connect(m_model, &ProductDetailsModel::changed, this, &ProductDetailsDialog::redraw);
    m_model->load();
}

// Common way for the buttons to run a model task, so each one is started with the same database
// path as the save.
void ProductDetailsDialog::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_store.databasePath());
}

// Leads the user to what a refused save complains about. The match is on the exact error text, so
// rewording a message in the model without changing it here loses the jump; other errors reveal
// only the error line.
void ProductDetailsDialog::showRefusal() {
    const std::optional<QString>& error = m_model->error();
    if (!error)
        return;
    // The field or the section the refusal names; a folded section opens.
    QString field;
    bool section = false;
    // The code field stands outside the folding sections, so it needs no opening, unlike the two
    // cases below.
    if (*error == QStringLiteral("El código o PLU ya existe.")) {
        field = QStringLiteral("details-code");
    } else if (*error == QStringLiteral("Selecciona al menos un destino de preparación.")) {
        field = QStringLiteral("details-destinations");
        section = true;
    } else if (*error == QStringLiteral("Revisa los formatos; no pueden duplicarse.")) {
        field = QStringLiteral("details-formats");
        section = true;
    }
    // Whether a body shows is decided when its section is built, so adding the key has no effect
    // until the redraw. A section already open is left alone, which spares a rebuild.
    if (section && !m_open.contains(field)) {
        m_open.insert(field);
        redraw();
    }
    // The part a redraw replaced lingers, hidden, until it is deleted.
    QWidget* named = nullptr;
    if (!field.isEmpty())
        for (QWidget* candidate : findChildren<QWidget*>(field))
            if (candidate->isVisible())
                named = candidate;
    revealRefusal(m_error, named);
}

// Replaces the whole changing part and refreshes the error line and the buttons. It often runs
// from a click on a button inside the old part, so that part is hidden and deleted later instead
// of being destroyed under its own signal.
void ProductDetailsDialog::redraw() {
    if (m_part) {
        m_partColumn->removeWidget(m_part);
        m_part->hide();
        m_part->deleteLater();
    }
    m_part = editedPart();
    m_partColumn->addWidget(m_part);
    const std::optional<QString>& error = m_model->error();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // While a save runs, the recipe, cancel and save buttons are disabled, which stops a second
    // save or a cancel from being clicked halfway; a later redraw enables them again.
    const bool idle = !m_model->saving();
    m_recipe->setEnabled(idle);
    m_cancel->setEnabled(idle);
    m_save->setEnabled(idle);
    fitContent(m_part);
}

// A header button over a body that folds. The key does two jobs: it names the header for lookup
// and marks the section as open in m_open, so it must be the same on every redraw or the section
// would fold by itself. The body may come without a parent, as it is adopted here.
QWidget* ProductDetailsDialog::section(const QString& title, const QString& key, QWidget* body,
                                       QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const bool open = m_open.contains(key);
    auto* header = new QToolButton(box);
    header->setObjectName(key);
    header->setText(title);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setIcon(symbolIcon(open ? Symbol::fold : Symbol::unfold, palette().color(QPalette::ButtonText)));
    header->setMinimumHeight(48);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(header, &QToolButton::clicked, this, [this, key] {
        // QSet's remove tells whether the key was there: an open section is closed by it, and a
        // closed one falls through to the insert.
        if (!m_open.remove(key))
            m_open.insert(key);
        redraw();
    });
    column->addWidget(header);
    // Parent first, then visibility: setParent hides a widget, and showing one that has no parent
    // would open it as a window of its own.
    body->setParent(box);
    body->setVisible(open);
    column->addWidget(body);
    return box;
}

// A tick box beside any label widget, which the row adopts, so callers can pass a label without a
// parent.
QWidget* ProductDetailsDialog::tickRow(const QString& key, bool ticked, QWidget* label,
                                       std::function<void(bool)> toggled, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* tick = new QCheckBox(row);
    tick->setObjectName(key);
    tick->setMinimumSize(48, 48);
    // Set before connecting; otherwise every redraw would call the callback for each ticked row
    // and write to the model while the part is being built from it.
    tick->setChecked(ticked);
    connect(tick, &QCheckBox::toggled, this, std::move(toggled));
    line->addWidget(tick, 0, Qt::AlignVCenter);
    label->setParent(row);
    line->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}

// A wide button that opens the entry and a small one that removes it, named by the key and by the
// key plus "-remove". Formats and bands share it.
QWidget* ProductDetailsDialog::listRow(const QString& key, const QString& title, const QString& removeTip,
                                       std::function<void()> open, std::function<void()> remove,
                                       QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QPushButton* opener = sheetButton(title, key, row);
    opener->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px;"));
    connect(opener, &QPushButton::clicked, this, std::move(open));
    line->addWidget(opener, 1);
    auto* drop = new QToolButton(row);
    drop->setObjectName(key + QStringLiteral("-remove"));
    drop->setToolTip(removeTip);
    drop->setIcon(symbolIcon(Symbol::remove, palette().color(QPalette::ButtonText)));
    drop->setFixedSize(48, 48);
    connect(drop, &QToolButton::clicked, this, std::move(remove));
    line->addWidget(drop);
    return row;
}

// Builds the changing part afresh from the model's current values. Nothing is carried over from
// the previous widgets, so a value must be in the model, or in m_open for the folds, to survive a
// redraw.
QWidget* ProductDetailsDialog::editedPart() {
    // The parent is the holder made in the constructor, which m_partColumn lays out.
    auto* part = new QWidget(m_partColumn->parentWidget());
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QColor ink = palette().color(QPalette::ButtonText);

    auto* colors = new QWidget(part);
    auto* colorRow = new QHBoxLayout(colors);
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->setSpacing(8);
    // Colour 0 means the article has none of its own and takes the family's.
    QPushButton* familyColor =
        sheetButton(QStringLiteral("Color de familia"), QStringLiteral("details-color-0"), colors);
    connect(familyColor, &QPushButton::clicked, this, [this] { m_model->setColor(0); });
    colorRow->addWidget(familyColor);
    for (const qint64 color : ProductDetailsModel::colors()) {
        QPushButton* swatch =
            sheetButton(color == m_model->color() ? QStringLiteral("✓ Color") : QStringLiteral("Color"),
                        QStringLiteral("details-color-") + QString::number(color), colors);
        // The number is ARGB; an opaque colour is above the signed 32-bit range, hence the
        // unsigned cast. Alpha 51 of 255 leaves a 20% tint: 0xFF336699 becomes #33336699, which
        // keeps the button's text readable.
        QColor tint = QColor::fromRgba(quint32(color));
        tint.setAlpha(51);
        swatch->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; }").arg(tint.name(QColor::HexArgb)));
        connect(swatch, &QPushButton::clicked, this, [this, color] { m_model->setColor(color); });
        colorRow->addWidget(swatch);
    }
    column->addWidget(colors);

    column->addWidget(detailsCaption(QStringLiteral("Pase por defecto"), part));
    auto* courses = new QWidget(part);
    auto* courseRow = new QHBoxLayout(courses);
    courseRow->setContentsMargins(0, 0, 0, 0);
    courseRow->setSpacing(8);
    for (const CourseChoice& choice : kCourseChoices) {
        QPushButton* chip =
            sheetChip(QString::fromUtf8(choice.label),
                      QStringLiteral("details-course-") + QString::number(choice.course), courses);
        setChipChosen(chip, m_model->course == choice.course);
        const qint64 course = choice.course;
        // The course is a plain field whose assignment signals nothing, so the redraw that moves
        // the chosen mark is called by hand.
        connect(chip, &QPushButton::clicked, this, [this, course] {
            m_model->course = course;
            redraw();
        });
        courseRow->addWidget(chip);
    }
    courseRow->addStretch();
    column->addWidget(courses);

    // Made without a parent, like the other section bodies below; section puts it into its box.
    auto* allergens = new QWidget;
    auto* allergenColumn = new QVBoxLayout(allergens);
    allergenColumn->setContentsMargins(0, 0, 0, 0);
    for (const QString& allergen : allergenLabels())
        allergenColumn->addWidget(tickRow(
            QStringLiteral("details-allergen-") + allergen, m_model->allergies().contains(allergen),
            new AllergenLabel(allergen, false),
            [this, allergen](bool on) { m_model->setAllergen(allergen, on); }, allergens));
    column->addWidget(
        section(QStringLiteral("Alérgenos"), QStringLiteral("details-allergens"), allergens, part));

    auto* groups = new QWidget;
    auto* groupColumn = new QVBoxLayout(groups);
    groupColumn->setContentsMargins(0, 0, 0, 0);
    for (const Json& group : m_model->groups()) {
        const QString id = jsonTextForm(group.value("id", Json()));
        // Shows the group's limits after its name: name "Salsas", min 0 and max 2 give "Salsas ·
        // 0–2".
        const QString title = jsonTextForm(group.value("name", Json())) + QStringLiteral(" · ") +
                              jsonTextForm(group.value("min", Json())) + QStringLiteral("–") +
                              jsonTextForm(group.value("max", Json()));
        // The tick works by the group's id, not by its position, so it does not depend on the
        // order of the list.
        groupColumn->addWidget(tickRow(
            QStringLiteral("details-group-") + id, m_model->groupIds().contains(id),
            detailsCaption(title, nullptr), [this, id](bool on) { m_model->setGroup(id, on); }, groups));
    }
    column->addWidget(
        section(QStringLiteral("Grupos de modificadores"), QStringLiteral("details-groups"), groups, part));

    auto* destinations = new QWidget;
    auto* destinationColumn = new QVBoxLayout(destinations);
    destinationColumn->setContentsMargins(0, 0, 0, 0);
    // An article needs at least one of these ticked to be saved; showRefusal opens this section
    // when the model refuses for that reason.
    for (const Json& destination : m_model->destinations()) {
        const QString id = jsonTextForm(destination.value("id", Json()));
        destinationColumn->addWidget(tickRow(
            QStringLiteral("details-destination-") + id, m_model->destIds().contains(id),
            detailsCaption(jsonTextForm(destination.value("name", Json())), nullptr),
            [this, id](bool on) { m_model->setDestination(id, on); }, destinations));
    }
    column->addWidget(section(QStringLiteral("Destinos de preparación"),
                              QStringLiteral("details-destinations"), destinations, part));

    auto* formats = new QWidget;
    auto* formatColumn = new QVBoxLayout(formats);
    formatColumn->setContentsMargins(0, 0, 0, 0);
    // A reference into the model, used only while the rows are built; the callbacks keep a copy of
    // the format or its index, since the list may change before a click.
    const QList<Json>& held = m_model->formats();
    for (int index = 0; index < held.size(); ++index) {
        const Json format = held[index];
        // Editing passes the format itself, but removing passes its position, so two formats that
        // look alike can be told apart. The position is right only as long as the rows match the
        // model's list, so a change to that list needs a redraw.
        formatColumn->addWidget(listRow(
            QStringLiteral("details-format-") + QString::number(index),
            jsonTextForm(format.value("name", Json())), QStringLiteral("Quitar formato"),
            [this, format] { start(m_model->editFormat(format)); },
            [this, index] { m_model->removeFormat(index); }, formats));
    }
    QPushButton* addFormat =
        sheetButton(QStringLiteral("Añadir formato"), QStringLiteral("details-add-format"), formats);
    addFormat->setIcon(symbolIcon(Symbol::add, ink));
    // No format given means a new one; the same editor serves both cases.
    connect(addFormat, &QPushButton::clicked, this, [this] { start(m_model->editFormat(std::nullopt)); });
    formatColumn->addWidget(addFormat, 0, Qt::AlignLeft);
    column->addWidget(section(QStringLiteral("Formatos · precio por tarifa"),
                              QStringLiteral("details-formats"), formats, part));

    QPushButton* prices =
        sheetButton(QStringLiteral("Precios de todas las tarifas"), QStringLiteral("details-prices"), part);
    connect(prices, &QPushButton::clicked, this, [this] { start(m_model->editPrices()); });
    column->addWidget(prices, 0, Qt::AlignLeft);

    const QList<Json> bands = m_model->bands();
    // Bands follow the formats' pattern, opened by copy and removed by position, but stand outside
    // any folding section and so are always in view.
    for (int index = 0; index < bands.size(); ++index) {
        const Json band = bands[index];
        column->addWidget(listRow(
            QStringLiteral("details-band-") + QString::number(index), m_model->bandTitle(band),
            QStringLiteral("Quitar franja"), [this, band] { start(m_model->happyHour(band)); },
            [this, index] { m_model->removeBand(index); }, part));
    }
    QPushButton* addBand = sheetButton(QStringLiteral("Añadir franja horaria · happy hour"),
                                       QStringLiteral("details-add-band"), part);
    addBand->setIcon(symbolIcon(Symbol::add, ink));
    connect(addBand, &QPushButton::clicked, this, [this] { start(m_model->happyHour(std::nullopt)); });
    column->addWidget(addBand, 0, Qt::AlignLeft);
    return part;
}

// Opens the sheet and waits for its answer: true after a successful save. Without a navigator it
// answers false before any dialog is created, and an answer that holds no value also reads as
// false.
QCoro::Task<bool> showProductDetails(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                     Product product) {
    if (!navigator)
        co_return false;
    const QVariant answer =
        co_await navigator->showSheet(new ProductDetailsDialog(store, prompts, std::move(product)));
    co_return answer.toBool();
}

} // namespace norvan
