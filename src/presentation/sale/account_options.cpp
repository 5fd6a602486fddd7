/*
 * Shows the options of an account and carries out the one chosen. Both the menu and the floor view
 * end in orderAction, which checks the right to the key and sends the account to the matching
 * flow. Flows take the account by value, ask through awaited prompts, recheck their state and pass
 * a lambda to the context's act, which runs the store calls. Those that need a table or a second
 * account share one floor dialog, and screen data found by id is copied before the next wait.
 */
#include "presentation/sale/account_options.h"
#include "presentation/shell/route_rights.h"

#include "data/printing/print_job_operations.h"
#include "data/sale/floor_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/move_operations.h"
#include "data/sale/open_account.h"
#include "data/sale/payment_correction_operations.h"
#include "data/sale/split_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/tariff_order.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/floor/table_move_model.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/prompts.h"
#include "presentation/prompts/move_units_model.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"

#include <QPointer>
#include <algorithm>
#include <memory>

namespace norvan {
namespace {

using Operation = MainContext::Operation;

// The guests dialog has one row for each entry and reads the chosen index back from here, so row 7
// means 8 guests. Zero is the row for no count given.
const QList<qint64> kGuestCounts{0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 20};

// Puts the account's own table first and then the others without repeats: tableId a with tables b,
// a, b gives a, b. mainTable and joinTables rely on that first place.
QStringList linkedTables(const TabOrder& account) {
    QStringList linked;
    if (account.tableId)
        linked.append(*account.tableId);
    for (const QString& id : account.tables) {
        if (!linked.contains(id))
            linked.append(id);
    }
    return linked;
}

// A missing field and one that is not a string both read as empty text; the type test keeps get
// from throwing.
QString textField(const Json& object, const char* key) {
    const Json* field = jsonField(object, key);
    return field && field->is_string() ? QString::fromStdString(field->get<std::string>()) : QString();
}

// The account or table of the id, as the screen's data has it.
template <typename Record>
const Record* findById(const QList<Record>& records, const std::optional<QString>& id) {
    // An absent id matches nothing, so callers can pass the optional fields of a floor result
    // straight in.
    if (!id)
        return nullptr;
    const auto found =
        std::find_if(records.begin(), records.end(), [&id](const Record& r) { return r.id == *id; });
    // The pointer leads into the caller's list and is good only while that list is unchanged. Copy
    // what is needed before the next co_await.
    return found == records.end() ? nullptr : &*found;
}

// Reads the store, not the screen's data, so that a call before a move and one after it can be
// compared. An account that is not open gives empty text.
QString allergyOf(PosStore& store, const QString& orderId) {
    const std::optional<TabOrder> account = openAccount(store, orderId);
    return account ? account->allergy : QString();
}

// What an allergy brought by moved units became on the account they went to, after the sentence
// of the move; empty when the allergy there did not change.
QString carriedAllergySentence(const QString& target, const QString& before, const QString& after) {
    // An allergy that is unchanged, or empty afterwards, gives no sentence. The texts below start
    // with a space because they are appended to another sentence: with nothing before and "nuez"
    // after on Mesa 4, the result is " Alergia pasada a Mesa 4: nuez."
    if (after == before || after.isEmpty())
        return {};
    if (before.isEmpty())
        return QStringLiteral(" Alergia pasada a ") + target + QStringLiteral(": ") + after + u'.';
    return u' ' + target + QStringLiteral(" guarda las alergias de las dos cuentas: ") + after + u'.';
}

// The move's own sentence, read aloud and longer when an allergy went with it.
Notice movedNotice(const QString& sentence, const QString& allergy, bool aloud) {
    // The aloud argument counts only without an allergy text; with one, the notice is aloud
    // whatever the caller passed.
    return allergy.isEmpty() ? Notice{sentence, false, 4000, aloud}
                             : Notice{sentence + allergy, false, 8000, true};
}

} // namespace

// Gives the account's own table or, when that is unset, the first of its linked ones; an account
// with no table gives an empty result.
std::optional<QString> mainTable(const TabOrder& account) {
    const QStringList linked = linkedTables(account);
    return linked.isEmpty() ? std::nullopt : std::optional<QString>(linked.first());
}

// Empty text means valid, as the validator of the discount form needs. Surrounding spaces are
// ignored; "1" and "100" pass, while "0", "101", "12.5" and an empty entry get the message.
QString percentError(const QString& text) {
    bool whole = false;
    const int percent = text.trimmed().toInt(&whole);
    return whole && percent >= 1 && percent <= 100 ? QString()
                                                   : QStringLiteral("Usa un porcentaje entre 1 y 100.");
}

// The sale is the QObject parent and deletes this object with itself, so the references stay good
// for the object's whole life. That deletion can come while a prompt is open, which is why the
// flows hold a QPointer.
AccountOptions::AccountOptions(SaleModel& sale)
    : QObject(&sale), m_sale(sale), m_context(sale.context()), m_host(sale.host()) {}

// Tells whether an answer may still be acted on: the key taken before the prompt is the store's
// current one and the program is not exiting. Being a member, it needs the self test before it.
bool AccountOptions::still(const QString& accessKey) const {
    return m_context.store().accessKey() == accessKey && !m_context.exiting();
}

// Asks the settings at each call and keeps no copy here, so callers that use the answer twice must
// store it.
bool AccountOptions::option(const char* key) const {
    return TpvOperations(m_context.store()).tpvBool(QString::fromLatin1(key));
}

// The arguments are taken by value because the coroutine sleeps while the list is up, and
// references could dangle by then.
QCoro::Task<void> AccountOptions::chooseOption(TabOrder account, QList<AccountMenuEntry> entries) {
    // A divider has no row: the list keeps the entries' order alone.
    entries.removeIf([](const AccountMenuEntry& entry) { return entry.key.isEmpty(); });
    ChooseRequest choice;
    choice.title = QStringLiteral("Opciones de cuenta");
    for (const AccountMenuEntry& entry : entries) {
        // The size before the append is the index of the row about to be added: a disabled third
        // entry records 2.
        if (!entry.enabled)
            choice.disabled.append(int(choice.options.size()));
        choice.options.append(entry.text);
    }
    const QString accessKey = m_context.store().accessKey();
    QPointer<AccountOptions> self(this);
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(choice));
    // With the dividers gone, the row index is also the index in entries. The enabled flag is
    // tested again so that a disabled row can never start its action.
    if (!self || !chosen || *chosen < 0 || *chosen >= entries.size() || !entries.at(*chosen).enabled ||
        !still(accessKey))
        co_return;
    // The account may have changed on another terminal while the list was up.
    const std::optional<TabOrder> current = m_host.current();
    // Another account may be on screen by now, and then the choice is dropped. Accounts not yet
    // stored have an empty id and so compare as equal.
    if (!current || current->id != account.id)
        co_return;
    // Passes on the account as it is now, not the copy the menu was opened with.
    co_await orderAction(*current, entries.at(*chosen).key);
}

