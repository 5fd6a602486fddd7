/*
 * Supplies the replenishment page with its lists and carries out its changes. load() reads a
 * snapshot of products, availability and entries; shortages(), shoppingList() and markable()
 * derive what is shown from it and the search text. Writes go through change(), which holds the
 * busy flag, reloads and then runs the owner's callback, while edit() leaves the writing to the
 * editor and joins at changed(). After an await the coroutines check that the model still exists
 * and that the store still has the session it began with.
 */
#include "presentation/stock/replenishment_page_model.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/replenishment_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "presentation/prompts.h"

#include <QPointer>
#include <string_view>
#include <utility>

namespace norvan {
namespace {

const QString kMarkedByHand = QStringLiteral("Marcado agotado manualmente");
const QString kNoFormatLeft = QStringLiteral("Variantes sin disponibilidad en este TPV");

// Takes a pointer and not a reference to a temporary, as a coroutine's parameters must stay usable
// in its frame. It awaits nothing itself: the store is read in one go. Only the bought list is
// paged, and no cursor means its first page.
QCoro::Task<ReplenishmentSnapshot> readStore(PosStore* store, bool completed) {
    ReplenishmentSnapshot snapshot;
    snapshot.products = CatalogueOperations(*store).products();
    snapshot.availability = StockRecipes(*store).saleAvailability();
    ReplenishmentOperations list(*store);
    if (completed) {
        BoughtPage page = list.boughtItems(std::nullopt, ReplenishmentPageModel::boughtPage);
        snapshot.entries = std::move(page.entries);
        snapshot.next = page.next;
    } else {
        snapshot.entries = list.replenishmentItems();
    }
    co_return snapshot;
}

bool holds(const QString& text, const QString& search) {
    return searchKey(text).contains(searchKey(search));
}

// The formats a product's details list; none when they cannot be read.
QList<Json> formatsOf(const Product& product) {
    try {
        return product.formats();
    } catch (const std::invalid_argument&) {
        return {};
    }
}

// The units a shopping list usually counts in, singular and plural.
constexpr std::pair<std::u16string_view, std::u16string_view> kUnits[] = {
    {u"unidad", u"unidades"},  {u"caja", u"cajas"},   {u"botella", u"botellas"}, {u"barril", u"barriles"},
    {u"paquete", u"paquetes"}, {u"bolsa", u"bolsas"}, {u"lata", u"latas"},       {u"saco", u"sacos"},
    {u"garrafa", u"garrafas"}, {u"kilo", u"kilos"},   {u"litro", u"litros"},     {u"docena", u"docenas"},
};

} // namespace

// A unit found in kUnits, in either number and any case, is counted with countLabel(): 1 with
// "Cajas" passes on "caja" and "cajas". An unknown unit stays as typed, so 3 with "palés" gives "3
// palés" before the name.
QString shoppingTitle(const ReplenishmentItem& entry) {
    const QString unit = entry.unit.trimmed();
    QString quantity = QString::number(entry.quantity) + QLatin1Char(' ') + unit;
    for (const auto& [one, many] : kUnits) {
        if (unit.compare(QStringView(one), Qt::CaseInsensitive) == 0 ||
            unit.compare(QStringView(many), Qt::CaseInsensitive) == 0) {
            quantity = countLabel(entry.quantity, one, many);
            break;
        }
    }
    return quantity + QStringLiteral(" · ") + entry.name;
}

const QString ReplenishmentPageModel::loadFailed = QStringLiteral("No se pudo cargar la lista. Reintenta.");
const QString ReplenishmentPageModel::callbackFailed =
    QStringLiteral("La compra se guardó. Actualiza para refrescar el indicador.");

ReplenishmentPageModel::ReplenishmentPageModel(PosStore& store, Prompts& prompts, ChangeCallback change,
                                               QObject* parent)
    : QObject(parent), m_store(store), m_prompts(prompts), m_change(std::move(change)),
      m_access(store.accessKey()) {
    PosStore* reading = &store;
    m_reader = [reading](bool completed) { return readStore(reading, completed); };
}

bool ReplenishmentPageModel::allowed() const {
    return m_store.accessKey() == m_access;
}

void ReplenishmentPageModel::setTab(int tab) {
    m_tab = tab;
    Q_EMIT stateChanged();
}

void ReplenishmentPageModel::setSearch(const QString& text) {
    m_search = text;
    Q_EMIT stateChanged();
}

void ReplenishmentPageModel::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT stateChanged();
}

