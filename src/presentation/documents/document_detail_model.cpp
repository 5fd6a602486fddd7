/*
 * Turns a loaded document into titled sections of display rows, and holds the state of loading it.
 * DocumentDetailModel::load reads the detail through DocumentHistory, keeps either the result or
 * an error text, and announces changes with stateChanged. detailSections chooses the invoice or
 * receipt layout from the detail's kind. Both layouts read the Json through shared helpers, where
 * an absent member becomes blank text, zero or an empty list, and build their rows with small
 * functions that fill DetailItem. Amounts stay whole cents until money() formats them.
 */
#include "presentation/documents/document_detail_model.h"

#include "data/documents/document_history.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"

namespace norvan {

namespace {

// A text member, "" when absent or null; numbers in their JSON form.
QString detailText(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value ? jsonTextForm(*value) : QString();
}

// Also used for counts and flags stored as numbers, such as guests, units and drawer. Anything
// that is not a JSON number reads as 0, and that includes a boolean true.
qint64 detailCents(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_number() ? value->get<qint64>() : 0;
}

// Returns a reference into the given object, or to a shared empty array when the member is missing
// or is no array. The object must outlive the result, so a caller holding a temporary has to store
// it in a local first.
const Json& detailList(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const Json* value = jsonField(object, key);
    return value && value->is_array() ? *value : empty;
}

QString joinedParts(const QStringList& parts) {
    return parts.join(QStringLiteral(" · "));
}

DetailItem pairItem(const QString& label, const QString& value, bool bold = false, const QString& key = {}) {
    DetailItem item;
    item.label = label;
    item.value = value;
    item.bold = bold;
    item.key = key;
    return item;
}

// The text goes into label and value stays empty, unlike pairItem, which fills both.
DetailItem textItem(const QString& text, bool small = false, bool bold = false, const QString& key = {}) {
    DetailItem item;
    item.kind = small ? DetailItem::Kind::smallText : DetailItem::Kind::text;
    item.label = text;
    item.bold = bold;
    item.key = key;
    return item;
}

DetailItem dividerItem() {
    DetailItem item;
    item.kind = DetailItem::Kind::divider;
    return item;
}

// The document type serves twice: as the icon's name and to look up the colour. The colour is
// fixed when the row is built, so a later theme change needs the sections built again.
DetailItem linkItem(const QString& id, const QString& type, const QString& title, const QString& subtitle,
                    const QString& key) {
    DetailItem item;
    item.kind = DetailItem::Kind::link;
    item.id = id;
    item.icon = type;
    item.color = documentLook(type).color;
    item.label = title;
    item.value = subtitle;
    item.key = key;
    return item;
}

// "real" is worded here. For any other mode the result of documentModeTag is dereferenced
// directly, so the mode must be one that it has a tag for.
DocumentTag detailModeTag(const QString& mode) {
    if (mode == QStringLiteral("real"))
        return {QStringLiteral("Uso real"), themeColor(Role::neutralTag)};
    return *documentModeTag(mode);
}

QString methodText(const QString& method) {
    return paymentMethodLabel(method);
}

// Takes null as well as an object: the caller passes a null Json when the document has no shift.
// An empty closedAt is what marks the shift as still open.
QString shiftText(const Json& shift) {
    if (!shift.is_object())
        return QStringLiteral("Sin turno registrado");
    QString text = QStringLiteral("Abierto ") + formatLocalDateTime(detailText(shift, "openedAt")) +
                   QStringLiteral(" por ") + detailText(shift, "employee");
    const QString closedAt = detailText(shift, "closedAt");
    return text + (closedAt.isEmpty() ? QStringLiteral(" · abierto")
                                      : QStringLiteral(" · cerrado ") + formatLocalDateTime(closedAt));
}

// Builds one article row: quantity, name, unit price and total have fields of their own, and
// everything else is joined into value as a caption. The order of the tests below is the order of
// the caption, and a part with nothing to say is skipped, so no stray separators appear.
DetailItem lineItem(const Json& line) {
    DetailItem item;
    item.kind = DetailItem::Kind::line;
    // The contains test must come first, since operator[] on a const Json needs the key to exist.
    // Any details member that is not an object is replaced by an empty one, which leaves the later
    // reads blank.
    const Json details =
        line.contains("details") && line["details"].is_object() ? line["details"] : Json::object();
    item.quantity = detailText(line, "quantity");
    item.label = detailText(line, "name");
    QStringList parts;
    const QString round = orderRoundCaption(details);
    if (!round.isEmpty())
        parts.append(round);
    // Only the member's presence counts here; its content is not shown.
    if (jsonField(details, "modifierOf"))
        parts.append(QStringLiteral("suplemento"));
    // Options are joined with commas into a single part, so two options and a note read as "A, B ·
    // Nota: C".
    QStringList options;
    for (const Json& option : detailList(details, "options"))
        options.append(detailText(option, "name"));
    if (!options.isEmpty())
        parts.append(options.join(QStringLiteral(", ")));
    const QString note = detailText(line, "note");
    if (!note.isEmpty())
        parts.append(QStringLiteral("Nota: ") + note);
    if (jsonField(details, "tariffName"))
        parts.append(QStringLiteral("Tarifa ") + detailText(details, "tariffName"));
    // Compared with 0 rather than tested for being positive, so an amount of either sign is shown.
    if (detailCents(line, "discount") != 0)
        parts.append(QStringLiteral("Dto./invitación ") + money(detailCents(line, "discount")));
    if (isExactlyTrue(details, "negative"))
        parts.append(QStringLiteral("Negativo: ") + detailText(details, "reason"));
    item.value = joinedParts(parts);
    item.unit = money(detailCents(line, "unitCents"));
    item.total = money(detailCents(line, "total"));
    return item;
}

// " · autorizado por <name>" when another's authorisation let the row through.
QString authorisedSuffix(const Json& row, const char* key = "authorisedByName") {
    // The default key fits corrections and recovery movements; receiptSections passes
    // writeOffAuthorisedBy for the write-off itself.
    const QString supervisor = detailText(row, key);
    return supervisor.isEmpty() ? QString() : QStringLiteral(" · autorizado por ") + supervisor;
}

// The order decides when both flags are set: inDocument wins. With neither flag, the correction
// counts as made after the document was issued.
QString correctionKind(const Json& correction) {
    if (isExactlyTrue(correction, "inDocument"))
        return QStringLiteral("Corrección incluida en el documento");
    if (isExactlyTrue(correction, "legacyDocument"))
        return QStringLiteral("Corrección que no consta en el documento (ticket anterior a 0.6.16)");
    return QStringLiteral("Corrección posterior a la emisión (el documento no cambia)");
}

// Lists each payment with its corrections straight below it, then the cash handed over, then a
// divider and the effective totals by method. Corrections are separate small rows, so the payment
// row itself is left as recorded.
DetailSection paymentsSection(const Json& map) {
    DetailSection section{QStringLiteral("Cobros"), QStringLiteral("detail-payments"), {}};
    for (const Json& payment : detailList(map, "payments")) {
        section.items.append(pairItem(
            joinedParts({formatLocalDateTime(detailText(payment, "at")), detailText(payment, "employee"),
                         methodText(detailText(payment, "method"))}),
            money(detailCents(payment, "amount"))));
        for (const Json& correction : detailList(payment, "corrections")) {
            QString text = correctionKind(correction) + QStringLiteral(": ") +
                           methodText(detailText(correction, "oldMethod")) + QStringLiteral(" → ") +
                           methodText(detailText(correction, "newMethod"));
            // The reason, the employee with any authoriser, and the time are appended without an
            // emptiness test, so each keeps its place in the text.
            for (const QString& part :
                 {detailText(correction, "reason"),
                  QString(detailText(correction, "employee") + authorisedSuffix(correction)),
                  formatLocalDateTime(detailText(correction, "at"))})
                text += QStringLiteral(" · ") + part;
            section.items.append(textItem(text, true));
        }
    }
    for (const Json& operation : detailList(map, "operations")) {
        const qint64 tendered = detailCents(operation, "tendered");
        // Change is worked out from the operation, not read from it: 2000 tendered against 1750 in
        // cash gives 250. Operations with nothing tendered add no row.
        if (tendered >= 1)
            section.items.append(
                pairItem(QStringLiteral("Entregado ") + money(tendered),
                         QStringLiteral("Cambio ") + money(tendered - detailCents(operation, "cash"))));
    }
    section.items.append(dividerItem());
    // One entry per method, with a non-numeric amount counted as 0. The list stays empty only if
    // effectiveMethods is absent, is not an object or has no members, and that emptiness triggers
    // the fallback below.
    QStringList effective;
    if (const Json* methods = jsonField(map, "effectiveMethods"); methods && methods->is_object()) {
        for (auto it = methods->begin(); it != methods->end(); ++it)
            effective.append(methodText(QString::fromStdString(it.key())) + QLatin1Char(' ') +
                             money(it.value().is_number() ? it.value().get<qint64>() : 0));
    }
    // Nothing collected at the close (a write-off): said, with what its recovery brought since.
    if (effective.isEmpty()) {
        effective.append(QStringLiteral("sin cobros al cerrar"));
        // The recovered sum is added only from one cent up, so an unpaid bill with nothing
        // recovered yet shows just the first phrase.
        const qint64 recovered = detailCents(map.value("writeOffRecovery", Json::object()), "recovered");
        if (recovered >= 1)
            effective.append(QStringLiteral("recuperado después ") + money(recovered));
    }
    section.items.append(textItem(QStringLiteral("Situación efectiva: ") + joinedParts(effective), false,
                                  true, QStringLiteral("detail-effective")));
    return section;
}

// An unknown purpose is returned as it came, so a new value in the print log shows up raw instead
// of blank. printStatus does the same.
QString printPurpose(const QString& purpose) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("original"), QStringLiteral("Original")},
        {QStringLiteral("retry"), QStringLiteral("Reintento")},
        {QStringLiteral("reprint"), QStringLiteral("Reimpresión (copia)")},
        {QStringLiteral("export"), QStringLiteral("PDF (copia)")}};
    return labels.value(purpose, purpose);
}

