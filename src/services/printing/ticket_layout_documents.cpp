/*
 * Turns stored sales documents into lists of print blocks: receipts, invoices and delivery notes,
 * pre-bills and the designer's samples. Each builder reads a document snapshot and a design, both
 * JSON, and appends blocks in paper order: header, title, info, item lines, total, taxes and
 * footer, from helpers they share. Item lines go through one grouping pass that can merge equal
 * units before they become rows. The samples fill a made-up snapshot and run it through the same
 * builders, so a preview follows the same layout rules as a real document. Missing or wrongly
 * typed JSON fields mostly read as empty or zero, so a partial document still yields a layout.
 */
#include "data/documents/document_header.h"
#include "domain/date_text.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/receipt.h"
#include "services/printing/ticket_layout.h"

#include <QHash>
#include <QSet>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace norvan {

namespace {

// Used when a snapshot stores no legend text of its own; legendOf() picks between this one and the
// next by the current print mode.
const QString kTrainingLegend = QStringLiteral("FORMACIÓN · NO ES UNA VENTA REAL");
const QString kInternalLegend = QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO");
// Only compared with a stored legend, to recognise older documents in opening(); legendOf() does
// not fall back to it.
const QString kLegacyTestLegend = QStringLiteral("PRUEBAS · SIN VALIDEZ FISCAL");
const QString kSampleWaiter = QStringLiteral("Brisela");

// These values go into the blocks as they are and are matched as strings further on: the
// plain-text renderer centres a line only when its alignment equals "centro", and treats "izq" as
// its default. Changing one here means changing what the renderers compare with.
const QString kSmall = QStringLiteral("pequena");
const QString kNormal = QStringLiteral("normal");
const QString kCentre = QStringLiteral("centro");
const QString kLeft = QStringLiteral("izq");

// A missing or null value reads as empty; a value that is not text as its JSON form.
QString text(const Json& object, const char* key) {
    const Json* value = object.is_object() ? jsonField(object, key) : nullptr;
    return value ? jsonTextForm(*value) : QString();
}

// Only strings count; anything else reads as empty.
QString stringOf(const Json& object, const char* key) {
    const Json* value = object.is_object() ? jsonField(object, key) : nullptr;
    return value && value->is_string() ? toQString(value->get<std::string>()) : QString();
}

// An amount or count as an integer; missing, null and non-numeric values, numeric text included,
// give 0. A floating value loses its fraction toward zero, so 2.7 reads as 2 and -2.7 as -2.
qint64 number(const Json& object, const char* key) {
    const Json* value = object.is_object() ? jsonField(object, key) : nullptr;
    if (!value || !value->is_number())
        return 0;
    return value->is_number_float() ? qint64(value->get<double>()) : value->get<qint64>();
}

// Returns a reference, not a copy: either into the object passed in, which must outlive the
// result, or to one shared empty array. Callers can therefore loop over the result without
// checking that the key exists or has the right type.
const Json& listOf(const Json& object, const char* key) {
    static const Json empty = Json::array();
    const Json* value = object.is_object() ? jsonField(object, key) : nullptr;
    return value && value->is_array() ? *value : empty;
}

// Same contract as listOf(), with an empty object as the fallback, so lookups can be chained
// through a missing "details" or "qr" without a test at each step.
const Json& objectOf(const Json& object, const char* key) {
    static const Json empty = Json::object();
    const Json* value = object.is_object() ? jsonField(object, key) : nullptr;
    return value && value->is_object() ? *value : empty;
}

// The text of a key for a grouping or round key: "null" when missing.
QString keyText(const Json& object, const char* key) {
    const Json* value = object.is_object() ? jsonField(object, key) : nullptr;
    return value ? jsonTextForm(*value) : QStringLiteral("null");
}

// For options that are off unless the design turns them on. A design that is not an object has
// them all off.
bool on(const Json& design, const char* key) {
    return design.is_object() && isExactlyTrue(design, key);
}

// The opposite default of on(): only a literal false turns the option off, so a missing key, a
// null or a design that is not an object leaves it on. Choosing the wrong one of the two changes
// what designs without that key print.
bool notOff(const Json& design, const char* key) {
    if (!design.is_object())
        return true;
    const auto it = design.find(key);
    return it == design.end() || *it != false;
}

// An empty string counts as unset, as does a value that is not text, so either gets the fallback.
QString sizeOr(const Json& design, const char* key, const QString& fallback) {
    const QString value = stringOf(design, key);
    return value.isEmpty() ? fallback : value;
}

// The default "guiones" has no case of its own in the plain-text renderer and falls to its last
// branch, a line of hyphens.
TicketBlock sep(const Json& design) {
    return TicketBlock::separatorBlock(sizeOr(design, "separator", QStringLiteral("guiones")));
}

TicketBlock smallText(const QString& line, bool bold = false) {
    return TicketBlock::textBlock(line, kLeft, kSmall, bold);
}

// Puts the business fields into a header or footer line of the design. A line whose placeholders
// are all empty comes back empty, so callers drop it with its fixed words: "Tel. {telefono}"
// vanishes when there is no phone. One filled placeholder is enough to keep the line, and a line
// without placeholders is kept as written, apart from trimming.
QString fill(const QString& source, const Json& snapshot) {
    static const std::pair<const char*, const char*> placeholders[] = {
        {"{negocio}", "business"},       {"{nif}", "businessTaxId"},  {"{direccion}", "businessAddress"},
        {"{telefono}", "businessPhone"}, {"{pie}", "businessFooter"},
    };
    bool any = false;
    bool allEmpty = true;
    for (const auto& [placeholder, key] : placeholders) {
        if (!source.contains(QLatin1String(placeholder)))
            continue;
        any = true;
        if (!text(snapshot, key).trimmed().isEmpty())
            allEmpty = false;
    }
    // Tested before any replacement, because afterwards the fixed words would make the line look
    // filled.
    if (any && allEmpty)
        return {};
    QString result = source;
    for (const auto& [placeholder, key] : placeholders) {
        // The placeholder with a full stop after it must be replaced before the bare one. In the
        // other order the bare replacement would use up the placeholder, leave its stop behind,
        // and nameWithFullStop() would never see the pair.
        result.replace(QString(QLatin1String(placeholder) + QLatin1Char('.')),
                       nameWithFullStop(text(snapshot, key)));
        result.replace(QLatin1String(placeholder), text(snapshot, key));
    }
    return result.trimmed();
}

// Declared ahead of its definition because opening() calls it first.
QList<TicketBlock> header(const Json& design, const Json& snapshot, bool hasLogo);

// The header, a separator and the title; a refund or delivery note replaces the design's title
// with its own, "DE PRUEBAS" on documents kept from before document modes.
QList<TicketBlock> opening(const Json& design, const Json& snapshot, bool hasLogo,
                           const QString& ownTitle = {}) {
    QList<TicketBlock> blocks = header(design, snapshot, hasLogo);
    blocks.append(sep(design));
    QString title = text(design, "title");
    // legendOf() is asked here, not visibleLegend(), so the wording of the title does not depend
    // on whether the legend is shown on paper.
    if (!ownTitle.isEmpty())
        title = TicketLayout::legendOf(snapshot) == kLegacyTestLegend
                    ? ownTitle + QStringLiteral(" DE PRUEBAS")
                    : ownTitle;
    // Added even when the design has no title, in which case the block is empty; preBill() has a
    // title of its own to fall back on instead.
    blocks.append(TicketBlock::textBlock(title, kCentre, QStringLiteral("grande"), true));
    return blocks;
}

// The legend, the logo and the design's own lines, in that order. The legend comes first so that
// it heads the paper, and it is large only on training documents.
QList<TicketBlock> header(const Json& design, const Json& snapshot, bool hasLogo) {
    QList<TicketBlock> blocks;
    const QString legend = TicketLayout::visibleLegend(snapshot, design);
    if (!legend.isEmpty())
        blocks.append(TicketBlock::textBlock(
            legend, kCentre, TicketLayout::isTrainingDocument(snapshot) ? QStringLiteral("grande") : kSmall,
            true));
    // The design and the caller must both agree: hasLogo tells whether there is an image to print.
    // Once on() has passed, the design is known to be an object, so the next line can look up the
    // width directly.
    if (on(design, "showLogo") && hasLogo) {
        const Json* width = jsonField(design, "logoWidth");
        // A width that is missing or not an integer becomes 60; a floating value such as 72.5 is
        // not rounded but replaced by 60 too.
        blocks.append(
            TicketBlock::logoBlock(width && width->is_number_integer() ? int(width->get<qint64>()) : 60));
    }
    for (const Json& entry : listOf(design, "header")) {
        // The line is filled before it is tested, so one that is empty only because its business
        // fields are empty leaves no gap in the header.
        const QString line = fill(text(entry, "text"), snapshot);
        if (line.isEmpty())
            continue;
        blocks.append(TicketBlock::textBlock(line, sizeOr(entry, "align", kCentre),
                                             sizeOr(entry, "size", kNormal), on(entry, "bold")));
    }
    return blocks;
}

// The table, tariff, date, waiter, guests and notes under the title. The label is passed in
// because a receipt carries it outside its snapshot, while the invoice and the pre-bill read it
// from theirs.
QList<TicketBlock> info(const Json& design, const Json& snapshot, const QString& label) {
    QList<TicketBlock> blocks;
    QStringList parts;
    if (on(design, "showTable") && !label.isEmpty())
        parts.append(label);
    // No design option governs the tariff: it is printed whenever the snapshot has one, even with
    // the table hidden.
    const QString tariff = text(snapshot, "tariffLabel");
    if (!tariff.isEmpty())
        parts.append(QStringLiteral("Tarifa ") + tariff);
    const QString first = parts.join(QStringLiteral(" · "));
    // Added even when both parts are missing, so a blank line then holds the place; bold is only
    // asked for when there is text.
    blocks.append(TicketBlock::textBlock(first, kLeft, kNormal, !first.isEmpty()));
    if (on(design, "showDate") && jsonField(snapshot, "createdAt"))
        blocks.append(TicketBlock::textBlock(formatLocalDateTime(text(snapshot, "createdAt"))));
    const QString employee = text(snapshot, "employee");
    if (on(design, "showWaiter") && !employee.isEmpty())
        blocks.append(TicketBlock::textBlock(QStringLiteral("Le atendió: ") + employee));
    const qint64 guests = number(snapshot, "guests");
    if (on(design, "showGuests") && guests > 0)
        blocks.append(TicketBlock::textBlock(QStringLiteral("Comensales: ") + QString::number(guests)));
    QStringList notes;
    for (const Json& note : listOf(snapshot, "notes"))
        notes.append(jsonTextForm(note));
    if (on(design, "showNotes") && !notes.isEmpty())
        blocks.append(TicketBlock::textBlock(QStringLiteral("Notas: ") + notes.join(QStringLiteral(" · "))));
    return blocks;
}

// Identifies the round a line belongs to, by number and time. The time comes from "localOrderedAt"
// when "roundAt" is absent, the same choice printedLines() makes when it groups by round; the two
// must stay in step or merged rows and captions would disagree on where a round starts.
QString roundKey(const Json& details) {
    return keyText(details, "round") + QLatin1Char('|') +
           keyText(details, jsonField(details, "roundAt") ? "roundAt" : "localOrderedAt");
}

// One printed item line: a line of the snapshot, with the sums of the units merged into it.
struct PrintedLine {
    // Points into the snapshot and owns nothing, so the snapshot must stay alive and unchanged
    // while the rows are in use. For a merged row it is the first line of its group, which
    // supplies the name, unit price and details.
    const Json* line;
    qint64 quantity = 0;
    qint64 total = 0;
    // Tells readers to take the quantity from this struct. Otherwise the stored value is printed
    // in its own form, which number() may have cut to an integer.
    bool merged = false;
};

// The texts of a grouping key, as stored; "null" for a missing value.
void appendKey(std::string& key, const Json& object, const char* name) {
    const Json* value = object.is_object() ? jsonField(object, name) : nullptr;
    if (!value)
        key += "null";
    else if (value->is_string())
        key += value->get_ref<const std::string&>();
    else if (value->is_number_integer())
        key += value->is_number_unsigned() ? std::to_string(value->get<quint64>())
                                           : std::to_string(value->get<qint64>());
    else
        key += value->dump();
    key += '|';
}

// The lines as printed, read in place: layouts run before every print, copies cost.
std::vector<PrintedLine> printedLines(const Json& snapshot, bool byRound) {
    const Json& source = listOf(snapshot, "lines");
    std::vector<PrintedLine> result;
    // There is never more than one row per source line, so this one allocation is enough.
    result.reserve(source.size());
    const bool grouping = on(snapshot, "groupLines");
    std::unordered_map<std::string, size_t> groups;
    for (size_t i = 0; i < source.size(); ++i) {
        const Json& line = source[i];
        const Json& details = objectOf(line, "details");
        // A modifier refers to a line before it and is printed beneath it. If its parent were
        // merged into an earlier row, the modifier would end up under some other item, so a line
        // with a modifier right after it stays separate.
        const bool followedByModifier =
            i + 1 < source.size() && jsonField(objectOf(source[i + 1], "details"), "modifierOf");
        // Only lines with nothing of their own to show may merge: no options, note or discount,
        // not a modifier, not negative, and a positive quantity. This is also what lets lines()
        // read options, note and discount from the first line of a group without losing those of
        // the others.
        const bool simple = grouping && !jsonField(details, "modifierOf") &&
                            !isExactlyTrue(details, "negative") && number(line, "quantity") > 0 &&
                            !followedByModifier && number(line, "discount") == 0 &&
                            listOf(details, "options").empty() && text(line, "note").isEmpty();
        if (!simple) {
            result.push_back(PrintedLine{&line, number(line, "quantity"), number(line, "total")});
            continue;
        }
        std::string key;
        // The product id may sit on the line or in its details. Name, unit price, tax rate and
        // tariff are in the key as well, so the same product sold at two prices gives two rows,
        // and the unit price shown holds for the whole merged quantity.
        appendKey(key, jsonField(line, "productId") ? line : details, "productId");
        appendKey(key, line, "name");
        appendKey(key, line, "unitCents");
        appendKey(key, line, "vat");
        appendKey(key, details, "tariffId");
        // With round captions on, equal items of different rounds must stay apart, or units from a
        // later round would appear under the caption of an earlier one.
        if (byRound) {
            appendKey(key, details, "round");
            appendKey(key, details, jsonField(details, "roundAt") ? "roundAt" : "localOrderedAt");
        }
        // The map stores an index into the result, which is the position the new row is about to
        // take. An entry that already exists keeps its index, and "added" is then false. The row
        // must be pushed right after a successful insertion, or the stored index would point at
        // some other row.
        const auto [group, added] = groups.try_emplace(std::move(key), result.size());
        if (added) {
            result.push_back(PrintedLine{&line, number(line, "quantity"), number(line, "total")});
            continue;
        }
        PrintedLine& first = result[group->second];
        first.quantity = addCents(first.quantity, number(line, "quantity"));
        first.total = addCents(first.total, number(line, "total"));
        first.merged = true;
    }
    return result;
}

// Prints the item lines, either as a table with headings or, for "lineas", as a bold text line
// with a row for the amount beneath it. Each item is followed by its tariff, options, note and
// discount as small indented lines.
QList<TicketBlock> lines(const Json& design, const Json& snapshot) {
    QList<TicketBlock> blocks;
    const bool columns = stringOf(design, "itemMode") != QLatin1String("lineas");
    const bool unitPrice = notOff(design, "showUnitPrice");
    // Relative widths, not characters. On the 42 columns of the plain text, 2, 9, 4 and 4 out of
    // 19 give 4, 19, 8 and 8, and the name has 18 after the joining space. Without the unit price,
    // 2, 12 and 5 give 4, 26 and 11, and the name has 25. Headings and items must share the same
    // weights to line up.
    const QList<int> wide{2, 9, 4, 4};
    const QList<bool> wideRight{false, false, true, true};
    const QList<int> narrow{2, 12, 5};
    const QList<bool> narrowRight{false, false, true};
    if (columns) {
        if (unitPrice)
            blocks.append(TicketBlock::rowBlock({QStringLiteral("Ud"), QStringLiteral("Artículo"),
                                                 QStringLiteral("Precio"), QStringLiteral("Importe")},
                                                wide, wideRight, kSmall, true));
        else
            blocks.append(TicketBlock::rowBlock(
                {QStringLiteral("Ud"), QStringLiteral("Artículo"), QStringLiteral("Importe")}, narrow,
                narrowRight, kSmall, true));
    }

    // Counts the distinct tariffs of the whole document before any row is made, because even the
    // first row has to know whether there is more than one. With a single tariff, naming it under
    // each item would say nothing.
    QSet<QString> tariffs;
    for (const Json& line : listOf(snapshot, "lines")) {
        const Json* tariff = jsonField(objectOf(line, "details"), "tariffId");
        if (tariff && tariff->is_string())
            tariffs.insert(toQString(tariff->get<std::string>()));
    }

    std::optional<QString> lastRound;
    // The option that shows the captions also keeps rounds apart in the grouping. With it off,
    // equal items merge across rounds and roundCaption() returns nothing.
    for (const PrintedLine& printed : printedLines(snapshot, on(design, "showRoundTimes"))) {
        const Json& line = *printed.line;
        const Json& details = objectOf(line, "details");
        const bool modifier = jsonField(details, "modifierOf") != nullptr;
        // The caption reads a local time, which costs: it is made only where a round starts.
        const QString key = roundKey(details);
        // A modifier never opens a round; it stays with the item above it. The key is only
        // remembered once a caption has been printed, so a line whose caption is empty does not
        // count as the start of its round.
        if (key != lastRound && !modifier) {
            const QString caption = TicketLayout::roundCaption(details, design);
            if (!caption.isEmpty()) {
                blocks.append(smallText(caption, true));
                lastRound = key;
            }
        }
        QString name = text(line, "name");
        if (on(design, "uppercaseItems"))
            name = name.toUpper();
        const Json* quantityValue = jsonField(line, "quantity");
        const QString quantity = printed.merged  ? QString::number(printed.quantity)
                                 : quantityValue ? jsonTextForm(*quantityValue)
                                                 : QStringLiteral("0");
        const QString unit = money(number(line, "unitCents"));
        const QString amount = money(printed.total);
        if (columns) {
            // The two spaces set a modifier under its item; only the table form indents it.
            const QString shown = modifier ? QStringLiteral("  ") + name : name;
            if (unitPrice)
                blocks.append(TicketBlock::rowBlock({quantity, shown, unit, amount}, wide, wideRight));
            else
                blocks.append(TicketBlock::rowBlock({quantity, shown, amount}, narrow, narrowRight));
        } else {
            blocks.append(
                TicketBlock::textBlock(quantity + QStringLiteral(" x ") + name, kLeft, kNormal, true));
            // The row is kept when unit prices are hidden, with an empty first cell, because it
            // also carries the amount. Otherwise the first cell repeats the quantity with the unit
            // price.
            blocks.append(TicketBlock::rowBlock(
                {unitPrice ? QStringLiteral("   ") + quantity + QStringLiteral(" x ") + unit : QString(),
                 amount},
                {3, 2}, {false, true}));
        }
        if (tariffs.size() > 1 && jsonField(details, "tariffName"))
            blocks.append(smallText(QStringLiteral("    Tarifa: ") + text(details, "tariffName")));
        if (notOff(design, "showOptions")) {
            for (const Json& option : listOf(details, "options"))
                blocks.append(smallText(QStringLiteral("    + ") + text(option, "name")));
            const QString note = text(line, "note");
            if (!note.isEmpty())
                blocks.append(smallText(QStringLiteral("    NOTA: ") + note));
        }
        const qint64 discount = number(line, "discount");
        if (discount > 0)
            blocks.append(smallText(QStringLiteral("    Descuento/invitación incluido: ") + money(discount)));
    }
    return blocks;
}

// One row for each tax rate, the rate being the key of its group: key "10" with net 1627 and vat
// 163 gives "IVA 10 %", then the base and the tax. The sums are read as stored, not worked out
// again, and without groups there are no rows.
QList<TicketBlock> vat(const Json& snapshot) {
    QList<TicketBlock> blocks;
    const Json& groups = objectOf(snapshot, "taxGroups");
    for (const auto& [rate, group] : groups.items()) {
        blocks.append(TicketBlock::rowBlock({QStringLiteral("IVA ") + toQString(rate) + QStringLiteral(" %"),
                                             QStringLiteral("Base ") + money(number(group, "net")),
                                             QStringLiteral("Cuota ") + money(number(group, "vat"))},
                                            {4, 6, 6}, {false, true, true}, kSmall));
    }
    return blocks;
}

// Messages are chosen by the clock, then filled, and those left empty are dropped. They are
// gathered before anything is added because the separator belongs there only when a message or a
// QR follows it.
QList<TicketBlock> footer(const Json& design, const Json& snapshot, const QDateTime& now) {
    QList<TicketBlock> blocks;
    const QString payload = designQrData(design);
    const QString caption = text(objectOf(design, "qr"), "caption");
    QStringList messages;
    for (const QString& message : activeFooterMessages(design, now)) {
        const QString filled = fill(message, snapshot);
        if (!filled.isEmpty())
            messages.append(filled);
    }
    if (!messages.isEmpty() || !payload.isEmpty())
        blocks.append(sep(design));
    for (const QString& message : messages)
        blocks.append(TicketBlock::textBlock(message, kCentre));
    if (!payload.isEmpty())
        blocks.append(TicketBlock::qrBlock(payload, caption));
    return blocks;
}

TicketBlock reprintLine(const ReprintMark& mark) {
    return TicketBlock::textBlock(QStringLiteral("COPIA · REIMPRESIÓN ") +
                                      formatLocalDateTime(instantText(mark.at)),
                                  kCentre, kNormal, true);
}

TicketBlock total(const Json& design, qint64 cents) {
    return TicketBlock::pairBlock(QStringLiteral("TOTAL"), money(cents),
                                  sizeOr(design, "totalSize", QStringLiteral("grande")), true);
}

// Label on the left, amount on the right, in shares of 3 and 2. On 42 plain columns that is 25
// characters for the label and 15 for the amount after the joining space; longer labels are cut
// there.
TicketBlock paymentRow(const QString& label, qint64 cents) {
    return TicketBlock::rowBlock({label, money(cents)}, {3, 2}, {false, true});
}

QString methodLabel(const Json& entry, const char* key) {
    return paymentMethodLabel(text(entry, key));
}

// Lists the payments under their corrected methods, then the corrections themselves, then cash
// handed over with its change, and last the refunds of advances. The corrections are collected
// first because each payment row needs to know whether its method was changed.
QList<TicketBlock> payments(const Json& snapshot) {
    QList<TicketBlock> blocks;
    // A later correction of the same payment replaces the earlier one in the earlier one's place.
    QStringList order;
    // The hash finds a correction by payment but has no order of its own, so the list above it
    // keeps the order in which the payments were first corrected. An id joins the list only when
    // the hash does not hold it yet, which gives one line per payment and guarantees that each
    // listed id is found below.
    QHash<QString, Json> corrections;
    for (const Json& correction : listOf(snapshot, "paymentCorrections")) {
        const QString id = text(correction, "paymentId");
        if (!corrections.contains(id))
            order.append(id);
        corrections.insert(id, correction);
    }
    for (const Json& payment : listOf(snapshot, "payments")) {
        const auto corrected = corrections.constFind(text(payment, "id"));
        const QString label = corrected != corrections.cend()
                                  ? methodLabel(*corrected, "newMethod") + QStringLiteral(" (corregido)")
                                  : methodLabel(payment, "method");
        // Only the label follows the correction; the amount is still that of the payment.
        blocks.append(paymentRow(label, number(payment, "amount")));
    }
    for (const QString& id : order) {
        const Json& correction = corrections[id];
        blocks.append(TicketBlock::textBlock(
            QStringLiteral("Corrección: ") + methodLabel(correction, "oldMethod") + QStringLiteral(" → ") +
                methodLabel(correction, "newMethod") + QStringLiteral(" · ") + text(correction, "reason"),
            kLeft, kSmall));
    }
    for (const Json& operation : listOf(snapshot, "paymentOperations")) {
        // An operation without cash handed over has nothing to show. For the others the change is
        // what was tendered minus the cash part: 2000 handed over for 1790 gives 210.
        const qint64 tendered = number(operation, "tendered");
        if (tendered < 1)
            continue;
        blocks.append(paymentRow(QStringLiteral("Entregado"), tendered));
        blocks.append(
            paymentRow(QStringLiteral("Cambio"), subtractCents(tendered, number(operation, "cash"))));
    }
    for (const Json& advance : listOf(snapshot, "advanceRefunds"))
        blocks.append(paymentRow(QStringLiteral("Reintegro previo · ") + methodLabel(advance, "method"),
                                 number(advance, "amount")));
    return blocks;
}

QDateTime nowOr(const std::optional<QDateTime>& now) {
    return now ? *now : QDateTime::currentDateTime();
}

// A fixed day at the given time, built as local time, so that a caption which reads it back as
// local time shows the same hour in whatever zone the program runs.
QString sampleRoundAt(int hour, int minute, int second) {
    return instantText(QDateTime(QDate(2026, 10, 11), QTime(hour, minute, second), Qt::LocalTime));
}

} // namespace

