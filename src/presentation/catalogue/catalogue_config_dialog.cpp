/*
 * Edits one catalogue record, a family, a tariff or a modifier group, in a sheet whose fields
 * depend on the kind. The constructor lays out the typed fields and buttons once; the choices that
 * change with a tap are rebuilt by redraw through kindPart. Values go into the model as they are
 * entered, and the model saves or archives. Both of those pass through run, which closes the sheet
 * on success or shows the refusal beside its field. Leaving goes through dismiss, which asks the
 * model about discarding before it closes.
 */
#include "presentation/catalogue/catalogue_config_dialog.h"

#include "data/store/pos_store.h"
#include "domain/json_fields.h"
#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kFormWidth = 560;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names from the store are shown literally; with automatic detection, a text that looks like
    // markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The field a refusal of the store names, by its key; empty when it names none.
QString refusedField(const QString& sentence) {
    // The match is on the whole sentence, so a refusal worded differently by even one character
    // finds no field and is then shown without one. The values are object names given to the
    // inputs in the constructor. The hash is static and built on the first call only.
    static const QHash<QString, QString> fields{
        {QStringLiteral("Indica nombre y destino."), QStringLiteral("config-name")},
        {QStringLiteral("Esta familia ya existe. Edita la existente."), QStringLiteral("config-name")},
        {QStringLiteral("Completa el nombre."), QStringLiteral("config-name")},
        {QStringLiteral("Ya existe una opción con este nombre."), QStringLiteral("config-name")},
        {QStringLiteral("Revisa mínimo, máximo y opciones del grupo."), QStringLiteral("config-min")},
    };
    return fields.value(sentence);
}

// The given alpha replaces the one stored in the colour: 0xFF2196F3 with alpha 51 gives
// "#332196f3", a light tint, and with the default 255 it gives "#ff2196f3".
QString hexColor(qint64 argb, int alpha = 255) {
    QColor color = QColor::fromRgba(quint32(argb));
    color.setAlpha(alpha);
    return color.name(QColor::HexArgb);
}

} // namespace

