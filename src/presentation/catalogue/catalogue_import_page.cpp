/*
 * Draws the catalogue import as one scrolling column of cards, built from what `ImportPageModel`
 * holds at that moment. The controls keep no import data: they call the model or start one of its
 * flows, the model reports a change, and the page throws its cards away and builds new ones. Which
 * cards appear depends on the model: the files always, the prices once there are an importer and
 * options, the families and the preview once there is a preview. Between redraws the page itself
 * carries over just the scroll position and whether a result was already on show.
 */
#include "presentation/catalogue/catalogue_import_page.h"

#include "domain/json_fields.h"
#include "domain/plural.h"
#include "presentation/catalogue/import_page_model.h"
#include "presentation/catalogue/import_preview_table.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/editor_top_bar.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

QLabel* smallImportText(const QString& text, const QString& id, QWidget* parent) {
    QLabel* label = sheetText(text, id, parent);
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    return label;
}

QLabel* importErrorLine(const QString& text, const QString& id, QWidget* parent) {
    QLabel* label = sheetError(id, parent);
    label->setText(text);
    label->show();
    return label;
}

// A switch and, beneath it, its explanation: a check box's own text never wraps.
QCheckBox* importSwitch(const QString& title, const QString& text, const QString& id, bool on,
                        QWidget* parent, QVBoxLayout* into) {
    auto* toggle = new QCheckBox(title, parent);
    toggle->setObjectName(id);
    // Set before the caller connects `toggled`. The other way round, drawing a switch that is on
    // would count as a tap and start a change of options during the redraw.
    toggle->setChecked(on);
    toggle->setMinimumHeight(40);
    into->addWidget(toggle);
    if (!text.isEmpty()) {
        QLabel* explanation = smallImportText(text, QString(), parent);
        // Indents the explanation so that it reads as belonging to the switch above it.
        explanation->setContentsMargins(28, 0, 0, 6);
        into->addWidget(explanation);
    }
    return toggle;
}

} // namespace

// The model belongs to the caller and must outlive the page. It may already hold a prepared import
// when a page is built, so the first `redraw` runs here directly and does not wait for a `changed`
// signal.
CatalogueImportPage::CatalogueImportPage(ImportPageModel& model, const QString& databasePath, QWidget* parent)
    : QWidget(parent), m_model(model), m_databasePath(databasePath) {
    setObjectName(QStringLiteral("catalogue-import-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton* back = nullptr;
    // `editorTopBar` hands its back button out through `back`, which the connection below needs.
    column->addWidget(editorTopBar(QStringLiteral("import"), QStringLiteral("Importar carta de otro TPV"), {},
                                   this, &back, nullptr));
    connect(back, &QToolButton::clicked, this, &CatalogueImportPage::backRequested);
    m_scroll = touchList(QStringLiteral("import-body"), this);
    column->addWidget(m_scroll, 1);
    connect(&m_model, &ImportPageModel::changed, this, &CatalogueImportPage::scheduleRedraw);
    redraw();
}

void CatalogueImportPage::scheduleRedraw() {
    // One redraw for a burst of changes, and never under the control whose signal caused it.
    if (m_redrawPending)
        return;
    // Ten changes in one turn of the event loop find the flag set nine times and lead to a single
    // redraw.
    m_redrawPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so a change reported during `redraw` schedules another one and
        // is not lost.
        m_redrawPending = false;
        redraw();
    });
}

