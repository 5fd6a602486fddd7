/*
 * Tests the functions that turn a DocumentDetail into what the detail screen shows: detailSections
 * for the titled rows, documentActions for the buttons, reprintLabel for the print button and
 * writeOffProofText for the proof of a recovered debt. Most tests start from the one receipt built
 * by saleReceipt, change a few fields and compare the resulting texts, so the receipt's amounts
 * are the base for the expected figures. A detail has two sources: the receipt with its snapshot,
 * and a map with payments, refunds, prints and other state. A case has to change whichever of the
 * two the function reads.
 */
#include "presentation/documents/document_actions_model.h"
#include "presentation/documents/document_detail_model.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A paid sale receipt of two units of one line, nothing refunded, printed once.
DocumentDetail saleReceipt() {
    DocumentDetail detail;
    // The amounts fit together: two units at 500 cents make 1000, and the tax group splits that
    // into 909 net and 91 VAT. Several expected texts below rest on these figures.
    detail.document = Receipt{
        QStringLiteral("r1"), QStringLiteral("T-1"), QStringLiteral("Mesa 4"), 1000,
        Json{{"orderId", "o1"},
             {"createdAt", "2026-03-11T09:30:00.000Z"},
             {"zone", "Salón"},
             {"guests", 2},
             {"lines",
              Json::array({{{"name", "Caña"}, {"quantity", 2}, {"unitCents", 500}, {"total", 1000}}})},
             {"taxGroups", {{"10", {{"net", 909}, {"vat", 91}}}}}}};
    // State around the receipt, kept apart from its snapshot. The customer pays 2000 for a total
    // of 1000, which is where the change of 10,00 € comes from. Lists are written with Json::array
    // because nested braces of string-keyed pairs would otherwise be read as an object.
    detail.map = {
        {"kind", "receipt"},
        {"number", "T-1"},
        {"employee", "Ana"},
        {"type", "sale"},
        {"mode", "real"},
        {"businessDay", "2026-03-11"},
        {"shift", nullptr},
        {"paid", 1000},
        {"refunded", 0},
        {"balanceAfterRefunds", 1000},
        {"refundableMoney", 1000},
        {"payments", Json::array({{{"at", "2026-03-11T09:30:00.000Z"},
                                   {"employee", "Ana"},
                                   {"method", "cash"},
                                   {"amount", 1000},
                                   {"correctable", true},
                                   {"corrections", Json::array()}}})},
        {"operations", Json::array({{{"tendered", 2000}, {"cash", 1000}}})},
        {"effectiveMethods", {{"cash", 1000}}},
        {"writeOffRecovery", {{"recovered", 0}, {"remaining", 0}, {"movements", Json::array()}}},
        {"refundable", Json::array({{{"name", "Caña"}, {"sold", 2}, {"returned", 0}, {"remaining", 2}}})},
        {"customerDocuments", Json::array()},
        {"prints", Json::array()},
        {"nextPrint", "original"},
        {"nextPrintCopy", false}};
    return detail;
}

// Keeps the order of the sections, so comparing the list also checks their sequence.
QStringList sectionTitles(const QList<DetailSection>& sections) {
    QStringList titles;
    for (const DetailSection& section : sections)
        titles.append(section.title);
    return titles;
}

// The value of the pair row with this label in the section, or "(none)".
QString pairValue(const QList<DetailSection>& sections, const QString& section, const QString& label) {
    // Returns the first match and searches on if a section with the right title lacks the row.
    // Rows of another kind are passed over even when their label fits. The marker "(none)" keeps a
    // missing row apart from one with an empty value.
    for (const DetailSection& found : sections) {
        if (found.title != section)
            continue;
        for (const DetailItem& item : found.items) {
            if (item.kind == DetailItem::Kind::pair && item.label == label)
                return item.value;
        }
    }
    return QStringLiteral("(none)");
}

// The labels in button order, so a test fails on a moved button as well as on a missing one.
QStringList actionLabels(const DocumentDetail& detail) {
    QStringList labels;
    for (const DocumentAction& action : documentActions(detail))
        labels.append(action.label);
    return labels;
}