// The record is absent when something new is created. The model is a child of the dialog, so
// handlers that capture this can use it for as long as the dialog lives.
CatalogueConfigDialog::CatalogueConfigDialog(PosStore& store, Prompts& prompts, QString kind,
                                             std::optional<Json> record, QWidget* parent)
    : Sheet(parent), m_store(store),
      m_model(new ConfigDialogModel(store, prompts, std::move(kind), std::move(record), this)) {
    setObjectName(QStringLiteral("catalogueConfigDialog"));
    setDismissible(false);
    QVBoxLayout* layout = dialogLayout(this, m_model->title());
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    column->addWidget(caption(QStringLiteral("Fiscal no conectado"), content));
    column->addWidget(caption(QStringLiteral("Nombre"), content));
    auto* name = new QLineEdit(m_model->name, content);
    name->setObjectName(QStringLiteral("config-name"));
    name->setMinimumHeight(52);
    // Connected after the initial text is set, so filling the field does not count as typing. The
    // text inputs are not rebuilt by redraw, which keeps the cursor in place.
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) { m_model->name = text; });
    column->addWidget(name);

    const QString kindName = m_model->kind();
    if (kindName == QLatin1String("family")) {
        // Needs no connect here: numberField links the position to the model by its key. The
        // minimum and maximum below are linked by the caller from the returned field.
        numberField(QStringLiteral("Orden de familia"), QStringLiteral("config-position"), m_model->position,
                    content, column);
    } else if (kindName == QLatin1String("tariff")) {
        column->addWidget(
            caption(QStringLiteral(
                        "El nombre puede ser corto («T1», «Happy hour»…). Se ve en el botón «Tarifa» de la "
                        "venta, en las líneas y en el ticket. El color marca de un vistazo qué tarifa está "
                        "en uso."),
                    content));
    } else if (kindName == QLatin1String("modifier")) {
        auto* bounds = new QWidget(content);
        auto* row = new QHBoxLayout(bounds);
        row->setContentsMargins(0, 0, 0, 0);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        row->addLayout(left);
        row->addLayout(right);
        QLineEdit* minimum = numberField(QStringLiteral("Mínimo · 0 opcional"), QStringLiteral("config-min"),
                                         m_model->minimum, bounds, left);
        connect(minimum, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_model->minimum = text; });
        QLineEdit* maximum = numberField(QStringLiteral("Máximo"), QStringLiteral("config-max"),
                                         m_model->maximum, bounds, right);
        connect(maximum, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_model->maximum = text; });
        column->addWidget(bounds);
    }
    // An empty holder that reserves the place between the fixed fields and the error. Redraw puts
    // the current kind part into it and takes the old one out.
    auto* part = new QWidget(content);
    m_partColumn = new QVBoxLayout(part);
    m_partColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(part);
    m_error = sheetRefusal(QStringLiteral("config-error"), content);
    column->addWidget(m_error);
    column->addStretch();
    layout->addWidget(sheetScroll(content, kFormWidth, this), 1);

    auto* actions = new QHBoxLayout;
    // The button exists only for a record that can be archived, which is why redraw tests the
    // pointer before it enables or disables it.
    if (m_model->canArchive()) {
        m_archive = sheetButton(QStringLiteral("Archivar · conservar historial"),
                                QStringLiteral("config-archive"), this);
        connect(m_archive, &QPushButton::clicked, this, [this] { run(m_model->archive()); });
        actions->addWidget(m_archive);
    }
    actions->addStretch();
    m_cancel = sheetButton(QStringLiteral("Cancelar"), QStringLiteral("config-cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { dismiss(); });
    actions->addWidget(m_cancel);
    m_save = filledSheetButton(QStringLiteral("Guardar"), QStringLiteral("config-save"), this);
    connect(m_save, &QPushButton::clicked, this, [this] { run(m_model->save()); });
    actions->addWidget(m_save);
    layout->addLayout(actions);

    // Connected before the load so that its changes reach redraw. Families need their destinations
    // and modifiers their options from the model; the tariff part uses a fixed set of colours, so
    // it is drawn at once.
    connect(m_model, &ConfigDialogModel::changed, this, &CatalogueConfigDialog::redraw);
    if (kindName == QLatin1String("family") || kindName == QLatin1String("modifier"))
        m_model->load();
    else
        redraw();
}

QLineEdit* CatalogueConfigDialog::numberField(const QString& label, const QString& key, const QString& text,
                                              QWidget* parent, QVBoxLayout* column) {
    column->addWidget(caption(label, parent));
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(key);
    edit->setMinimumHeight(52);
    // This is a hint for on-screen keyboards and does not filter what is typed. The value travels
    // to the model as text, not as a number.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    if (key == QLatin1String("config-position"))
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& typed) { m_model->position = typed; });
    column->addWidget(edit);
    return edit;
}

void CatalogueConfigDialog::dismiss() {
    // Cancel does nothing while a save runs, while the discard question is already open or after
    // the sheet has given its answer.
    if (m_model->saving() || m_asking || answered())
        return;
    // Set before the flow starts, so a second press during the question returns above instead of
    // asking twice.
    m_asking = true;
    // The dialog comes in as a parameter, not as a capture, because the coroutine's frame keeps
    // parameters alive after this lambda object is gone.
    auto flow = [](QPointer<CatalogueConfigDialog> dialog) -> QCoro::Task<void> {
        const bool discard = co_await dialog->m_model->confirmDiscard();
        // The sheet may have been destroyed while the question was open, so nothing of it is
        // touched before this test.
        if (!dialog)
            co_return;
        dialog->m_asking = false;
        // The qualified call reaches the base class, which closes the sheet. A plain dismiss()
        // would come back to this method and ask again.
        if (discard)
            dialog->Sheet::dismiss();
    };
    startMainFlow(flow(QPointer<CatalogueConfigDialog>(this)), m_store.databasePath());
}