void CatalogueImportPage::redraw() {
    // The applied import's summary comes first: show it rather than keep the place in the preview.
    const bool resultArrived = m_model.result() && !m_resultShown;
    // Follows the model in both directions: when the result goes away the flag drops too, and the
    // next import's result scrolls to the top again.
    m_resultShown = m_model.result().has_value();
    // Read while the old body is still in place; swapping the body changes the scroll bar's range
    // and with it the value.
    const int scrolled = resultArrived ? 0 : m_scroll->verticalScrollBar()->value();
    auto* body = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);
    if (m_model.configError())
        addFailure(column, body);
    if (m_model.result())
        addResult(column, body);
    addFiles(column, body);
    // `addPrices` dereferences the options without checking them, and `addFamilies` and
    // `addPreview` do the same with the preview. These conditions are their preconditions.
    if (m_model.importer() && m_model.options())
        addPrices(column, body);
    if (m_model.preview()) {
        addFamilies(column, body);
        addPreview(column, body);
    }
    column->addStretch();
    // `setWidget` would delete the previous body at once. Taking it out first and using
    // `deleteLater` keeps its controls alive until control is back in the event loop, in case one
    // of them is still handling a signal.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(body);
    // The new body has no final height yet, and a value set now would be cut to the range the bar
    // has at this point. The position is therefore restored one turn later, when the scroll area
    // may be gone, hence the QPointer.
    const QPointer<QScrollArea> scroll(m_scroll);
    QTimer::singleShot(0, this, [scroll, scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

// Returns the card, for the caller to place, and gives its inner layout through `column`. The
// layout is installed on the card, so callers get the card back with `inner->parentWidget()` and
// use it as parent for what they add.
QWidget* CatalogueImportPage::section(const QString& title, const QString& id, QWidget* parent,
                                      QVBoxLayout** column) {
    auto* card = new QFrame(parent);
    card->setObjectName(id);
    card->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(16, 12, 16, 16);
    inner->setSpacing(10);
    auto* heading = new QLabel(title, card);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    font.setBold(true);
    heading->setFont(font);
    inner->addWidget(heading);
    *column = inner;
    return card;
}

QPushButton* CatalogueImportPage::action(const QString& text, const QString& id, QWidget* parent,
                                         std::function<void()> run) {
    QPushButton* button = sheetButton(text, id, parent);
    // The lambda drops the `checked` argument of `clicked`. With the page as context, the
    // connection ends when the page is destroyed.
    connect(button, &QPushButton::clicked, this, [run] { run(); });
    return button;
}

// Builds a picker whose rows stand for optional values. The current value is matched by comparing
// optionals, so an empty `current` selects an item that has no value; if nothing matches, the
// first row is shown.
ChoicePicker* CatalogueImportPage::choiceList(const QString& id, const QString& title,
                                              const QList<ImportChoiceItem>& items,
                                              const std::optional<QString>& current, QWidget* parent,
                                              std::function<void(std::optional<QString>)> chosen) {
    auto* combo = new ChoicePicker(m_model.prompts(), id, title, parent);
    // Long items must not widen the page past the window: the field cuts them.
    combo->setMinimumWidth(200);
    combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    int selected = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        combo->addItem(items.at(i).label);
        if (items.at(i).value == current)
            selected = int(i);
    }
    combo->setCurrentIndex(selected);
    // The items are copied into the lambda, so a row keeps its meaning even if the model's lists
    // change while the picker is open. Choosing the row already selected starts nothing, and a row
    // outside the list, such as -1, is ignored.
    connect(combo, &ChoicePicker::activated, this, [items, chosen, selected](int row) {
        if (row != selected && row >= 0 && row < items.size())
            chosen(items.at(row).value);
    });
    return combo;
}

// Needs `configError` to be set, which `redraw` checks. Retrying runs the same `loadConfig` flow
// as the first load, and closing asks to go back as the top bar does.
void CatalogueImportPage::addFailure(QVBoxLayout* column, QWidget* parent) {
    QVBoxLayout* inner = nullptr;
    column->addWidget(section(QStringLiteral("No se pudo preparar la importación"),
                              QStringLiteral("import-failure"), parent, &inner));
    QWidget* card = inner->parentWidget();
    inner->addWidget(importErrorLine(*m_model.configError(), QStringLiteral("import-config-error"), card));
    auto* buttons = new QHBoxLayout;
    // The model's address and a copy of the path go into the lambda, so starting the flow reads
    // nothing from this card, which the next redraw replaces.
    ImportPageModel* model = &m_model;
    const QString path = m_databasePath;
    buttons->addWidget(action(QStringLiteral("Reintentar"), QStringLiteral("import-retry"), card,
                              [model, path] { startMainFlow(model->loadConfig(), path); }));
    buttons->addWidget(action(QStringLiteral("Cerrar"), QStringLiteral("import-close"), card,
                              [this] { Q_EMIT backRequested(); }));
    buttons->addStretch();
    inner->addLayout(buttons);
}

// Needs a result, which `redraw` checks. The files card and those after it are still drawn beneath
// it.
void CatalogueImportPage::addResult(QVBoxLayout* column, QWidget* parent) {
    QVBoxLayout* inner = nullptr;
    column->addWidget(
        section(QStringLiteral("Carta importada"), QStringLiteral("import-result"), parent, &inner));
    QWidget* card = inner->parentWidget();
    const CatalogueImportResult& result = *m_model.result();
    inner->addWidget(sheetText(m_model.resultSummary(), QStringLiteral("import-summary"), card));
    // The backup is optional in the result; without one the line is left out.
    if (result.backup)
        inner->addWidget(smallImportText(QStringLiteral("Copia previa: ") + *result.backup,
                                         QStringLiteral("import-backup"), card));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(action(QStringLiteral("Volver a la carta"), QStringLiteral("import-done"), card,
                              [this] { Q_EMIT backRequested(); }));
    buttons->addStretch();
    inner->addLayout(buttons);
}

// Drawn in every state, because it is where an import begins. It holds the advice, the file
// buttons, one line per table read and, when needed, the choice between article tables.
void CatalogueImportPage::addFiles(QVBoxLayout* column, QWidget* parent) {
    QVBoxLayout* inner = nullptr;
    column->addWidget(
        section(QStringLiteral("1 · Ficheros"), QStringLiteral("import-files"), parent, &inner));
    QWidget* card = inner->parentWidget();
    for (const QString& text :
         {QStringLiteral(
              "Se importan las tarifas activas; las retiradas conservan sus precios en los artículos "
              "existentes. En artículos nuevos, Salón o Terraza retiradas toman el precio de Barra: "
              "revísalo antes de recuperarlas."),
          QStringLiteral(
              "Exporta desde el TPV anterior los artículos y, si puedes, las familias. Sirven CSV, Excel "
              "(.xlsx) y tablas DBF. Se reconocen columnas como CODIGO, DESCRI, DESCRITPV, FAMILIA, "
              "TARIFA1…TARIFA6, PVP, IVA o IVAVEN."),
          QStringLiteral(
              "Trabaja con una exportación o una copia, nunca con los ficheros que está usando el otro "
              "TPV. Aquí solo se importa la carta: no se trasladan tickets, caja ni empleados.")})
        inner->addWidget(sheetText(text, QString(), card));

    ImportPageModel* model = &m_model;
    const QString path = m_databasePath;
    auto* buttons = new QHBoxLayout;
    QPushButton* pick = action(
        m_model.files().isEmpty() ? QStringLiteral("Elegir ficheros…") : QStringLiteral("Añadir ficheros…"),
        QStringLiteral("import-pick"), card, [model, path] { startMainFlow(model->pickFiles(), path); });
    pick->setIcon(symbolIcon(Symbol::add, pick->palette().color(QPalette::ButtonText)));
    // Files can be added only once the configuration has loaded without error and no other work is
    // running. After a failed load the way forward is the retry button of the failure card.
    pick->setEnabled(!m_model.busy() && !m_model.loadingConfig() && !m_model.configError());
    buttons->addWidget(pick);
    if (!m_model.files().isEmpty()) {
        QPushButton* remove = action(QStringLiteral("Quitar todos"), QStringLiteral("import-remove-all"),
                                     card, [model, path] { startMainFlow(model->removeFiles(), path); });
        remove->setEnabled(!m_model.busy());
        buttons->addWidget(remove);
    }
    buttons->addStretch();
    inner->addLayout(buttons);

    if (const std::optional<CatalogueImporter>& importer = m_model.importer()) {
        // Empty when no article table is in use. Comparing it with a position is then false for
        // each table, so no line gets the "se usa" note.
        const std::optional<qsizetype> inUse = m_model.productTableInUse();
        // A reference into the model, used only while the card is built; the lambdas below capture
        // the model pointer instead.
        const QList<ImportTable>& tables = importer->tables();
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const ImportTable& table = tables.at(i);
            auto* line = new QWidget(card);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 4, 0, 4);
            auto* sign = new QLabel(line);
            // A table whose kind was not recognised is still listed, with a different symbol, so
            // the user can see that the file was read.
            const Symbol symbol = table.kind() == ImportTableKind::unknown ? Symbol::close : Symbol::articles;
            sign->setPixmap(symbolIcon(symbol, palette().color(QPalette::Text)).pixmap(24, 24));
            row->addWidget(sign, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(wrappedLabel(table.name(), line, true));
            texts->addWidget(
                smallImportText(table.kindLabel() + QStringLiteral(" · ") +
                                    QString::number(table.rows().size()) + QStringLiteral(" filas") +
                                    (inUse == i ? QStringLiteral(" · se usa para los artículos") : QString()),
                                QString(), line));
            row->addLayout(texts, 1);
            inner->addWidget(line);
        }
        const QList<qsizetype> productTables = m_model.productTableIndexes();
        // With a single article table there is nothing to choose, so the picker is left out.
        if (productTables.size() > 1) {
            inner->addWidget(sheetText(
                QStringLiteral(
                    "Hay varias tablas de artículos. Elige cuál importar; las demás no se mezclan."),
                QString(), card));
            QList<ImportChoiceItem> items;
            // The picker's value is the position in `tables`, not in this shorter list. If tables
            // 0 and 2 hold articles, the second item carries "2", and `toLongLong` turns it back
            // into the position given to `chooseProductTable`.
            for (const qsizetype index : productTables)
                items.append({tables.at(index).name() + QStringLiteral(" · ") +
                                  QString::number(tables.at(index).rows().size()) + QStringLiteral(" filas"),
                              QString::number(index)});
            ChoicePicker* choice =
                choiceList(QStringLiteral("import-products-table"), QStringLiteral("Tabla de artículos"),
                           items, inUse ? std::optional<QString>(QString::number(*inUse)) : std::nullopt,
                           card, [model, path](std::optional<QString> value) {
                               if (value)
                                   startMainFlow(model->chooseProductTable(value->toLongLong()), path);
                           });
            // Also locked while the model is confirming, as the grouping switch is in the next
            // card.
            choice->setEnabled(!m_model.busy() && !m_model.confirming());
            inner->addWidget(choice);
        }
    }
    // Outside the importer block, so a message shows even when no file could be read.
    if (const std::optional<QString>& message = m_model.pageMessage())
        inner->addWidget(importErrorLine(*message, QStringLiteral("import-message"), card));
}