TEST(DocumentDetailSectionsTest, EdgeCasesOfTheSections) {
    // One changed receipt and the single row to look at. An empty change means the receipt is used
    // as it is, and "(none)" as the expected text means the row must be absent.
    struct Case {
        const char* name;
        std::function<void(DocumentDetail&)> change;
        QString section;
        QString label;
        QString expected;
    };
    const QList<Case> cases{
        {"nothing refunded",
         {},
         QStringLiteral("Importes"),
         QStringLiteral("Devuelto después"),
         QStringLiteral("0,00 €")},
        {"refundable is what was paid",
         {},
         QStringLiteral("Importes"),
         QStringLiteral("Aún devolvible"),
         QStringLiteral("10,00 €")},
        {"two units, none back",
         {},
         QStringLiteral("Unidades devolvibles"),
         QStringLiteral("Caña"),
         QStringLiteral("2 de 2")},
        {"one unit back",
         [](DocumentDetail& d) {
             // update() merges into the entry, so the name and the two sold units stay. One of two
             // left with one returned reads "1 de 2 · 1 devuelta", in the singular.
             d.map["refundable"][0].update({{"returned", 1}, {"remaining", 1}});
         },
         QStringLiteral("Unidades devolvibles"), QStringLiteral("Caña"),
         QStringLiteral("1 de 2 · 1 devuelta")},
        {"both units back",
         [](DocumentDetail& d) {
             // The plural counterpart: two returned units read "2 devueltas", and the row stays
             // although nothing remains.
             d.map["refundable"][0].update({{"returned", 2}, {"remaining", 0}});
         },
         QStringLiteral("Unidades devolvibles"), QStringLiteral("Caña"),
         QStringLiteral("0 de 2 · 2 devueltas")},
        {"no guests leave their row out", [](DocumentDetail& d) { d.document->snapshot["guests"] = 0; },
         QStringLiteral("Documento"), QStringLiteral("Comensales"), QStringLiteral("(none)")},
        {"an empty zone leaves its row out", [](DocumentDetail& d) { d.document->snapshot["zone"] = ""; },
         QStringLiteral("Documento"), QStringLiteral("Zona"), QStringLiteral("(none)")},
        {"zero discounts leave their row out",
         [](DocumentDetail& d) { d.document->snapshot["discounts"] = 0; }, QStringLiteral("Importes"),
         QStringLiteral("Descuentos incluidos"), QStringLiteral("(none)")},
        {"a negative discount shows", [](DocumentDetail& d) { d.document->snapshot["discounts"] = -150; },
         QStringLiteral("Importes"), QStringLiteral("Descuentos incluidos"), QStringLiteral("-1,50 €")},
        {"tax group",
         {},
         QStringLiteral("Importes"),
         QStringLiteral("IVA 10 % · base 9,09 €"),
         QStringLiteral("cuota 0,91 €")},
        {"change given",
         {},
         QStringLiteral("Cobros"),
         QStringLiteral("Entregado 20,00 €"),
         QStringLiteral("Cambio 10,00 €")},
        {"no shift",
         {},
         QStringLiteral("Documento"),
         QStringLiteral("Turno"),
         QStringLiteral("Sin turno registrado")},
        {"write-off nothing recovered",
         [](DocumentDetail& d) {
             // The written-off amount sits in the receipt's snapshot while its recovery sits in
             // the map, so both are set. With 400 cents remaining, the row shows 4,00 €.
             d.map["type"] = "writeOff";
             d.document->snapshot["writeOff"] = 400;
             d.map["writeOffRecovery"] = {{"recovered", 0}, {"remaining", 400}, {"movements", Json::array()}};
         },
         QStringLiteral("Recuperación del impago"), QStringLiteral("Pendiente de recuperar"),
         QStringLiteral("4,00 €")},
        {"a bill closed unpaid names who closed it so",
         [](DocumentDetail& d) {
             // The whole total of 1000 is written off and nothing was paid, so the row is labelled
             // "Cerró por impago" instead of "Cobró". The type is still "sale", which shows that
             // the label does not depend on it. The next case writes off 400 with 1000 paid and
             // keeps "Cobró".
             d.document->snapshot["writeOff"] = 1000;
             d.map["paid"] = 0;
             d.map["writeOffAuthorisedBy"] = "Marta";
         },
         QStringLiteral("Documento"), QStringLiteral("Cerró por impago"),
         QStringLiteral("Ana · autorizado por Marta")},
        {"a partly paid write-off still names who charged",
         [](DocumentDetail& d) { d.document->snapshot["writeOff"] = 400; }, QStringLiteral("Documento"),
         QStringLiteral("Cobró"), QStringLiteral("Ana")},
        {"refund amount",
         [](DocumentDetail& d) {
             // The amount shown is the receipt's own total with its sign: -500 cents become -5,00
             // €.
             d.map["type"] = "refund";
             d.map["kind"] = "refund";
             d.document->total = -500;
         },
         QStringLiteral("Importes"), QStringLiteral("Importe de la devolución"), QStringLiteral("-5,00 €")},
        {"refund has no paid rows", [](DocumentDetail& d) { d.map["type"] = "refund"; },
         QStringLiteral("Importes"), QStringLiteral("Cobrado"), QStringLiteral("(none)")},
    };
    for (const Case& c : cases) {
        // A new receipt for each case, so no change leaks into the next.
        DocumentDetail detail = saleReceipt();
        // Calling an empty std::function throws, so cases without a change skip the call.
        if (c.change)
            c.change(detail);
        // Absent rows are compared like any others, through the "(none)" marker; the case name
        // identifies the failing row of the table.
        EXPECT_EQ(pairValue(detailSections(detail), c.section, c.label), c.expected) << c.name;
    }
}