// A legend stored as text wins, even an empty one, so a reprint keeps the wording the document was
// made with. Only a snapshot without one follows the current print mode.
QString TicketLayout::legendOf(const Json& snapshot) {
    const Json* legend = snapshot.is_object() ? jsonField(snapshot, "legend") : nullptr;
    if (legend && legend->is_string())
        return toQString(legend->get<std::string>());
    return trainingPrints() ? kTrainingLegend : kInternalLegend;
}

// The mode stored with the document decides, so a training document stays one when reprinted
// outside training. The current mode counts only where none is stored.
bool TicketLayout::isTrainingDocument(const Json& snapshot) {
    const Json* mode = snapshot.is_object() ? jsonField(snapshot, "documentMode") : nullptr;
    if (mode && mode->is_string())
        return mode->get<std::string>() == "formacion";
    return trainingPrints();
}

// The legend that is printed, or nothing when it may be hidden. Hiding needs
// "internalNoticeOptional" in the snapshot and a document that is not for training, so a training
// legend stays visible whatever the design says.
QString TicketLayout::visibleLegend(const Json& snapshot, const Json& design) {
    if (on(snapshot, "internalNoticeOptional") && !isTrainingDocument(snapshot)) {
        // A true or false frozen in the snapshot wins over the design in both directions: frozen
        // true still shows the notice when the design now says false. Without it, only a literal
        // false in the design hides the notice. contains() must come first, since reading a
        // missing key of a const JSON object with brackets is not allowed.
        const Json* frozen = jsonField(snapshot, "showInternalNotice");
        const bool hidden = frozen && frozen->is_boolean()
                                ? !frozen->get<bool>()
                                : design.is_object() && design.contains("showInternalNotice") &&
                                      design["showInternalNotice"] == false;
        if (hidden)
            return {};
    }
    return legendOf(snapshot);
}

