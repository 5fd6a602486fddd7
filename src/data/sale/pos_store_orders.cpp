// Account records and the reads every account operation starts from.
#include "data/sale/next_part_internal.h"
#include "data/store/column_read.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include "data/documents/document_operations_internal.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/store/pos_store.h"

#include <QHash>

namespace norvan {

namespace {

// Account plans and payments, gathered once per read so that a list of accounts costs a fixed
// number of queries.
struct AccountParts {
    QHash<QString, QList<OrderLine>> lines;
    // Payments plus advance refunds, each added with the sign it is stored with.
    QHash<QString, qint64> paid;
    QHash<QString, QStringList> tables;
    // The next part to collect, for accounts with a plan that is not cancelled.
    QHash<QString, NextPart> parts;
};

// Splits by integer division and lets the last part absorb the remainder. For 1000 in 3 parts the
// base is 333: parts 1 and 2 are 333, and part 3 is 1000 - 333 * 2 = 334, labelled "Parte 3/3".
// Once all parts are paid the result is empty; that early return also covers a plan of zero parts,
// before the division.
NextPart partFrom(qint64 amount, qint64 parts, qint64 partsPaid) {
    if (partsPaid >= parts)
        return {};
    const qint64 base = amount / parts;
    const qint64 number = partsPaid + 1;
    const qint64 thisPart = number == parts ? amount - base * (parts - 1) : base;
    return {thisPart, QStringLiteral("Parte %1/%2").arg(number).arg(parts)};
}

// The statements of one scope: a single account (?1 is its id) or every open account.
struct Scope {
    const char* orders;
    // Read by column position, so both scopes must list the same columns in the same order; the
    // other statements are read by column name. Null means that lines are not wanted.
    const char* lines;
    const char* payments;
    const char* adjustments;
    const char* tables;
    const char* plans;
    const char* planPayments;
};

// Every statement uses ?1, even the one that needs the id twice, so a single bound argument serves
// them all. A cancelled plan yields no row in `plans`, which makes the account read as if it had
// none.
const Scope kOneAccount = {
    "SELECT * FROM orders WHERE id = ?1",
    "SELECT orderId, id, name, destination, note, quantity, sent, unitCents, vat, voided, details, course, "
    "seat, discount, extraRound FROM lines WHERE orderId = ?1 ORDER BY rowid",
    "SELECT orderId, COALESCE(SUM(amount), 0) AS total FROM payments WHERE orderId = ?1 GROUP BY orderId",
    "SELECT orderId, COALESCE(SUM(amount), 0) AS total FROM moneyAdjustments WHERE orderId = ?1 "
    "AND kind = 'advanceRefund' GROUP BY orderId",
    "SELECT orderId, tableId FROM orderTables WHERE orderId = ?1",
    "SELECT p.orderId, p.amount, p.parts FROM installmentPlans p WHERE p.orderId = ?1 "
    "AND NOT EXISTS (SELECT 1 FROM planCancellations c WHERE c.orderId = p.orderId)",
    "SELECT orderId, label FROM paymentOperations WHERE orderId = ?1 "
    "AND EXISTS (SELECT 1 FROM installmentPlans p WHERE p.orderId = ?1)",
};

// The open accounts lead every join, in the order of their index, so that neither the history
// nor a sort is walked: the planner would otherwise scan every line and payment ever written to
// save sorting a few hundred rows. Sums are added up by the caller.
const Scope kOpenAccounts = {
    "SELECT * FROM orders WHERE status = 'open' ORDER BY createdAt",
    "SELECT l.orderId, l.id, l.name, l.destination, l.note, l.quantity, l.sent, l.unitCents, l.vat, "
    "l.voided, "
    "l.details, l.course, l.seat, l.discount, l.extraRound FROM orders o CROSS JOIN lines l ON l.orderId = "
    "o.id "
    "WHERE o.status = 'open' ORDER BY o.createdAt, o.rowid, l.rowid",
    "SELECT p.orderId, p.amount AS total FROM orders o CROSS JOIN payments p ON p.orderId = o.id "
    "WHERE o.status = 'open'",
    "SELECT m.orderId, m.amount AS total FROM orders o CROSS JOIN moneyAdjustments m ON m.orderId = o.id "
    "WHERE o.status = 'open' AND m.kind = 'advanceRefund'",
    "SELECT t.orderId, t.tableId FROM orderTables t JOIN orders o ON o.id = t.orderId WHERE o.status = "
    "'open'",
    "SELECT p.orderId, p.amount, p.parts FROM installmentPlans p JOIN orders o ON o.id = p.orderId "
    "WHERE o.status = 'open' AND NOT EXISTS (SELECT 1 FROM planCancellations c WHERE c.orderId = p.orderId)",
    "SELECT x.orderId, x.label FROM paymentOperations x JOIN installmentPlans p ON p.orderId = x.orderId "
    "JOIN orders o ON o.id = x.orderId WHERE o.status = 'open'",
};

// One account's heading: its parts but for its lines.
const Scope kOneAccountHeading = [] {
    Scope scope = kOneAccount;
    scope.lines = nullptr;
    return scope;
}();

// The same arguments are bound to every statement of the scope: the order id for one account,
// nothing for the open accounts. Results are keyed by order id, and an account with no rows in a
// statement simply has no entry there.
template <typename... Args>
AccountParts gatherParts(SQLite::Database& db, const Scope& scope, const Args&... args) {
    AccountParts parts;
    if (scope.lines) {
        // Lines go straight from the statement into records (in the column order of both scopes):
        // they are the bulk of every account read.
        sql::CachedStatement st(db, scope.lines);
        sql::bindAll(*st, args...);
        // Points into the hash at the current account's list. Inserting another account may move
        // the hash's contents, but the pointer is taken again right after each insertion, so a
        // stale one is not used.
        QList<OrderLine>* lines = nullptr;
        QString orderId;
        while (st->executeStep()) {
            const SQLite::Column order = st->getColumn(0);
            const char* text = order.getText();
            // Compares the raw column bytes with the current id, so a new string is built only
            // when the account changes. Rows of one account come together; if they did not, the
            // lookup below would still find its existing list, at the cost of speed.
            if (!lines || orderId != QLatin1String(text, order.getBytes())) {
                orderId = sql::columnText(order);
                lines = &parts.lines[orderId];
            }
            OrderLine& line = lines->emplace_back();
            line.id = sql::columnText(st->getColumn(1));
            line.name = sql::columnText(st->getColumn(2));
            line.destination = sql::columnText(st->getColumn(3));
            line.note = sql::columnText(st->getColumn(4));
            line.quantity = sql::columnInteger(st->getColumn(5));
            line.sent = sql::columnInteger(st->getColumn(6));
            line.unitCents = sql::columnInteger(st->getColumn(7));
            line.vat = sql::columnInteger(st->getColumn(8));
            line.voided = sql::columnFlag(st->getColumn(9));
            line.details = sql::columnJsonObjectOr(st->getColumn(10));
            // The fallbacks matter to callers: a line with no course belongs to course 1, while
            // seat and discount fall back to 0.
            line.course = sql::columnIntegerOr(st->getColumn(11), 1);
            line.seat = sql::columnIntegerOr(st->getColumn(12), 0);
            line.discount = sql::columnIntegerOr(st->getColumn(13), 0);
            line.extraRound = sql::columnFlag(st->getColumn(14));
        }
    }
    // Adding works for both scopes: one account yields a single total per statement, the open
    // accounts one row per payment or refund. Rows of 500, 700 and -200 leave 1000 paid.
    for (const char* query : {scope.payments, scope.adjustments}) {
        for (const Row& row : sql::rows(db, query, args...))
            parts.paid[rowText(row, "orderId")] += rowIntegerOr(row, "total", 0);
    }
    for (const Row& row : sql::rows(db, scope.tables, args...))
        parts.tables[rowText(row, "orderId")].append(rowText(row, "tableId"));
    // Progress through a plan is not stored as a number here; it is counted from the labels of the
    // recorded payments. Payments with other labels do not advance the plan. The count must be
    // complete before the plans are read below.
    QHash<QString, qint64> paidParts;
    for (const Row& row : sql::rows(db, scope.planPayments, args...)) {
        if (isPaidPartLabel(rowText(row, "label")))
            ++paidParts[rowText(row, "orderId")];
    }
    for (const Row& row : sql::rows(db, scope.plans, args...)) {
        const QString orderId = rowText(row, "orderId");
        // An account with no paid part counts as 0 and gets part 1. With two paid labels in a plan
        // of 3, it gets part 3.
        parts.parts[orderId] =
            partFrom(rowInteger(row, "amount"), rowInteger(row, "parts"), paidParts.value(orderId));
    }
    return parts;
}

// Joins one orders row with the gathered parts without running any query. Lookups use value(), so
// an account without entries gets empty lists, 0 paid and no next part.
TabOrder assemble(const Row& order, const AccountParts& parts) {
    TabOrder account;
    account.id = rowText(order, "id");
    account.label = rowText(order, "label");
    if (!rowIsNull(order, "tableId"))
        account.tableId = rowText(order, "tableId");
    // An unrecognised tariff name becomes barra instead of failing the read; tariffId below keeps
    // the stored text.
    account.tariff = findTariff(rowTextOr(order, "tariff")).value_or(Tariff::barra);
    account.lines = parts.lines.value(account.id);
    account.paid = parts.paid.value(account.id);
    account.billRequested = !rowIsNull(order, "billRequestedAt");
    // The total is set only when the bill was requested and a total was stored with it, so a
    // request without one stays distinguishable.
    if (account.billRequested && !rowIsNull(order, "billRequestedTotal"))
        account.billRequestedTotal = rowInteger(order, "billRequestedTotal");
    const NextPart next = parts.parts.value(account.id);
    account.partAmount = next.amount;
    account.partLabel = next.label;
    account.tariffId = rowTextOr(order, "tariffId");
    account.guests = rowIntegerOr(order, "guests", 0);
    account.allergy = rowTextOr(order, "allergy");
    account.lastSentAt = TabOrder::localTimeFromColumn(order.value(QStringLiteral("lastSentAt")));
    account.createdAt = TabOrder::localTimeFromColumn(order.value(QStringLiteral("createdAt")));
    account.tables = parts.tables.value(account.id);
    account.notes = TabOrder::notesFromColumn(order.value(QStringLiteral("notes")));
    return account;
}

} // namespace

// The prefix, with its trailing space and capital, must match the label partFrom writes: "Parte
// 2/3" counts, "parte 2/3" does not. Changing one without the other would stop paid parts from
// being counted, and the same part would be offered again.
bool isPaidPartLabel(const QString& label) {
    return label.startsWith(QLatin1String("Parte "), Qt::CaseSensitive);
}

// Uses the heading scope, so the account's lines are not loaded just to find a part. An account
// with no plan, or with every part paid, gives an empty result.
NextPart nextPart(SQLite::Database& executor, const QString& orderId) {
    return gatherParts(executor, kOneAccountHeading, orderId).parts.value(orderId);
}

// What a screen or a handheld reads knows the tickets that did not print; the reads inside a write
// (PosStoreInternal::order) leave them.
std::optional<TabOrder> PosStore::order(const QString& orderId) {
    SQLite::Database& db = internal(*this).database();
    std::optional<TabOrder> account = internal(*this).order(db, orderId);
    if (account)
        account->markUnprinted(unprintedTickets(*this, db, orderId));
    return account;
}

// An unknown id returns nothing before any of the other statements run. Closed accounts are read
// too, since the status is not checked.
std::optional<TabOrder> PosStoreInternal::order(SQLite::Database& db, const QString& orderId) {
    const auto row = sql::row(db, kOneAccount.orders, orderId);
    if (!row)
        return std::nullopt;
    return assemble(*row, gatherParts(db, kOneAccount, orderId));
}

// The list follows the order of the orders query; the gathered parts are only looked up by id.
QList<TabOrder> PosStore::openOrders() {
    auto& db = internal(*this).database();
    const QList<Row> rows = sql::rows(db, kOpenAccounts.orders);
    const AccountParts parts = gatherParts(db, kOpenAccounts);
    // A ticket's lines may have moved to other accounts: each account picks its own.
    const QList<PrintJob> unprinted = unprintedTickets(*this, db);
    QList<TabOrder> accounts;
    accounts.reserve(rows.size());
    for (const Row& row : rows) {
        TabOrder& account = accounts.emplace_back(assemble(row, parts));
        account.markUnprinted(unprinted);
    }
    return accounts;
}

// The gate for changing an account: it requires an actor, an open account and, unless allowPlan is
// set, no part still to collect. When lines are not read, account.lines stays empty, so such
// callers must not rely on anything computed from it.
TabOrder PosStoreInternal::editable(SQLite::Database& transaction, const QString& orderId, bool allowPlan,
                                    Lines lines) {
    m_store.requireActor();
    // An unknown id gets the same message as a closed account. Passing this check also means the
    // row exists, which is why the optionals below are dereferenced without a test.
    if (!sql::integer(transaction, "SELECT 1 FROM orders WHERE id = ? AND status = 'open'", orderId))
        throw PosException(QStringLiteral("La cuenta ya está cerrada."));
    TabOrder account = lines == Lines::read ? *order(transaction, orderId)
                                            : assemble(*sql::row(transaction, kOneAccount.orders, orderId),
                                                       gatherParts(transaction, kOneAccountHeading, orderId));
    // A plan blocks changes only while a part is pending; a cancelled or fully paid plan leaves no
    // part amount.
    if (!allowPlan && account.partAmount)
        throw PosException(
            QStringLiteral("La cuenta está repartida por partes. Termina el cobro antes de modificarla."));
    return account;
}

// Looks at both places a table can be recorded: the order's own tableId, and orderTables, which is
// where accounts opened as separate appear.
bool PosStoreInternal::tableHasOpenAccount(SQLite::Database& transaction, const QString& tableId) {
    return sql::integer(transaction,
                        "SELECT 1 FROM orders o WHERE o.status = 'open' AND (o.tableId = ? OR EXISTS "
                        "(SELECT 1 FROM orderTables t WHERE t.orderId = o.id AND t.tableId = ?)) LIMIT 1",
                        tableId, tableId)
        .has_value();
}

QList<DiningTable> PosStore::tables() {
    QList<DiningTable> result;
    for (const Row& row :
         sql::rows(internal(*this).database(), "SELECT * FROM diningTables WHERE active = 1 ORDER BY name"))
        result.append(DiningTable::fromRow(row));
    return result;
}

QList<Room> PosStore::rooms() {
    QList<Room> result;
    for (const Row& row :
         sql::rows(internal(*this).database(), "SELECT * FROM rooms WHERE active = 1 ORDER BY rowid"))
        result.append(Room::fromRow(row));
    return result;
}

QList<Receipt> PosStore::receipts(const OneOffAuthorization* authorization) {
    return sessionRead(
        [this] {
            QList<Receipt> documents;
            DocumentOperationsInternal documentOperations(*this);
            // The order and the limit apply to receipts and refunds together: with 70 receipts and
            // 60 refunds, the 100 newest of the 130 are returned.
            for (const Row& row :
                 sql::rows(internal(*this).database(),
                           "SELECT id, number, label, total, snapshot, createdAt FROM receipts "
                           "UNION ALL SELECT id, number, label, total, snapshot, createdAt FROM refunds "
                           "ORDER BY createdAt DESC LIMIT 100"))
                documents.append(documentOperations.documentFromRow(row));
            return documents;
        },
        permission::history, authorization);
}

} // namespace norvan