// A bill closed unpaid and recovered since: its payments and its refundable units say what is true,
// and no unit reads as refundable when no money can be.
TEST(DocumentDetailSectionsTest, ARecoveredWriteOffSaysWhatCanBeRefunded) {
    // Collects the rows of one section as plain texts, without dividers. Label and value are
    // joined by a blank, which is left out when there is no value, so a sentence without a value
    // compares exactly.
    const auto texts = [](const QList<DetailSection>& sections, const QString& title) {
        QStringList shown;
        for (const DetailSection& section : sections)
            if (section.title == title)
                for (const DetailItem& item : section.items)
                    if (item.kind != DetailItem::Kind::divider)
                        shown.append(item.label + (item.value.isEmpty() ? QString() : u' ' + item.value));
        return shown;
    };
    DocumentDetail detail = saleReceipt();
    // update() replaces each named key as a whole and leaves the others alone. The refundable list
    // therefore still has two units of Caña remaining, and yet the section below must not offer
    // them.
    detail.map.update(
        Json{{"type", "writeOff"},
             {"paid", 0},
             {"refundableMoney", 0},
             {"payments", Json::array()},
             {"operations", Json::array()},
             {"effectiveMethods", Json::object()},
             {"writeOffRecovery", {{"recovered", 860}, {"remaining", 0}, {"movements", Json::array()}}}});
    // The written-off 860 cents equal the recovered 860, so nothing is pending any more.
    detail.document->snapshot["writeOff"] = 860;
    const QList<DetailSection> sections = detailSections(detail);
    // With no payments and no operations the section comes down to one sentence, which mentions
    // the recovered 8,60 € separately from the money taken at closing.
    EXPECT_EQ(
        texts(sections, QStringLiteral("Cobros")),
        QStringList{QStringLiteral("Situación efectiva: sin cobros al cerrar · recuperado después 8,60 €")});
    EXPECT_EQ(pairValue(sections, QStringLiteral("Importes"), QStringLiteral("Aún devolvible")),
              QStringLiteral("0,00 €"));
    EXPECT_EQ(
        texts(sections, QStringLiteral("Unidades devolvibles")),
        QStringList{QStringLiteral(
            "Ninguna: la cuenta se cerró sin cobrar nada, y lo recuperado del impago no se devuelve.")});
    // The button follows the same rule as the section: no refundable money, no refund of units,
    // whatever the unit count says.
    EXPECT_FALSE(actionLabels(detail).contains(QStringLiteral("Devolver unidades")));

    // Everything collected already given back: the units left are no longer refundable either.
    detail = saleReceipt();
    // Refunds are held as a negative amount, so -1000 cancels the 1000 paid. The payment itself
    // remains, and the reason given is therefore that everything was returned, not that nothing
    // was collected.
    detail.map.update(Json{{"refunded", -1000}, {"refundableMoney", 0}});
    EXPECT_EQ(texts(detailSections(detail), QStringLiteral("Unidades devolvibles")),
              QStringList{QStringLiteral("Ninguna: ya se devolvió todo lo cobrado.")});
}