QString TicketLayout::roundCaption(const Json& details, const Json& design) {
    if (!on(design, "showRoundTimes"))
        return {};
    // A copy, because the names are blanked in it and the details belong to the document. Both
    // name fields are cleared so that the caption cannot name the waiter when the design hides
    // waiters.
    Json round = details.is_object() ? details : Json::object();
    if (!on(design, "showWaiter")) {
        round["roundBy"] = "";
        round["localOrderedBy"] = "";
    }
    return orderRoundCaption(round);
}

// The same rows as on paper, but as independent JSON copies that may outlive the snapshot. Only
// merged rows have their quantity and total overwritten; the others keep their stored values and
// types.
Json TicketLayout::printableLines(const Json& snapshot, bool byRound) {
    Json result = Json::array();
    for (const PrintedLine& printed : printedLines(snapshot, byRound)) {
        result.push_back(*printed.line);
        if (printed.merged) {
            result.back()["quantity"] = printed.quantity;
            result.back()["total"] = printed.total;
        }
    }
    return result;
}

QList<TicketBlock> TicketLayout::receipt(const Receipt& receipt, const Json& design, bool hasLogo,
                                         std::optional<QDateTime> now,
                                         const std::optional<ReprintMark>& reprint) {
    const Json& snapshot = receipt.snapshot;
    // Either sign is enough: a negative total, or a reference to an original document, which also
    // covers a refund whose total is zero.
    const bool refund = receipt.total < 0 || jsonField(snapshot, "originalDocument");
    // A count for snapshots that store none. Modifiers are left out because they belong to an
    // item, and absolute values make a refund of -2 and -1 count as 3 items.
    qint64 counted = 0;
    for (const Json& line : listOf(snapshot, "lines")) {
        if (!jsonField(objectOf(line, "details"), "modifierOf"))
            counted = addCents(counted, std::abs(number(line, "quantity")));
    }

    QList<TicketBlock> blocks =
        opening(design, snapshot, hasLogo, refund ? QStringLiteral("DEVOLUCIÓN") : QString());
    blocks.append(TicketBlock::textBlock(QStringLiteral("Nº ") + receipt.number, kCentre));
    if (reprint)
        blocks.append(reprintLine(*reprint));
    blocks.append(info(design, snapshot, receipt.label));
    // Tests the reference, not the refund flag: a negative receipt without an original document
    // has the refund title but no reference or reason lines.
    if (jsonField(snapshot, "originalDocument")) {
        blocks.append(
            TicketBlock::textBlock(QStringLiteral("Referencia: ") + text(snapshot, "originalDocument")));
        blocks.append(TicketBlock::textBlock(QStringLiteral("Motivo: ") + text(snapshot, "reason")));
    }
    blocks.append(sep(design));
    blocks.append(lines(design, snapshot));
    blocks.append(sep(design));
    // A stored count is preferred, even when it is 0; the count made above serves only when the
    // field is missing.
    if (on(design, "showItemCount"))
        blocks.append(TicketBlock::textBlock(
            itemCountLabel(jsonField(snapshot, "itemCount") ? number(snapshot, "itemCount") : counted), kLeft,
            kNormal, true));
    blocks.append(total(design, receipt.total));
    if (number(snapshot, "discounts") > 0)
        blocks.append(
            TicketBlock::pairBlock(QStringLiteral("Descuentos"), money(number(snapshot, "discounts"))));
    if (number(snapshot, "invitations") > 0)
        blocks.append(
            TicketBlock::pairBlock(QStringLiteral("Invitaciones"), money(number(snapshot, "invitations"))));
    // A written-off part needs its own lines, because the total above still shows the full sum:
    // what was collected, what stayed unpaid and why.
    if (number(snapshot, "writeOff") > 0) {
        blocks.append(TicketBlock::pairBlock(QStringLiteral("COBRADO"), money(number(snapshot, "paid")),
                                             kNormal, true));
        blocks.append(TicketBlock::pairBlock(QStringLiteral("IMPAGO"), money(number(snapshot, "writeOff")),
                                             kNormal, true));
        blocks.append(TicketBlock::textBlock(QStringLiteral("Motivo: ") + text(snapshot, "writeOffReason")));
    }
    if (on(design, "showVat"))
        blocks.append(vat(snapshot));
    if (on(design, "showPayments"))
        blocks.append(payments(snapshot));
    // Notes added after the sale appear only on reprints, under a heading that sets them apart
    // from the original content.
    if (reprint && !reprint->annotations.isEmpty()) {
        blocks.append(sep(design));
        blocks.append(smallText(QStringLiteral("Anotaciones posteriores (no alteran el original):"), true));
        for (const QString& annotation : reprint->annotations)
            blocks.append(smallText(annotation));
    }
    blocks.append(footer(design, snapshot, nowOr(now)));
    return blocks;
}