// Sends a key to its flow. The right is checked here because moveFromFloor arrives without passing
// through the menu. A key with no branch does nothing.
QCoro::Task<void> AccountOptions::orderAction(TabOrder account, QString key) {
    if (!m_host.mayOpen(RoutePlace::accountOption, key))
        co_return;
    // Guests and tariff also work on an account that has no id yet, so their branches must stay
    // ahead of the test on this flag.
    const bool stored = !account.id.isEmpty();
    PosStore* store = &m_context.store();
    // Copied before the branches move account away; the lambdas and correctPayment use this copy.
    const QString orderId = account.id;
    if (key == QStringLiteral("guests")) {
        co_await guests(std::move(account));
    } else if (key == QStringLiteral("tariff")) {
        co_await tariff();
    } else if (!stored) {
        // Every other option works on a stored account.
        co_return;
    } else if (key == QStringLiteral("newRound")) {
        // The round is closed here only while this option is off; with it on, the key has no
        // effect.
        if (option(option::comandasOrdenador))
            co_return;
        const QString operationId = newId();
        Operation round = [store, orderId, operationId](const OneOffAuthorization*) -> QCoro::Task<void> {
            FloorOperations(*store).finishLocalRound(orderId, operationId);
            co_return;
        };
        ActOptions options;
        options.success = QStringLiteral("Ronda guardada. Añade el nuevo pedido en esta misma cuenta.");
        QPointer<AccountOptions> self(this);
        co_await m_context.act(std::move(round), std::move(options));
        // The steps below reach the sale through a member, so the object must have survived the
        // wait.
        if (!self)
            co_return;
        m_sale.tactil().buffer.clear();
        m_sale.tactil().selectedLineId.reset();
        m_context.notifyChanged();
    } else if (key == QStringLiteral("allergy")) {
        co_await allergy(std::move(account));
    } else if (key == QStringLiteral("repeat")) {
        const QString operationId = newId();
        // Read once, so that what the store is told and what the success sentence says cannot
        // differ.
        const bool servedLocally = !option(option::comandasOrdenador);
        Operation repeat = [store, orderId, operationId,
                            servedLocally](const OneOffAuthorization*) -> QCoro::Task<void> {
            FloorOperations(*store).repeatBeverageRound(orderId, operationId, servedLocally);
            co_return;
        };
        // One tap adds lines out of sight of the finger: said, and where they go next.
        ActOptions options;
        options.success = servedLocally
                              ? QStringLiteral("Ronda repetida: añadida a la cuenta como servida en barra.")
                              : QStringLiteral("Ronda repetida. Pulsa Enviar para mandarla a preparación.");
        options.successAloud = true;
        co_await m_context.act(std::move(repeat), std::move(options));
    } else if (key == QStringLiteral("discount") || key == QStringLiteral("invite")) {
        // Both keys share one form, and the flag tells an invitation from a discount.
        co_await reductionForm(std::move(account), key == QStringLiteral("invite"));
    } else if (key == QStringLiteral("correctPayment")) {
        co_await correctPayment(orderId);
    } else if (key == QStringLiteral("newTableAccount")) {
        co_await newTableAccount(std::move(account));
    } else if (key == QStringLiteral("join") || key == QStringLiteral("separate")) {
        // Both keys open the same flow, which works out from the chosen tables which to join and
        // which to separate.
        co_await joinTables(std::move(account));
    } else if (key == QStringLiteral("moveUnits")) {
        co_await moveUnits(std::move(account));
    } else if (key == QStringLiteral("cancelPlan")) {
        co_await cancelPlan(std::move(account));
    } else if (key == QStringLiteral("writeOff")) {
        co_await writeOff(std::move(account));
    } else if (key == QStringLiteral("cancel")) {
        co_await cancel(std::move(account));
    } else if (key == QStringLiteral("move")) {
        co_await move(std::move(account));
    }
}

