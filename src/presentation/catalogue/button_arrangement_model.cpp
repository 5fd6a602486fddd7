/*
 * Keeps the rows of an order page for either families or products, and saves the changes made to
 * that order. load reads the lists and the mode from the store, arrange turns them into rows, and
 * changed tells the view to read them again. Moves and mode changes go through run, which blocks a
 * second change while one is under way and reloads after a successful one. The search filters only
 * what shownRows returns; the rows and the saved order stay whole.
 */
#include "presentation/catalogue/button_arrangement_model.h"

#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "presentation/catalogue/failure_sentence.h"

#include <algorithm>

namespace norvan {
namespace {

// The order counts: modes offers the families only the first three entries, so a mode meant for
// products alone belongs after them.
constexpr ButtonArrangementModel::Mode kArrangementModes[] = {{"manual", "A mi gusto"},
                                                              {"az", "Nombre A–Z"},
                                                              {"za", "Nombre Z–A"},
                                                              {"favorites", "Favoritos primero"},
                                                              {"popular", "Más vendidos"}};

// 0 stands for "no colour of its own", also when the field is absent or not an integer; arrange
// then looks further.
qint64 ownColor(const Json& details) {
    const Json* color = jsonField(details, "color");
    return color && color->is_number_integer() ? color->get<qint64>() : 0;
}

} // namespace

ButtonArrangementModel::ButtonArrangementModel(PosStore& store, bool families, QObject* parent)
    : QObject(parent), m_store(store), m_families(families),
      m_bestSellers([&store] { return CatalogueOperations(store).bestSellers(); }) {}

void ButtonArrangementModel::setFamilies(bool families) {
    m_families = families;
    search.clear();
    load();
}

void ButtonArrangementModel::setFamilyFilter(const QString& id) {
    m_familyFilter = id;
    // Works on the lists already in memory, without the reads and permission checks of load.
    arrange();
    Q_EMIT changed();
}

QList<ButtonArrangementModel::Mode> ButtonArrangementModel::modes() const {
    QList<Mode> offered;
    for (const Mode& mode : kArrangementModes)
        offered.append(mode);
    return m_families ? offered.mid(0, 3) : offered;
}

// A stored mode that the current view does not offer, such as "popular" for families, is shown as
// manual, so the drop-down has an entry to select.
QString ButtonArrangementModel::shownMode() const {
    for (const Mode& mode : modes())
        if (m_mode == QLatin1String(mode.key))
            return m_mode;
    return QStringLiteral("manual");
}

// Answers positions in m_rows, not in the filtered list, so they can be passed to canMove as they
// are.
QList<int> ButtonArrangementModel::shownRows() const {
    const QString wanted = searchKey(search);
    QList<int> shown;
    for (int index = 0; index < m_rows.size(); ++index)
        if (searchKey(m_rows[index].name + QLatin1Char(' ') + m_rows[index].code).contains(wanted))
            shown.append(index);
    return shown;
}

bool ButtonArrangementModel::canMove(int index, int step) const {
    return !m_busy && index + step >= 0 && index + step < m_rows.size();
}

void ButtonArrangementModel::fail(std::exception_ptr failure) {
    m_error = failureSentence(failure, QStringLiteral("No se pudo cargar."));
}

void ButtonArrangementModel::load() {
    try {
        const QString key = m_store.accessKey();
        const QString editCatalogue = QString::fromLatin1(permission::editCatalogue);
        m_store.requirePermission(editCatalogue);
        TpvOperations options(m_store);
        options.loadTpvConfig();
        CatalogueOperations catalogue(m_store);
        // Everything is read into locals and assigned only at the end, so a failure halfway leaves
        // the previous lists, sales and mode together as they were.
        QList<Family> families = catalogue.families();
        QList<Product> products = catalogue.products();
        const QString mode =
            options.tpvText(m_families ? QStringLiteral("ordenFamilias") : QStringLiteral("ordenArticulos"));
        // Walking a year of paid lines at every move is what makes this page slow, and only the
        // best-sellers order looks at them.
        QHash<QString, qint64> sold =
            !m_families && mode == QLatin1String("popular") ? m_bestSellers() : QHash<QString, qint64>();
        // Permission and session are checked again after the reads, so that lists read under one
        // session are not put in place under another.
        m_store.requirePermission(editCatalogue);
        if (m_store.accessKey() != key)
            refuse("La sesión cambió. Recarga con tu PIN.");
        m_familyList = std::move(families);
        m_products = std::move(products);
        m_sold = std::move(sold);
        m_mode = mode;
        m_error.reset();
    } catch (...) {
        fail(std::current_exception());
    }
    m_loading = false;
    // Runs after a failure too, and then rebuilds the rows from the lists kept from the last good
    // load.
    arrange();
    Q_EMIT changed();
}

void ButtonArrangementModel::arrange() {
    m_rows.clear();
    // The pointers lead into m_familyList, which must not change while the map is in use. With a
    // repeated id the first family wins.
    QHash<QString, const Family*> byId;
    for (const Family& family : std::as_const(m_familyList))
        if (!byId.contains(family.id))
            byId.insert(family.id, &family);
    if (m_families) {
        for (const Family& family : std::as_const(m_familyList)) {
            const qsizetype count =
                std::count_if(m_products.cbegin(), m_products.cend(),
                              [&family](const Product& each) { return each.family == family.id; });
            m_rows.append(ButtonRow{family.id, family.name, QString(),
                                    family.color ? family.color : defaultColor,
                                    countLabel(count, u"artículo", u"artículos") + QStringLiteral(" · ") +
                                        destinationLabel(family.destination)});
        }
        return;
    }
    QList<Product> shown;
    for (const Product& product : std::as_const(m_products))
        if (m_familyFilter.isEmpty() || product.family == m_familyFilter)
            shown.append(product);
    const CatalogueArrangement arrangement(m_store);
    // A stable sort leaves products that compare equal in the order they were read. m_sold is
    // empty unless the mode is "popular".
    std::stable_sort(shown.begin(), shown.end(), [&arrangement, this](const Product& a, const Product& b) {
        return arrangement.compareSaleProducts(a, b, m_sold) < 0;
    });
    for (const Product& product : std::as_const(shown)) {
        // The product's own colour comes first, then its family's, then the default; 0 at any step
        // means going on to the next.
        qint64 color = ownColor(product.details);
        if (!color && byId.contains(product.family))
            color = byId.value(product.family)->color;
        m_rows.append(
            ButtonRow{product.id, product.name, product.code, color ? color : defaultColor,
                      product.code.isEmpty() ? QString() : QStringLiteral("Código ") + product.code});
    }
}

// Runs the change at once, within the call. If it throws, load is skipped, so the rows stay as
// they were and only the error is set.
void ButtonArrangementModel::run(const std::function<void()>& change) {
    if (m_busy)
        return;
    m_busy = true;
    Q_EMIT changed();
    try {
        change();
        load();
    } catch (...) {
        fail(std::current_exception());
    }
    m_busy = false;
    // The signal from load went out while m_busy was still true; without this one a view would
    // keep its buttons disabled.
    Q_EMIT changed();
}

void ButtonArrangementModel::move(const QString& id, int step) {
    // Takes the ids of all rows, including those the search hides, since the complete order is
    // saved. Moving C by -1 in A, B, C saves A, C, B.
    QStringList ids;
    for (const ButtonRow& row : std::as_const(m_rows))
        ids.append(row.id);
    const qsizetype from = ids.indexOf(id);
    if (from < 0 || from + step < 0 || from + step >= ids.size())
        return;
    ids.move(from, from + step);
    const QString table = m_families ? QStringLiteral("families") : QStringLiteral("products");
    // Set only for products filtered by family, where the ids are just that family's part of the
    // catalogue; otherwise the order covers the whole table.
    const std::optional<QString> family =
        !m_families && !m_familyFilter.isEmpty() ? std::optional<QString>(m_familyFilter) : std::nullopt;
    run([this, table, ids, family] {
        CatalogueArrangement(m_store).saveCataloguePositions(table, ids, newId(), family);
    });
}

void ButtonArrangementModel::setMode(const QString& mode) {
    run([this, mode] { CatalogueArrangement(m_store).setCatalogueSort(m_families, mode); });
}

} // namespace norvan
