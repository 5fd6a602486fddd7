/*
 * Lays out the catalogue section: a heading with two main buttons, a wrapping row of editors, and
 * the article panel with its filter row. Every button made here goes through one local helper,
 * which starts a main flow on click and records the button in a list. That list is enabled or
 * disabled as a whole whenever the context reports a change, so no flow can be started from these
 * buttons while the context is busy.
 */
#include "presentation/catalogue/catalogue_section.h"

#include "data/store/pos_store.h"
#include "presentation/catalogue/catalogue_article_panel.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/catalogue_import_entries.h"
#include "presentation/catalogue/catalogue_screens_entries.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/section_heading.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace norvan {

CatalogueSection::CatalogueSection(MainContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("catalogue-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(16);
    // The button callbacks outlive this constructor, so they copy this pointer rather than refer
    // to a local.
    MainContext* shown = &m_context;
    const QString path = m_context.store().databasePath();
    // The helper captures by reference and is used only inside the constructor. What it connects
    // copies run and path, which must still exist at click time. run() is called on the click, so
    // making a button starts nothing.
    const auto button = [&](const QString& text, const QString& key, QWidget* parent,
                            std::function<QCoro::Task<void>()> run) {
        QPushButton* made = sheetButton(text, key, parent);
        connect(made, &QPushButton::clicked, this, [run, path] { startMainFlow(run(), path); });
        // A button left out of this list would stay enabled while the context is busy.
        m_actions.append(made);
        return made;
    };
    // Gives a callback that owns its kind string, so the four configuration buttons share one flow
    // and differ only in the kind passed.
    const auto editors = [shown](const QString& kind) {
        return [shown, kind] { return catalogueConfigurations(*shown, kind); };
    };

    auto* upper = new QWidget(this);
    auto* upperColumn = new QVBoxLayout(upper);
    upperColumn->setContentsMargins(0, 0, 0, 0);
    upperColumn->setSpacing(16);
    QPushButton* newArticle =
        button(QStringLiteral("Nuevo artículo"), QStringLiteral("catalogue-new-article"), upper,
               [shown] { return productForm(*shown); });
    newArticle->setProperty("filled", true);
    newArticle->setIcon(symbolIcon(Symbol::add, themeColor(Role::onFilled)));
    QPushButton* newFamily = button(QStringLiteral("Nueva familia"), QStringLiteral("catalogue-new-family"),
                                    upper, [shown] { return familyForm(*shown); });
    upperColumn->addWidget(heading(QStringLiteral("Tu carta"),
                                   QStringLiteral("Precios con IVA incluido. Cada zona tiene su tarifa."),
                                   {newArticle, newFamily}, QStringLiteral("catalogue"), upper));

    auto* editorRow = new QWidget(upper);
    editorRow->setObjectName(QStringLiteral("catalogue-editors"));
    auto* flow = new FlowLayout(editorRow, 8);
    flow->addWidget(button(QStringLiteral("Familias"), QStringLiteral("catalogue-families"), editorRow,
                           editors(QStringLiteral("family"))));
    flow->addWidget(button(QStringLiteral("Modificadores"), QStringLiteral("catalogue-modifiers"), editorRow,
                           editors(QStringLiteral("modifier"))));
    flow->addWidget(button(QStringLiteral("Tarifas"), QStringLiteral("catalogue-tariffs"), editorRow,
                           editors(QStringLiteral("tariff"))));
    flow->addWidget(button(QStringLiteral("Destinos"), QStringLiteral("catalogue-destinations"), editorRow,
                           editors(QStringLiteral("destination"))));
    flow->addWidget(button(QStringLiteral("Exportar CSV"), QStringLiteral("catalogue-export"), editorRow,
                           [shown] { return exportCatalogue(*shown); }));
    flow->addWidget(button(QStringLiteral("Importar CSV"), QStringLiteral("catalogue-import"), editorRow,
                           [shown] { return importCatalogue(*shown); }));
    // False opens the articles view of the button page; true would open its families view.
    flow->addWidget(button(QStringLiteral("Organizar botonera"), QStringLiteral("catalogue-buttons"),
                           editorRow, [shown] { return openCatalogueButtons(*shown, false); }));
    QPushButton* other = button(QStringLiteral("Importar de otro TPV"), QStringLiteral("import-other-pos"),
                                editorRow, [shown] { return openCatalogueImport(*shown); });
    other->setProperty("tonal", true);
    flow->addWidget(other);
    upperColumn->addWidget(editorRow);
    // The panel is a child of the section, but its filter row is placed in the upper block, under
    // the editors. Adding it to that layout also makes the upper block its parent widget.
    auto* articles = new CatalogueArticlePanel(m_context, this);
    upperColumn->addWidget(articles->filterRow());
    column->addWidget(upper);
    // The stretch of 1 gives the panel the spare height, while the upper block has no stretch of
    // its own.
    column->addWidget(articles, 1);

    // The subscription covers later changes only, so followBusy() is also called once here for a
    // context that is already busy. It has to come after the last button is made, or that button
    // would miss this first pass.
    m_context.onChanged(this, [this] { followBusy(); });
    followBusy();
}

void CatalogueSection::followBusy() {
    for (QPushButton* action : std::as_const(m_actions))
        action->setEnabled(!m_context.busy());
}

} // namespace norvan
