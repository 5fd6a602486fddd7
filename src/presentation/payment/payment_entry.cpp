/*
 * Keeps the amounts of one payment as typed text, parses them to cents whenever a figure is
 * needed, and turns the accepted ones into a single answer. The constructor picks a starting
 * method and presets its amounts; keypad keys, typed text and quick tender then each rewrite one
 * text and pass through changedField. The lines shown and the enabled states are derived from
 * those same texts, so nothing has to be kept in step with them. confirmPayment, cashExact and
 * split end in complete, which closes the entry, and key presses or method choices after that are
 * ignored.
 */
#include "presentation/payment/payment_entry.h"

#include "domain/money.h"

namespace norvan {
namespace {

// Mixed has no id of its own and would come out as cash, so chooseMethod turns it away before
// asking. The reference stays valid because the ids are namespace-level constants.
const QString& methodId(PaymentMode mode) {
    switch (mode) {
    case PaymentMode::card:
        return kPayCard;
    case PaymentMode::bizum:
        return kPayBizum;
    default:
        return kPayCash;
    }
}

// The setting may name ids this dialog has no mode for; they give none and the constructor passes
// over them.
std::optional<PaymentMode> knownMethod(const QString& id) {
    if (id == kPayCash)
        return PaymentMode::cash;
    if (id == kPayCard)
        return PaymentMode::card;
    if (id == kPayBizum)
        return PaymentMode::bizum;
    return std::nullopt;
}

} // namespace

QStringList paymentMethodsFrom(const QString& setting) {
    QStringList methods;
    for (const QString& part : setting.split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        // Blank parts are dropped, so "cash, ,card" gives cash and card, and a lone "," counts as
        // empty and enables all three. The order written is kept, since the constructor falls back
        // on the first known id.
        if (!id.isEmpty())
            methods.append(id);
    }
    if (methods.isEmpty())
        return {kPayCash, kPayCard, kPayBizum};
    return methods;
}

PaymentDialogInputs paymentDialogInputs(qint64 remaining, std::optional<qint64> suggestedAmount,
                                        QString label, bool allowSplit, const QString& paymentMethodsSetting,
                                        QString defaultMethod, bool askTendered, bool tenderedStartsAtTotal) {
    PaymentDialogInputs inputs;
    inputs.remaining = remaining;
    inputs.methods = paymentMethodsFrom(paymentMethodsSetting);
    inputs.allowSplit = allowSplit;
    inputs.suggestedAmount = suggestedAmount;
    inputs.label = std::move(label);
    // Trimmed like the ids in the method list, because hasMethod compares them exactly.
    inputs.defaultMethod = std::move(defaultMethod).trimmed();
    inputs.askTendered = askTendered;
    inputs.tenderedStartsAtTotal = tenderedStartsAtTotal;
    return inputs;
}

PaymentEntry::PaymentEntry(PaymentDialogInputs inputs, Resolved resolved)
    : m_in(std::move(inputs)), m_resolved(std::move(resolved)) {
    std::optional<PaymentMode> initial;
    // The default counts when it is both enabled and known; otherwise the loop takes the first
    // known id in the setting's order. With "card,cash" and a default of "bizum", the dialog
    // starts on card.
    if (hasMethod(m_in.defaultMethod))
        initial = knownMethod(m_in.defaultMethod);
    for (qsizetype i = 0; !initial && i < m_in.methods.size(); ++i)
        initial = knownMethod(m_in.methods[i]);
    if (initial) {
        chooseMethod(*initial);
    } else {
        // No method this dialog knows: nothing to preset, and nothing can be collected.
        presetAmounts(PaymentMode::mixed);
        chooseMixed();
    }
}

const QString& PaymentEntry::text(PaymentField field) const {
    switch (field) {
    case PaymentField::cash:
        return m_cash;
    case PaymentField::card:
        return m_card;
    case PaymentField::bizum:
        return m_bizum;
    case PaymentField::tendered:
        break;
    }
    return m_tendered;
}

QString& PaymentEntry::textRef(PaymentField field) {
    // The cast is sound because this method is non-const, so the member behind the reference is
    // writable; it saves a second copy of the switch.
    return const_cast<QString&>(text(field));
}

// Without a suggestion the whole pending amount stands in. The result is not capped at what is
// pending: cashExactEnabled and confirmPayment do that check.
qint64 PaymentEntry::suggested() const {
    // A negative suggestion would prefill its magnitude; it is a caller's mistake, read as nothing to
    // suggest.
    return std::max<qint64>(0, m_in.suggestedAmount.value_or(m_in.remaining));
}

std::optional<qint64> PaymentEntry::cashValue() const {
    return parseCents(m_cash);
}

std::optional<qint64> PaymentEntry::tenderedValue() const {
    // A blank field means the exact cash was handed over, which gives a change of zero; text that
    // is present but unreadable gives none instead.
    return m_tendered.trimmed().isEmpty() ? cashValue() : parseCents(m_tendered);
}

std::optional<qint64> PaymentEntry::collected() const {
    const std::optional<qint64> cash = cashValue();
    const std::optional<qint64> card = parseCents(m_card);
    const std::optional<qint64> bizum = parseCents(m_bizum);
    // One unreadable amount voids the whole sum, so a partial total is never taken for what is
    // being collected.
    if (!cash || !card || !bizum)
        return std::nullopt;
    return *cash + *card + *bizum;
}

std::optional<qint64> PaymentEntry::change() const {
    const std::optional<qint64> cash = cashValue();
    const std::optional<qint64> tendered = tenderedValue();
    if (!cash || !tendered)
        return std::nullopt;
    // Negative when the cash handed over falls short: 3000 cents against 3250 gives -250, which
    // changeText words as 250 missing.
    return *tendered - *cash;
}

QString PaymentEntry::targetLabel() const {
    switch (m_target) {
    case PaymentField::tendered:
        return QStringLiteral("Entregado");
    case PaymentField::cash:
        return QStringLiteral("Efectivo");
    case PaymentField::card:
        return QStringLiteral("Tarjeta");
    case PaymentField::bizum:
        break;
    }
    return QStringLiteral("Bizum");
}

QString PaymentEntry::labelLine() const {
    if (m_in.label.isEmpty())
        return {};
    // A part's amount is already the large figure.
    if (chargesPart())
        return m_in.label;
    return m_in.label + QStringLiteral(" · ") + money(suggested());
}

QString PaymentEntry::largeFigure() const {
    // For a labelled part of 2000 cents on an account with 6000 pending, this shows the 2000 and
    // accountPendingLine the 6000; without a part, the 6000 stands here alone.
    return money(chargesPart() ? suggested() : m_in.remaining);
}

QString PaymentEntry::accountPendingLine() const {
    return chargesPart() ? QStringLiteral("Pendiente de la cuenta: ") + money(m_in.remaining) : QString();
}

namespace {

// Cash handed over short of what it pays reads as what is missing, never as a negative change.
QString changeText(qint64 amount) {
    return amount < 0 ? QStringLiteral("Faltan ") + money(-amount)
                      : QStringLiteral("Cambio: ") + money(amount);
}

} // namespace

QString PaymentEntry::changeLine() const {
    const std::optional<qint64> amount = change();
    return amount ? changeText(*amount) : QString();
}

QString PaymentEntry::activeFieldLine() const {
    return QStringLiteral("Escribiendo en: ") + targetLabel();
}

QString PaymentEntry::helpLine() const {
    const std::optional<qint64> sum = collected();
    // "Aceptar" would refuse: a cash handed over that cannot be read says nothing either.
    if (!sum || (m_in.askTendered && !tenderedValue()))
        return {};
    if (*sum > 0 && *sum < m_in.remaining)
        return QStringLiteral(
            "Cobro parcial: el ticket final se imprime al completar la cuenta. Aceptar guarda este cobro.");
    return QStringLiteral("Aceptar guarda sin imprimir. El ticket queda disponible en Tickets.");
}

QString PaymentEntry::summaryLine() const {
    QStringList parts;
    // The change concerns the cash side, so card and Bizum skip both branches and show just what
    // stays pending.
    const bool cash = m_mode == PaymentMode::cash || m_mode == PaymentMode::mixed;
    if (cash && !m_in.askTendered)
        parts.append(QStringLiteral("Efectivo exacto, sin cambio"));
    else if (const std::optional<qint64> amount = change(); cash && amount)
        parts.append(changeText(*amount));
    if (const std::optional<qint64> sum = collected())
        parts.append(QStringLiteral("Tras el cobro: ") + money(m_in.remaining - *sum));
    return parts.join(QStringLiteral(" · "));
}

QString PaymentEntry::fieldLabel(PaymentField field) const {
    switch (field) {
    case PaymentField::cash:
        return QStringLiteral("Importe cobrado en efectivo (€)");
    case PaymentField::card:
        return QStringLiteral("Importe cobrado con tarjeta (€)");
    case PaymentField::bizum:
        return QStringLiteral("Importe cobrado con Bizum (€)");
    case PaymentField::tendered:
        break;
    }
    // The wording follows what presetAmounts puts in the field: a filled one needs no hint, while
    // one that starts blank has to say that blank means exact.
    return m_in.tenderedStartsAtTotal ? QStringLiteral("Efectivo entregado por el cliente (€)")
                                      : QStringLiteral("Efectivo entregado (€) · vacío = exacto");
}

QList<PaymentMode> PaymentEntry::methodButtons() const {
    QList<PaymentMode> buttons;
    // The order is fixed here, whatever order the setting lists the methods in.
    for (const PaymentMode mode : {PaymentMode::cash, PaymentMode::card, PaymentMode::bizum})
        if (hasMethod(methodId(mode)))
            buttons.append(mode);
    return buttons;
}

bool PaymentEntry::cashExactEnabled() const {
    // The bounds keep a zero suggestion, or one above what is pending, from being charged in one
    // tap, as cashExact runs no other check on the amount.
    return showsCashExact() && suggested() >= 1 && suggested() <= m_in.remaining;
}

bool PaymentEntry::showsEntry() const {
    return (m_in.typesAmount || m_mode == PaymentMode::cash || m_mode == PaymentMode::mixed) &&
           !fields().isEmpty();
}

// The order is the one shown, and key, typed and tapField rely on this list to refuse hidden
// fields. With all methods and tendered cash asked for, mixed gives cash, card, bizum, tendered;
// plain cash gives tendered alone, or cash first when the amount is typed. Plain card or Bizum
// gives nothing unless the amount is typed.
QList<PaymentField> PaymentEntry::fields() const {
    QList<PaymentField> shown;
    if (m_mode == PaymentMode::mixed) {
        if (hasMethod(kPayCash))
            shown.append(PaymentField::cash);
        if (hasMethod(kPayCard))
            shown.append(PaymentField::card);
        if (hasMethod(kPayBizum))
            shown.append(PaymentField::bizum);
    } else if (m_in.typesAmount) {
        // The part to charge comes first; in cash the note handed over follows it.
        shown.append(m_mode == PaymentMode::card    ? PaymentField::card
                     : m_mode == PaymentMode::bizum ? PaymentField::bizum
                                                    : PaymentField::cash);
    }
    if (m_mode != PaymentMode::mixed && m_mode != PaymentMode::cash)
        return shown;
    if (showsQuickTender())
        shown.append(PaymentField::tendered);
    else if (m_mode == PaymentMode::cash && !m_in.typesAmount)
        shown.append(PaymentField::cash);
    return shown;
}

bool PaymentEntry::acceptPrintEnabled() const {
    const std::optional<qint64> sum = collected();
    // The same condition confirmPayment applies to a printed receipt: the payment must settle all
    // that is pending.
    return sum && *sum > 0 && *sum == m_in.remaining;
}

void PaymentEntry::presetAmounts(PaymentMode method) {
    const QString zero = editableMoney(0);
    // A typed part goes over to the method chosen; any other payment starts at what it suggests.
    const QString preset = editableMoney(m_in.typesAmount ? collected().value_or(0) : suggested());
    m_cash = method == PaymentMode::cash ? preset : zero;
    m_card = method == PaymentMode::card ? preset : zero;
    m_bizum = method == PaymentMode::bizum ? preset : zero;
    m_tendered = m_in.tenderedStartsAtTotal ? m_cash : QString();
    m_tenderedEdited = false;
}

void PaymentEntry::chooseMethod(PaymentMode method) {
    if (m_closed || method == PaymentMode::mixed || !hasMethod(methodId(method)))
        return;
    m_mode = method;
    presetAmounts(method);
    // The target must be a field that fields() shows for this mode. In cash that is the tendered
    // field when it is asked for, unless the amount itself is typed, in which case the amount
    // comes first.
    m_target = method == PaymentMode::card    ? PaymentField::card
               : method == PaymentMode::bizum ? PaymentField::bizum
               : m_in.typesAmount             ? PaymentField::cash
                                              : cashTarget();
    m_replaceNextKey = true;
    m_error.clear();
}

void PaymentEntry::chooseMixed() {
    if (m_closed)
        return;
    // Set before fields() is called, because that list depends on the mode. The amounts are left
    // as they are, so a preset cash amount can be lowered and the rest put on card.
    m_mode = PaymentMode::mixed;
    // The cash field, or the first one shown when cash is not enabled: the keypad never writes
    // into an amount the user cannot see.
    const QList<PaymentField> shown = fields();
    m_target = shown.isEmpty() || shown.contains(PaymentField::cash) ? PaymentField::cash : shown.first();
    m_replaceNextKey = true;
}

void PaymentEntry::quickTender(int euros) {
    if (m_closed || !showsEntry() || !showsQuickTender() || euros <= 0)
        return;
    // Widened before multiplying so the product cannot overflow an int; 20 euros become 2000
    // cents. The note replaces the earlier tendered text instead of adding to it.
    m_tendered = editableMoney(qint64(euros) * 100);
    m_target = PaymentField::tendered;
    m_replaceNextKey = true;
    changedField(PaymentField::tendered);
}

void PaymentEntry::key(const QString& key) {
    static const QStringList keys{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                  QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                                  QStringLiteral("9"), QStringLiteral("C"), QStringLiteral(","),
                                  QStringLiteral("⌫")};
    // Without the keypad on screen (card or Bizum chosen) a stray key must not change the amount paid.
    if (m_closed || !showsEntry() || !keys.contains(key))
        return;
    // The first key after a preset or a tap starts from an empty text, so pressing 5 over 20,00
    // gives 5 and not 20,005. A backspace in that state empties the whole field.
    QString s = m_replaceNextKey ? QString() : text(m_target);
    m_replaceNextKey = false;
    if (key == QStringView(u"⌫"))
        s.chop(1);
    else if (key == QLatin1String("C"))
        s.clear();
    else if (key == QLatin1String(",")) {
        // A second comma is dropped, as the text could not be read as one amount.
        if (!s.contains(QLatin1Char(',')))
            s.append(QLatin1Char(','));
    } else
        s.append(key);
    // An emptied field becomes 0, so the keypad never leaves a blank, which in the tendered field
    // would mean exact cash.
    textRef(m_target) = s.isEmpty() ? QStringLiteral("0") : s;
    changedField(m_target);
}

void PaymentEntry::tapField(PaymentField field) {
    if (m_closed || !fields().contains(field))
        return;
    m_target = field;
    m_replaceNextKey = true;
}

void PaymentEntry::typed(PaymentField field, const QString& text) {
    if (m_closed || !fields().contains(field))
        return;
    m_target = field;
    // Keypad keys that follow continue the typed text instead of replacing it.
    m_replaceNextKey = false;
    textRef(field) = text;
    changedField(field);
}

void PaymentEntry::changedField(PaymentField field) {
    // The refusal was about the amounts as they stood.
    m_error.clear();
    // Once the tendered cash has been entered by hand, later edits of the cash amount leave it
    // alone. Until then, if it starts at the total, it follows the cash so that the change stays
    // at zero.
    if (field == PaymentField::tendered)
        m_tenderedEdited = true;
    if (field == PaymentField::cash && !m_tenderedEdited && m_in.tenderedStartsAtTotal)
        m_tendered = m_cash;
}

void PaymentEntry::cashExact() {
    if (!cashExactEnabled())
        return;
    const qint64 amount = suggested();
    // Cash and tendered are the same amount, so there is no change; the amounts in the fields are
    // not consulted.
    complete(PaymentInput(amount, 0, amount, 0, false, m_in.label, false));
}

void PaymentEntry::split() {
    if (m_in.allowSplit)
        complete(PaymentInput::splitRequest());
}

void PaymentEntry::confirmPayment(bool printReceipt) {
    if (m_closed)
        return;
    const std::optional<qint64> cash = parseCents(m_cash);
    const std::optional<qint64> card = parseCents(m_card);
    const std::optional<qint64> bizum = parseCents(m_bizum);
    std::optional<qint64> tendered = cash;
    // When tendered cash is not asked for, its text is ignored and the cash amount stands in, even
    // if the field holds something.
    if (m_in.askTendered && !m_tendered.trimmed().isEmpty())
        tendered = parseCents(m_tendered);
    const bool amounts = cash && card && bizum && tendered;
    const qint64 total = amounts ? *cash + *card + *bizum : 0;
    // With 5000 cents pending, cash 3000, card 2000 and 4000 tendered pass, with 1000 of change.
    // Tendered is compared with the cash part alone, since card and Bizum need no notes. A refusal
    // leaves the entry open with the amounts intact.
    if (!amounts || total <= 0 || total > m_in.remaining || *tendered < *cash) {
        m_error = QStringLiteral("Revisa los importes y el efectivo entregado.");
        return;
    }
    // A partial payment can be saved but not printed, so this request ends without an answer.
    if (printReceipt && total != m_in.remaining)
        return;
    complete(PaymentInput(*cash, *card, *tendered, *bizum, false, m_in.label, printReceipt));
}

void PaymentEntry::complete(const std::optional<PaymentInput>& result) {
    if (m_closed)
        return;
    // Set before the callback runs, so a call back into this entry from there cannot answer a
    // second time.
    m_closed = true;
    // The amounts are not kept once answered.
    m_cash.clear();
    m_card.clear();
    m_bizum.clear();
    m_tendered.clear();
    if (m_resolved)
        m_resolved(result);
}

} // namespace norvan