TEST(DocumentDetailSectionsTest, WhichSectionsEachDocumentHas) {
    DocumentDetail sale = saleReceipt();
    const QList<DetailSection> saleSections = detailSections(sale);
    EXPECT_EQ(sectionTitles(saleSections), (QStringList{"Documento", "Artículos", "Importes", "Cobros",
                                                        "Unidades devolvibles", "Impresiones"}));
    // An empty print list still gets its section, with one sentence in place of the rows.
    EXPECT_EQ(saleSections.last().items.first().label,
              QStringLiteral("Sin impresiones registradas desde 0.6.16."));

    DocumentDetail refund = saleReceipt();
    // Both type and kind are set, as in the refund amount case above. The sections about payments
    // and refundable units disappear, and four remain.
    refund.map["type"] = "refund";
    refund.map["kind"] = "refund";
    // The flag in the snapshot produces the third tag.
    refund.document->snapshot["legacyMode"] = true;
    // Only the id and the number of the original matter for the checks: the number appears in the
    // link text and the id is what the link carries.
    refund.original = Receipt{QStringLiteral("r0"), QStringLiteral("T-0"), QString(), 0, Json::object()};
    const QList<DetailSection> refundSections = detailSections(refund);
    EXPECT_EQ(sectionTitles(refundSections),
              (QStringList{"Documento", "Artículos", "Importes", "Impresiones"}));
    const QList<DocumentTag> tags = refundSections[0].items[0].tags;
    // An ASSERT, because the next lines index the tags. Their order is the document's type, its
    // mode and then the mark for old receipts.
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags[0].text, QStringLiteral("Devolución"));
    EXPECT_EQ(tags[1].text, QStringLiteral("Uso real"));
    EXPECT_EQ(tags[2].text, QStringLiteral("Anterior a 0.6.16"));
    // The link to the original is the last row of the first section.
    EXPECT_EQ(refundSections[0].items.last().label, QStringLiteral("Abrir el ticket original T-0"));
    EXPECT_EQ(refundSections[0].items.last().id, QStringLiteral("r0"));
}

TEST(DocumentDetailSectionsTest, AnInvoiceListsOnlyTheFilledCustomerFields) {
    // There is no receipt here, just the map, so the sections for articles and amounts are absent
    // and a customer section takes its place after the document's.
    DocumentDetail invoice;
    invoice.map = {
        {"kind", "invoice"},
        {"number", "FT-1"},
        {"employee", "Ana"},
        {"prints", Json::array()},
        {"invoice",
         {{"kind", "factura"},
          {"documentMode", "odd"},
          {"number", "FT-1"},
          {"total", 1000},
          {"customer", {{"name", "Bodegas Sur"}, {"taxId", ""}, {"city", "Jaén"}, {"web", "x.es"}}}}}};
    const QList<DetailSection> sections = detailSections(invoice);
    EXPECT_EQ(sectionTitles(sections), (QStringList{"Documento", "Cliente", "Impresiones"}));
    QStringList customer;
    // Label and value are joined with "=", so the comparison covers wording, values and order at
    // once. The empty taxId yields no row, city is shown as "Población", and web has no label of
    // its own and appears under its key.
    for (const DetailItem& item : sections[1].items)
        customer.append(item.label + QLatin1Char('=') + item.value);
    EXPECT_EQ(customer, (QStringList{"Razón social=Bodegas Sur", "Población=Jaén", "web=x.es"}));
    // The second tag is the mode. For "odd" it keeps its place with an empty text, so the test can
    // still index it.
    EXPECT_EQ(sections[0].items[0].tags[1].text, QString()); // an unknown mode: an empty tag
}

TEST(DocumentActionsTest, ButtonsFollowTheDocument) {
    // The change works on a new sale receipt, and expected holds the complete list of buttons in
    // order.
    struct Case {
        const char* name;
        std::function<void(DocumentDetail&)> change;
        QStringList expected;
    };
    const QString reprint = QStringLiteral("Imprimir (original)");
    const QString pdf = QStringLiteral("Exportar PDF");
    const QList<Case> cases{
        {"sale", {}, {reprint, pdf, "Devolver unidades", "Corregir forma de pago", "Albarán", "Factura"}},
        {"refund", [](DocumentDetail& d) { d.map["kind"] = "refund"; }, {reprint, pdf}},
        {"invoice", [](DocumentDetail& d) { d.map["kind"] = "invoice"; }, {reprint, pdf}},
        {"with a delivery note",
         [](DocumentDetail& d) {
             // A delivery note already exists, so the two buttons for customer documents give way
             // to a single one that invoices the note.
             d.map["customerDocuments"] = Json::array({{{"kind", "albaran"}}});
         },
         {reprint, pdf, "Devolver unidades", "Corregir forma de pago", "Factura del albarán"}},
        {"with an invoice",
         [](DocumentDetail& d) {
             // Once there is an invoice, neither customer document is offered any more.
             d.map["customerDocuments"] = Json::array({{{"kind", "factura"}}});
         },
         {reprint, pdf, "Devolver unidades", "Corregir forma de pago"}},
        {"write-off",
         [](DocumentDetail& d) {
             // The recovery button appears because 400 cents are still pending, and a write-off
             // offers no delivery note or invoice. Units can still be refunded here, since the
             // 1000 paid and the refundable money are unchanged.
             d.map["type"] = "writeOff";
             d.map["writeOffRecovery"]["remaining"] = 400;
         },
         {reprint, pdf, "Recuperar impago", "Devolver unidades", "Corregir forma de pago"}},
        {"write-off with nothing collected",
         [](DocumentDetail& d) {
             // Nothing was collected and nothing is pending, so refund, correction and recovery
             // all drop out and just printing and export stay.
             d.map["type"] = "writeOff";
             d.map["payments"] = Json::array();
             d.map["refundableMoney"] = 0;
         },
         {reprint, pdf}},
        {"a payment of a closed shift is not offered for correction",
         [](DocumentDetail& d) { d.map["payments"][0]["correctable"] = false; },
         {reprint, pdf, "Devolver unidades", "Albarán", "Factura"}},
        {"units all refunded",
         [](DocumentDetail& d) { d.map["refundable"][0]["remaining"] = 0; },
         {reprint, pdf, "Corregir forma de pago", "Albarán", "Factura"}},
        {"money all refunded",
         [](DocumentDetail& d) { d.map["refundableMoney"] = 0; },
         {reprint, pdf, "Corregir forma de pago", "Albarán", "Factura"}},
    };
    for (const Case& c : cases) {
        DocumentDetail detail = saleReceipt();
        if (c.change)
            c.change(detail);
        // Compares whole lists, so a button too many fails a case just like a missing one.
        EXPECT_EQ(actionLabels(detail), c.expected) << c.name;
    }
    EXPECT_EQ(reprintLabel(QStringLiteral("original"), false), QStringLiteral("Imprimir (original)"));
    // For a retry the second argument decides: true warns that the print will come out as a copy,
    // false offers a plain retry.
    EXPECT_EQ(reprintLabel(QStringLiteral("retry"), true), QStringLiteral("Reintentar (saldrá como copia)"));
    EXPECT_EQ(reprintLabel(QStringLiteral("retry"), false), QStringLiteral("Reintentar impresión"));
    EXPECT_EQ(reprintLabel(QStringLiteral("reprint"), false), QStringLiteral("Reimprimir (copia)"));
}

