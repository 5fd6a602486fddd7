/*
 * Runs the sale screen: product taps, tariff changes, the catalogue filter and search, and the
 * small state of the touch view. A tap passes from tapTile through addProduct to addToCurrent,
 * which either queues a plain product or collects price and options in dialogs, and both ways end
 * in writeProduct. That method adds to the stored account or opens one with its first product.
 * Most changes finish by notifying the context, which is what redraws the screen. Code that
 * resumes after a dialog checks that the model still exists and, where it matters, that session
 * and account are the same.
 */
#include "presentation/sale/sale_model.h"

#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/open_account.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "domain/search_key.h"
#include "domain/tariff_order.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/prompts.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/catalogue_panel.h"
#include "presentation/sale/product_entry.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/tap_queue.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/sheet.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace norvan {
namespace {

// A circle in the tariff's colour, filled and checked for the one in use.
QIcon tariffIcon(qint64 color, bool chosen) {
    return paintedIcon(QSize(20, 20), 1, [&](QPainter& painter) {
        // The low 32 bits are read as alpha, red, green, blue, so a colour whose top byte is zero
        // would be drawn fully transparent.
        const QColor fill = QColor::fromRgba(quint32(color));
        painter.setPen(QPen(fill, 2));
        painter.setBrush(chosen ? fill : Qt::transparent);
        painter.drawEllipse(QRectF(2, 2, 16, 16));
        if (chosen) {
            painter.setPen(QPen(themeColor(Role::onFilled), 2));
            painter.drawPolyline(QPolygonF{{6, 10}, {9, 13}, {14, 7}});
        }
    });
}

const QString kAccountChanged =
    QStringLiteral("La sesión o la cuenta cambió. Vuelve a seleccionar el artículo.");

// A missing key and a value that is not a string both read as empty text, so callers can treat
// them alike.
QString jsonText(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

// Option lists and other details a product may hold in a wrong form are read as none.
template <typename T, typename Read> T readOr(Read read, T fallback) {
    // The reading happens inside the lambda, hence inside the try; passing an already computed
    // value would let the exception escape before this function starts.
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

// Wires the tap queue to this model through hooks, so the queue reaches the account, the store and
// the messages without knowing the model's type.
SaleModel::SaleModel(SaleHost& host, QObject* parent)
    : QObject(parent), m_context(host.context()), m_host(host), m_account(host.account()) {
    // The alive hook holds this guarded pointer and not the model, so it can still be asked after
    // the model is gone.
    const QPointer<QObject> alive(m_context.lifetime());
    TapQueueHooks hooks;
    hooks.alive = [alive] { return !alive.isNull(); };
    hooks.accessKey = [this] { return m_context.accessKey(); };
    hooks.current = [this] { return m_host.current(); };
    hooks.run = [this](MainContext::Operation operation, ActOptions options) {
        return m_context.act(std::move(operation), std::move(options));
    };
    // Queued taps carry no option choices: addToCurrent sends products with option groups down the
    // dialog route, so the selections are an empty object here.
    hooks.write = [this](QueuedTap tap, const OneOffAuthorization* authorization) {
        return writeProduct(tap.product, tap.askedPrice, tap.formatId, tap.quantity, Json::object(),
                            authorization);
    };
    hooks.written = [this](const QString& accountId, const QString& productId) {
        written(accountId, productId);
    };
    // A sleep of zero goes back to the event loop, which lets pending clicks and repaints run
    // before the queue continues.
    hooks.pause = [] { return QCoro::sleepFor(std::chrono::milliseconds(0)); };
    hooks.settle = [this] { return m_context.reload(true); };
    hooks.failed = [this](const QString& text) { m_context.message(text, true); };
    m_queue = new TapQueue(std::move(hooks), this);
    m_flows = new SaleFlows(*this);
    m_accounts = new AccountOptions(*this);
}

bool SaleModel::draining() const {
    return m_queue->draining();
}

// The namespace is spelled out because inside the class the bare name finds this member and hides
// the free function.
bool SaleModel::saleUnavailable(const Product& product, const std::optional<QString>& formatId) const {
    return norvan::saleUnavailable(product, formatId, m_context.data().saleAvailability);
}

// Empty when the product has no entry in the availability map; showSaleAlternatives then puts a
// general wording in its place.
QString SaleModel::unavailableReason(const Product& product) const {
    const AvailabilityMap& availability = m_context.data().saleAvailability;
    const auto entry = availability.constFind(product.id);
    return entry != availability.constEnd() ? entry->reason : QString();
}

bool SaleModel::canTapProduct(const Product& product, const std::optional<QString>& formatId,
                              const std::optional<qint64>& askedPrice) const {
    // Gathers the states that can hold a tap back: leaving, an add in progress, a busy context and
    // a draining queue. The shared rule weighs them together with the product's availability.
    const TapFlags flags{m_context.exiting(), m_adding, m_context.busy(), m_queue->draining()};
    return norvan::canTapProduct(product, formatId, askedPrice, flags, m_context.data().saleAvailability);
}

// True when the product itself asks for a price, or when it counts as unpriced under the tariff in
// force. That tariff is the current account's, or the one kept for the next account when there is
// none. A failed price lookup answers false, so no price dialog opens for it.
bool SaleModel::asksPrice(const Product& product, const std::optional<QString>& formatId) const {
    if (readOr<bool>([&product] { return product.askPrice(); }, false))
        return true;
    const std::optional<TabOrder> account = m_host.current();
    const QString tariffId = account ? account->effectiveTariff() : m_account.tariffId();
    try {
        const qint64 price =
            CatalogueOperations(m_context.store()).cataloguePrice(product, tariffId, formatId);
        return product.unpricedAt(tariffId, price);
    } catch (const PosException&) {
        return false; // the store gives the sentence when the line is written
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// Adds a product by one of two routes. Without option groups or an open price question it joins
// the tap queue; otherwise the dialogs run here and a single operation writes the result. Without
// a quantity the one set on the account is used.
QCoro::Task<void> SaleModel::addToCurrent(Product product, std::optional<qint64> quantity,
                                          std::optional<QString> formatId, std::optional<qint64> askedPrice) {
    if (!canTapProduct(product, formatId, askedPrice))
        co_return;
    const qint64 units = quantity.value_or(m_account.quantity());
    const QStringList groups = readOr<QStringList>([&product] { return product.groups(); }, {});
    const bool asks = asksPrice(product, formatId);
    // A price that needs its dialog cannot join a running write.
    if (asks && !askedPrice && m_queue->draining())
        co_return;
    if (groups.isEmpty() && (!asks || askedPrice)) {
        // The units are already copied, so the quantity goes back to 1 before the wait. A further
        // tap made while the queue works then counts as one unit and not as the earlier multiple.
        m_account.setQuantity(1);
        QueuedTap tap{product, units, formatId, askedPrice};
        co_await m_queue->add(std::move(tap));
        co_return;
    }

    QPointer<SaleModel> self(this);
    MainContext* context = &m_context;
    SaleHost* host = &m_host;
    const QString key = context->store().accessKey();
    const std::optional<TabOrder> account = host->current();
    // An account still pending has an empty id, and so does the lack of any account; sameAccount
    // compares on that basis.
    const QString accountId = account ? account->id : QString();
    const QString tariffId = account ? account->effectiveTariff() : m_account.tariffId();
    // The tiles read the flag only when the screen refreshes: every end of the add (a cancelled
    // sheet too) refreshes once the flag is down.
    const auto refresh = qScopeGuard([self, context] {
        if (self)
            context->notifyChanged();
    });
    // Declared after the refresh guard and therefore destroyed before it, so the flag is already
    // down when the screen is told to redraw. Swapping the two would redraw the tiles with the add
    // still marked as running.
    const FlowFlag clear(this, m_adding);
    if (asks && !askedPrice) {
        AskPriceRequest request{product.name, units};
        const std::optional<qint64> price = co_await context->prompts().askPrice(std::move(request));
        if (!self || !price)
            co_return;
        askedPrice = price;
    }
    Json selections = Json::object();
    const auto sameAccount = [context, host, key, accountId] {
        const std::optional<TabOrder> now = host->current();
        return context->store().accessKey() == key && (now ? now->id : QString()) == accountId;
    };
    if (!groups.isEmpty()) {
        QList<Json> modifiers;
        // The groups are read from the store before the dialog opens; a refusal there is shown and
        // ends the add with nothing written.
        try {
            modifiers = CatalogueOperations(context->store()).configurations(QStringLiteral("modifier"));
        } catch (const PosException& refusal) {
            context->message(refusal.message(), true);
            co_return;
        }
        // A price dialog may have been open until now. Checking here avoids asking for options on
        // an account that is no longer the current one.
        if (!sameAccount()) {
            context->message(kAccountChanged, true);
            co_return;
        }
        ProductOptionsRequest request;
        request.product = product;
        request.modifierGroups = modifiers;
        request.tariffId = tariffId;
        const std::optional<OptionsByGroup> chosen =
            co_await context->prompts().productOptions(std::move(request));
        if (!self || !chosen)
            co_return;
        // Builds an object from group id to an array of chosen options, such as {"g1": ["a",
        // "b"]}. A group present with nothing chosen keeps its entry as an empty array.
        for (auto group = chosen->begin(); group != chosen->end(); ++group) {
            Json options = Json::array();
            for (const QString& option : group.value())
                options.push_back(option);
            selections[group.key().toStdString()] = std::move(options);
        }
    }
    // Everything is captured by value because the operation runs through act, apart from this
    // function's own steps. The account is compared once more right before the write, and a
    // mismatch throws so that act sees a failed operation.
    MainContext::Operation operation = [self, sameAccount, product, askedPrice, formatId, units, selections](
                                           const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        if (!self || !sameAccount())
            throw PosException(kAccountChanged);
        co_await self->writeProduct(product, askedPrice, formatId, units, selections, authorization);
    };
    ActOptions options;
    co_await context->act(std::move(operation), std::move(options));
    if (self)
        ++m_tactil.followEnd;
}

// Writes one product and returns the account's id. An account that has an id gets a new line; a
// pending one is created in the store together with its first product, so an empty account is
// never stored from here.
QCoro::Task<QString> SaleModel::writeProduct(Product product, std::optional<qint64> askedPrice,
                                             std::optional<QString> formatId, qint64 quantity,
                                             Json selections, const OneOffAuthorization* authorization) {
    PosStore& store = m_context.store();
    // The option is read for each write and inverted: lines count as served locally when it is
    // off.
    const bool servedLocally = !TpvOperations(store).tpvBool(QString::fromLatin1(option::comandasOrdenador));
    const std::optional<TabOrder> account = m_host.current();
    // The account may have gone between the tap and the write, so the lack of one is reported as a
    // change and not ignored.
    if (!account)
        throw PosException(TapQueue::changedSentence);
    QString id = account->id;
    if (!id.isEmpty()) {
        ProductChoices choices;
        choices.selections = std::move(selections);
        choices.formatId = formatId;
        choices.quantity = quantity;
        choices.askedPrice = askedPrice;
        choices.servedLocally = servedLocally;
        CatalogueOperations(store).addConfiguredProduct(id, product.id, choices);
    } else {
        PosStore::OpenOrderRequest request;
        request.tableId = account->tableId;
        request.label = account->label;
        request.tariff = account->tariff;
        request.tariffId = account->effectiveTariff();
        request.firstProductId = product.id;
        request.formatId = formatId;
        request.selections = std::move(selections);
        request.quantity = quantity;
        // While the account is pending its number of guests is kept in the current account, so it
        // is taken from there and not from the order.
        request.guests = m_account.guests();
        request.askedPrice = askedPrice;
        request.servedLocally = servedLocally;
        request.operationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        id = store.openOrder(request, authorization);
        // With an empty product id this just reads the new account back into the screen data. It
        // comes before openSale, which then opens an account the data has already been given.
        written(id, QString());
        m_host.openSale(id);
    }
    // Reached only after a successful write: a throw above leaves the tap's settings as they were.
    m_account.resetTap();
    co_return id;
}

// Brings the screen in line after a write. The account is read back and handed to the host, with
// no value when it is no longer open. With a product id it also highlights the line, follows the
// end of the ticket and redraws.
void SaleModel::written(const QString& accountId, const QString& productId) {
    const std::optional<TabOrder> fresh = openAccount(m_context.store(), accountId);
    m_host.keepAccount(accountId, fresh);
    if (productId.isEmpty())
        return;
    // The account written is the current one: the run stops at any other.
    if (fresh) {
        // Searched from the end so that the newest live line of the product is highlighted when
        // the ticket has several.
        for (auto line = fresh->lines.crbegin(); line != fresh->lines.crend(); ++line) {
            if (!line->voided && line->productId() == productId) {
                m_tactil.selectedLineId = line->id;
                break;
            }
        }
    }
    ++m_tactil.followEnd;
    // The ticket callback, when a screen has set one, runs at once; the general redraw registered
    // through drawOn waits for the event loop.
    if (ticketWritten)
        ticketWritten();
    m_context.notifyChanged();
}

// Handles a tap together with what the keypad holds. Negative mode comes first, then the sold-out
// and entry checks, then a format if the product has any, and at last addToCurrent. The entry
// buffer is cleared only after these have passed, so a refused entry or a cancelled format leaves
// the typed digits in place.
QCoro::Task<void> SaleModel::addProduct(Product product) {
    if (!canTapProduct(product))
        co_return;
    MainContext* context = &m_context;
    SaleHost* host = &m_host;
    if (m_tactil.negativeMode) {
        // Switched off before the flow starts, so the mode serves one product even if that flow is
        // cancelled.
        m_tactil.negativeMode = false;
        context->notifyChanged();
        co_await m_flows->negative(product);
        co_return;
    }
    if (product.soldOut) {
        context->message(product.name + QStringLiteral(" está agotado hoy."), true);
        co_return;
    }
    const EntryAmounts entry =
        readEntryBuffer(m_tactil.buffer, readOr<bool>([&product] { return product.askPrice(); }, false));
    if (entry.refusal) {
        context->message(*entry.refusal, true);
        co_return;
    }
    // Comes before the format question because the comparison after it needs an account to compare
    // with. A pending bar sale is enough.
    ensureBar();
    QPointer<SaleModel> self(this);
    std::optional<QString> formatId;
    if (!readOr<QList<Json>>([&product] { return product.formats(); }, {}).isEmpty()) {
        const QString key = context->store().accessKey();
        const std::optional<TabOrder> before = host->current();
        const QString tariff = before ? before->effectiveTariff() : m_account.tariffId();
        // Raised by hand and not for the whole method: addToCurrent asks canTapProduct again,
        // which is given this flag, so it has to be down by then.
        m_adding = true;
        std::optional<QString> chosen;
        try {
            chosen = co_await pickVariant(product, tariff);
        } catch (...) {
            // Without this a failing dialog would leave the flag up, and later taps would go on
            // seeing an add in progress.
            if (self) {
                m_adding = false;
                context->notifyChanged();
            }
            throw;
        }
        if (!self)
            co_return;
        m_adding = false;
        // The tiles read the flag only when the screen refreshes.
        context->notifyChanged();
        if (!chosen)
            co_return;
        const std::optional<TabOrder> after = host->current();
        // The tariff is compared as well as the account, because the prices shown beside the
        // formats were those of the earlier tariff. Two pending accounts both have an empty id and
        // pass this test if their tariffs agree.
        if (context->store().accessKey() != key || !before || !after || after->id != before->id ||
            after->effectiveTariff() != before->effectiveTariff()) {
            context->message(
                QStringLiteral("La sesión, la cuenta o la tarifa cambió. Vuelve a seleccionar el formato."),
                true);
            co_return;
        }
        formatId = chosen;
    }
    m_tactil.buffer.clear();
    context->notifyChanged();
    CurrentAccount* current = &m_account;
    current->setQuantity(int(entry.quantity));
    // Puts the quantity back to 1 however the add ends, by success, cancellation or exception. The
    // guard checks the model first because the add may outlast it.
    auto reset = qScopeGuard([self, current] {
        if (self)
            current->setQuantity(1);
    });
    co_await addToCurrent(product, entry.quantity, formatId, entry.askedPrice);
    if (!self)
        co_return;
    // The dialog route writes to a stored account without calling written for the product, so the
    // newest matching line is looked up and highlighted here.
    if (const std::optional<TabOrder> current = host->current()) {
        for (auto line = current->lines.crbegin(); line != current->lines.crend(); ++line) {
            if (!line->voided && line->productId() == product.id) {
                m_tactil.selectedLineId = line->id;
                ++m_tactil.followEnd;
                context->notifyChanged();
                break;
            }
        }
    }
}

// Clears what belonged to the previous account, namely the tap settings, typed digits and
// highlighted line, and redraws. The guests question follows only if its option is on and there is
// a current account.
QCoro::Task<void> SaleModel::afterOpenTable() {
    m_account.resetTap();
    m_tactil.buffer.clear();
    m_tactil.selectedLineId.reset();
    m_context.notifyChanged();
    if (!TpvOperations(m_context.store()).tpvBool(QString::fromLatin1(option::pedirComensales)))
        co_return;
    if (const std::optional<TabOrder> account = m_host.current())
        co_await m_accounts->orderAction(*account, QStringLiteral("guests"));
}

// Starts a pending bar sale so that a tap has somewhere to go. It does nothing while an account is
// current or while queued taps are still being written, since those belong to an account already
// chosen.
void SaleModel::ensureBar() {
    if (m_host.current() || m_queue->draining())
        return;
    // A tariff id with no matching Tariff value falls back to barra for the enum.
    m_account.startBar(nextBarLabel(m_context.data().orders),
                       findTariff(m_account.tariffId()).value_or(Tariff::barra));
    m_context.notifyChanged();
}

// The tile's entry point. Availability is looked at first so that an unavailable product leads to
// its alternatives; further on, the general tap check would end the method without a word. A tile
// with no price in the tariff gets a message and no price dialog.
QCoro::Task<void> SaleModel::tapTile(Product product) {
    if (saleUnavailable(product)) {
        co_await showSaleAlternatives(std::move(product));
        co_return;
    }
    if (!canTapProduct(product))
        co_return;
    const QString tariff = effectiveTariff();
    if (!tileHasPrice(product, tariff)) {
        m_context.message(product.name + QStringLiteral(" no tiene precio en ") + tariffName(tariff) +
                              QStringLiteral(": ponle uno en Artículos o cambia de tarifa."),
                          true);
        co_return;
    }
    co_await addProduct(std::move(product));
}

// Offers the product's formats with their prices under the given tariff and returns the chosen
// format's id, or nothing when cancelled.
QCoro::Task<std::optional<QString>> SaleModel::pickVariant(Product product, QString tariffId) {
    ChooseRequest choice;
    choice.title = product.name;
    QStringList ids;
    const CatalogueOperations catalogue(m_context.store());
    for (const Json& format : readOr<QList<Json>>([&product] { return product.formats(); }, {})) {
        const QString id = jsonText(format, "id");
        // A format whose price cannot be read stays in the list as "Sin precio", so one faulty
        // entry does not hide the others.
        const QString price =
            readOr<QString>([&] { return money(catalogue.cataloguePrice(product, tariffId, id)); },
                            QStringLiteral("Sin precio"));
        // Ids and options grow together, which is what lets the answer's position select the id.
        ids.append(id);
        choice.options.append(jsonText(format, "name") + QStringLiteral(" · ") + price);
    }
    QPointer<SaleModel> self(this);
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(choice));
    if (!self || !chosen || *chosen < 0 || *chosen >= ids.size())
        co_return std::nullopt;
    co_return std::optional<QString>(ids.at(*chosen));
}

// Returns the reason's wording, or nothing when cancelled. Position 1 gives "Promoción" directly,
// while the last one, 4, opens a text prompt and returns what was typed.
QCoro::Task<std::optional<QString>> SaleModel::reason(QString title) {
    ChooseRequest choice;
    choice.title = title;
    choice.options = {QStringLiteral("Cliente habitual"), QStringLiteral("Promoción"),
                      QStringLiteral("Error de precio"), QStringLiteral("Producto con defecto"),
                      QStringLiteral("Otro motivo…")};
    // Copied because the request is moved into the dialog, and the answer still has to be looked
    // up afterwards.
    const QStringList options = choice.options;
    // Both dialogs go through this reference, so no member is read after a wait and no guard on
    // the model is needed.
    Prompts& prompts = m_context.prompts();
    const std::optional<int> chosen = co_await prompts.choose(std::move(choice));
    if (!chosen || *chosen < 0 || *chosen >= options.size())
        co_return std::nullopt;
    if (*chosen < options.size() - 1)
        co_return std::optional<QString>(options.at(*chosen));
    TextRequest request;
    request.title = title;
    request.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> typed = co_await prompts.text(std::move(request));
    co_return typed;
}

QString SaleModel::effectiveTariff() const {
    const std::optional<TabOrder> account = m_host.current();
    return account ? account->effectiveTariff() : m_account.tariffId();
}

// A name in the catalogue data wins. An unknown or unnamed tariff falls back to the three fixed
// ids, and then to a general word that still reads well inside a message.
QString SaleModel::tariffName(const QString& id) const {
    for (const Json& tariff : m_context.data().tariffs) {
        if (jsonText(tariff, "id") == id && !jsonText(tariff, "name").isEmpty())
            return jsonText(tariff, "name");
    }
    if (id == QStringLiteral("barra"))
        return QStringLiteral("Barra");
    if (id == QStringLiteral("salon"))
        return QStringLiteral("Salón");
    if (id == QStringLiteral("terraza"))
        return QStringLiteral("Terraza");
    return QStringLiteral("personalizada");
}

QCoro::Task<void> SaleModel::quickTariff() {
    MainContext& context = m_context;
    const QList<Json> tariffs = tariffsAsShown(context.data().tariffs);
    const QString effective = effectiveTariff();
    ChooseRequest choice;
    choice.title = QStringLiteral("Elegir tarifa");
    for (const Json& tariff : tariffs) {
        // Taken before the option is appended, so the size equals the position this tariff is
        // about to get.
        if (jsonTextOrEmpty(tariff, "id") == effective)
            choice.current = int(choice.options.size());
        choice.options.append(jsonTextOrEmpty(tariff, "name"));
        choice.icons.append(tariffIcon(tariffColor(tariff), jsonTextOrEmpty(tariff, "id") == effective));
    }
    // This entry exists only with the permission and sits right after the tariffs. With three
    // tariffs it is position 3, and any answer from there on opens the tariffs page.
    if (context.signedIn() && context.store().can(permission::editCatalogue))
        choice.options.append(QStringLiteral("Nombres y colores…"));
    QPointer<SaleModel> self(this);
    const std::optional<int> chosen = co_await context.prompts().choose(std::move(choice));
    if (!self || !chosen || *chosen < 0)
        co_return;
    if (*chosen < tariffs.size())
        co_await selectTariff(jsonTextOrEmpty(tariffs.at(*chosen), "id"));
    else
        co_await m_host.editTariffs();
}

// Changes the tariff by one of two ways: a stored account is updated through an operation in the
// store, while a pending one, or none at all, changes only the state kept here. Choosing the
// tariff already in force, or choosing while the context is busy, does nothing.
QCoro::Task<void> SaleModel::selectTariff(QString id) {
    MainContext& context = m_context;
    SaleHost& host = m_host;
    if (context.busy() || id == effectiveTariff())
        co_return;
    const std::optional<TabOrder> account = host.current();
    if (account && !account->id.isEmpty()) {
        // The lines already there keep their prices; only what follows takes the new tariff.
        PosStore* store = &context.store();
        const QString orderId = account->id;
        const QString operationId = newId();
        // Coming back from act does not tell whether the write went through; the operation sets
        // this once the store has accepted the tariff.
        auto done = std::make_shared<bool>(false);
        MainContext::Operation select = [store, orderId, id, operationId, done](
                                            const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            LineAttributeOperations(*store).selectSaleTariff(orderId, id, operationId, authorization);
            *done = true;
            co_return;
        };
        QPointer<SaleModel> self(this);
        co_await context.act(std::move(select));
        // Only an account without tables passes its tariff on to the current account's state. A
        // table's choice stays with that table.
        if (self && *done && !account->tableId && account->tables.isEmpty())
            m_account.setTariffId(id);
        co_return;
    }
    // A pending table keeps the choice as its own pending tariff, for the same reason; a bar sale
    // or no account sets the general one.
    if (!account || !account->tableId)
        m_account.setTariffId(id);
    else
        m_account.setPendingTariffId(id);
    m_account.setTariff(findTariff(id).value_or(Tariff::barra));
    context.notifyChanged();
}

void SaleModel::setSaleFilter(std::optional<QString> filter) {
    m_saleFilter = std::move(filter);
    // The stored page belonged to the previous list, so a new filter starts from the first page.
    m_tactil.productPage = 0;
    m_context.notifyChanged();
}

// Connects a screen to the model by two paths: redraw, which follows changes in the context and is
// gathered, and ticket, which runs as soon as a line is written. There is one ticket slot, so a
// later call takes it over from the earlier screen.
void SaleModel::drawOn(QObject* screen, std::function<void()> redraw, std::function<void()> ticket) {
    auto scheduled = std::make_shared<bool>(false);
    // The first change sets a timer of zero and the following ones find it set: five changes
    // within one event give a single redraw. The timer is bound to the screen, so it does not fire
    // once the screen is destroyed.
    m_context.onChanged(screen, [screen, redraw, scheduled] {
        if (*scheduled)
            return;
        *scheduled = true;
        QTimer::singleShot(0, screen, [redraw, scheduled] {
            *scheduled = false;
            // The mark is lowered before drawing, so a change raised during the redraw schedules
            // another instead of being lost.
            redraw();
        });
    });
    // A plain function is not disconnected when the screen goes, hence the guarded pointer.
    ticketWritten = [alive = QPointer<QObject>(screen), ticket] {
        if (alive)
            ticket();
    };
}

void SaleModel::setSaleSearch(const QString& text) {
    // Setting the same text again would send the user back to the first page and redraw for
    // nothing.
    if (text == m_saleSearch)
        return;
    m_saleSearch = text;
    m_tactil.productPage = 0;
    m_context.notifyChanged();
}

int SaleModel::quantity() const {
    return m_account.quantity();
}

void SaleModel::toggleQuantity() {
    // Any quantity other than 1 returns to 1: from 1 it goes to 3, from 5 to 1.
    m_account.setQuantity(m_account.quantity() == 1 ? 3 : 1);
    m_context.notifyChanged();
}

// Keeps the filtered and sorted catalogue between redraws. The search keys are rebuilt when the
// product list changes, and the order when the list, filter, sort mode or one of the product id
// lists does. The result refers to the kept copy, so it holds until the next call that rebuilds
// it.
const SaleModel::Arranged& SaleModel::arranged() const {
    const MainScreenData& data = m_context.data();
    Arranged& kept = m_arranged;
    // A reload hands over another list; one changed in place stops sharing its buffer with the
    // copy kept here, so an equal buffer always means equal products.
    const bool sameList = data.products.constData() == kept.products.constData() &&
                          data.products.size() == kept.products.size();
    if (!sameList) {
        kept.products = data.products;
        kept.searched.clear();
        kept.names.clear();
        kept.searched.reserve(kept.products.size());
        kept.names.reserve(kept.products.size());
        for (const Product& product : std::as_const(kept.products)) {
            // Two keys per product, in step with the product list: the name alone for sorting, and
            // the name with the code for searching.
            kept.names.append(searchKey(product.name));
            kept.searched.append(searchKey(product.name + QLatin1Char(' ') + product.code));
        }
    }
    const bool popular = m_saleFilter == QStringLiteral("@popular");
    // Read on each call and compared below, so a changed sort setting takes effect without a
    // reload.
    const QString mode = CatalogueArrangement(m_context.store()).saleSortMode(popular);
    // Equal lists compare at once while they share their data, as they do between reloads.
    if (sameList && kept.filter == m_saleFilter && kept.mode == mode &&
        kept.bestSellers == data.bestSellers && kept.recent == data.recent &&
        kept.favorites == data.favorites)
        return kept;
    kept.filter = m_saleFilter;
    kept.mode = mode;
    kept.bestSellers = data.bestSellers;
    kept.recent = data.recent;
    kept.favorites = data.favorites;
    kept.order.clear();
    // The order holds positions, not products, so that the same number also finds the product's
    // name and search keys.
    for (qsizetype i = 0; i < kept.products.size(); ++i) {
        const Product& product = kept.products.at(i);
        // No filter shows everything. A filter is either a family or one of the words starting
        // with "@", which test the product's own mark or the lists in the screen data.
        const bool shown =
            !m_saleFilter || product.family == *m_saleFilter ||
            (*m_saleFilter == QStringLiteral("@favorite") &&
             readOr<bool>([&product] { return product.favorite(); }, false)) ||
            (*m_saleFilter == QStringLiteral("@mine") && data.favorites.contains(product.id)) ||
            (*m_saleFilter == QStringLiteral("@recent") && data.recent.contains(product.id)) ||
            (popular && data.bestSellers.contains(product.id));
        if (shown)
            kept.order.append(i);
    }
    if (m_saleFilter == QStringLiteral("@recent")) {
        // The recent filter follows the order of the recent list and leaves out the sort mode.
        std::stable_sort(kept.order.begin(), kept.order.end(), [&kept](qsizetype a, qsizetype b) {
            return kept.recent.indexOf(kept.products.at(a).id) < kept.recent.indexOf(kept.products.at(b).id);
        });
        return kept;
    }
    // Being stable, the sort leaves products that compare equal in catalogue order, so tiles do
    // not swap places between rebuilds.
    std::stable_sort(kept.order.begin(), kept.order.end(), [&kept](qsizetype a, qsizetype b) {
        return CatalogueArrangement::compareSaleProducts(kept.mode, kept.products.at(a), kept.names.at(a),
                                                         kept.products.at(b), kept.names.at(b),
                                                         kept.bestSellers) < 0;
    });
    return kept;
}

QList<qsizetype> SaleModel::filteredPositions() const {
    const Arranged& kept = arranged();
    // The typed text goes through the same key function as the products, which makes the two
    // comparable. The search narrows the kept order without sorting again and is not part of what
    // is cached.
    const QString wanted = searchKey(m_saleSearch);
    if (wanted.isEmpty())
        return kept.order;
    QList<qsizetype> found;
    for (const qsizetype position : kept.order) {
        if (kept.searched.at(position).contains(wanted))
            found.append(position);
    }
    return found;
}

QList<Product> SaleModel::filteredProducts() const {
    // Must come before m_arranged is read: this call brings the kept list up to date, and the
    // positions are valid for that list.
    const QList<qsizetype> positions = filteredPositions();
    QList<Product> products;
    products.reserve(positions.size());
    for (const qsizetype position : positions)
        products.append(m_arranged.products.at(position));
    return products;
}

void SaleModel::setFamilyPage(int page) {
    m_tactil.familyPage = page;
    m_context.notifyChanged();
}

void SaleModel::setProductPage(int page) {
    m_tactil.productPage = page;
    m_context.notifyChanged();
}

void SaleModel::selectLine(const QString& lineId) {
    m_tactil.selectedLineId = lineId;
    m_context.notifyChanged();
}

// Typed digits and the highlighted line are dropped first, so they do not carry over to the next
// account opened from the floor.
void SaleModel::leaveToFloor() {
    m_tactil.buffer.clear();
    m_tactil.selectedLineId.reset();
    m_host.goTo(QStringLiteral("salon"));
}

qint64 SaleModel::pendingGuests() const {
    return m_account.guests();
}

// Offers the available products of the same family in place of one that cannot be sold. A chosen
// one goes through addProduct with all its checks, as a normal tap would.
QCoro::Task<void> SaleModel::showSaleAlternatives(Product product) {
    MainContext* context = &m_context;
    if (context->busy())
        co_return;
    const QString key = context->store().accessKey();
    QList<Product> alternatives;
    for (const Product& other : context->data().products) {
        if (other.id != product.id && other.family == product.family && !saleUnavailable(other))
            alternatives.append(other);
    }
    QString reason = unavailableReason(product);
    if (reason.isEmpty())
        reason = QStringLiteral("No disponible");
    if (alternatives.isEmpty()) {
        // An empty choice would show only "No hay opciones disponibles.", without the reason.
        context->message(product.name + QStringLiteral(" · agotado: ") + reason +
                             QStringLiteral(". No hay alternativas disponibles de esta familia."),
                         true);
        co_return;
    }
    ChooseRequest choice;
    choice.title = product.name + QStringLiteral(" · agotado");
    choice.subtitle =
        reason + QStringLiteral(". Elige una alternativa; no se sustituye nada automáticamente.");
    for (const Product& other : std::as_const(alternatives))
        choice.options.append(other.name);
    choice.cancelLabel = QStringLiteral("Cerrar");
    QPointer<SaleModel> self(this);
    const std::optional<int> chosen = co_await context->prompts().choose(std::move(choice));
    // The dialog may have stayed open through a change of session or the start of another
    // operation; in either case the choice is dropped.
    if (!self || !chosen || *chosen < 0 || *chosen >= alternatives.size() ||
        context->store().accessKey() != key || context->busy())
        co_return;
    co_await addProduct(alternatives.at(*chosen));
}

QCoro::Task<void> SaleModel::toggleSoldOut(Product product) {
    PosStore* store = &m_context.store();
    const QString productId = product.id;
    // The new state is fixed from the product as it was shown. Running the operation twice
    // therefore writes the same value and does not switch it back.
    const bool soldOut = !product.soldOut;
    MainContext::Operation toggle = [store, productId,
                                     soldOut](const OneOffAuthorization*) -> QCoro::Task<void> {
        CatalogueOperations(*store).setSoldOut(productId, soldOut);
        co_return;
    };
    ActOptions options;
    co_await m_context.act(std::move(toggle), std::move(options));
}

// Shows the product's allergens in a sheet that only closes. A list that cannot be read gives a
// sheet without labels. No member is used after the wait, so the model needs no guard.
QCoro::Task<void> SaleModel::showAllergens(Product product) {
    if (!m_context.canOpenSheets())
        co_return;
    auto* sheet = new Sheet;
    sheet->setObjectName(QStringLiteral("allergen-dialog"));
    QVBoxLayout* layout = dialogLayout(sheet, QStringLiteral("Alérgenos · ") + product.name);
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 10);
    for (const QString& allergen : readOr<QStringList>([&product] { return product.allergens(); }, {}))
        column->addWidget(new AllergenLabel(allergen, false, content));
    layout->addWidget(sheetScroll(content, 580, sheet), 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton* close = sheetButton(QStringLiteral("Cerrar"), QStringLiteral("allergen-close"), sheet);
    connect(close, &QPushButton::clicked, sheet, [sheet] { sheet->dismiss(); });
    actions->addWidget(close);
    layout->addLayout(actions);
    const QVariant closed = co_await m_context.openSheet(sheet);
    Q_UNUSED(closed);
}

// Forgets the current account and its highlighted line without redrawing; the caller notifies the
// context once its own steps are done, as the staff consumption flow does.
void SaleModel::dropCurrent() {
    m_account.drop();
    m_tactil.selectedLineId.reset();
}

void SaleModel::notYet() {
    m_context.message(unknownActionSentence, true);
}

} // namespace norvan