// Asks for the text and nothing more. It touches no member after the wait, and the caller must
// test self and the access key before using the answer.
QCoro::Task<std::optional<QString>> AccountOptions::reason(QString title) {
    TextRequest request;
    request.title = std::move(title);
    request.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> text = co_await m_context.prompts().text(std::move(request));
    co_return text;
}

// Sets the number of guests from a fixed list, on the screen's account or in the store depending
// on whether the account has an id.
QCoro::Task<void> AccountOptions::guests(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    ChooseRequest choice;
    choice.title = QStringLiteral("Comensales · opcional");
    for (const qint64 count : kGuestCounts)
        choice.options.append(count == 0 ? QStringLiteral("Sin indicar")
                                         : countLabel(count, u"comensal", u"comensales"));
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(choice));
    if (!self || !still(accessKey) || !chosen || *chosen < 0 || *chosen >= kGuestCounts.size())
        co_return;
    const qint64 guests = kGuestCounts.at(*chosen);
    // An account without an id has nothing in the store to update, so the count goes to the
    // account held by the host and no operation is run.
    if (account.id.isEmpty()) {
        m_host.account().setGuests(int(guests));
        m_context.notifyChanged();
        co_return;
    }
    PosStore* store = &m_context.store();
    Operation set = [store, id = account.id, guests](const OneOffAuthorization*) -> QCoro::Task<void> {
        // Gives the count and no allergy; the allergy flow makes the same call the other way
        // round.
        LineAttributeOperations(*store).setGuests(id, guests, std::nullopt);
        co_return;
    };
    co_await m_context.act(std::move(set));
}