QList<TicketBlock> TicketLayout::invoice(const Json& invoice, const Json& design, bool hasLogo,
                                         std::optional<QDateTime> now,
                                         const std::optional<ReprintMark>& reprint) {
    // A copy, so that the changes below do not reach the invoice passed in. An invoice without a
    // snapshot starts from an empty object and still prints its own number, customer and total.
    Json snapshot = objectOf(invoice, "snapshot");
    // Makes visibleLegend() show the legend here, even if the receipt that the snapshot came from
    // allowed it to be hidden.
    snapshot["internalNoticeOptional"] = false;
    // The invoice's own mode and legend replace those of the snapshot, which may describe the
    // earlier sale. Values that are missing or not text leave the snapshot's in place.
    for (const char* key : {"documentMode", "legend"}) {
        const Json* value = jsonField(invoice, key);
        if (value && value->is_string())
            snapshot[key] = *value;
    }
    const bool deliveryNote = text(invoice, "kind") == QLatin1String("albaran");
    const Json& customer = objectOf(invoice, "customer");
    // Only the parts that are filled in are joined, so an address with no province or country
    // leaves no stray separators: the sample customer gives "00000 · Ciudad".
    QStringList place;
    for (const char* key : {"postcode", "city", "province", "country"}) {
        const QString part = text(customer, key).trimmed();
        if (!part.isEmpty())
            place.append(part);
    }

    QList<TicketBlock> blocks =
        opening(design, snapshot, hasLogo, deliveryNote ? QStringLiteral("ALBARÁN") : QString());
    blocks.append(
        TicketBlock::textBlock(QStringLiteral("Nº ") + text(invoice, "number"), kCentre, kNormal, true));
    if (reprint)
        blocks.append(reprintLine(*reprint));
    if (const QString source = text(invoice, "sourceNumber"); !source.isEmpty())
        blocks.append(TicketBlock::textBlock(QStringLiteral("Según albarán ") + source));
    if (const QString origin = text(invoice, "receiptNumber"); !origin.isEmpty())
        blocks.append(TicketBlock::textBlock(QStringLiteral("Ticket de origen ") + origin));
    if (on(design, "showDate") && jsonField(invoice, "createdAt"))
        blocks.append(TicketBlock::textBlock(formatLocalDateTime(text(invoice, "createdAt"))));
    blocks.append(sep(design));
    blocks.append(TicketBlock::textBlock(QStringLiteral("Cliente: ") + text(customer, "name").trimmed(),
                                         kLeft, kNormal, true));
    if (const QString taxId = text(customer, "taxId").trimmed(); !taxId.isEmpty())
        blocks.append(TicketBlock::textBlock(QStringLiteral("NIF: ") + taxId));
    if (const QString address = text(customer, "address").trimmed(); !address.isEmpty())
        blocks.append(TicketBlock::textBlock(address));
    if (!place.isEmpty())
        blocks.append(TicketBlock::textBlock(place.join(QStringLiteral(" · "))));
    if (const QString phone = text(customer, "phone").trimmed(); !phone.isEmpty())
        blocks.append(TicketBlock::textBlock(QStringLiteral("Tel. ") + phone));
    blocks.append(sep(design));
    // The date of the invoice has already been printed above. Without turning the option off in
    // this copy, info() would add the date of the snapshot as a second one.
    Json undated = design.is_object() ? design : Json::object();
    undated["showDate"] = false;
    blocks.append(info(undated, snapshot, text(snapshot, "label")));
    blocks.append(lines(design, snapshot));
    blocks.append(sep(design));
    // The total comes from the invoice, while the item lines and taxes come from its snapshot.
    blocks.append(total(design, number(invoice, "total")));
    // Printed whatever "showVat" says, unlike on receipts and pre-bills.
    blocks.append(vat(snapshot));
    blocks.append(footer(design, snapshot, nowOr(now)));
    return blocks;
}