TEST(DocumentActionsTest, ProofOfARecoveredWriteOff) {
    // The figures agree: 1500 in cash and 500 by card make the 2000 collected, and 2000 tendered
    // less 500 change is the cash part. The method with 0 must get no line.
    const Json result = {{"number", "T-9"},
                         {"operationId", "op-1"},
                         {"at", "2026-03-11T09:30:00.000Z"},
                         {"employee", "Ana"},
                         {"amount", 2000},
                         {"methods", {{"cash", 1500}, {"card", 500}, {"bizum", 0}}},
                         {"tendered", 2000},
                         {"change", 500},
                         {"remaining", 1000},
                         {"legend", "Bar Luna"}};
    // The whole text is compared, line breaks included. The time is shown in local time, an hour
    // ahead of the UTC value on that date, so 09:30 becomes 10:30, and the legend closes the
    // proof.
    EXPECT_EQ(writeOffProofText(result), QStringLiteral("Ticket original: T-9\n"
                                                        "Referencia: op-1\n"
                                                        "11/03/2026 10:30 · Ana\n"
                                                        "Cobrado: 20,00 €\n"
                                                        "Efectivo: 15,00 €\n"
                                                        "Tarjeta: 5,00 €\n"
                                                        "Entregado: 20,00 € · Cambio: 5,00 €\n"
                                                        "Pendiente: 10,00 €\n"
                                                        "Justificante de cobro. No es una nueva venta.\n"
                                                        "Bar Luna"));
}

} // namespace

// A correction or a recovery authorised by another names both people.
TEST(DocumentDetailModel, AnAuthorisedRowNamesBothPeople) {
    // The correction is put inside the receipt's one payment. It carries the name of the employee
    // and, separately, of the person who authorised it.
    DocumentDetail detail = saleReceipt();
    detail.map["payments"][0]["corrections"] = Json::array({{{"oldMethod", "cash"},
                                                             {"newMethod", "card"},
                                                             {"reason", "Era tarjeta"},
                                                             {"employee", "Ana"},
                                                             {"authorisedByName", "Marta"},
                                                             {"at", "2026-03-11T09:40:00.000Z"}}});
    // Kept as std::string because the HasSubstr matcher works on those. Labels of every section
    // are gathered, so the check does not depend on where the row appears.
    std::vector<std::string> texts;
    for (const DetailSection& section : detailSections(detail))
        for (const DetailItem& item : section.items)
            texts.push_back(item.label.toStdString());
    // The method codes appear as words, old before new, followed by the reason and both names. The
    // expected text ends at the last separator, so it does not fix how the part after it is
    // written.
    EXPECT_THAT(texts, testing::Contains(testing::HasSubstr(
                           "Efectivo → Tarjeta · Era tarjeta · Ana · autorizado por Marta · ")));
}