// Saves the allergy text, sends its notice to the preparation destinations and then says which of
// them it reached. The saying waits until the operation has run to its end.
QCoro::Task<void> AccountOptions::allergy(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    TextRequest request;
    request.title = QStringLiteral("Cliente con alergia");
    request.label = QStringLiteral("Información comunicada por el cliente");
    request.initial = account.allergy;
    // Empty text has to be accepted, since clearing the field is how an allergy is withdrawn.
    request.required = false;
    const std::optional<QString> text = co_await m_context.prompts().text(std::move(request));
    if (!self || !still(accessKey) || !text)
        co_return;
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    // Results brought out of the operation: told holds the destinations of the notice, unrouted
    // the ids of jobs left without a route, and printed turns true only when the last step is
    // reached.
    auto told = std::make_shared<QStringList>();
    auto unrouted = std::make_shared<QStringList>();
    auto printed = std::make_shared<bool>(false);
    // Affects the wording of the final notice only; text made of spaces counts as a withdrawal.
    const bool removed = text->trimmed().isEmpty();
    Operation set = [context, store, id = account.id, allergy = *text, told, unrouted,
                     printed](const OneOffAuthorization*) -> QCoro::Task<void> {
        // Must be read before the write. It is the baseline against which unroutedSince compares,
        // so that jobs already without a route are not blamed on this notice.
        const QStringList before = PrintJobOperations(*store).unroutedJobs(id);
        *told = LineAttributeOperations(*store).setGuests(id, std::nullopt, allergy);
        *unrouted = unroutedSince(*store, id, before);
        // With no destination told there is nothing to flush, and the caller then stays silent as
        // well.
        if (!told->isEmpty())
            co_await flushPreparation(*context, id);
        *printed = true;
    };
    co_await m_context.act(std::move(set));
    // A notice that failed to print was told by the run itself, as any ticket.
    if (!self || !*printed || told->isEmpty())
        co_return;
    // Only the destinations the notice reached: one that no route takes is said apart.
    PrintJobOperations jobs(*store);
    // Turns the job ids into destinations; a job that can't be found is skipped. If the notice
    // went to kitchen and bar and the bar's job has no route, only the kitchen is named as
    // reached.
    QStringList unreached;
    for (const QString& jobId : std::as_const(*unrouted)) {
        if (const std::optional<PrintJob> job = jobs.printJob(jobId))
            unreached.append(job->destination);
    }
    QStringList names;
    for (const QString& destination : std::as_const(*told)) {
        if (!unreached.contains(destination))
            names.append(destinationName(*store, destination));
    }
    // Holds up to two sentences, one for the destinations reached and one for the jobs without a
    // route. If no destination was reached, the second stands alone.
    QStringList said;
    if (!names.isEmpty())
        said.append((removed ? QStringLiteral("Aviso de alergia retirada enviado a ")
                             : QStringLiteral("Aviso de alergia enviado a ")) +
                    listedNames(names) + u'.');
    if (!unrouted->isEmpty())
        said.append(jobs.unroutedSentence(*unrouted));
    m_context.notify(Notice{said.join(u' '), !unrouted->isEmpty(), 6000, true});
}

// Opens another account on the table this one is on. Without a table there is nowhere to open it,
// so that is told before any operation starts.
QCoro::Task<void> AccountOptions::newTableAccount(TabOrder account) {
    const std::optional<QString> table = mainTable(account);
    if (!table) {
        m_context.message(QStringLiteral("Esta cuenta no está asociada a una mesa."), true);
        co_return;
    }
    SaleHost* host = &m_host;
    PosStore* store = &m_context.store();
    PosStore::OpenOrderRequest request;
    request.tableId = table;
    request.separateOnTable = true;
    request.operationId = newId();
    Operation open = [host, store, request](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // The host moves to the new account only once openOrder has returned it; if that throws,
        // the screen stays where it was.
        host->openSale(store->openOrder(request, authorization));
        co_return;
    };
    co_await m_context.act(std::move(open));
}