// The bill before payment. It carries no document number and lists no payments, and it builds its
// title itself instead of through opening(), so that a design without a title still says it is not
// a charge.
QList<TicketBlock> TicketLayout::preBill(const Json& snapshot, const Json& design, bool hasLogo,
                                         std::optional<QDateTime> now) {
    QList<TicketBlock> blocks = header(design, snapshot, hasLogo);
    blocks.append(sep(design));
    const QString title = text(design, "title");
    blocks.append(
        TicketBlock::textBlock(title.isEmpty() ? QStringLiteral("PRE-CUENTA · NO ES UN COBRO") : title,
                               kCentre, QStringLiteral("grande"), true));
    blocks.append(info(design, snapshot, text(snapshot, "label")));
    blocks.append(sep(design));
    blocks.append(lines(design, snapshot));
    blocks.append(sep(design));
    // Unlike receipt(), this has no count of its own to fall back on: a snapshot without
    // "itemCount" shows a count of zero.
    if (on(design, "showItemCount"))
        blocks.append(
            TicketBlock::textBlock(itemCountLabel(number(snapshot, "itemCount")), kLeft, kNormal, true));
    blocks.append(total(design, number(snapshot, "total")));
    // What is still owed is shown only after a partial payment; before that it would repeat the
    // total.
    if (number(snapshot, "paid") > 0) {
        blocks.append(TicketBlock::pairBlock(QStringLiteral("Cobrado"), money(number(snapshot, "paid"))));
        blocks.append(TicketBlock::pairBlock(QStringLiteral("Pendiente"), money(number(snapshot, "pending")),
                                             kNormal, true));
    }
    if (on(design, "showVat"))
        blocks.append(vat(snapshot));
    blocks.append(footer(design, snapshot, nowOr(now)));
    return blocks;
}