// Takes a save or archive already called on the model and waits for its result. True finishes the
// sheet with true; false with an error shows the error; false without one leaves the sheet open as
// it was.
void CatalogueConfigDialog::run(QCoro::Task<bool> task) {
    const QPointer<CatalogueConfigDialog> self(this);
    auto flow = [](QPointer<CatalogueConfigDialog> dialog, QCoro::Task<bool> done) -> QCoro::Task<void> {
        // A task can only be moved, not copied, so it is handed over to the await here.
        const bool finished = co_await std::move(done);
        if (!dialog)
            co_return;
        if (finished) {
            dialog->finish(true);
        } else if (const std::optional<QString>& error = dialog->m_model->error()) {
            // "Completa el nombre." maps to config-name, and findChild then yields the name input.
            // A sentence outside the table gives a null field, and only the message is revealed.
            const QString field = refusedField(*error);
            dialog->revealRefusal(dialog->m_error,
                                  field.isEmpty() ? nullptr : dialog->findChild<QWidget*>(field));
        }
    };
    startMainFlow(flow(self, std::move(task)), m_store.databasePath());
}

void CatalogueConfigDialog::redraw() {
    // There is no old part on the first call. Later ones often start from a click inside it, so it
    // is hidden now and deleted from the event loop, not under the handler still running.
    if (m_part) {
        m_partColumn->removeWidget(m_part);
        m_part->hide();
        m_part->deleteLater();
    }
    m_part = kindPart();
    m_partColumn->addWidget(m_part);
    const std::optional<QString>& error = m_model->error();
    // Follows the model on each redraw, so an old refusal disappears as soon as the model holds no
    // error.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // While saving, all the buttons are locked and the save button's text shows the progress; the
    // same redraw restores them once the model is idle.
    const bool idle = !m_model->saving();
    if (m_archive)
        m_archive->setEnabled(idle);
    m_cancel->setEnabled(idle);
    m_save->setEnabled(idle);
    m_save->setText(idle ? QStringLiteral("Guardar") : QStringLiteral("Guardando…"));
    // Comes last, when the new part is in its column and its content is complete.
    fitContent(m_part);
}

