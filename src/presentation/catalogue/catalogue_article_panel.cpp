/*
 * Keeps the filter row, the count and the article list in step with the filters held in the main
 * screen's features. Each control writes its value into those shared filters and then calls
 * refill, which asks for the visible products again and hands them to the model. A change of the
 * screen data takes the same path, after the family selector has been rebuilt. Buttons on a card
 * come back as a row and an action, which start the matching flow for that product.
 */
#include "presentation/catalogue/catalogue_article_panel.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "domain/plural.h"
#include "presentation/catalogue/catalogue_article_list.h"
#include "presentation/catalogue/catalogue_article_model.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/catalogue_screens_entries.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

struct CatalogueChoice {
    const char* value;
    const char* label;
};

// The values are what the shared filter stores, and they are read as Latin-1, so they must stay
// plain ASCII; the labels are read as UTF-8 and may carry accents.
constexpr CatalogueChoice kCatalogueViews[] = {{"all", "Todos"},
                                               {"favorite", "Favoritos"},
                                               {"soldOut", "Agotados (86)"},
                                               {"formats", "Con variantes"},
                                               {"askPrice", "Piden precio"}};
constexpr CatalogueChoice kCatalogueOrders[] = {
    {"az", "Nombre A–Z"}, {"za", "Nombre Z–A"}, {"code", "Código / PLU"}, {"manual", "Mi botonera"}};

// N is deduced from the array, so a choice added to a table above needs no count changed here.
template <size_t N>
void fillCatalogueChoices(ChoicePicker* combo, const CatalogueChoice (&choices)[N], const QString& current) {
    for (const CatalogueChoice& choice : choices) {
        combo->addItem(QString::fromUtf8(choice.label), QString::fromLatin1(choice.value));
        // The item just added is the last one, so its index is count - 1. A current value that
        // matches no choice leaves the picker's own selection alone.
        if (current == QLatin1String(choice.value))
            combo->setCurrentIndex(combo->count() - 1);
    }
}

} // namespace