// Needs the options, which `redraw` checks. Each control shows the option as the model has it and
// sends a change back; the card changes its own look only through the redraw that follows.
void CatalogueImportPage::addPrices(QVBoxLayout* column, QWidget* parent) {
    QVBoxLayout* inner = nullptr;
    column->addWidget(
        section(QStringLiteral("2 · Precios e IVA"), QStringLiteral("import-prices"), parent, &inner));
    QWidget* card = inner->parentWidget();
    ImportPageModel* model = &m_model;
    const QString path = m_databasePath;
    const ImportOptions& options = *m_model.options();
    const bool locked = m_model.busy();
    // Makes the slot for one yes/no option, named by a pointer to its member. The slot sends the
    // model a function that sets that single field, not a whole set of options, so the other
    // fields stay as the model has them when it is applied. `option(&ImportOptions::addVat)`
    // called with true does `chosen.addVat = true`.
    const auto option = [model, path](bool ImportOptions::*member) {
        return [model, path, member](bool on) {
            std::function<void(ImportOptions&)> change = [member, on](ImportOptions& chosen) {
                chosen.*member = on;
            };
            startMainFlow(model->changeOptions(std::move(change)), path);
        };
    };

    QCheckBox* group = importSwitch(
        QStringLiteral("Agrupar códigos repetidos como variantes"),
        QStringLiteral(
            "Por ejemplo: GINEBRA CHUPITO y GINEBRA COPA → un botón GINEBRA. Revisa los nombres y precios "
            "de cada variante. Si hay una columna FORMATO, se usa automáticamente."),
        QStringLiteral("import-group-variants"), options.groupVariants, card, inner);
    group->setEnabled(!locked && !m_model.confirming());
    // Connected after `importSwitch` has set the initial state, so only a later toggle reaches the
    // model.
    connect(group, &QCheckBox::toggled, this, option(&ImportOptions::groupVariants));

    auto* tariffGrid = new QWidget(card);
    auto* tariffRows = new QVBoxLayout(tariffGrid);
    tariffRows->setContentsMargins(0, 0, 0, 0);
    for (const Json& tariff : m_model.tariffs()) {
        // The tariff's id goes into the picker's object name and into its lambda; the name is only
        // for display.
        const QString id = jsonTextForm(tariff.value("id", Json()));
        auto* row = new QHBoxLayout;
        const QString tariffName = QStringLiteral("Tarifa ") + jsonTextForm(tariff.value("name", Json()));
        auto* name = new QLabel(tariffName, tariffGrid);
        name->setMinimumWidth(160);
        row->addWidget(name);
        // An item may have no value. Unlike the other pickers of this page that check for one,
        // this passes it on as it is, and the model is told that the tariff has no column chosen.
        ChoicePicker* columnChoice = choiceList(
            QStringLiteral("import-tariff-") + id, tariffName, m_model.tariffColumnItems(id),
            m_model.tariffColumn(id), tariffGrid, [model, path, id](std::optional<QString> header) {
                startMainFlow(model->chooseTariffColumn(id, header), path);
            });
        columnChoice->setEnabled(!locked);
        row->addWidget(columnChoice, 1);
        tariffRows->addLayout(row);
    }
    inner->addWidget(tariffGrid);

    inner->addWidget(wrappedLabel(QStringLiteral("IVA si el fichero no lo trae"), card, true));
    auto* chips = new QWidget(card);
    auto* chipRow = new FlowLayout(chips, 8);
    for (const int vat : {10, 21, 4, 0}) {
        QPushButton* chip = sheetChip(QString::number(vat) + QStringLiteral(" %"),
                                      QStringLiteral("import-vat-") + QString::number(vat), chips, 48);
        // At most one chip is marked, the one equal to `defaultVat`; a rate outside these four
        // leaves them all unmarked.
        setChipChosen(chip, options.defaultVat == vat);
        connect(chip, &QPushButton::clicked, this, [model, path, vat] {
            std::function<void(ImportOptions&)> change = [vat](ImportOptions& chosen) {
                chosen.defaultVat = vat;
            };
            startMainFlow(model->changeOptions(std::move(change)), path);
        });
        chipRow->addWidget(chip);
    }
    inner->addWidget(chips);

    // One row per plain switch: the member it sets, its object name, its title and its
    // explanation. A new yes/no option needs only another row here, and an empty text means no
    // explanation line.
    struct SwitchText {
        bool ImportOptions::*member;
        const char* id;
        QString title;
        QString text;
    };
    const SwitchText switches[] = {
        {&ImportOptions::addVat, "import-add-vat", QStringLiteral("Los precios del fichero no llevan IVA"),
         QStringLiteral("Se suma el IVA solo a las columnas no marcadas como IVA incluido.")},
        {&ImportOptions::skipZeroPrices, "import-skip-zero",
         QStringLiteral("Saltar los artículos con precio 0"),
         QStringLiteral("Suelen ser ingredientes, extras o modificadores.")},
        {&ImportOptions::preferShortName, "import-short-name",
         QStringLiteral("Usar el nombre corto del TPV si existe"),
         QStringLiteral("Columna DESCRITPV o similar.")},
        {&ImportOptions::titleCaseNames, "import-title-case",
         QStringLiteral("Pasar los nombres en MAYÚSCULAS a «Tipo título»"), QString()},
        {&ImportOptions::updateExisting, "import-update",
         QStringLiteral("Si el artículo ya existe, actualizar precios e IVA"),
         QStringLiteral(
             "Se busca por código y, si no tiene, por nombre. También se añaden o actualizan variantes y el "
             "nombre del botón agrupado; no se borran las variantes existentes. Apagado: se deja como "
             "está.")},
    };
    for (const SwitchText& each : switches) {
        // `options.*(each.member)` reads the same field that the slot connected below will set.
        QCheckBox* toggle = importSwitch(each.title, each.text, QString::fromLatin1(each.id),
                                         options.*(each.member), card, inner);
        connect(toggle, &QCheckBox::toggled, this, option(each.member));
    }
}