// Builds only what depends on model state, as a fresh widget with the present choice marked. A
// kind without a branch gets an empty widget, so redraw always has something to place.
QWidget* CatalogueConfigDialog::kindPart() {
    auto* part = new QWidget(m_partColumn->parentWidget());
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString kind = m_model->kind();
    if (kind == QLatin1String("family")) {
        auto* chips = new QWidget(part);
        auto* flow = new FlowLayout(chips, 8);
        // A missing id or name becomes a JSON null and goes through the same text conversion as a
        // present one.
        for (const Json& destination : m_model->destinations()) {
            const QString id = jsonTextForm(destination.value("id", Json()));
            QPushButton* chip = sheetChip(jsonTextForm(destination.value("name", Json())),
                                          QStringLiteral("config-destination-") + id, chips);
            setChipChosen(chip, id == m_model->destination);
            // Assigning the model's field signals nothing, so the handler redraws to move the
            // mark. The id is copied, because the loop's JSON reference is not kept. The colour
            // buttons below work in the same way.
            connect(chip, &QPushButton::clicked, this, [this, id] {
                m_model->destination = id;
                redraw();
            });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
        auto* colors = new QWidget(part);
        auto* row = new QHBoxLayout(colors);
        row->setContentsMargins(0, 0, 0, 0);
        for (const qint64 color : ConfigDialogModel::familyColors()) {
            QPushButton* button =
                sheetButton(color == m_model->color ? QStringLiteral("✓") : QStringLiteral("Color"),
                            QStringLiteral("family-color-") + QString::number(color), colors);
            // Alpha 51 of 255 is a fifth of full strength, so the button's text stays readable
            // over the colour.
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; }").arg(hexColor(color, 51)));
            connect(button, &QPushButton::clicked, this, [this, color] {
                m_model->color = color;
                redraw();
            });
            row->addWidget(button);
        }
        column->addWidget(colors);
    } else if (kind == QLatin1String("tariff")) {
        auto* colors = new QWidget(part);
        auto* row = new QHBoxLayout(colors);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        for (const qint64 color : ConfigDialogModel::tariffColors()) {
            // The style sheet makes a circle: 48px of content plus a 3px border on both sides is
            // 54px, and the 27px radius is half of that. The unchosen swatch has a transparent
            // border of the same width, so choosing one does not shift the row.
            auto* swatch = new QToolButton(colors);
            swatch->setObjectName(QStringLiteral("tariff-color-") + QString::number(color));
            const bool chosen = color == m_model->color;
            swatch->setText(chosen ? QStringLiteral("✓") : QString());
            // The size in the style sheet: a polish replaces a fixed size with the sheet's minimum,
            // which left the swatches 20 px wide.
            swatch->setStyleSheet(themed(
                QStringLiteral(
                    "QToolButton { background: %1; color: {onFilled}; font-weight: bold; border-radius: "
                    "27px; border: %2; min-width: 48px; max-width: 48px; min-height: 48px; "
                    "max-height: 48px; padding: 0px; }")
                    .arg(hexColor(color), chosen ? QStringLiteral("3px solid palette(window-text)")
                                                 : QStringLiteral("3px solid transparent"))));
            connect(swatch, &QToolButton::clicked, this, [this, color] {
                m_model->color = color;
                redraw();
            });
            row->addWidget(swatch);
        }
        row->addStretch();
        column->addWidget(colors);
    } else if (kind == QLatin1String("modifier")) {
        int index = 0;
        for (const Json& option : m_model->options()) {
            auto* row = new QWidget(part);
            // Names count from zero in the model's order, and the inner widgets derive theirs from
            // the row: the first option has config-option-0 and config-option-0-edit.
            row->setObjectName(QStringLiteral("config-option-") + QString::number(index++));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(caption(jsonTextForm(option.value("name", Json())), row));
            // A missing list counts as empty, and a value that is not an array is skipped, so such
            // an option shows an empty line here.
            const Json allergens = option.value("allergens", Json::array());
            QStringList names;
            if (allergens.is_array())
                for (const Json& allergen : allergens)
                    names.append(jsonTextForm(allergen));
            texts->addWidget(caption(names.join(QStringLiteral(", ")), row));
            // Options without supplements get no extra label, so their rows stay lower.
            if (const QString supplements = optionSupplements(option, m_model->tariffs());
                !supplements.isEmpty()) {
                QLabel* shown = caption(supplements, row);
                shown->setObjectName(row->objectName() + QStringLiteral("-supplements"));
                texts->addWidget(shown);
            }
            line->addLayout(texts, 1);
            QPushButton* edit =
                sheetButton(QStringLiteral("Editar"), row->objectName() + QStringLiteral("-edit"), row);
            edit->setToolTip(QStringLiteral("Editar opción"));
            // The option is captured by value: the model's list may change and this row may be
            // rebuilt before the edit has ended.
            connect(edit, &QPushButton::clicked, this,
                    [this, option] { startMainFlow(m_model->editOption(option), m_store.databasePath()); });
            line->addWidget(edit);
            column->addWidget(row);
        }
        QPushButton* add =
            sheetButton(QStringLiteral("Añadir opción"), QStringLiteral("config-add-option"), part);
        add->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)));
        // Passing no option tells the model to create one, through the same call that edits an
        // existing one.
        connect(add, &QPushButton::clicked, this,
                [this] { startMainFlow(m_model->editOption(std::nullopt), m_store.databasePath()); });
        column->addWidget(add, 0, Qt::AlignLeft);
    }
    return part;
}

// The store and prompts are references kept across the wait, so the caller must make sure they
// live until the task ends. The navigator is watched by a QPointer, and if it is already gone the
// answer is false and no dialog is made.
QCoro::Task<bool> showCatalogueConfig(QPointer<Navigator> navigator, PosStore& store, Prompts& prompts,
                                      QString kind, std::optional<Json> record) {
    if (!navigator)
        co_return false;
    auto* dialog = new CatalogueConfigDialog(store, prompts, std::move(kind), std::move(record));
    // Suspends until the sheet closes. Run finishes it with true after a save or an archive, so
    // both count as a change for the caller; an answer without a value converts to false.
    const QVariant answer = co_await navigator->showSheet(dialog);
    co_return answer.toBool();
}

} // namespace norvan