// "submitted" asks the user to check the paper because a handed-over job is not proof of a printed
// page.
QString printStatus(const QString& status) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("pending"), QStringLiteral("Pendiente")},
        {QStringLiteral("submitted"), QStringLiteral("Entregada (comprueba el papel)")},
        {QStringLiteral("failed"), QStringLiteral("Fallida, no salió")},
        {QStringLiteral("uncertain"), QStringLiteral("Incierta")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelada")}};
    return labels.value(status, status);
}

DetailSection printsSection(const Json& map) {
    DetailSection section{QStringLiteral("Impresiones"), QStringLiteral("detail-prints"), {}};
    const Json& prints = detailList(map, "prints");
    // The placeholder row keeps the section from being blank. The loop below then has nothing to
    // add.
    if (prints.empty())
        section.items.append(textItem(QStringLiteral("Sin impresiones registradas desde 0.6.16.")));
    for (const Json& print : prints) {
        QString label =
            joinedParts({formatLocalDateTime(detailText(print, "at")), detailText(print, "employee"),
                         printPurpose(detailText(print, "purpose"))});
        // The drawer member is matched as the number 1; any other value leaves the suffix out.
        if (detailCents(print, "drawer") == 1)
            label += QStringLiteral(" · con cajón");
        section.items.append(pairItem(label, printStatus(detailText(print, "status"))));
    }
    return section;
}