// Compares the tables linked now with those ticked on the floor and stores only the differences,
// so an unchanged table causes no call.
QCoro::Task<void> AccountOptions::joinTables(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const std::optional<TableMoveResult> result = co_await pickOnFloor(TableMoveMode::join, account);
    if (!self || !result || !result->joined)
        co_return;
    QStringList current = linkedTables(account);
    // The first table is the account's home and is not up for separation: links a, b, c leave b, c
    // to compare.
    if (!current.isEmpty())
        current.removeFirst();
    // One store call to make. Each step has its own operation id because each join or separation
    // is a separate call.
    struct Step {
        bool join;
        QString tableId;
        QString operationId;
    };
    QList<Step> steps;
    QStringList joinedNames;
    QStringList separatedNames;
    const QList<DiningTable>& tables = m_context.data().tables;
    // Falls back to the id when the table is not in the screen's data. The reference to that data
    // is used only before the next wait.
    const auto nameOf = [&tables](const QString& id) {
        const DiningTable* table = findById(tables, id);
        return table ? table->name : id;
    };
    // Joins are queued first and separations after. With b, c linked and c, d ticked, the steps
    // are join d, then separate b.
    for (const QString& id : *result->joined) {
        if (!current.contains(id)) {
            steps.append({true, id, newId()});
            joinedNames.append(nameOf(id));
        }
    }
    for (const QString& id : current) {
        if (!result->joined->contains(id)) {
            steps.append({false, id, newId()});
            separatedNames.append(nameOf(id));
        }
    }
    const std::optional<QString> home = mainTable(account);
    const QString homeName = home ? nameOf(*home) : account.label;
    PosStore* store = &m_context.store();
    Operation save = [store, orderId = account.id, steps](const OneOffAuthorization*) -> QCoro::Task<void> {
        MoveOperations moves(*store);
        // Runs the steps in the order they were queued; an exception in one keeps the later ones
        // from starting.
        for (const Step& step : steps) {
            if (step.join)
                moves.joinTable(orderId, step.tableId, step.operationId);
            else
                moves.separateTable(orderId, step.tableId, step.operationId);
        }
        co_return;
    };
    ActOptions options;
    options.success = joinOutcome(homeName, joinedNames, separatedNames);
    options.successAloud = true;
    co_await m_context.act(std::move(save), std::move(options));
}

// Passes chosen units to another account, or to a free table that gets an account for them. The
// target is picked on the floor first, the units after that.
QCoro::Task<void> AccountOptions::moveUnits(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    const std::optional<TableMoveResult> result = co_await pickOnFloor(TableMoveMode::units, account);
    if (!self || !result || !still(accessKey))
        co_return;
    // An account chosen, or else a free table that the units open.
    const TabOrder* targetOrder = findById(m_context.data().orders, result->orderId);
    // An account wins over a table. Past the next test exactly one of the two pointers is set, and
    // the lines below depend on it.
    const DiningTable* freeTable = targetOrder ? nullptr : findById(m_context.data().tables, result->tableId);
    if (!targetOrder && !freeTable)
        co_return;
    // The id, the table and the name are copied now because the pointers lead into screen data
    // that may be replaced while the next prompt is open.
    const std::optional<QString> targetId =
        targetOrder ? std::optional<QString>(targetOrder->id) : std::nullopt;
    const std::optional<QString> tableId = freeTable ? std::optional<QString>(freeTable->id) : std::nullopt;
    const QString targetName = targetOrder ? targetOrder->label : freeTable->name;
    MoveUnitsRequest request{account, account.label, targetName, freeTable != nullptr};
    // A second copy, since the request is moved into the prompt and the closing sentence needs it
    // again.
    const MoveUnitsRequest asked = request;
    const std::optional<UnitsByLine> units = co_await m_context.prompts().moveUnits(std::move(request));
    if (!self || !units || units->isEmpty() || !still(accessKey))
        co_return;
    UnitSelection selection;
    // Follows the account's own line order and drops zeros: two of line a and none of line b give
    // a single entry, a with 2.
    for (const OrderLine& line : account.lines) {
        if (units->value(line.id) > 0)
            selection.append(UnitCount{line.id, units->value(line.id)});
    }
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    const QString operationId = newId();
    // Set once the units moved: what their allergy became there.
    auto carried = std::make_shared<std::optional<QString>>();
    Operation pass = [context, store, sourceId = account.id, targetId, tableId, selection, operationId,
                      targetName, carried](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // Has to be read before the move. A free table has no account yet, so the allergy before
        // counts as empty.
        const QString before = targetId ? allergyOf(*store, *targetId) : QString();
        QString destination;
        // Moving to a table returns the id of the account the units landed on. Both branches leave
        // that id in destination, which the allergy check and the flush need.
        if (tableId) {
            destination = MoveOperations(*store).moveUnitsToTable(sourceId, *tableId, selection, operationId,
                                                                  authorization);
        } else {
            MoveOperations(*store).moveUnits(sourceId, *targetId, selection, operationId, authorization);
            destination = *targetId;
        }
        *carried = carriedAllergySentence(targetName, before, allergyOf(*store, destination));
        // What the kitchen must hear of it goes now: the ticket that followed its units, the notice of
        // where units it has went.
        co_await flushPreparation(*context, destination);
    };
    co_await m_context.act(std::move(pass));
    // An unset optional means the operation never got past the move; a set but empty text means
    // the units moved and the allergy did not change.
    if (self && *carried)
        m_context.notify(movedNotice(movedUnitsSentence(asked, *units), **carried, true));
}

