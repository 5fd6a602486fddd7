/*
 * Closes an account into its receipt, or discards it when nothing is left on it. After units come
 * off, finishReduction reads the account again and compares its total, what was paid and its live
 * lines; it then queues unsent units and calls recordReceipt, discards the order, or leaves it
 * open. recordReceipt checks that the money adds up, takes the next number and freezes the account
 * into a JSON snapshot stored with the receipt and in the outbox. Both work inside the caller's
 * transaction, so number, receipt, order status and audit belong to one unit of work.
 */
#include "data/documents/document_header_internal.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/documents/document_header.h"
#include "data/documents/document_operations_internal.h"
#include "data/sale/floor_operations_internal.h"
#include "data/sale/send_operations_internal.h"
#include "data/sale/split_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/receipt_tax_groups.h"

#include <SQLiteCpp/Statement.h>
#include <map>

namespace norvan {

namespace {

// Rows with every column in table order: the snapshot keeps them as stored.
template <typename... Args> Json columnRows(SQLite::Database& db, const char* text, const Args&... args) {
    // The reference below borrows from this object, which must stay alive until the last row is
    // read. The arguments fill the placeholders in the order they are given.
    sql::CachedStatement cached(db, text);
    SQLite::Statement& st = *cached;
    sql::bindAll(st, args...);
    // Starting from an array makes a query without rows give [] and not null.
    Json rows = Json::array();
    while (st.executeStep()) {
        Json row = jsonObject(std::size_t(st.getColumnCount()));
        for (int i = 0; i < st.getColumnCount(); ++i) {
            const SQLite::Column column = st.getColumn(i);
            // The type is that of each stored value, not the one its column declares, so a single
            // column can give different JSON types. Null is tested first, and whatever is neither
            // null nor a number is read as text.
            if (column.isNull())
                row[column.getName()] = nullptr;
            else if (column.isInteger())
                row[column.getName()] = static_cast<qint64>(column.getInt64());
            else if (column.isFloat())
                row[column.getName()] = column.getDouble();
            else
                row[column.getName()] = column.getString();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Freezes one line with its amounts already worked out, so a reader of the snapshot need not
// calculate them again. The size passed to jsonObject matches the number of fields set below.
Json snapshotLine(const OrderLine& line) {
    Json entry = jsonObject(12);
    entry["name"] = line.name;
    // The sign is put on the quantity: a negative line holding 2 units is written as −2.
    entry["quantity"] = line.negative() ? -line.quantity : line.quantity;
    entry["unitCents"] = line.unitCents;
    entry["total"] = line.total();
    entry["vat"] = line.vat;
    entry["note"] = line.note;
    entry["details"] = line.details;
    entry["course"] = line.course;
    entry["seat"] = line.seat;
    entry["discount"] = line.discount;
    entry["family"] = line.family();
    // A line without a product gets an empty string, so the field is present as text either way.
    entry["productId"] = line.productId().value_or(QString());
    return entry;
}

// What effectivePaymentMethods gives, from the payment and correction rows the snapshot already
// holds (every column read is NOT NULL), rather than both queries again as row maps.
Json effectiveMethods(const Json& payments, const Json& corrections) {
    // Later corrections overwrite earlier ones for the same payment, so the rows must arrive in
    // the order they were made. A payment corrected to card and then back to cash counts as cash.
    std::map<std::string, std::string> corrected;
    for (const Json& correction : corrections)
        corrected[correction.at("paymentId").get<std::string>()] =
            correction.at("newMethod").get<std::string>();
    Json methods = Json::object();
    for (const Json& payment : payments) {
        const auto correction = corrected.find(payment.at("id").get<std::string>());
        // Indexing creates a null entry the first time a method appears, which is why null counts
        // as 0 below. Payments of 500 and 700 in cash give 1200; if the 700 was corrected to card,
        // cash gets 500 and card 700.
        Json& total = methods[correction != corrected.end() ? correction->second
                                                            : payment.at("method").get<std::string>()];
        total =
            addCents(total.is_null() ? qint64(0) : total.get<qint64>(), payment.at("amount").get<qint64>());
    }
    return methods;
}

// A part split off a table stays in the table's zone, though it sits at none of its own.
QString zoneOf(SQLite::Database& transaction, const TabOrder& account) {
    // Tries the account's own table, then the first of its list, where an empty list gives an
    // empty string, and then the table it was split from. An account with none of these belongs to
    // the bar.
    QString table = account.tableId ? *account.tableId : account.tables.value(0);
    if (table.isEmpty())
        table =
            SplitOperationsInternal::originTable(transaction, account.id, account.label).value_or(QString());
    if (table.isEmpty())
        return QStringLiteral("Barra");
    // The join needs both the table and its room, so losing either one gives the archived zone and
    // does not fail the closing.
    return sql::text(transaction,
                     "SELECT r.name FROM diningTables t JOIN rooms r ON r.id = t.roomId WHERE t.id = ?",
                     table)
        .value_or(QStringLiteral("Zona archivada"));
}

QString tariffLabelOf(SQLite::Database& transaction, const TabOrder& account) {
    // The configured name comes first. When no row has that id, the label falls back to a fixed
    // name for the tariff kind, with the bar for anything but terrace and dining room.
    if (const auto name =
            sql::text(transaction, "SELECT name FROM catalogueConfigs WHERE kind = 'tariff' AND id = ?",
                      account.effectiveTariff()))
        return *name;
    switch (account.tariff) {
    case Tariff::terraza:
        return QStringLiteral("Terraza");
    case Tariff::salon:
        return QStringLiteral("Salón");
    default:
        return QStringLiteral("Barra");
    }
}

} // namespace

// Expects an account whose payments are already recorded. Whatever is still unpaid has to be
// passed as the write-off; a value above 0 turns the document from a ticket into a write-off.
Receipt ReceiptOperationsInternal::recordReceipt(SQLite::Database& transaction, const TabOrder& closing,
                                                 const Employee& employee, qint64 writeOff,
                                                 const QString& reason) {
    m_store.revalidateActor(employee);
    // When the stamp reports a change the order is read again, so that the snapshot shows the
    // lines as they are now stored. Otherwise the account passed in is used as it is.
    const auto reloaded = FloorOperationsInternal(m_store).stampLocalRound(transaction, closing, employee)
                              ? internal(m_store).order(transaction, closing.id)
                              : std::optional<TabOrder>(closing);
    m_store.revalidateActor(employee);
    // With a total of 3000 cents and 2500 paid, a write-off of 500 is the one value that passes; 0
    // or 600 is refused. The check comes before a number is taken.
    if (!reloaded || writeOff < 0 || writeOff + reloaded->paid != reloaded->total())
        throw PosException(QStringLiteral("El cierre no coincide con los cobros y el impago."));
    const TabOrder& account = *reloaded;
    const bool isWriteOff = writeOff > 0;

    // One reading of the clock dates and numbers the receipt: two could straddle a new year.
    const QDateTime instant = m_store.timeSource()();
    const QString createdAt = instantText(instant);
    DocumentOperationsInternal documents(m_store);
    // The mode selects the number series here and the outbox kind further down, so it is read once
    // and used for both.
    const QString mode = documents.documentMode(transaction);
    const QString prefix = DocumentOperations::documentSeries(QStringLiteral("ticket"), mode, instant);
    const QString number = documents.nextNumber(transaction, QStringLiteral("ticket"), prefix);

    QList<OrderLine> live;
    // Voided lines appear neither in the snapshot nor in the tax groups and reduction totals,
    // which are built from this list.
    for (const OrderLine& line : account.lines) {
        if (!line.voided)
            live.append(line);
    }
    qint64 discounts = 0;
    qint64 invitations = 0;
    Json lines = Json::array();
    for (const OrderLine& line : live) {
        discounts += line.discountDetail();
        invitations += line.invitation();
        lines.push_back(snapshotLine(line));
    }

    // Payments at the same instant are put in order by rowid. The corrections are ordered by rowid
    // too, and effectiveMethods depends on that to let the last one win.
    const char* paymentsSql = "SELECT * FROM payments WHERE orderId = ? ORDER BY at, rowid";
    const char* correctionsSql = "SELECT * FROM paymentCorrections WHERE paymentId IN "
                                 "(SELECT id FROM payments WHERE orderId = ?) ORDER BY rowid";
    Json payments = columnRows(transaction, paymentsSql, account.id);
    Json corrections = columnRows(transaction, correctionsSql, account.id);
    // Has to be worked out here, before the two arrays it reads are moved into the snapshot.
    Json effective = effectiveMethods(payments, corrections);
    // Without an open shift the value is empty and is stored as null. Refusing that case is left
    // to the caller, as finishReduction does.
    const auto shift = sql::text(transaction, "SELECT id FROM shifts WHERE closedAt IS NULL LIMIT 1");

    // The snapshot starts from the document header, and the fields below are added to the same
    // object.
    Json snapshot = documentHeader(m_store, transaction, QStringLiteral("ticket"));
    // Room for what follows (see jsonObject).
    snapshot.get_ref<Json::object_t&>().reserve(snapshot.size() + 32);
    snapshot["documentType"] = isWriteOff ? "writeOff" : "ticket";
    snapshot["itemCount"] = account.itemCount();
    snapshot["notes"] = Json::array();
    for (const QString& note : account.notes)
        snapshot["notes"].push_back(note);
    snapshot["paid"] = account.paid;
    snapshot["writeOff"] = writeOff;
    // A reason given with an ordinary ticket is dropped, so the field has text only for a
    // write-off.
    snapshot["writeOffReason"] = isWriteOff ? reason : QString();
    snapshot["createdAt"] = createdAt;
    // The grouping option is frozen as it stands at closing, so the snapshot does not depend on a
    // later change of the setting.
    snapshot["groupLines"] = TpvOperations(m_store).tpvBool(option::agruparCantidad);
    snapshot["orderId"] = account.id;
    snapshot["label"] = account.label;
    snapshot["tariff"] = tariffName(account.tariff);
    snapshot["employee"] = employee.name;
    snapshot["employeeId"] = employee.id;
    snapshot["zone"] = zoneOf(transaction, account);
    snapshot["guests"] = account.guests;
    snapshot["allergy"] = account.allergy;
    snapshot["tariffId"] = account.effectiveTariff();
    snapshot["tariffLabel"] = tariffLabelOf(transaction, account);
    snapshot["discounts"] = discounts;
    snapshot["invitations"] = invitations;
    snapshot["lines"] = std::move(lines);
    snapshot["taxGroups"] = receiptTaxGroups(live);
    snapshot["payments"] = std::move(payments);
    snapshot["paymentCorrections"] = std::move(corrections);
    snapshot["effectivePayments"] = std::move(effective);
    // These rows are kept with every column and in the order they were inserted.
    snapshot["paymentOperations"] = columnRows(
        transaction, "SELECT * FROM paymentOperations WHERE orderId = ? ORDER BY rowid", account.id);
    snapshot["advanceRefunds"] = columnRows(
        transaction,
        "SELECT * FROM moneyAdjustments WHERE orderId = ? AND kind = 'advanceRefund' ORDER BY rowid",
        account.id);
    snapshot["total"] = account.total();
    snapshot["shiftId"] = shift ? Json(*shift) : Json(nullptr);

    Receipt receipt;
    receipt.id = newId();
    receipt.number = number;
    receipt.label = account.label;
    receipt.total = account.total();
    // As stored (compactJson's text), kept in UTF-8 for its two rows.
    const std::string snapshotText = jsonDump(snapshot);
    // The move comes after the text has been made, since it empties the local snapshot. Both
    // inserts below use that one text, so the receipt and its outbox row hold the same content.
    receipt.snapshot = std::move(snapshot);

    sql::exec(transaction,
              "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt, shiftId) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              receipt.id, account.id, number, account.label, receipt.total, snapshotText, createdAt, shift);
    // The condition on the status leaves an order that is no longer open as it is.
    sql::exec(transaction, "UPDATE orders SET status = ? WHERE id = ? AND status = 'open'",
              isWriteOff ? "writtenOff" : "paid", account.id);
    // The two halves combine: a sale in real mode is localSale, and a write-off in another mode is
    // trainingWriteOff.
    const QString outboxKind = QString::fromLatin1(mode == QLatin1String("real") ? "local" : "training") +
                               QString::fromLatin1(isWriteOff ? "WriteOff" : "Sale");
    // The outbox row reuses the receipt's id and creation time, which ties the two together
    // without a further column.
    sql::exec(transaction,
              "INSERT INTO outbox(id, kind, payload, status, createdAt) VALUES (?, ?, ?, 'localOnly', ?)",
              receipt.id, outboxKind, snapshotText, createdAt);
    internal(m_store).audit(
        transaction, isWriteOff ? QStringLiteral("writeOffDocumentCreated") : QStringLiteral("orderPaid"),
        account.id, number);
    return receipt;
}

// Called after units have been taken off, in the same transaction. An empty result can mean that
// the account stays open or that it was discarded.
std::optional<Receipt> ReceiptOperationsInternal::finishReduction(SQLite::Database& transaction,
                                                                  const QString& orderId) {
    const auto account = internal(m_store).order(transaction, orderId);
    if (!account)
        throw PosException(QStringLiteral("La cuenta ya está cerrada."));
    // Taking units off can leave a negative adjustment larger than the rest. The exception stops
    // the reduction that led here.
    if (account->total() < 0)
        throw PosException(
            QStringLiteral("Quita primero el ajuste negativo: la cuenta no puede quedar en negativo."));
    bool hasLive = false;
    for (const OrderLine& line : account->lines)
        hasLive = hasLive || !line.voided;
    // With live lines, 1200 paid of 1200 closes the account, and so does 0 of 0, as when
    // everything left is free. With 1200 paid of 1500 it stays open.
    if (account->paid == account->total() && hasLive) {
        // A receipt without a shift belongs to no Z: every closing waits for an open drawer.
        if (!CashOperationsInternal(m_store).shift(transaction))
            throw PosException(QStringLiteral("Abre caja antes de cerrar la cuenta."));
        // Works on a copy because the loaded account is const. Unsent units are queued before the
        // receipt, while the order is still open.
        TabOrder closing = *account;
        SendOperationsInternal(m_store).queueAllUnsent(transaction, closing);
        return recordReceipt(transaction, closing, m_store.requireActor());
    }
    // With no live lines and nothing paid there is nothing to document, so the order is discarded
    // without using up a receipt number.
    if (account->paid == 0 && !hasLive) {
        sql::exec(transaction, "UPDATE orders SET status = 'discarded' WHERE id = ? AND status = 'open'",
                  orderId);
        internal(m_store).audit(transaction, QStringLiteral("orderDiscarded"), orderId,
                                QStringLiteral("No quedan unidades activas"));
    }
    return std::nullopt;
}

} // namespace norvan