// Needs a preview, which `redraw` checks. One picker sets the destination for the whole import,
// and each family that would be new has a picker of its own below it.
void CatalogueImportPage::addFamilies(QVBoxLayout* column, QWidget* parent) {
    const CatalogueImportPlan& plan = m_model.preview()->plan;
    QVBoxLayout* inner = nullptr;
    column->addWidget(section(QStringLiteral("3 · Familias (") + QString::number(plan.families.size()) +
                                  QStringLiteral(")"),
                              QStringLiteral("import-families"), parent, &inner));
    QWidget* card = inner->parentWidget();
    ImportPageModel* model = &m_model;
    const QString path = m_databasePath;
    auto* forAll = new QHBoxLayout;
    forAll->addWidget(wrappedLabel(QStringLiteral("Familia de destino"), card, true));
    ChoicePicker* all = choiceList(QStringLiteral("import-family-all"), QStringLiteral("Familia de destino"),
                                   m_model.familyForAllItems(), m_model.familyForAll(), card,
                                   [model, path](std::optional<QString> value) {
                                       startMainFlow(model->chooseFamilyForAll(value), path);
                                   });
    all->setEnabled(!m_model.busy());
    forAll->addWidget(all, 1);
    inner->addLayout(forAll);
    inner->addWidget(smallImportText(m_model.familiesHint(), QStringLiteral("import-families-hint"), card));

    // Counts the articles of each family by matching keys, at the family's position in the plan.
    // Families A and B with articles in A, B and A give 2 and 1. The count is shown for new
    // families.
    QList<int> perFamily(plan.families.size(), 0);
    for (const ImportProductPlan& product : plan.products)
        for (qsizetype i = 0; i < plan.families.size(); ++i)
            if (plan.families.at(i).key == product.family)
                ++perFamily[i];
    // Built once and copied into the picker of each new family.
    QList<ImportChoiceItem> destinations;
    for (const Json& destination : m_model.destinations())
        destinations.append(
            {jsonTextForm(destination.value("name", Json())), jsonTextForm(destination.value("id", Json()))});
    for (qsizetype i = 0; i < plan.families.size(); ++i) {
        const ImportFamilyPlan& family = plan.families.at(i);
        auto* line = new QWidget(card);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wrappedLabel(family.name, line, true));
        // Archived is tested first, so a family that is archived and also has an existing id gets
        // the archived message, not the one about reuse.
        const QString state =
            family.archived
                ? QStringLiteral("Archivada en Norvan: cambia el nombre en el fichero o crea una familia "
                                 "activa con ese nombre")
            : family.existingId
                ? QStringLiteral("Ya existe en Norvan: se reutiliza")
                : QStringLiteral("Nueva · ") + countLabel(perFamily.at(i), u"artículo", u"artículos");
        texts->addWidget(smallImportText(state, QString(), line));
        row->addLayout(texts, 1);
        // Only a family that is neither existing nor archived can be sent elsewhere; the others
        // show the name of their destination as plain text.
        if (!family.existingId && !family.archived) {
            // Copied because `family` refers to the preview's plan, which may be replaced before
            // the picker is used.
            const QString key = family.key;
            ChoicePicker* destination = choiceList(
                QStringLiteral("import-destination-") + key, QStringLiteral("Destino de ") + family.name,
                destinations, family.destination, line, [model, key](std::optional<QString> value) {
                    // `chooseDestination` is called directly, with no `startMainFlow` around it,
                    // unlike the picker for the whole import.
                    if (value)
                        model->chooseDestination(key, *value);
                });
            // Beside a stretching column an ignored width is laid out as none, which put the field
            // past the card's edge: it keeps a width of its own.
            destination->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            destination->setFixedWidth(260);
            row->addWidget(destination);
        } else {
            row->addWidget(new QLabel(m_model.destinationName(family.destination), line));
        }
        inner->addWidget(line);
    }
}