// A made-up sale carrying the given business fields. Its figures have to agree when edited, since
// the builders print them as stored: 540 + 950 + 300 = 1790, which is also the gross tax group,
// 1627 + 163, and the payment; the item count 6 is 3 + 1 + 2.
Json TicketLayout::sampleSnapshot(const Json& business) {
    Json snapshot = Json::object();
    for (const char* key :
         {"business", "businessTaxId", "businessAddress", "businessPhone", "businessFooter"})
        snapshot[key] = text(business, key);
    // Two times for three lines: the last two share a round, so a design with round times shows
    // two captions, the second over both items.
    const QString first = sampleRoundAt(13, 20, 5);
    const QString second = sampleRoundAt(13, 35, 10);
    snapshot["createdAt"] = instantText(QDateTime::currentDateTimeUtc());
    snapshot["label"] = "Mesa 4";
    snapshot["tariffLabel"] = "Salón";
    snapshot["employee"] = kSampleWaiter;
    snapshot["guests"] = 3;
    snapshot["notes"] = Json::array({"Cliente habitual"});
    snapshot["itemCount"] = 6;
    snapshot["lines"] = Json::array({
        Json{{"name", "Caña"},
             {"quantity", 3},
             {"unitCents", 180},
             {"total", 540},
             {"details", Json{{"round", 1},
                              {"roundAt", first},
                              {"roundBy", kSampleWaiter},
                              {"options", Json::array({Json{{"name", "Sin espuma"}}})}}}},
        Json{{"name", "Ración de calamares"},
             {"quantity", 1},
             {"unitCents", 950},
             {"total", 950},
             {"details", Json{{"round", 2}, {"roundAt", second}, {"roundBy", kSampleWaiter}}},
             {"note", "Limón aparte"}},
        Json{{"name", "Agua mineral"},
             {"quantity", 2},
             {"unitCents", 150},
             {"total", 300},
             {"details", Json{{"round", 2}, {"roundAt", second}, {"roundBy", kSampleWaiter}}}},
    });
    snapshot["taxGroups"] = Json{{"10", Json{{"gross", 1790}, {"net", 1627}, {"vat", 163}}}};
    snapshot["payments"] = Json::array({Json{{"method", "cash"}, {"amount", 1790}}});
    // More is handed over than is due, so the sample also shows the change: 2000 - 1790 = 210.
    snapshot["paymentOperations"] = Json::array({Json{{"label", ""}, {"tendered", 2000}, {"cash", 1790}}});
    snapshot["total"] = 1790;
    snapshot["paid"] = 0;
    snapshot["pending"] = 1790;
    return snapshot;
}

