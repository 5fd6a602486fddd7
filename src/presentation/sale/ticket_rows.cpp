/*
 * Turns an account's lines into the ordered, captioned rows of its ticket, and works out the
 * texts, colours, codes and menu entries that go with them. The functions keep no state between
 * calls: each reads the order or line it is given and returns a fresh value. The rows point at
 * lines inside the order passed in, so that order must outlive them unchanged. A line's wording
 * and its colour are decided by two separate chains of tests that have to agree, and both ask the
 * same helper whether a ticket is still unprinted.
 */
#include "presentation/sale/ticket_rows.h"

#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/ordinary_send.h"
#include "domain/plural.h"
#include "presentation/shell/theme.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

namespace norvan {
namespace {

const QString kFreeItem = QStringLiteral("norvan-varios");

// A missing key and a value that is not a string both come back as an empty string, so callers
// test only for emptiness.
QString textDetail(const OrderLine& line, const char* key) {
    const Json* value = jsonField(line.details, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

bool readableTime(const std::optional<QString>& text) {
    return text && QDateTime::fromString(*text, Qt::ISODateWithMs).isValid();
}

} // namespace

QList<TicketRow> ticketRows(const TabOrder& order) {
    QSet<QString> ids;
    for (const OrderLine& line : order.lines)
        ids.insert(line.id);
    QHash<QString, QList<int>> modifiers; // parent id → indexes of its modifiers, in account order
    QList<int> top;
    for (int i = 0; i < order.lines.size(); ++i) {
        const QString parent = textDetail(order.lines.at(i), "modifierOf");
        // A line that names itself or a parent absent from this account stays a top line; filed as
        // a modifier, it would wait for a parent that never brings it in.
        if (!parent.isEmpty() && parent != order.lines.at(i).id && ids.contains(parent))
            modifiers[parent].append(i);
        else
            top.append(i);
    }

    // Each top line goes to the first section it matches, so no line is shown twice.
    QList<int> sentBefore, bar, negative, unsent;
    // QHash has no order of its own, so this list remembers the rounds as they first appear.
    QList<QString> roundKeys;
    QHash<QString, QList<int>> rounds;
    for (const int i : std::as_const(top)) {
        const OrderLine& line = order.lines.at(i);
        const bool isNegative = line.negative();
        // The stamp is tested before anything else about sending, so a stamped line joins its
        // round even when it was served at the bar. The unchecked dereference of "roundAt" below
        // relies on roundStamped() holding only for lines that carry that field.
        if (!isNegative && line.roundStamped()) {
            // One header per send, known by its whole stamp: a round moved in from another account
            // carries that account's number, which says nothing here (a second «1ª ronda», or a
            // «4ª ronda» on a table that never sent).
            const Json* round = jsonField(line.details, "round");
            const bool numbered = round && round->is_number_integer();
            const QString key = QString::fromStdString((numbered ? round->dump() : std::string()) + "\x1f" +
                                                       jsonField(line.details, "roundAt")->dump());
            if (!rounds.contains(key))
                roundKeys.append(key);
            // Reached only without a stamp: one unit sent is enough, so a line with 1 of 3 sent is
            // listed here and not among the unsent.
            rounds[key].append(i);
        } else if (!isNegative && !line.servedLocally() && line.sent >= 1) {
            sentBefore.append(i);
        } else if (!isNegative && line.servedLocally()) {
            bar.append(i);
        } else if (isNegative) {
            negative.append(i);
        } else {
            unsent.append(i);
        }
    }

    // Rounds in the order they were sent, whatever the order of their lines: a held course marched
    // later may have been ordered first. Numbers of two accounts joined are not comparable; the
    // times of their sends are.
    QHash<QString, std::pair<QString, qint64>> sentAs;
    for (const QString& key : std::as_const(roundKeys)) {
        const OrderLine& line = order.lines.at(rounds.value(key).first());
        const Json* round = jsonField(line.details, "round");
        // Lines of one key share the same stamp, so the first speaks for its round. A round that
        // is not an integer counts as 0.
        sentAs.insert(key,
                      {textDetail(line, "roundAt"), round && round->is_number_integer() ? line.round() : 0});
    }
    // Pairs compare the time first and the number only on equal times: round 3 sent at 20:10 goes
    // before round 1 sent at 20:40. The times are compared as text, which follows the clock only
    // while they share one format and offset.
    std::stable_sort(roundKeys.begin(), roundKeys.end(), [&sentAs](const QString& a, const QString& b) {
        return sentAs.value(a) < sentAs.value(b);
    });

    QList<TicketRow> rows;
    QSet<QString> emitted; // a modifier loop in stored details must not recurse for ever
    // Depth first, so a modifier comes right after its parent and before the parent's next
    // sibling. It is a std::function because the body calls itself by name.
    const std::function<void(int, bool)> emitLine = [&](int index, bool modifier) {
        const OrderLine& line = order.lines.at(index);
        if (emitted.contains(line.id))
            return;
        emitted.insert(line.id);
        rows.append(TicketRow{&line, modifier, std::nullopt});
        for (const int child : modifiers.value(line.id))
            emitLine(child, true);
    };
    // A header row has a null line, which readers of the rows must check before using it. An empty
    // section leaves no header behind.
    const auto section = [&](const QString& header, const QList<int>& lines) {
        if (lines.isEmpty())
            return;
        rows.append(TicketRow{nullptr, false, header});
        for (const int i : lines)
            emitLine(i, false);
    };
    section(QStringLiteral("Enviado antes"), sentBefore);
    // Numbered as this account's rounds: the place each send takes among them.
    qint64 shown = 0;
    for (const QString& key : std::as_const(roundKeys)) {
        const QList<int>& lines = rounds.value(key);
        // A copy, so that renumbering leaves the order's own details alone. Stored rounds 4 and 7
        // are captioned from 1 and 2.
        Json stamp = order.lines.at(lines.first()).details;
        stamp["round"] = ++shown;
        section(orderRoundCaption(stamp), lines);
    }
    // All bar lines share one caption, built from the first one's details only if every line has a
    // readable time; a single unreadable one means an empty object is used. After two rounds the
    // number passed is 3.
    if (!bar.isEmpty()) {
        const bool timed = std::all_of(bar.begin(), bar.end(), [&order](int i) {
            return readableTime(order.lines.at(i).localOrderedAt());
        });
        section(orderRoundCaption(timed ? order.lines.at(bar.first()).details : Json::object(), shown + 1),
                bar);
    }
    section(QStringLiteral("En negativo"), negative);
    section(QStringLiteral("Sin enviar"), unsent);
    return rows;
}

// A bar-served line that is only partly sent, say 1 of 3, is still looked up. No entry under the
// line's id also gives nullopt.
std::optional<TicketPrint> lineUnprinted(const TabOrder& order, const OrderLine& line) {
    // A voided, negative or bar-served line says so first: no ticket of it is awaited.
    if (line.voided || line.negative() || (line.servedLocally() && line.sent >= line.quantity))
        return std::nullopt;
    const auto print = order.unprinted.constFind(line.id);
    return print == order.unprinted.constEnd() ? std::nullopt : std::optional<TicketPrint>(*print);
}

// The first match wins, so the order of the tests matters: an awaited ticket must be asked about
// before the sent count, or a fully sent line would read «Enviado» and hide it. With 2 of 5 sent
// the text is «Enviado 2/5»; the course is considered only when nothing has been sent.
QString lineStatus(const TabOrder& order, const OrderLine& line) {
    if (line.voided)
        return QStringLiteral("Anulado");
    if (line.negative())
        return QStringLiteral("En negativo · ") + textDetail(line, "reason");
    if (line.servedLocally() && line.sent >= line.quantity)
        return QStringLiteral("Atendido en barra");
    if (const std::optional<TicketPrint> print = lineUnprinted(order, line))
        return ticketPrintText(*print);
    if (line.sent >= line.quantity)
        return QStringLiteral("Enviado");
    if (line.sent > 0)
        return QStringLiteral("Enviado ") + QString::number(line.sent) + QLatin1Char('/') +
               QString::number(line.quantity);
    if (!CourseRelease(order).leavesNow(line.course))
        return QStringLiteral("En espera · pase ") + QString::number(line.course);
    return QStringLiteral("Sin enviar");
}

// Keep these tests in step with lineStatus, or text and colour will disagree. A line fully served
// at the bar needs no case here: lineUnprinted gives nullopt for it and the sent count then picks
// the served colour.
quint32 lineStatusColor(const TabOrder& order, const OrderLine& line) {
    const auto argb = [](Role role) { return themeColor(role).rgba(); };
    if (line.voided)
        return argb(Role::voidedInk);
    if (line.negative())
        return argb(Role::saleDanger);
    if (lineUnprinted(order, line))
        return argb(Role::danger);
    if (line.sent >= line.quantity)
        return argb(Role::served);
    if (line.sent > 0)
        return argb(Role::unsent);
    return argb(CourseRelease(order).leavesNow(line.course) ? Role::unsent : Role::held);
}

// The free item is answered before the search, so it need not be in the product list. A line
// without a product id, or with one not in the list, gets an empty code.
QString lineCode(const OrderLine& line, const QList<Product>& products) {
    const std::optional<QString> id = line.productId();
    if (!id)
        return {};
    if (*id == kFreeItem)
        return QStringLiteral("100");
    const auto product =
        std::find_if(products.begin(), products.end(), [&id](const Product& p) { return p.id == *id; });
    return product == products.end() ? QString() : product->code;
}

QString guestsLabel(qint64 guests) {
    if (guests == 0)
        return QStringLiteral("Comensales");
    return countLabel(guests, u"comensal", u"comensales");
}

// Each course appears once, in the order of its first held line and not by number: held lines of
// courses 3, 2, 3 give 3, 2.
QList<qint64> marchableCourses(const TabOrder& order, bool sendsFromTerminal) {
    QList<qint64> courses;
    if (!sendsFromTerminal)
        return courses;
    const CourseRelease release(order);
    for (const OrderLine& line : order.lines) {
        if (release.held(line) && !courses.contains(line.course))
            courses.append(line.course);
    }
    return courses;
}

// The entries are the same for every account; only the conditions in third place vary. They are
// evaluated now, so a list kept across a payment goes stale: with nothing paid "cancel" gets true
// and "correctPayment" false, and any amount paid swaps them.
QList<AccountMenuEntry> accountMenu(const TabOrder& order) {
    return {
        {QStringLiteral("move"), QStringLiteral("Cambiar de mesa o juntar cuentas")},
        {QStringLiteral("join"), QStringLiteral("Unir o separar mesas"), order.tableId.has_value()},
        {QStringLiteral("moveUnits"), QStringLiteral("Pasar consumiciones a otra")},
        {QString(), QString()},
        {QStringLiteral("newTableAccount"), QStringLiteral("Otra cuenta en esta mesa")},
        {QStringLiteral("discount"), QStringLiteral("Descuento con motivo")},
        {QStringLiteral("invite"), QStringLiteral("Invitar con motivo")},
        {QStringLiteral("cancelPlan"), QStringLiteral("Anular reparto"), order.partAmount.has_value()},
        {QStringLiteral("tariff"), QStringLiteral("Cambiar tarifa")},
        {QStringLiteral("correctPayment"), QStringLiteral("Corregir forma de un cobro a cuenta"),
         order.paid > 0},
        {QStringLiteral("cancel"), QStringLiteral("Cancelar cuenta (error o no servida)"), order.paid <= 0},
        {QStringLiteral("writeOff"), QStringLiteral("Cerrar por impago"), order.pending() > 0},
    };
}

// Only what the line has adds an entry, always in this order, so a plain line yields an empty
// list. A seat of 0 counts as none.
QStringList lineSubLines(const OrderLine& line) {
    QStringList lines;
    if (const QString options = line.optionsText(); !options.isEmpty())
        lines.append(QStringLiteral("↳ ") + options);
    if (!line.note.isEmpty())
        lines.append(QStringLiteral("↳ ") + line.note);
    if (const QStringList allergens = line.allergens(); !allergens.isEmpty())
        lines.append(QStringLiteral("⚠ ") + allergens.join(QStringLiteral(", ")));
    if (line.extraRound)
        lines.append(QStringLiteral("Ronda adicional · fuera del reparto"));
    if (line.seat > 0)
        lines.append(QStringLiteral("Comensal ") + QString::number(line.seat));
    return lines;
}

} // namespace norvan