// A product gives one row when it is marked by hand or sold out as a whole, and otherwise one row
// for each sold-out format. The mark by hand is tested first, so its reason wins over a computed
// one.
QList<Shortage> ReplenishmentPageModel::shortages() const {
    QList<Shortage> found;
    for (const Product& product : m_products) {
        const auto record = m_availability.constFind(product.id);
        // A product without an availability record is left out, even when it is marked by hand.
        if (record == m_availability.cend())
            continue;
        if (product.soldOut) {
            found.append({product.name, product, kMarkedByHand, {}});
        } else if (record->soldOut) {
            found.append(
                {product.name, product, record->reason.isEmpty() ? kNoFormatLeft : record->reason, {}});
        } else {
            for (const Json& format : formatsOf(product)) {
                const QString id = jsonTextForm(format.contains("id") ? format["id"] : Json());
                const auto state = record->formats.constFind(id);
                if (state == record->formats.cend() || !state->soldOut)
                    continue;
                const QString formatName = jsonTextForm(format.contains("name") ? format["name"] : Json());
                found.append({product.name + QStringLiteral(" · ") + formatName, product, state->reason, id});
            }
        }
    }
    QList<Shortage> shown;
    // The search covers the reason as well as the name, so a reason typed in the search finds its
    // products.
    for (const Shortage& shortage : found)
        if (holds(shortage.name + QLatin1Char(' ') + shortage.reason, m_search))
            shown.append(shortage);
    return shown;
}

QList<ReplenishmentItem> ReplenishmentPageModel::shoppingList() const {
    QList<ReplenishmentItem> shown;
    for (const ReplenishmentItem& entry : m_entries)
        if (holds(entry.name + QLatin1Char(' ') + entry.note, m_search))
            shown.append(entry);
    return shown;
}

QList<Product> ReplenishmentPageModel::markable() const {
    QList<Product> offered;
    for (const Product& product : m_products)
        if (!product.soldOut && holds(product.name, m_search))
            offered.append(product);
    return offered;
}

// Loads may overlap, and each takes a number at its start. If load 2 begins while load 1 waits,
// load 1 finds m_loadNumber at 2 and drops its result, whichever ends first.
QCoro::Task<void> ReplenishmentPageModel::load() {
    const quint64 number = ++m_loadNumber;
    const bool bought = m_showBought;
    const QPointer<ReplenishmentPageModel> self(this);
    const Reader read = m_reader;
    std::optional<ReplenishmentSnapshot> snapshot;
    std::optional<QString> failure;
    try {
        snapshot = co_await read(bought);
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = loadFailed;
    }
    // Only the latest load of this session shows.
    if (!self || !allowed() || number != m_loadNumber)
        co_return;
    m_loading = false;
    if (snapshot) {
        m_products = std::move(snapshot->products);
        m_availability = std::move(snapshot->availability);
        m_entries = std::move(snapshot->entries);
        m_next = snapshot->next;
        m_error.reset();
    } else {
        // The lists already shown stay as they were; only the error changes.
        m_error = failure;
    }
    Q_EMIT stateChanged();
}

void ReplenishmentPageModel::fetchMore() {
    if (!canFetchMore() || !allowed())
        return;
    // Copied before the reset below, which would otherwise destroy the cursor this read needs.
    const BoughtCursor after = *m_next;
    // Cleared first: a refusal must not have the view ask again at once.
    m_next.reset();
    try {
        BoughtPage page = ReplenishmentOperations(m_store).boughtItems(after, boughtPage);
        m_entries.append(std::move(page.entries));
        m_next = page.next;
    } catch (const PosException& refusal) {
        m_error = refusal.message();
    } catch (...) {
        m_error = loadFailed;
    }
    Q_EMIT stateChanged();
}

QCoro::Task<void> ReplenishmentPageModel::setShowBought(bool on) {
    m_showBought = on;
    // The cursor belongs to the list being left and must not be used to extend the new one.
    m_next.reset();
    Q_EMIT stateChanged();
    co_await load();
}