QList<TicketBlock> TicketLayout::sample(const QString& kind, const Json& design, const Json& business,
                                        bool hasLogo, std::optional<QDateTime> now) {
    return numberedSample(kind, design, business, hasLogo, now, QStringLiteral("PR-000123"),
                          QStringLiteral("FP-000001"));
}

QList<TicketBlock> TicketLayout::testPrint(const QString& kind, const Json& design, const Json& business,
                                           bool hasLogo, std::optional<QDateTime> now) {
    // The number line keeps its place, so the layout still shows, but carries no number.
    const QString number = QStringLiteral("PRUEBA");
    // The same text goes in for both numbers, so whichever kind is built, its number line reads
    // "PRUEBA".
    QList<TicketBlock> blocks = numberedSample(kind, design, business, hasLogo, now, number, number);
    const TicketBlock banner =
        TicketBlock::textBlock(testPrintBanner(), kCentre, QStringLiteral("grande"), true);
    // Put around the finished list, so the banner stands even above the legend and below the
    // footer and its QR.
    blocks.prepend(banner);
    blocks.append(banner);
    return blocks;
}

QString TicketLayout::testPrintBanner() {
    return QStringLiteral("PRUEBA · SIN VALOR");
}

// Builds the sample through the builder of its kind, with the numbers supplied by the caller. A
// kind that is neither "preticket" nor "factura" gives a receipt.
QList<TicketBlock> TicketLayout::numberedSample(const QString& kind, const Json& design, const Json& business,
                                                bool hasLogo, std::optional<QDateTime> now,
                                                const QString& receiptNumber, const QString& invoiceNumber) {
    Json snapshot = sampleSnapshot(business);
    if (kind == QLatin1String("preticket"))
        return preBill(snapshot, design, hasLogo, now);
    if (kind == QLatin1String("factura")) {
        const Json customer{{"name", "Cliente de ejemplo S.L."},
                            {"taxId", "B00000000"},
                            {"address", "Calle Ficticia 1"},
                            {"postcode", "00000"},
                            {"city", "Ciudad"},
                            {"province", ""},
                            {"country", ""},
                            {"phone", ""}};
        const Json invoiceMap{
            {"number", invoiceNumber.toStdString()}, {"kind", "factura"},    {"total", 1790},
            {"createdAt", snapshot["createdAt"]},    {"customer", customer}, {"snapshot", snapshot}};
        return invoice(invoiceMap, design, hasLogo, now);
    }
    // Lets the design's "showInternalNotice" take effect in the preview. The sample snapshot has
    // no frozen choice, so the design decides.
    if (kind == QLatin1String("ticket"))
        snapshot["internalNoticeOptional"] = true;
    Receipt sampleReceipt;
    sampleReceipt.id = QStringLiteral("muestra");
    sampleReceipt.number = receiptNumber;
    sampleReceipt.label = QStringLiteral("Mesa 4");
    sampleReceipt.total = 1790;
    // The snapshot is moved, not copied, so it must not be read after this line.
    sampleReceipt.snapshot = std::move(snapshot);
    return receipt(sampleReceipt, design, hasLogo, now);
}