CatalogueArticlePanel::CatalogueArticlePanel(MainContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("catalogue-articles"));
    // A reference, not a copy: the controls below start from the values a previous panel left, and
    // the handlers write to the same object.
    CatalogueFilters& filters = m_context.features().catalogueFilters;

    m_filterRow = new QWidget(this);
    m_filterRow->setObjectName(QStringLiteral("catalogue-filters"));
    auto* flow = new FlowLayout(m_filterRow, 8);
    m_search = new QLineEdit(filters.search, m_filterRow);
    m_search->setObjectName(QStringLiteral("catalogue-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar nombre o código"));
    m_search->setMinimumSize(280, 48);
    QToolButton* clear = decorateSearchField(m_search, palette().color(QPalette::PlaceholderText),
                                             QStringLiteral("catalogue-search-clear"));
    // Set by hand once, because a search restored from the filters emits no textChanged for the
    // connection below to react to.
    clear->setVisible(!filters.search.isEmpty());
    connect(clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, clear,
            [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    flow->addWidget(m_search);
    Prompts& prompts = m_context.prompts();
    m_family = captionedPicker(prompts, QStringLiteral("Familia"), QStringLiteral("catalogue-family"),
                               m_filterRow, flow);
    m_family->setMaximumWidth(260);
    m_family->keepWidestWidth();
    m_view = captionedPicker(prompts, QStringLiteral("Mostrar"), QStringLiteral("catalogue-view"),
                             m_filterRow, flow);
    fillCatalogueChoices(m_view, kCatalogueViews, filters.view);
    m_view->keepWidestWidth();
    m_order = captionedPicker(prompts, QStringLiteral("Orden de la lista"), QStringLiteral("catalogue-order"),
                              m_filterRow, flow);
    fillCatalogueChoices(m_order, kCatalogueOrders, filters.order);
    m_order->keepWidestWidth();
    m_count = new QLabel(m_filterRow);
    m_count->setObjectName(QStringLiteral("catalogue-count"));
    m_count->setMinimumHeight(48);
    flow->addWidget(m_count);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("catalogue-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty, 1);
    m_model = new CatalogueArticleModel(m_context, this);
    m_list = new CatalogueArticleList(m_model, this);
    column->addWidget(m_list, 1);

    // These handlers are connected only now because refill needs the count, the empty text, the
    // model and the list to exist. Each one writes the filter first, since refill reads the shared
    // filters and not the controls.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_context.features().catalogueFilters.search = text;
        refill();
    });
    connect(m_family, &ChoicePicker::activated, this, [this] {
        m_context.features().catalogueFilters.family = m_family->currentData().toString();
        refill();
    });
    connect(m_view, &ChoicePicker::activated, this, [this] {
        m_context.features().catalogueFilters.view = m_view->currentData().toString();
        refill();
    });
    connect(m_order, &ChoicePicker::activated, this, [this] {
        m_context.features().catalogueFilters.order = m_order->currentData().toString();
        refill();
    });
    const QPointer<QObject> shown(m_context.lifetime());
    connect(m_list, &CatalogueArticleList::actionTriggered, this,
            [this, shown](int row, CatalogueArticleList::Action action) {
                // The row is checked against the model's current rows before it is used as an
                // index, and a click is dropped while the context is busy.
                if (row < 0 || row >= m_model->rows().size() || m_context.busy())
                    return;
                // A copy, because the flow can still be running when a refill replaces the model's
                // rows, which would leave a reference dangling.
                const Product product = m_model->rows().at(row);
                const QString path = m_context.store().databasePath();
                switch (action) {
                case CatalogueArticleList::Action::edit:
                    startMainFlow(productForm(m_context, product), path);
                    break;
                case CatalogueArticleList::Action::options:
                    startMainFlow(productOptions(m_context, product), path);
                    break;
                case CatalogueArticleList::Action::archive:
                    startMainFlow(archiveProduct(m_context, product), path);
                    break;
                }
            });
    // Families go first so that the selector already offers the new names when the list is filled.
    // Passing this as the first argument ties the callback to the panel.
    m_context.onChanged(this, [this] {
        fillFamilies();
        refill();
    });
    fillFamilies();
    refill();
}

void CatalogueArticlePanel::fillFamilies() {
    const QString current = m_context.features().catalogueFilters.family;
    // Clearing and refilling the picker is not a choice by the user, so its signals are held back
    // until the function ends.
    QSignalBlocker quiet(m_family);
    m_family->clear();
    m_family->addItem(QStringLiteral("Todas las familias"), QString());
    for (const Family& family : m_context.data().families) {
        m_family->addItem(family.name, family.id);
        // Selection goes by id, so a renamed or moved family stays selected.
        if (family.id == current)
            m_family->setCurrentIndex(m_family->count() - 1);
    }
}

void CatalogueArticlePanel::refill() {
    // The shared filters decide what is visible; the loaded total ignores them. With 3 matches
    // among 12 products the label starts with "3 de " and counts 12 after it.
    const CatalogueRows visible = catalogueVisibleProducts(m_context);
    const qsizetype loaded = m_context.data().products.size();
    m_count->setText(QString::number(visible.size()) + QStringLiteral(" de ") +
                     countLabel(loaded, u"artículo", u"artículos"));
    // An empty result has two causes: nothing loaded yet, which invites the first article, or
    // filters that match none of the loaded ones.
    m_empty->setText(loaded == 0 ? QStringLiteral("Añade el primer artículo de tu carta.")
                                 : QStringLiteral("No hay artículos con estos filtros."));
    // The two widgets share the same stretch in the column and exactly one is visible, so the
    // message takes the list's place without moving the layout.
    m_empty->setVisible(visible.isEmpty());
    m_list->setVisible(!visible.isEmpty());
    // Photos are requested again on each refill, also for each typed letter; the model's
    // comparison of bytes is what spares decoding them anew.
    m_model->setProducts(visible, CatalogueOperations(m_context.store()).productPhotos());
}

} // namespace norvan