// Needs a preview, which `redraw` checks. It runs from the summary and warnings through the table
// to the skipped rows and ends with the import button, so the user passes what needs attention
// before reaching it.
void CatalogueImportPage::addPreview(QVBoxLayout* column, QWidget* parent) {
    const ImportBuild& build = *m_model.preview();
    QVBoxLayout* inner = nullptr;
    column->addWidget(
        section(QStringLiteral("4 · Vista previa"), QStringLiteral("import-preview"), parent, &inner));
    QWidget* card = inner->parentWidget();
    inner->addWidget(wrappedLabel(m_model.summaryLine(), card, true));
    for (const QString& warning : build.warnings)
        inner->addWidget(smallImportText(QStringLiteral("· ") + warning, QString(), card));
    if (const QString archived = m_model.archivedNotice(); !archived.isEmpty())
        inner->addWidget(importErrorLine(archived, QStringLiteral("import-archived"), card));
    inner->addWidget(
        sheetText(QStringLiteral("Revisa el precio de cada tarifa antes de importar. Si no eliges su "
                                 "columna, se copia el precio de barra."),
                  QString(), card));
    // One notice per tariff concerned, with the tariff in the object name to keep the labels
    // apart.
    for (const auto& [tariff, notice] : m_model.ruleNotices())
        inner->addWidget(sheetText(notice, QStringLiteral("import-rule-") + tariff, card));

    auto* table = new QTableView(card);
    table->setObjectName(QStringLiteral("import-preview-table"));
    // A view does not own its model. The table widget goes with each redraw, while the preview
    // rows stay with the import model.
    table->setModel(&m_model.previewTable());
    ImportPageModel* model = &m_model;
    const QString path = m_databasePath;
    // A tap on a product's family cell opens its list of families.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The article is identified by the `lineRole` value of the tapped cell, not by its row in the
    // table. Taps on other columns do nothing.
    connect(table, &QTableView::clicked, this, [model, path](const QModelIndex& index) {
        if (index.column() == ImportPreviewTable::familyColumn)
            startMainFlow(model->pickProductFamily(index.data(ImportPreviewTable::lineRole).toInt()), path);
    });
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Must come before the two widths below, which it would otherwise overwrite. Column 1 is then
    // capped: 500 pixels become 320, while 180 stay 180.
    table->resizeColumnsToContents();
    table->setColumnWidth(1, std::min(table->columnWidth(1), 320));
    table->setColumnWidth(ImportPreviewTable::familyColumn, 200);
    // The page scrolls as a whole, so the table asks for a fixed least height of its own and does
    // not shrink to a few rows.
    table->setMinimumHeight(420);
    // An ignored width keeps wide columns from stretching the card; they scroll inside the table.
    table->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    inner->addWidget(table);

    // The plan can hold more articles than the preview's limit. If it has 30 more, the line reads
    // "… y 30 más."; at or below the limit the difference is zero or negative and no line is
    // added.
    const qsizetype beyond = build.plan.products.size() - ImportPageModel::kPreviewProducts;
    if (beyond > 0)
        inner->addWidget(
            smallImportText(QStringLiteral("… y ") + QString::number(beyond) + QStringLiteral(" más."),
                            QStringLiteral("import-more"), card));
    if (!build.skipped.isEmpty()) {
        auto* toggle = new QToolButton(card);
        toggle->setObjectName(QStringLiteral("import-skipped"));
        // The title counts all the skipped rows, though the list below stops at `kListedSkips`.
        toggle->setText(QStringLiteral("Omitidos (") + QString::number(build.skipped.size()) +
                        QStringLiteral(")"));
        toggle->setCheckable(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        inner->addWidget(toggle);
        auto* list = new QWidget(card);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(16, 0, 0, 0);
        // `min` needs both sides of one type, hence the explicit qsizetype; it also keeps the loop
        // inside a list shorter than the limit.
        for (qsizetype i = 0; i < std::min<qsizetype>(build.skipped.size(), ImportPageModel::kListedSkips);
             ++i) {
            const ImportSkip& skip = build.skipped.at(i);
            rows->addWidget(
                wrappedLabel(QStringLiteral("Fila ") + QString::number(skip.line) +
                                 (skip.name.isEmpty() ? QString() : QStringLiteral(" · ") + skip.name),
                             list, true));
            rows->addWidget(smallImportText(skip.reason, QString(), list));
        }
        // Starts folded, in line with the unchecked button and its right arrow. After a redraw it
        // is folded again, since nothing stores that it was open.
        list->hide();
        connect(toggle, &QToolButton::toggled, list, [toggle, list](bool open) {
            list->setVisible(open);
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        inner->addWidget(list);
    }

    auto* runRow = new QHBoxLayout;
    runRow->addStretch();
    QPushButton* run = filledSheetButton(m_model.runLabel(), QStringLiteral("import-run"), card);
    // The model supplies both the label and whether the import may run, so those rules are not
    // repeated here.
    run->setEnabled(m_model.runEnabled());
    connect(run, &QPushButton::clicked, this, [model, path] { startMainFlow(model->runImport(), path); });
    runRow->addWidget(run);
    inner->addLayout(runRow);
}

} // namespace norvan