// Returns the texts as the design holds them, placeholders included; footer() fills them in
// afterwards.
QStringList activeFooterMessages(const Json& design, const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    const qint64 weekday = local.date().dayOfWeek();
    const int minute = local.time().hour() * 60 + local.time().minute();
    // Minutes since midnight from a clock text with two-digit hours, taking the characters at
    // fixed places: "13:30" gives 13 * 60 + 30 = 810.
    const auto minutes = [](const QString& clock) {
        return clock.left(2).toInt() * 60 + clock.mid(3, 2).toInt();
    };
    QStringList messages;
    for (const Json& entry : listOf(design, "footer")) {
        const Json& days = listOf(entry, "days");
        // Days are numbered as Qt does, from 1 for Monday to 7 for Sunday. An empty or missing
        // list means no limit by day.
        if (!days.empty() && std::find(days.begin(), days.end(), Json(weekday)) == days.end())
            continue;
        const QString from = text(entry, "from");
        const QString to = text(entry, "to");
        // The hours limit a message only when both ends are given; with just one of them it holds
        // all day.
        if (!from.isEmpty() && !to.isEmpty()) {
            const int f = minutes(from);
            const int t = minutes(to);
            // The start is included and the end is not. A start later than the end runs past
            // midnight: 22:00 to 02:00 is 1320 to 120, so 23:00 (1380) passes the first test and
            // 01:00 (60) the second. Equal ends cover the whole day.
            const bool applies = f < t ? (f <= minute && minute < t) : (minute >= f || minute < t);
            if (!applies)
                continue;
        }
        messages.append(text(entry, "text"));
    }
    return messages;
}

QString designQrData(const Json& design) {
    const Json& qr = objectOf(design, "qr");
    const QString type = text(qr, "type");
    // The value is trimmed but the password is not, so spaces around a password reach the code.
    const QString value = text(qr, "value").trimmed();
    const QString password = text(qr, "password");
    // Puts a backslash before the characters that have a meaning in the Wi-Fi text, so a network
    // name containing ";" does not end its field early. Going through the source once, character
    // by character, keeps the added backslashes from being escaped again.
    const auto escaped = [](QString raw) {
        QString out;
        for (const QChar c : raw) {
            if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(',') ||
                c == QLatin1Char(':') || c == QLatin1Char('"'))
                out += QLatin1Char('\\');
            out += c;
        }
        return out;
    };
    if (type == QLatin1String("wifi")) {
        if (value.isEmpty())
            return {};
        // A network "Bar;1" with password "a:b" becomes WIFI:T:WPA;S:Bar\;1;P:a\:b;; where the
        // last semicolon closes the whole text. Without a password the type is "nopass" and the P
        // field is left out.
        QString payload = QStringLiteral("WIFI:T:") +
                          (password.isEmpty() ? QStringLiteral("nopass") : QStringLiteral("WPA")) +
                          QStringLiteral(";S:") + escaped(value) + QLatin1Char(';');
        if (!password.isEmpty())
            payload += QStringLiteral("P:") + escaped(password) + QLatin1Char(';');
        return payload + QLatin1Char(';');
    }
    if (type == QLatin1String("resenas") || type == QLatin1String("web")) {
        if (value.isEmpty())
            return {};
        if (value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://")))
            return value;
        return QStringLiteral("https://") + value;
    }
    if (type == QLatin1String("texto"))
        return value;
    // An unknown or missing type gives no text, and footer() then leaves out the QR block.
    return {};
}

} // namespace norvan