QString unitsText(qint64 units) {
    return QString::number(units);
}

} // namespace

// Builds the page for sales, write-offs and refunds. All of them share the header, the articles
// and the first amounts. A refund then ends with its prints, while the others go on to payments,
// recovery, refunds given, returnable units and customer documents, and close with the prints too.
QList<DetailSection> receiptSections(const DocumentDetail& detail) {
    const Json& map = detail.map;
    // A detail without a document falls back to an empty Receipt, giving blank fields and a zero
    // total. The copy also keeps alive the snapshot that the next line refers to.
    const Receipt document = detail.document.value_or(Receipt{});
    const Json& snapshot = document.snapshot;
    const QString type = detailText(map, "type");
    const bool refund = type == QStringLiteral("refund");
    QList<DetailSection> sections;

    DetailSection header{QStringLiteral("Documento"), QStringLiteral("detail-header"), {}};
    DetailItem tags;
    tags.kind = DetailItem::Kind::tags;
    // The kind tags depend on the total and the invitations as well as the type, so all three are
    // passed.
    tags.tags.append(documentKindTags(type, document.total, detailCents(snapshot, "invitations")));
    tags.tags.append(detailModeTag(detailText(map, "mode")));
    if (isExactlyTrue(snapshot, "legacyMode"))
        tags.tags.append({QStringLiteral("Anterior a 0.6.16"), themeColor(Role::neutralTag)});
    header.items.append(tags);
    header.items.append(pairItem(QStringLiteral("Número"), document.number, true));
    header.items.append(pairItem(QStringLiteral("Fecha y hora de emisión"),
                                 formatLocalDateTime(detailText(snapshot, "createdAt"))));
    header.items.append(pairItem(QStringLiteral("Mesa o cuenta"), document.label));
    if (!detailText(snapshot, "zone").isEmpty())
        header.items.append(pairItem(QStringLiteral("Zona"), detailText(snapshot, "zone")));
    // A bill closed unpaid was never collected: its header names who closed it so.
    const bool closedUnpaid =
        !refund && detailCents(snapshot, "writeOff") >= 1 && detailCents(map, "paid") == 0;
    header.items.append(
        pairItem(refund         ? QStringLiteral("Registró la devolución")
                 : closedUnpaid ? QStringLiteral("Cerró por impago")
                                : QStringLiteral("Cobró"),
                 detailText(map, "employee") +
                     (closedUnpaid ? authorisedSuffix(map, "writeOffAuthorisedBy") : QString())));
    if (detailCents(snapshot, "guests") > 0)
        header.items.append(pairItem(QStringLiteral("Comensales"), detailText(snapshot, "guests")));
    // A document with no business day shows a dash, so the row stays in place.
    const QString day = detailText(map, "businessDay");
    header.items.append(pairItem(QStringLiteral("Jornada"), day.isEmpty() ? QStringLiteral("—") : day));
    header.items.append(pairItem(QStringLiteral("Turno"), shiftText(map.value("shift", Json()))));
    if (!detailText(snapshot, "legend").isEmpty())
        header.items.append(
            pairItem(QStringLiteral("Leyenda del documento"), detailText(snapshot, "legend")));
    if (refund) {
        header.items.append(pairItem(QStringLiteral("Motivo"), detailText(map, "reason")));
        header.items.append(pairItem(QStringLiteral("Devuelto en"), methodText(detailText(map, "method"))));
        // The button needs the original receipt to have been loaded with the refund; without it
        // the reason and method are still shown. The id names the document to open and the icon
        // carries its type.
        if (detail.original) {
            DetailItem open;
            open.kind = DetailItem::Kind::button;
            open.label = QStringLiteral("Abrir el ticket original ") + detail.original->number;
            open.id = detail.original->id;
            open.icon = QStringLiteral("sale");
            open.key = QStringLiteral("detail-open-original");
            header.items.append(open);
        }
    }
    sections.append(header);

    DetailSection lines{QStringLiteral("Artículos"), QStringLiteral("detail-lines"), {}};
    for (const Json& line : detailList(snapshot, "lines"))
        lines.items.append(lineItem(line));
    sections.append(lines);

    DetailSection amounts{QStringLiteral("Importes"), QStringLiteral("detail-amounts"), {}};
    amounts.items.append(pairItem(refund ? QStringLiteral("Importe de la devolución")
                                         : QStringLiteral("Importe de la venta original"),
                                  money(document.total), true));
    // Discounts and invitations are labelled as included because the total above already reflects
    // them. They explain that figure and are not to be subtracted again.
    if (detailCents(snapshot, "discounts") != 0)
        amounts.items.append(
            pairItem(QStringLiteral("Descuentos incluidos"), money(detailCents(snapshot, "discounts"))));
    if (detailCents(snapshot, "invitations") != 0)
        amounts.items.append(
            pairItem(QStringLiteral("Invitaciones incluidas"), money(detailCents(snapshot, "invitations"))));
    // Each key is the tax rate as text and its value holds the net base and the tax. Key "10" with
    // net 1000 and vat 100 gives a row for IVA 10 % with base 1000 and cuota 100, in cents before
    // formatting.
    if (const Json* groups = jsonField(snapshot, "taxGroups"); groups && groups->is_object()) {
        for (auto it = groups->begin(); it != groups->end(); ++it)
            amounts.items.append(pairItem(QStringLiteral("IVA ") + QString::fromStdString(it.key()) +
                                              QStringLiteral(" % · base ") +
                                              money(detailCents(it.value(), "net")),
                                          QStringLiteral("cuota ") + money(detailCents(it.value(), "vat"))));
    }
    // Read outside the branch because it is used again below to decide whether the recovery
    // section exists.
    const qint64 writeOff = detailCents(snapshot, "writeOff");
    // Collected, returned and balance figures describe an original bill, so a refund skips them.
    // The balance and refundable amounts are taken from the detail as given, not calculated here.
    if (!refund) {
        amounts.items.append(dividerItem());
        amounts.items.append(pairItem(QStringLiteral("Cobrado"), money(detailCents(map, "paid"))));
        if (writeOff > 0)
            amounts.items.append(pairItem(QStringLiteral("Impago · ") +
                                              detailText(snapshot, "writeOffReason") +
                                              authorisedSuffix(map, "writeOffAuthorisedBy"),
                                          money(writeOff)));
        amounts.items.append(
            pairItem(QStringLiteral("Devuelto después"), money(detailCents(map, "refunded"))));
        amounts.items.append(pairItem(QStringLiteral("Saldo tras devoluciones"),
                                      money(detailCents(map, "balanceAfterRefunds")), true,
                                      QStringLiteral("detail-balance")));
        amounts.items.append(
            pairItem(QStringLiteral("Aún devolvible"), money(detailCents(map, "refundableMoney"))));
    }
    sections.append(amounts);
    // The early return keeps the sections about payments, recovery and returnable units off a
    // refund.
    if (refund) {
        sections.append(printsSection(map));
        return sections;
    }

    sections.append(paymentsSection(map));
    if (writeOff > 0) {
        // Held in a local because detailList hands the loop below a reference into it; a temporary
        // would be gone before the first movement was read.
        const Json recovery = map.value("writeOffRecovery", Json::object());
        DetailSection recovered{QStringLiteral("Recuperación del impago"), QString(), {}};
        recovered.items.append(
            pairItem(QStringLiteral("Cobrado después"), money(detailCents(recovery, "recovered"))));
        recovered.items.append(pairItem(QStringLiteral("Pendiente de recuperar"),
                                        money(detailCents(recovery, "remaining")), true));
        recovered.items.append(
            textItem(QStringLiteral("El ticket original se conserva. Los cobros posteriores entran en su "
                                    "turno de caja sin duplicar la "
                                    "venta ni el IVA.")));
        // Each later collection is its own row with time, employee, any authoriser and method, so
        // the rows can be compared with the recovered total above.
        for (const Json& movement : detailList(recovery, "movements"))
            recovered.items.append(
                pairItem(joinedParts({formatLocalDateTime(detailText(movement, "at")),
                                      QString(detailText(movement, "employee") + authorisedSuffix(movement)),
                                      methodText(detailText(movement, "method"))}),
                         money(detailCents(movement, "amount"))));
        sections.append(recovered);
    }
    if (!detail.refunds.isEmpty()) {
        DetailSection refunds{QStringLiteral("Devoluciones de este ticket"), QString(), {}};
        // The row's time, employee and reason come from the refund's own snapshot, and the key
        // ends in its number, which tells the rows apart.
        for (const Receipt& given : detail.refunds)
            refunds.items.append(linkItem(
                given.id, QStringLiteral("refund"), joinedParts({given.number, money(given.total)}),
                joinedParts({formatLocalDateTime(detailText(given.snapshot, "createdAt")),
                             detailText(given.snapshot, "employee"), detailText(given.snapshot, "reason")}),
                QStringLiteral("detail-refund-") + given.number));
        sections.append(refunds);
    }
    DetailSection units{QStringLiteral("Unidades devolvibles"), QString(), {}};
    // Units are given back only with money collected at the close: without any left, none can be.
    const qint64 refundableMoney = detailCents(map, "refundableMoney");
    // Picks the reason why nothing can be returned. With paid at 1 or more, the collected money
    // has already gone back; otherwise nothing was collected. The addition binds tighter than the
    // conditional, so the remark about recovered money is attached to the second text only.
    if (refundableMoney < 1) {
        const bool recovered = detailCents(map.value("writeOffRecovery", Json::object()), "recovered") >= 1;
        units.items.append(
            textItem(detailCents(map, "paid") >= 1
                         ? QStringLiteral("Ninguna: ya se devolvió todo lo cobrado.")
                         : QStringLiteral("Ninguna: la cuenta se cerró sin cobrar nada") +
                               (recovered ? QStringLiteral(", y lo recuperado del impago no se devuelve.")
                                          : QStringLiteral("."))));
    }
    // Without refundable money the loop runs over an empty array, so the explanation above stands
    // alone. Otherwise an entry with 5 sold, 2 returned and 3 remaining reads "3 de 5 · 2
    // devueltas".
    for (const Json& entry : refundableMoney < 1 ? Json::array() : detailList(map, "refundable")) {
        QString value = unitsText(detailCents(entry, "remaining")) + QStringLiteral(" de ") +
                        unitsText(detailCents(entry, "sold"));
        const qint64 returned = detailCents(entry, "returned");
        if (returned >= 1)
            value += QStringLiteral(" · ") + unitsText(returned) + u' ' +
                     pluralForm(returned, u"devuelta", u"devueltas");
        units.items.append(pairItem(detailText(entry, "name"), value));
    }
    sections.append(units);
    // The section is created only when there is a customer document to link, so an ordinary ticket
    // does not show an empty heading.
    const Json& customers = detailList(map, "customerDocuments");
    if (!customers.empty()) {
        DetailSection documents{QStringLiteral("Facturas y albaranes"), QString(), {}};
        for (const Json& other : customers) {
            const Json customer = other.value("customer", Json::object());
            documents.items.append(
                linkItem(detailText(other, "id"), detailText(other, "kind"),
                         joinedParts({detailText(other, "number"), detailText(customer, "name")}),
                         formatLocalDateTime(detailText(other, "createdAt")),
                         QStringLiteral("detail-customer-") + detailText(other, "number")));
        }
        sections.append(documents);
    }
    sections.append(printsSection(map));
    return sections;
}

