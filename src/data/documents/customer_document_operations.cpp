/*
 * Turns a paid receipt into an invoice ("factura") or a delivery note ("albaran") for a named
 * customer. convertToInvoice first normalises the customer into the write's request, then, inside
 * one transaction, checks the receipt, takes a number, freezes a snapshot, inserts the document
 * and records it in the audit. A receipt with an invoice takes no further document, while one with
 * a delivery note can still be invoiced, and the invoice then names that note as its source.
 * Existing documents are looked up in two tables, so the checks go through receiptDocuments
 * instead of querying one of them.
 */
#include "data/documents/customer_document_operations.h"
#include "data/documents/customer_document_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/customer_documents.h"
#include "data/documents/document_header_internal.h"
#include "data/documents/document_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/pos_exception.h"
#include "domain/receipt.h"

#include <QRegularExpression>

namespace norvan {

namespace {

// Measured in Unicode characters after trimming, for each field.
constexpr qsizetype kMaxFieldLength = 120;

// The customer as stored: every field in table order, trimmed, the country defaulted.
Json customerData(const QMap<QString, QString>& given, const QString& kind) {
    // Refuses before building anything, so what is returned has passed customerRefusal for this
    // kind.
    if (const QString refusal = CustomerDocumentOperations::customerRefusal(given, kind); !refusal.isEmpty())
        throw PosException(refusal);
    Json customer = Json::object();
    // Walking the field table drops keys it does not know and stores missing ones as empty text,
    // so each stored customer has the same keys.
    for (const auto& [key, label] : CustomerDocumentOperations::customerFields())
        customer[key.toStdString()] = given.value(key).trimmed();
    // Tested after trimming, so a country made of spaces gets the default too.
    if (customer["country"].get<QString>().isEmpty())
        customer["country"] = QStringLiteral("España");
    return customer;
}

} // namespace

// Documents from testInvoices come first, then those from customerDocuments, each group by rowid;
// the joined list is therefore not in date order across the two.
QList<Row> receiptDocuments(SQLite::Database& transaction, const QString& receiptId) {
    QList<Row> documents =
        sql::rows(transaction, "SELECT id, kind, number FROM testInvoices WHERE receiptId = ? ORDER BY rowid",
                  receiptId);
    documents.append(sql::rows(
        transaction, "SELECT id, kind, number FROM customerDocuments WHERE receiptId = ? ORDER BY rowid",
        receiptId));
    return documents;
}

// The keys are also those of the stored customer JSON, so renaming one here changes what new
// documents hold; the labels are only for display.
const QList<QPair<QString, QString>>& CustomerDocumentOperations::customerFields() {
    static const QList<QPair<QString, QString>> fields{
        {QStringLiteral("name"), QStringLiteral("Razón social")},
        {QStringLiteral("taxId"), QStringLiteral("NIF / CIF")},
        {QStringLiteral("address"), QStringLiteral("Dirección")},
        {QStringLiteral("city"), QStringLiteral("Población")},
        {QStringLiteral("postcode"), QStringLiteral("Código postal")},
        {QStringLiteral("province"), QStringLiteral("Provincia")},
        {QStringLiteral("country"), QStringLiteral("País")},
        {QStringLiteral("phone"), QStringLiteral("Teléfono")},
        {QStringLiteral("discount"), QStringLiteral("Descuento habitual (%)")},
    };
    return fields;
}

// An empty result means the data is accepted; otherwise the first problem found is returned.
// Values are trimmed here just as customerData trims them, so what is checked is what gets stored.
QString CustomerDocumentOperations::customerRefusal(const QMap<QString, QString>& given,
                                                    const QString& kind) {
    const auto field = [&given](const char* key) { return given.value(QString::fromLatin1(key)).trimmed(); };
    if (field("name").isEmpty() || (kind == QLatin1String("factura") && field("taxId").isEmpty()))
        return QStringLiteral("Completa la razón social y, para factura, el NIF.");
    // At most three digits keeps toInt far from overflowing. "7,5" and "-5" fail the pattern,
    // "150" matches but exceeds 100, and an empty field counts as 0.
    static const QRegularExpression wholeNumber(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}")));
    const QString discount = field("discount").isEmpty() ? QStringLiteral("0") : field("discount");
    if (!wholeNumber.match(discount).hasMatch() || discount.toInt() > 100)
        return QStringLiteral("El descuento habitual va de 0 a 100.");
    for (const auto& [key, label] : customerFields()) {
        // Counted in code points: a character outside the basic plane, such as an emoji, counts
        // once, though QString's own size would count it twice.
        if (given.value(key).trimmed().toUcs4().size() > kMaxFieldLength)
            return QStringLiteral("Algún dato del cliente es demasiado largo.");
    }
    return {};
}

namespace {

// What makes a receipt impossible to turn into this kind of document; the delivery note an invoice
// then names, if any.
std::optional<Row> convertibleReceipt(SQLite::Database& db, const QString& receiptId, const QString& kind,
                                      std::optional<Row>* receiptRow = nullptr) {
    auto row = sql::row(db, "SELECT * FROM receipts WHERE id = ?", receiptId);
    // A missing receipt and one with a zero or negative total get the same refusal.
    if (!row || rowInteger(*row, "total") <= 0)
        throw PosException(QStringLiteral("Elige un ticket de cobro con importe."));
    // A single refund row is enough, however small the amount returned.
    if (sql::row(db, "SELECT 1 FROM refunds WHERE receiptId = ? LIMIT 1", receiptId))
        throw PosException(QStringLiteral("Este ticket tiene devoluciones: la factura no coincidiría con lo "
                                          "cobrado. Consulta con el gestor cómo documentarlo."));
    std::optional<Row> deliveryNote;
    for (const Row& document : receiptDocuments(db, receiptId)) {
        const QString number = rowText(document, "number");
        // An invoice blocks both kinds. The loop does not stop at a delivery note, so an invoice
        // listed after it is still found.
        if (rowText(document, "kind") == QLatin1String("factura"))
            throw PosException(QStringLiteral("Este ticket ya tiene la factura ") + number +
                               QStringLiteral(". Reimprímela desde su ficha."));
        if (rowText(document, "kind") == QLatin1String("albaran")) {
            if (kind == QLatin1String("albaran"))
                throw PosException(QStringLiteral("Este ticket ya tiene el albarán ") + number +
                                   QStringLiteral(". Puedes hacer su factura."));
            deliveryNote = document;
        }
    }
    // Filled only once all checks have passed; a refusal leaves the caller's row as it was.
    if (receiptRow)
        *receiptRow = std::move(row);
    return deliveryNote;
}

} // namespace

Json CustomerDocumentOperations::convertToInvoice(const QString& receiptId,
                                                  const QMap<QString, QString>& customer, const QString& kind,
                                                  const QString& operationId,
                                                  const OneOffAuthorization* authorization) {
    WriteRules rules;
    rules.permission = permission::invoice;
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Vuelve a intentarlo.");
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.stock = false;
    rules.operationId = operationId;
    // The request is built here because customerData can refuse. The write's body reads the
    // customer back from `rules.request`, so this has to run before it, and `rules` has to stay
    // alive for the whole call.
    rules.validate = [&] {
        if (kind != QLatin1String("factura") && kind != QLatin1String("albaran"))
            throw PosException(QStringLiteral("Elige factura o albarán."));
        rules.request = Json{{"kind", "invoice"},
                             {"receipt", receiptId},
                             {"type", kind},
                             {"customer", customerData(customer, kind)}};
    };
    // Only the refusals matter here, so the result is dropped. The body repeats the check on its
    // own transaction and takes the receipt row and the delivery note from there.
    rules.stateCheck = [&] { convertibleReceipt(internal(m_store).database(), receiptId, kind); };

    const QString documentId = m_store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& db = scope.db();
        std::optional<Row> receiptRow;
        const std::optional<Row> deliveryNote = convertibleReceipt(db, receiptId, kind, &receiptRow);

        // One reading of the clock dates and numbers the document: two could straddle a new year.
        const QDateTime instant = m_store.timeSource()();
        const QString createdAt = instantText(instant);
        DocumentOperationsInternal documents(m_store);
        // Taken after the receipt has passed its checks, so a refused conversion asks for no
        // number, and on the same transaction as the insert that uses it.
        const QString number = documents.nextNumber(
            db, kind, DocumentOperations::documentSeries(kind, documents.documentMode(db), instant));

        const Receipt receipt = Receipt::fromRow(*receiptRow);
        // A receipt whose snapshot is not an object starts from an empty one, as the key
        // assignments below need an object.
        Json snapshot = receipt.snapshot.is_object() ? receipt.snapshot : Json::object();
        // The order decides who wins: the header replaces receipt keys of the same name, and the
        // assignments that follow replace both.
        snapshot.update(documentHeader(m_store, db, kind));
        snapshot["documentType"] = kind;
        snapshot["createdAt"] = createdAt;
        snapshot["issuedBy"] = scope.actor().name;
        snapshot["issuedById"] = scope.actor().id;
        snapshot["receiptNumber"] = receipt.number;
        snapshot["receiptCreatedAt"] = rowText(*receiptRow, "createdAt");
        // Stays unset when no delivery note came before, and the snapshot then has no source keys
        // either.
        std::optional<QString> sourceId;
        if (deliveryNote) {
            sourceId = rowText(*deliveryNote, "id");
            snapshot["sourceId"] = *sourceId;
            snapshot["sourceNumber"] = rowText(*deliveryNote, "number");
        }

        // The trimmed customer with its default country, not the caller's map, goes into the row
        // and the audit text.
        const Json& customerMap = rules.request["customer"];
        const QString id = newId();
        sql::exec(
            db,
            "INSERT INTO customerDocuments(id, operationId, number, kind, receiptId, sourceId, customer, "
            "total, snapshot, employeeId, createdAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, operationId, number, kind, receiptId, sourceId, compactJson(customerMap), receipt.total,
            compactJson(snapshot), scope.actor().id, createdAt);
        QString detail = number + QStringLiteral(" · ") + customerMap["name"].get<QString>();
        if (deliveryNote)
            detail += QStringLiteral(" · según ") + rowText(*deliveryNote, "number");
        // Filed under the receipt's id, not the new document's; the document is identified by the
        // number that opens the text.
        scope.audit(QStringLiteral("customerDocumentCreated"), receiptId, detail);
        return id;
    });
    // Documents never change, so the map read after the commit is the one just written.
    return *CustomerDocuments(m_store).findCustomerDocument(internal(m_store).database(), documentId);
}

} // namespace norvan