// The place picked decides the outcome: an account there takes over the lines of this one, while a
// table without one receives the account itself, after a question if the tariffs differ.
QCoro::Task<void> AccountOptions::move(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    const std::optional<TableMoveResult> result = co_await pickOnFloor(TableMoveMode::move, account);
    if (!self || !result || !still(accessKey))
        co_return;
    PosStore* store = &m_context.store();
    if (const TabOrder* found = findById(m_context.data().orders, result->orderId)) {
        // A copy, because the label and id are used again after act, when the list it came from
        // may have been replaced.
        const TabOrder target = *found;
        // An account with money already collected is not merged whole; the message points to
        // passing the pending items instead.
        if (account.paid >= 1) {
            m_context.message(
                QStringLiteral("Esta cuenta ya tiene cobros: pasa las consumiciones pendientes con "
                               "«Pasar a otra cuenta»."),
                true);
            co_return;
        }
        // Takes each line that is not voided at its full quantity, so no units are asked for.
        UnitSelection selection;
        for (const OrderLine& line : account.lines) {
            if (!line.voided)
                selection.append(UnitCount{line.id, line.quantity});
        }
        const QString operationId = newId();
        auto carried = std::make_shared<std::optional<QString>>();
        MainContext* context = &m_context;
        Operation merge = [context, store, sourceId = account.id, targetId = target.id, label = target.label,
                           selection, operationId,
                           carried](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            const QString before = allergyOf(*store, targetId);
            MoveOperations(*store).moveUnits(sourceId, targetId, selection, operationId, authorization);
            *carried = carriedAllergySentence(label, before, allergyOf(*store, targetId));
            co_await flushPreparation(*context, targetId);
        };
        co_await m_context.act(std::move(merge));
        if (self && *carried)
            m_context.notify(
                movedNotice(QStringLiteral("Cuentas juntas en ") + target.label + u'.', **carried, false));
        // Shown even when refused: the runner has told why.
        if (self && still(accessKey))
            m_host.openSale(target.id);
        co_return;
    }
    const QList<DiningTable>& tables = m_context.data().tables;
    const auto table = std::find_if(tables.begin(), tables.end(),
                                    [&result](const DiningTable& t) { return result->tableId == t.id; });
    if (table == tables.end())
        co_return;
    // Copied because the tariff dialog below waits, and the table list may be replaced meanwhile.
    const DiningTable destination = *table;
    const QString tableTariff = tableTariffId(destination, m_context.data().rooms);
    // Stays true when both tariffs match, so the question is asked only where the answer matters.
    bool keep = true;
    if (tableTariff != account.effectiveTariff()) {
        const std::optional<bool> answer = co_await keepTariffDialog(account.effectiveTariff(), tableTariff);
        if (!self || !answer || !still(accessKey))
            co_return;
        keep = *answer;
    }
    const QString operationId = newId();
    Operation transfer = [store, orderId = account.id, tableId = destination.id, keep,
                          operationId](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // The store's flag has the opposite sense of the dialog's answer: keeping the tariff
        // passes false.
        MoveOperations(*store).transferOrder(orderId, tableId, !keep, operationId, authorization);
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Cuenta cambiada a ") + destination.name + QStringLiteral(".");
    co_await m_context.act(std::move(transfer), std::move(options));
}

// Drops the split plan of an account after a reason is given. The plan is checked before the
// prompt, while the cancellation itself runs later inside act.
QCoro::Task<void> AccountOptions::cancelPlan(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    // A plan that cannot be dropped says so before anyone types a reason for it.
    if (const std::optional<QString> refusal =
            SplitOperations(m_context.store()).cancelPlanRefusal(account.id)) {
        m_context.message(*refusal, true);
        co_return;
    }
    TextRequest request;
    request.title = QStringLiteral("Anular reparto");
    request.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> why = co_await m_context.prompts().text(std::move(request));
    if (!self || !why || !still(accessKey))
        co_return;
    PosStore* store = &m_context.store();
    Operation drop = [store, orderId = account.id,
                      why = *why](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        SplitOperations(*store).cancelEqualPlan(orderId, why, authorization);
        co_return;
    };
    ActOptions options;
    options.action = QStringLiteral("Anular reparto");
    options.success = QStringLiteral("Reparto anulado. La cuenta se cobra libremente.");
    options.successAloud = true;
    co_await m_context.act(std::move(drop), std::move(options));
}

// Closes an account as unpaid in two steps, a reason and then a confirmation showing the sums, and
// ends with the receipt if one was produced.
QCoro::Task<void> AccountOptions::writeOff(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    const std::optional<QString> why = co_await reason(QStringLiteral("Cerrar por impago"));
    if (!self || !why || !still(accessKey))
        co_return;
    ConfirmRequest confirm;
    // The sums come from the account copy this flow was given. With 2000 paid and 500 pending, the
    // text says 2000 is kept and 500 recorded as loss; the store itself receives only the order id
    // and the reason.
    confirm.title = QStringLiteral("Conservar cobros y registrar pérdida");
    confirm.text =
        QStringLiteral("Se mantienen ") + money(account.paid) + QStringLiteral(" cobrados y se registran ") +
        money(account.pending()) +
        QStringLiteral(" de impago. Se guarda un documento de control interno del consumo y los cobros, no "
                       "una factura. No se devuelve dinero.");
    confirm.yesLabel = QStringLiteral("Cerrar por impago");
    const bool yes = co_await m_context.prompts().confirm(std::move(confirm));
    if (!self || !yes || !still(accessKey))
        co_return;
    PosStore* store = &m_context.store();
    auto receipt = std::make_shared<std::optional<Receipt>>();
    Operation close = [store, orderId = account.id, why = *why,
                       receipt](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *receipt = WriteOffOperations(*store).writeOffOrder(orderId, why, authorization);
        co_return;
    };
    ActOptions options;
    options.action = QStringLiteral("Cerrar por impago");
    co_await m_context.act(std::move(close), std::move(options));
    // The receipt stays unset when the operation was refused, and it is not shown once the access
    // key has changed.
    if (self && *receipt && still(accessKey))
        co_await m_sale.flows().receiptDialog(**receipt);
}

// Cancels the account for a reason typed under its label, then flushes its preparation.
QCoro::Task<void> AccountOptions::cancel(TabOrder account) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    const std::optional<QString> why = co_await reason(QStringLiteral("Cancelar ") + account.label);
    if (!self || !why || !still(accessKey))
        co_return;
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    Operation drop = [context, store, orderId = account.id,
                      why = *why](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        WriteOffOperations(*store).cancelOrder(orderId, why, authorization);
        // Comes after the cancellation so that it works on the account as cancelled; if
        // cancelOrder throws, it is not reached.
        co_await flushPreparation(*context, orderId);
    };
    ActOptions options;
    options.action = QStringLiteral("Cancelar cuenta");
    co_await m_context.act(std::move(drop), std::move(options));
}