// Builds the page for invoices and delivery notes: header, customer, the receipt they came from if
// it was loaded, and the prints. The figures come from the invoice member of the detail, whereas
// the employee, the related documents and the prints are read from the detail itself.
QList<DetailSection> invoiceSections(const DocumentDetail& detail) {
    const Json& map = detail.map;
    const Json invoice = map.value("invoice", Json::object());
    QList<DetailSection> sections;
    DetailSection header{QStringLiteral("Documento"), QStringLiteral("detail-header"), {}};
    DetailItem tags;
    tags.kind = DetailItem::Kind::tags;
    const QString kind = detailText(invoice, "kind");
    const DocumentLook look = documentLook(kind);
    tags.tags.append({look.tag, look.color});
    const QString mode = detailText(invoice, "documentMode");
    // detailModeTag needs a mode it can resolve, so only these three are passed on. Any other
    // value, an empty one included, gets a neutral tag without text.
    const bool knownMode = mode == QStringLiteral("real") || mode == QStringLiteral("pruebas") ||
                           mode == QStringLiteral("formacion");
    tags.tags.append(knownMode ? detailModeTag(mode) : DocumentTag{QString(), themeColor(Role::neutralTag)});
    header.items.append(tags);
    header.items.append(pairItem(QStringLiteral("Número"), detailText(invoice, "number"), true));
    header.items.append(
        pairItem(QStringLiteral("Fecha y hora"), formatLocalDateTime(detailText(invoice, "createdAt"))));
    header.items.append(pairItem(QStringLiteral("Hecho por"), detailText(map, "employee")));
    header.items.append(pairItem(QStringLiteral("Importe"), money(detailCents(invoice, "total")), true));
    // Shown only when a source number is stored, as for an invoice made from a delivery note.
    if (!detailText(invoice, "sourceNumber").isEmpty())
        header.items.append(pairItem(QStringLiteral("Según albarán"), detailText(invoice, "sourceNumber")));
    sections.append(header);

    static const QHash<QString, QString> customerLabels{
        {QStringLiteral("name"), QStringLiteral("Razón social")},
        {QStringLiteral("taxId"), QStringLiteral("NIF / CIF")},
        {QStringLiteral("address"), QStringLiteral("Dirección")},
        {QStringLiteral("city"), QStringLiteral("Población")},
        {QStringLiteral("postcode"), QStringLiteral("Código postal")},
        {QStringLiteral("province"), QStringLiteral("Provincia")},
        {QStringLiteral("country"), QStringLiteral("País")},
        {QStringLiteral("phone"), QStringLiteral("Teléfono")},
        {QStringLiteral("discount"), QStringLiteral("Descuento habitual (%)")}};
    DetailSection customer{QStringLiteral("Cliente"), QString(), {}};
    if (const Json* fields = jsonField(invoice, "customer"); fields && fields->is_object()) {
        // Goes through whatever fields the customer holds. Null and whitespace-only values are
        // skipped, and a field with no entry in customerLabels is shown under its raw key, so new
        // fields are not lost.
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            const QString value = it.value().is_null() ? QString() : jsonTextForm(it.value());
            if (value.trimmed().isEmpty())
                continue;
            const QString key = QString::fromStdString(it.key());
            customer.items.append(pairItem(customerLabels.value(key, key), value));
        }
    }
    sections.append(customer);

    // The related documents hang under the source receipt, so without a loaded receipt they are
    // left out as well.
    if (detail.receipt) {
        DetailSection source{QStringLiteral("Ticket de origen"), QString(), {}};
        source.items.append(linkItem(
            detail.receipt->id, QStringLiteral("sale"),
            joinedParts({detail.receipt->number, detail.receipt->label, money(detail.receipt->total)}),
            QString(), QStringLiteral("detail-open-receipt")));
        for (const Json& other : detailList(map, "related"))
            source.items.append(linkItem(detailText(other, "id"), detailText(other, "kind"),
                                         detailText(other, "number"), QString(), QString()));
        sections.append(source);
    }
    sections.append(printsSection(map));
    return sections;
}