// Follows a write that has succeeded. load() turns its own failures into m_error and does not
// throw them, so the callback runs even if the reload failed.
QCoro::Task<void> ReplenishmentPageModel::changed() {
    const QPointer<ReplenishmentPageModel> self(this);
    co_await load();
    if (!self || !allowed() || !m_change)
        co_return;
    // A copy in this coroutine's frame keeps the callable alive while it is awaited, even if the
    // model is deleted meanwhile.
    const ChangeCallback callback = m_change;
    bool failed = false;
    try {
        co_await callback();
    } catch (...) {
        failed = true;
    }
    if (failed && self && allowed()) {
        m_error = callbackFailed;
        Q_EMIT stateChanged();
    }
}

// Runs one write at a time; a call made while busy is ignored. If `write` throws, the reload and
// the callback are skipped. A PosException shows its own sentence, anything else `fallback`.
QCoro::Task<void> ReplenishmentPageModel::change(std::function<void()> write, QString fallback) {
    if (m_busy)
        co_return;
    const QPointer<ReplenishmentPageModel> self(this);
    setBusy(true);
    std::optional<QString> failure;
    try {
        write();
        if (allowed())
            co_await changed();
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = fallback;
    }
    if (!self)
        co_return;
    // Set before setBusy(false), whose signal then draws the error and the enabled buttons
    // together.
    if (failure && allowed())
        m_error = failure;
    // Cleared under another session too: the page must stay closable under its notice.
    setBusy(false);
}

QCoro::Task<void> ReplenishmentPageModel::unmark(Product product) {
    PosStore* store = &m_store;
    const QString id = product.id;
    std::function<void()> write = [store, id] { CatalogueOperations(*store).setSoldOut(id, false); };
    co_await change(std::move(write), QStringLiteral("No se pudo cambiar."));
}

QCoro::Task<void> ReplenishmentPageModel::markSoldOut() {
    if (m_busy)
        co_return;
    const QPointer<ReplenishmentPageModel> self(this);
    // Kept for the whole wait because the answer is an index into exactly this list; a reload
    // meanwhile can change m_products. With "Agua" and "Café" offered, an answer of 1 means
    // "Café".
    const QList<Product> offered = markable();
    ChooseRequest request;
    request.title = QStringLiteral("Marcar agotado");
    for (const Product& product : offered)
        request.options.append(product.name);
    request.sessionKey = m_access;
    const std::optional<int> chosen = co_await m_prompts.choose(std::move(request));
    if (!self || !chosen || *chosen < 0 || *chosen >= offered.size() || !allowed())
        co_return;
    PosStore* store = &m_store;
    const QString id = offered.at(*chosen).id;
    std::function<void()> write = [store, id] { CatalogueOperations(*store).setSoldOut(id, true); };
    co_await change(std::move(write), QStringLiteral("No se pudo marcar el artículo."));
}

QCoro::Task<void> ReplenishmentPageModel::complete(ReplenishmentItem entry) {
    PosStore* store = &m_store;
    // Read before anything is awaited: from the pending list the entry becomes completed, from the
    // bought list it becomes pending again.
    const bool done = !m_showBought;
    std::function<void()> write = [store, entry, done] {
        ReplenishmentOperations(*store).completeReplenishmentItem(entry.id, done, entry.revision, newId());
    };
    co_await change(std::move(write), QStringLiteral("No se pudo guardar. Actualiza la lista."));
}

// The editor writes to the store itself, so this does not go through change(): a true answer only
// needs the reload and the callback. With neither an item nor a product the editor opens for a new
// entry.
QCoro::Task<void> ReplenishmentPageModel::edit(std::optional<ReplenishmentItem> item,
                                               std::optional<Product> product, std::optional<QString> name) {
    if (m_busy)
        co_return;
    const QPointer<ReplenishmentPageModel> self(this);
    ReplenishmentEditorRequest request;
    request.store = &m_store;
    request.item = std::move(item);
    request.product = std::move(product);
    request.name = std::move(name);
    const bool saved = co_await m_prompts.replenishmentEditor(std::move(request));
    if (!self || !saved || !allowed())
        co_return;
    co_await changed();
}

} // namespace norvan