// Changes the tariff for the items added from now on. It builds no operation of its own and leaves
// the change to selectTariff.
QCoro::Task<void> AccountOptions::tariff() {
    QPointer<AccountOptions> self(this);
    // The rows and the index read back must come from this same ordered list, which is held by
    // value and cannot change while the dialog is open.
    const QList<Json> tariffs = tariffsAsShown(m_context.data().tariffs);
    ChooseRequest choice;
    choice.title = QStringLiteral("Tarifa para las siguientes consumiciones");
    const QString effective = m_sale.effectiveTariff();
    for (const Json& entry : tariffs) {
        // The size before the append is the index of this row, so the tariff in force is marked as
        // current.
        if (textField(entry, "id") == effective)
            choice.current = int(choice.options.size());
        choice.options.append(textField(entry, "name"));
    }
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(choice));
    if (!self || !chosen || *chosen < 0 || *chosen >= tariffs.size())
        co_return;
    co_await m_sale.selectTariff(textField(tariffs.at(*chosen), "id"));
}

// Shared by the flows that start from a known account. The dialog gets copies of the floor data,
// and the data reference is not used after the wait. Callers have to test self and the result
// themselves.
QCoro::Task<std::optional<TableMoveResult>> AccountOptions::pickOnFloor(TableMoveMode mode,
                                                                        TabOrder account) {
    m_host.closeNoticeBar();
    const MainScreenData& data = m_context.data();
    TableMoveRequest request;
    request.mode = mode;
    request.order = std::move(account);
    request.tables = data.tables;
    request.rooms = data.rooms;
    request.floorItems = data.floorItems;
    request.orders = data.orders;
    const std::optional<TableMoveResult> result = co_await m_context.prompts().tableMove(std::move(request));
    co_return result;
}