// Only the exact kind "invoice" selects the invoice layout; any other or missing kind is laid out
// as a receipt.
QList<DetailSection> detailSections(const DocumentDetail& detail) {
    return detailText(detail.map, "kind") == QStringLiteral("invoice") ? invoiceSections(detail)
                                                                       : receiptSections(detail);
}

DocumentDetailModel::DocumentDetailModel(PosStore& store, QString documentId, QObject* parent)
    : QObject(parent), m_store(store), m_id(std::move(documentId)) {
    // Construction does not load anything: the detail appears after load() is called or the access
    // changes. With this object as receiver, Qt drops the connection when the model is destroyed.
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, &DocumentDetailModel::accessChanged);
}

// Emits on every call, even if the value is unchanged, so listeners must tolerate repeated
// signals.
void DocumentDetailModel::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT stateChanged();
}

// The generic word stands in while no detail is held, both before the first successful load and
// after an access change has cleared it.
QString DocumentDetailModel::title() const {
    return m_detail ? detailText(m_detail->map, "number") : QStringLiteral("Documento");
}

void DocumentDetailModel::load() {
    // A slot run by stateChanged may call load() again before this call has finished. If this call
    // took number 4 and a nested one took 5, this one finds 4 out of date and drops its result or
    // error, so the latest load wins.
    const quint64 sequence = ++m_sequence;
    const QString key = m_store.accessKey();
    // The old error is cleared and announced before reading, but a detail already held is kept, so
    // a failed reload leaves it in place beside the new error.
    m_error.reset();
    Q_EMIT stateChanged();
    try {
        DocumentDetail detail = DocumentHistory(m_store).documentDetail(m_id);
        // Checking the access key again after the read keeps a detail fetched under one access
        // from being stored once another is in force.
        if (sequence != m_sequence || m_store.accessKey() != key)
            return;
        m_detail = std::move(detail);
    } catch (const PosException& refusal) {
        if (sequence != m_sequence)
            return;
        // A refusal carries a message of its own, which is kept for display. Other exceptions get
        // the fixed wording below, so technical text does not reach the user.
        m_error = refusal.message();
    } catch (const std::exception&) {
        if (sequence != m_sequence)
            return;
        m_error = QStringLiteral("No se pudo abrir el documento. Sigue guardado.");
    }
    Q_EMIT stateChanged();
}

void DocumentDetailModel::accessChanged() {
    // Dropped before loading because load() keeps the previous detail when it fails. Without this,
    // content read under the earlier access would remain after a refusal.
    m_detail.reset();
    load();
}

} // namespace norvan
