/*
 * Turns the keys of the touch sale screen into changes on the current account: quantity, price,
 * discount, units, description, notes and free items. A key enters through function, which finds
 * the account and line it applies to and hands line keys to keyOnLine. The flows read what was
 * typed from the buffer in TactilState, ask for the rest through prompts, and after a prompt check
 * that this object and the session, and usually the account, are still the ones they began with.
 * Only then do they build a write with its operation id already fixed and run it, directly or
 * indirectly, through MainContext::act.
 */
#include "data/sale/free_item_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/sale/sale_report_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"
#include "presentation/sale/line_rules.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"

#include <QPointer>
#include <memory>

namespace norvan {
namespace {

using Operation = MainContext::Operation;

const QString kPickLine = QStringLiteral("Selecciona primero una línea del ticket.");

// Gives an empty QString both when the key is absent and when its value is not a string, so a
// number stored under the key reads as missing and get is not called on the wrong type.
QString detailText(const Json& details, const char* key) {
    const Json* value = jsonField(details, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

} // namespace

// Flows call this after waiting on a prompt, when the session or the account may have changed. No
// current account is compared as an empty id, so an empty orderId matches both that case and an
// account that has no id yet. Only ids are compared: lines of the same account may have changed
// meanwhile, which is why the quantity writes also carry a snapshot.
bool SaleFlows::still(const QString& accessKey, const QString& orderId) const {
    const std::optional<TabOrder> now = m_host.current();
    return m_context.store().accessKey() == accessKey && (now ? now->id : QString()) == orderId;
}

// True when the comandasOrdenador option is off. This is the setting for new writes;
// OrderLine::servedLocally is asked separately about a line that already exists.
bool SaleFlows::servedLocally() const {
    return !option(option::comandasOrdenador);
}

// C and VARIOS are dealt with before the account is looked up because they need neither a stored
// account nor a selected line. The remaining keys work on a line, with NOTAS as the one exception.
QCoro::Task<void> SaleFlows::function(QString key) {
    TactilState& tactil = m_sale.tactil();
    if (key == QStringLiteral("C")) {
        tactil.buffer.clear();
        m_context.notifyChanged();
        co_return;
    }
    if (key == QStringLiteral("VARIOS")) {
        co_await freeItem();
        co_return;
    }
    const std::optional<TabOrder> order = m_host.current();
    // An account can be current while its id is still empty, as freeItem shows when it opens one.
    // Such an account is treated as having no selection, since the writes below need an order id.
    const bool stored = order && !order->id.isEmpty();
    const std::optional<OrderLine> line =
        stored ? selectedLine(&*order, tactil.selectedLineId) : std::nullopt;
    // Without a line, NOTAS means the notes of the whole stored account. Other keys, and NOTAS
    // before the account is stored, only show the hint to pick a line.
    if (!line) {
        if (stored && key == QStringLiteral("NOTAS"))
            co_await accountNotes(*order);
        else
            m_context.message(kPickLine, true);
        co_return;
    }
    co_await keyOnLine(key, *order, *line);
}

// The order and line are copies from the moment of the key press, so later steps can compare the
// account with what the user was looking at. A key that matches no branch does nothing.
QCoro::Task<void> SaleFlows::keyOnLine(QString key, TabOrder order, OrderLine line) {
    TactilState& tactil = m_sale.tactil();
    if (key == QStringLiteral("CANT")) {
        // When no whole number can be read, the buffer stays as it was and the user can correct
        // it.
        const std::optional<qint64> quantity = wholeNumber(tactil.buffer);
        if (!quantity) {
            m_context.message(QStringLiteral("Escribe la cantidad y pulsa CANT."), true);
            co_return;
        }
        // The number is already held in quantity, so the buffer can be emptied before the flow
        // waits. Cancelling the extras question therefore loses the typed number, whereas price
        // and discount keep it until their last prompt is answered.
        tactil.buffer.clear();
        m_context.notifyChanged();
        co_await setQuantity(order, line, *quantity);
    } else if (key == QStringLiteral("PREC")) {
        co_await price(order, line);
    } else if (key == QStringLiteral("DTO")) {
        co_await discount(order, line);
    } else if (key == QStringLiteral("NOTAS")) {
        co_await lineNotes(order, line);
    } else if (key == QStringLiteral("+1")) {
        co_await addUnits(order, line);
    } else if (key == QStringLiteral("DESC")) {
        co_await describe(order, line);
    } else if (key == QStringLiteral("−1")) {
        tactil.buffer.clear();
        m_context.notifyChanged();
        // With quantity 3 and sent 2, one unit is unsent and is simply taken off. With 3 of 3 sent
        // the result is 0 and the unit must go through voidFlow, which demands a reason. A line
        // served locally counts as wholly unsent, whatever its sent figure says.
        const qint64 unsent = line.quantity - (line.servedLocally() ? 0 : line.sent);
        if (unsent > 0)
            co_await adjustQuantity(order, line, -1);
        else
            co_await voidFlow(order, line);
    }
}

// Works with the final quantity, not a difference. Lowering a line from 5 to 2 asks quantityExtras
// about 3 removed units; raising it or leaving it equal skips that question and sends an empty
// extras map.
QCoro::Task<void> SaleFlows::setQuantity(TabOrder order, OrderLine line, qint64 quantity) {
    QPointer<SaleFlows> self(this);
    const QString accessKey = m_context.store().accessKey();
    UnitsByLine extras;
    if (quantity < line.quantity) {
        const std::optional<UnitsByLine> chosen =
            co_await quantityExtras(order, line, line.quantity - quantity);
        // An empty chosen means the question was cancelled or the session changed. It differs from
        // an empty map, which means there are no extras to take off and the write goes ahead.
        if (!self || !chosen || !still(accessKey, order.id))
            co_return;
        extras = *chosen;
    }
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    const QString lineId = line.id;
    // Created outside the callable because act may run it again with an authorization, and the
    // repeat has to carry the same id. The same holds for the other operation ids in these flows.
    const QString operationId = newId();
    const bool local = servedLocally();
    // The quantities are those of the copied order, not of the account as it stands after the
    // prompt, so the write states what the user's decision was based on.
    const QMap<QString, qint64> expected = quantitySnapshot(order, line);
    // Captures values and the store pointer but not this, so running the write does not depend on
    // this SaleFlows still existing.
    ClosingWrite set = [store, orderId, lineId, quantity, operationId, local, expected,
                        extras](const OneOffAuthorization* authorization) {
        return SaleReportOperations(*store).setLineQuantity(orderId, lineId, quantity, operationId, local,
                                                            expected, extras, authorization);
    };
    const QString action = QStringLiteral("Cambiar cantidad de ") + line.name + QStringLiteral(" a ") +
                           QString::number(quantity);
    const std::optional<Receipt> receipt = co_await writeClosing(orderId, std::move(set), false, action);
    // self is tested first because the object may have gone during the wait. An empty receipt
    // means there is nothing further to show.
    if (self && receipt)
        co_await afterReceipt(*receipt);
}

// The amount is held in whole cents, so 1,50 becomes 150. The title serves both as the heading of
// the reason prompt and as the action text given to writePrice, which keeps the two wordings
// equal.
QCoro::Task<void> SaleFlows::price(TabOrder order, OrderLine line) {
    QPointer<SaleFlows> self(this);
    const std::optional<qint64> cents = parseCents(m_sale.tactil().buffer);
    if (!cents) {
        m_context.message(QStringLiteral("Escribe el precio (por ejemplo 1,50) y pulsa PREC."), true);
        co_return;
    }
    const QString accessKey = m_context.store().accessKey();
    const QString title =
        QStringLiteral("Cambiar precio de ") + line.name + QStringLiteral(" a ") + money(*cents);
    const std::optional<QString> reason = co_await m_sale.reason(title);
    if (!self || !reason || !still(accessKey, order.id))
        co_return;
    // Cleared only once the reason is given and the account confirmed, so a cancelled prompt
    // leaves the typed price ready for another try.
    m_sale.tactil().buffer.clear();
    m_context.notifyChanged();
    co_await writePrice(order.id, line.id, *cents, *reason, title);
}

// Settles the percentage, then its target, then the reason, and writes last. Leaving any of the
// prompts ends the flow with nothing written and the buffer intact.
QCoro::Task<void> SaleFlows::discount(TabOrder order, OrderLine line) {
    QPointer<SaleFlows> self(this);
    const std::optional<qint64> percent = wholeNumber(m_sale.tactil().buffer);
    // Both ends are allowed: 1 and 100 pass, while 0 and 101 are refused with the hint.
    if (!percent || *percent < 1 || *percent > 100) {
        m_context.message(QStringLiteral("Escribe el porcentaje (1 a 100) y pulsa DTO."), true);
        co_return;
    }
    const QString accessKey = m_context.store().accessKey();
    const QString title = QStringLiteral("Descuento del ") + QString::number(*percent) + QStringLiteral(" %");
    // The option value "total" takes the whole account without asking and "preguntar" lets the
    // user choose. Any other value, including an empty one, leaves the discount on the selected
    // line.
    bool whole = optionText(option::descuentoAplicado) == QStringLiteral("total");
    if (optionText(option::descuentoAplicado) == QStringLiteral("preguntar")) {
        ChooseRequest choice;
        choice.title = title;
        choice.options = {QStringLiteral("Solo ") + line.name, QStringLiteral("Toda la cuenta")};
        const std::optional<int> target = co_await m_context.prompts().choose(std::move(choice));
        if (!self || !target || !still(accessKey, order.id))
            co_return;
        // The index follows the order of choice.options: 0 is the line and 1 the whole account.
        // Reordering the labels would swap the targets.
        whole = *target == 1;
    }
    // The reason's sheet names what the discount reduces, as the account's own discount sheets do.
    const QString reduced = whole ? QStringLiteral("toda la cuenta") : lineCaption(line);
    // The supervisor is asked for what the sheet named.
    const QString action = title + QStringLiteral(" · ") + reduced;
    const std::optional<QString> reason = co_await m_sale.reason(action);
    if (!self || !reason || !still(accessKey, order.id))
        co_return;
    m_sale.tactil().buffer.clear();
    m_context.notifyChanged();
    PosStore* store = &m_context.store();
    PriceReduction reduction;
    reduction.orderId = order.id;
    reduction.reason = *reason;
    reduction.operationId = newId();
    reduction.percent = *percent;
    // An unset lineId is what makes the reduction cover the whole account, so it is filled only
    // for a discount on one line.
    if (!whole)
        reduction.lineId = line.id;
    ClosingWrite reduce = [store, reduction](const OneOffAuthorization* authorization) {
        return LineAttributeOperations(*store).reducePrice(reduction, authorization);
    };
    // The true asks writeClosing to flush preparation even when no receipt comes back, unlike the
    // quantity changes, which pass false.
    const std::optional<Receipt> receipt =
        co_await writeClosing(reduction.orderId, std::move(reduce), true, action);
    if (self && receipt)
        co_await afterReceipt(*receipt);
}

// A number typed before +1 is the count to add: 3 followed by +1 adds three units. When the buffer
// holds no whole number, one unit is added.
QCoro::Task<void> SaleFlows::addUnits(TabOrder order, OrderLine line) {
    const qint64 delta = wholeNumber(m_sale.tactil().buffer).value_or(1);
    m_sale.tactil().buffer.clear();
    m_context.notifyChanged();
    co_await addUnits(std::move(order), std::move(line), delta);
}

// Carries only the difference and no expected quantities. The order copy is kept for afterwards,
// when followNewQuantityLine compares it with the current account to find a line that was not
// there before.
QCoro::Task<void> SaleFlows::addUnits(TabOrder order, OrderLine line, qint64 delta) {
    QPointer<SaleFlows> self(this);
    PosStore* store = &m_context.store();
    QuantityChange change;
    change.orderId = order.id;
    change.lineId = line.id;
    change.delta = delta;
    change.operationId = newId();
    change.servedLocally = servedLocally();
    Operation add = [store, change](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        QuantityOperations(*store).changeLineQuantity(change, authorization);
        co_return;
    };
    ActOptions options;
    co_await m_context.act(std::move(add), std::move(options));
    if (self)
        followNewQuantityLine(order);
}

// The prompt starts from the present name, and the new text is written exactly as typed; trimming
// is used only to decide whether it changed.
QCoro::Task<void> SaleFlows::describe(TabOrder order, OrderLine line) {
    QPointer<SaleFlows> self(this);
    const QString accessKey = m_context.store().accessKey();
    TextRequest request;
    request.title = QStringLiteral("Descripción de la línea");
    request.label = QStringLiteral("Lo que saldrá en el ticket y en cocina");
    request.initial = line.name;
    const std::optional<QString> typed = co_await m_context.prompts().text(std::move(request));
    // Confirming the present name counts as a cancel, so no write and no kitchen notice follow
    // from it.
    if (!self || !typed || typed->trimmed() == line.name || !still(accessKey, order.id))
        co_return;
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    const QString lineId = line.id;
    const QString name = *typed;
    // Preparation needs the new name only if units of this line were already sent there. The flag
    // is fixed before the write so that the flush and the success message agree.
    const bool tellKitchen = !line.servedLocally() && line.sent > 0;
    Operation rename = [context, store, orderId, lineId, name,
                        tellKitchen](const OneOffAuthorization*) -> QCoro::Task<void> {
        LineOperations(*store).changeLineName(orderId, lineId, name);
        if (tellKitchen)
            co_await flushPreparation(*context, orderId);
    };
    ActOptions options;
    options.success = tellKitchen
                          ? QStringLiteral("Descripción cambiada. Se avisa del cambio en preparación.")
                          : QStringLiteral("Descripción cambiada.");
    co_await m_context.act(std::move(rename), std::move(options));
}

// Works with or without a stored account: when there is none, the same operation opens it and then
// adds the item. What the buffer holds is split into a price and a quantity that prefill the
// prompt.
QCoro::Task<void> SaleFlows::freeItem() {
    QPointer<SaleFlows> self(this);
    const FreeItemAmounts amounts = freeItemAmounts(m_sale.tactil().buffer);
    FreeItemRequest request;
    request.price = amounts.price;
    request.quantity = amounts.quantity;
    // A name can be typed only when skipping the description is off and changing it is allowed;
    // either option alone can rule it out.
    request.allowName = !option(option::saltarDescripcion) && option(option::permitirModificarDescripcion);
    request.canSaveToMenu = m_context.store().can(QString::fromLatin1(permission::editCatalogue));
    request.destinations = freeItemDestinations(m_context.data().families);
    for (const Family& family : m_context.data().families)
        request.families.append(FreeItemFamily{family.id, family.name});
    const QString accessKey = m_context.store().accessKey();
    // Kept now because request is moved into the prompt and must not be read afterwards.
    const bool named = request.allowName;
    const std::optional<FreeItemInput> item = co_await m_context.prompts().freeItem(std::move(request));
    // Only the session is compared here. The account is read afresh below, after ensureBar, so the
    // item goes to the account that is current at that point.
    if (!self || !item || m_context.store().accessKey() != accessKey)
        co_return;
    m_sale.tactil().buffer.clear();
    m_sale.ensureBar();
    const std::optional<TabOrder> account = m_host.current();
    if (!account)
        co_return;
    SaleHost* host = &m_host;
    PosStore* store = &m_context.store();
    // Everything the operation writes is fixed here: an authorised rerun opens no second account.
    std::optional<PosStore::OpenOrderRequest> opening;
    // An empty id means the account has yet to be opened. For a stored one, opening stays empty
    // and the operation goes straight to adding the item.
    if (account->id.isEmpty()) {
        PosStore::OpenOrderRequest open;
        open.tableId = account->tableId;
        open.label = account->label;
        open.tariff = account->tariff;
        open.tariffId = account->effectiveTariff();
        open.guests = m_sale.pendingGuests();
        open.operationId = newId();
        opening = open;
    }
    FreeItem free;
    // Empty for an account still to be opened; the operation replaces it in its own copy with the
    // id that openOrder returns.
    free.orderId = account->id;
    free.name = item->name;
    free.cents = item->cents;
    free.vat = item->vat;
    free.operationId = newId();
    free.destination = item->destination;
    free.quantity = item->quantity;
    free.servedLocally = servedLocally();
    const std::optional<QString> family = item->familyId;
    Operation add = [host, store, opening, free,
                     family](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // The captured values are constant inside the callable, so the order id is filled in on a
        // copy and a rerun starts from the same data as the first run.
        FreeItem written = free;
        if (opening) {
            // Refused before the account exists, so a waiter without the right leaves nothing behind.
            store->requirePermission(QString::fromLatin1(permission::freeItem), authorization);
            written.orderId = store->openOrder(*opening, authorization);
            // Must follow openOrder, which supplies the id, and comes before the item is added so
            // that the host already works with the new account.
            host->openSale(written.orderId);
        }
        FreeItemOperations(*store).addFreeItem(written, authorization);
        if (family) {
            // Saving to the menu is done only when a family was chosen. The one price typed is
            // used for all three zones.
            const QHash<QString, qint64> prices{{QStringLiteral("barra"), written.cents},
                                                {QStringLiteral("salon"), written.cents},
                                                {QStringLiteral("terraza"), written.cents}};
            LineOperations(*store).saveProduct(*family, written.name, prices, written.vat, authorization);
        }
        co_return;
    };
    ActOptions options;
    if (family)
        options.success = QStringLiteral("Guardado también en la carta.");
    // The supervisor sees what he lets through, not only the right.
    // The name the line will carry: the store keeps "Varios" for one not typed or not allowed.
    const QString shownName =
        named && !free.name.trimmed().isEmpty() ? free.name.trimmed() : QStringLiteral("Varios");
    // Two units at 150 cents read "2 × " before the amount of one unit; for a single unit the
    // count is left out. The amount is the unit price, not the total.
    options.action =
        QStringLiteral("Artículo libre · ") + shownName + QStringLiteral(" · ") +
        (free.quantity > 1 ? QString::number(free.quantity) + QStringLiteral(" × ") : QString()) +
        money(free.cents);
    co_await m_context.act(std::move(add), std::move(options));
    if (self)
        ++m_sale.tactil().followEnd;
}

// Gathers a note and priced extras in one prompt and writes them in one operation, because the
// extras have to hang from the line that ends up with the note.
QCoro::Task<void> SaleFlows::lineNotes(TabOrder order, OrderLine line) {
    QPointer<SaleFlows> self(this);
    // A supplement belongs to its article's line, so notes and further extras are accepted only on
    // the article itself.
    if (line.isModifier()) {
        m_context.message(QStringLiteral("Selecciona el artículo, no su suplemento."), true);
        co_return;
    }
    QuickModifiersRequest request;
    request.line = line;
    const Json modifiers = TpvOperations(m_context.store())
                               .quickModifiersFor(line.destination, detailText(line.details, "family"),
                                                  detailText(line.details, "productId"));
    // Any result that is not an array gives an empty list; the prompt still opens and a note can
    // be written.
    if (modifiers.is_array()) {
        for (const Json& modifier : modifiers)
            request.modifiers.append(modifier);
    }
    request.extras = extrasOf(order, line.id);
    const QString accessKey = m_context.store().accessKey();
    const std::optional<QuickModsResult> result =
        co_await m_context.prompts().quickModifiers(std::move(request));
    if (!self || !result || !still(accessKey, order.id))
        co_return;
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    std::optional<UnitNote> note;
    // An unchanged note leaves the optional empty, so adding only priced extras does not touch the
    // note.
    if (result->note != line.note) {
        UnitNote unitNote;
        unitNote.orderId = order.id;
        unitNote.lineId = line.id;
        unitNote.units = result->units;
        unitNote.note = result->note;
        unitNote.operationId = newId();
        unitNote.expectedQuantity = line.quantity;
        unitNote.extraUnits = result->extraUnits;
        note = unitNote;
    }
    QList<FreeItem> priced;
    // Each priced modifier becomes a free item with the VAT of its article and its own operation
    // id. A 50 cent modifier on 2 units gives quantity 2 at 50 cents. Missing text or cents fall
    // back to an empty name and 0.
    for (const Json& modifier : result->priced) {
        FreeItem extra;
        extra.orderId = order.id;
        extra.name = QString::fromStdString(modifier.value("text", std::string()));
        extra.cents = modifier.value("cents", qint64(0));
        extra.vat = line.vat;
        extra.operationId = newId();
        extra.quantity = result->units;
        extra.servedLocally = servedLocally();
        priced.append(extra);
    }
    const QString lineId = line.id;
    const QString orderId = order.id;
    Operation write = [context, store, note, priced, lineId,
                       orderId](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // The extras use the line id that noteUnits returns, not the selected one, so they follow
        // the noted units. Without a note they hang from the selected line.
        const QString parent = note ? NoteOperations(*store).noteUnits(*note) : lineId;
        for (FreeItem extra : priced) {
            extra.parentLineId = parent;
            FreeItemOperations(*store).addFreeItem(extra, authorization);
        }
        // Runs last so that preparation is told once, after the note and all the extras are in
        // place.
        co_await flushPreparation(*context, orderId);
    };
    ActOptions options;
    co_await m_context.act(std::move(write), std::move(options));
}

// The notes go to the order passed in, by its id, even if another account has become current by
// the time the prompt is answered.
QCoro::Task<void> SaleFlows::accountNotes(TabOrder order) {
    QPointer<SaleFlows> self(this);
    // function passes only stored accounts; the check keeps the rule for any other call, as notes
    // need an id to be written to.
    if (order.id.isEmpty()) {
        m_context.message(QStringLiteral("Añade un artículo antes de poner notas a la cuenta."), true);
        co_return;
    }
    const QString accessKey = m_context.store().accessKey();
    AccountNotesRequest request{order.notes};
    const std::optional<QStringList> notes = co_await m_context.prompts().accountNotes(std::move(request));
    if (!self || !notes || m_context.store().accessKey() != accessKey)
        co_return;
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    const QStringList chosen = *notes;
    const QString operationId = newId();
    Operation save = [context, store, orderId, chosen,
                      operationId](const OneOffAuthorization*) -> QCoro::Task<void> {
        // Receives the full list as left in the prompt, not just the notes that were added or
        // removed.
        NoteOperations(*store).setAccountNotes(orderId, chosen, operationId);
        co_await flushPreparation(*context, orderId);
    };
    ActOptions options;
    co_await m_context.act(std::move(save), std::move(options));
}

} // namespace norvan