// The reverse path: the action is known and the account is picked on the floor. The choice then
// goes through orderAction, so rights are checked as they are for the menu.
QCoro::Task<void> AccountOptions::moveFromFloor(QString key) {
    if (m_context.busy())
        co_return;
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    m_host.closeNoticeBar();
    const MainScreenData& data = m_context.data();
    TableMoveRequest request;
    request.mode = TableMoveMode::source;
    // Tells the dialog which action will follow once the account is picked.
    request.followUp = key;
    request.roomId = m_host.roomId();
    request.tables = data.tables;
    request.rooms = data.rooms;
    request.floorItems = data.floorItems;
    request.orders = data.orders;
    const std::optional<TableMoveResult> result = co_await m_context.prompts().tableMove(std::move(request));
    if (!self || !result || !still(accessKey))
        co_return;
    // Looks the account up in the data as it is after the dialog, and does nothing if it is gone.
    // orderAction takes its own copy, so the pointer is not needed once it starts.
    if (const TabOrder* found = findById(m_context.data().orders, result->orderId))
        co_await orderAction(*found, key);
}

// True keeps the account's tariff and false takes that of the table. An empty result means no
// answer, on which move stops without transferring.
QCoro::Task<std::optional<bool>> AccountOptions::keepTariffDialog(QString current, QString next) {
    const QList<Json>& tariffs = m_context.data().tariffs;
    // A tariff that isn't in the list gets the colour tariffColor gives for an empty entry, so the
    // dialog always has a colour to paint.
    const auto colorOf = [&tariffs](const QString& id) {
        for (const Json& entry : tariffs) {
            if (textField(entry, "id") == id)
                return QColor::fromRgba(quint32(tariffColor(entry)));
        }
        return QColor::fromRgba(quint32(tariffColor(Json())));
    };
    KeepTariffRequest request;
    request.currentName = tariffDisplayName(current, tariffs);
    request.nextName = tariffDisplayName(next, tariffs);
    request.currentColor = colorOf(current);
    request.nextColor = colorOf(next);
    const std::optional<bool> keep = co_await m_context.prompts().keepTariff(std::move(request));
    co_return keep;
}

} // namespace norvan
