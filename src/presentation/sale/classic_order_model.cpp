/*
 * Answers what the classic order panel shows for one account and which of its buttons may be used
 * now, without touching a widget. The account and the panel's inputs are copied in when the model
 * is built and stay unchanged, so its answers describe one moment and a change needs a new model.
 * entries() turns the ticket rows into texts and flags, and lineMenu() builds on one of those
 * entries. Busy, signed in and stored are the three conditions that most of the enabled flags
 * combine.
 */
#include "presentation/sale/classic_order_model.h"

#include "domain/labels.h"
#include "domain/money.h"
#include "domain/ordinary_send.h"
#include "domain/plural.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/shell/theme.h"

namespace norvan {

ClassicOrderModel::ClassicOrderModel(TabOrder account, ClassicPanelInputs inputs)
    : m_account(std::move(account)), m_inputs(inputs) {}

QList<AccountMenuEntry> ClassicOrderModel::menu() const {
    if (!stored())
        return {};
    // What needs someone signed in is shown disabled without: each entry keeps its place.
    const bool in = signedIn();
    // Once something is paid, "correctPayment" opens and "cancel" closes, so with someone signed
    // in exactly one of the two is enabled: paid 500 gives the first, paid 0 the second. Busy is
    // not looked at here; the panel disables the button that opens this menu instead.
    return {
        {QStringLiteral("move"), QStringLiteral("Mover a otra mesa")},
        {QStringLiteral("moveUnits"), QStringLiteral("Mover unidades a otra cuenta")},
        {QStringLiteral("join"), QStringLiteral("Unir otra mesa")},
        {QStringLiteral("separate"), QStringLiteral("Separar mesa unida")},
        {QStringLiteral("newTableAccount"), QStringLiteral("Otra cuenta en esta mesa")},
        {QStringLiteral("discount"), QStringLiteral("Descuento con motivo"), in},
        {QStringLiteral("invite"), QStringLiteral("Invitar con motivo"), in},
        {QStringLiteral("cancelPlan"), QStringLiteral("Anular reparto"),
         in && m_account.partAmount.has_value()},
        {QStringLiteral("tariff"), QStringLiteral("Cambiar tarifa"), in},
        {QStringLiteral("correctPayment"), QStringLiteral("Corregir forma de un cobro a cuenta"),
         in && m_account.paid > 0},
        {QStringLiteral("cancel"), QStringLiteral("Cancelar cuenta (error o no servida)"),
         in && m_account.paid <= 0},
        {QStringLiteral("writeOff"), QStringLiteral("Cerrar por impago"), in && m_account.pending() > 0},
    };
}

QString ClassicOrderModel::tariffLine() const {
    const QString name = m_inputs.tariffName.isEmpty() ? m_account.effectiveTariff() : m_inputs.tariffName;
    return QStringLiteral("Tarifa ") + name + QStringLiteral(" · IVA incluido");
}

QString ClassicOrderModel::guestsText() const {
    // An account not stored yet has its guests in the panel's inputs, so the button can show a
    // count before the first line is written.
    const qint64 guests = stored() ? m_account.guests : m_inputs.pendingGuests;
    return countLabel(guests, u"comensal", u"comensales");
}

std::optional<QString> ClassicOrderModel::allergyText() const {
    if (!stored() || m_account.allergy.trimmed().isEmpty())
        return std::nullopt;
    // The trim only decides whether there is an allergy to show; the text itself appears as it was
    // recorded.
    return QStringLiteral("⚠ Alergia: ") + m_account.allergy;
}

QString ClassicOrderModel::multiplierText() const {
    return QString::number(m_inputs.quantity) + QStringLiteral(" ×");
}

bool ClassicOrderModel::newRoundShown() const {
    return stored() && !m_inputs.sendsFromTerminal;
}

bool ClassicOrderModel::newRoundEnabled() const {
    if (busy())
        return false;
    // One line is enough: live, not negative, served locally and not yet stamped with a round.
    // When each such line has its stamp there is nothing left to close into a round, and the
    // button is disabled.
    for (const OrderLine& line : m_account.lines) {
        if (!line.voided && !line.negative() && line.servedLocally() && !line.roundStamped())
            return true;
    }
    return false;
}

QList<qint64> ClassicOrderModel::marchCourses() const {
    return stored() ? marchableCourses(m_account, m_inputs.sendsFromTerminal) : QList<qint64>();
}

std::optional<QString> ClassicOrderModel::paidText() const {
    if (m_account.paid <= 0)
        return std::nullopt;
    return QStringLiteral("Cobrado ") + money(m_account.paid) +
           QStringLiteral(" · Puedes añadir nuevas rondas");
}

QList<ClassicLineEntry> ClassicOrderModel::entries() const {
    const std::optional<OrderLine> selected = selectedLine(&m_account, m_inputs.selectedLineId);
    QList<ClassicLineEntry> entries;
    for (const TicketRow& row : ticketRows(m_account)) {
        ClassicLineEntry entry;
        // A header row fills in the caption alone and leaves the other fields at their defaults,
        // so whoever draws an entry must test the caption first. A row without a header must carry
        // a line, as it is dereferenced below.
        if (row.header) {
            entry.caption = row.header;
            entries.append(entry);
            continue;
        }
        const OrderLine& line = *row.line;
        entry.lineId = line.id;
        entry.modifier = row.modifier;
        entry.name = line.name;
        entry.voided = line.voided;
        entry.amount = line.total();
        entry.note = line.note;
        entry.options = line.optionsText();
        entry.allergens = line.allergens().join(QStringLiteral(", "));
        entry.extraRound = line.extraRound;
        entry.seatText = line.seat > 0 ? QStringLiteral("Comensal ") + QString::number(line.seat)
                                       : QStringLiteral("Asignar comensal");
        entry.courseText = QStringLiteral("Pase ") + QString::number(line.course);
        // The course is fixed as soon as one unit of the line has been sent.
        entry.courseEnabled = !busy() && line.sent == 0;
        entry.quantity = line.quantity;
        entry.status = line.voided ? QStringLiteral("Anulada · queda en el historial")
                                   : classicLineStatus(m_account, line);
        entry.statusColor = classicLineStatusColor(line);
        // A voided line is never marked, even if it is the one chosen, so it never gets the
        // controls.
        entry.selected = !line.voided && selected && selected->id == line.id;
        QStringList detail;
        if (!entry.options.isEmpty())
            detail.append(entry.options);
        if (!entry.note.isEmpty())
            detail.append(entry.note);
        // Tested on the seat and not on its text, which is never empty: without a seat it reads
        // "Asignar comensal", an offer that belongs in the menu and not in the detail.
        if (line.seat > 0)
            detail.append(entry.seatText);
        if (line.extraRound)
            detail.append(QStringLiteral("Ronda adicional · fuera del reparto"));
        entry.detail = detail.join(QStringLiteral(" · "));
        entries.append(entry);
    }
    return entries;
}

// The pointer leads into the model's own copy of the account, so it must not outlive the model. An
// unknown id gives null.
const OrderLine* ClassicOrderModel::line(const QString& lineId) const {
    for (const OrderLine& line : m_account.lines) {
        if (line.id == lineId)
            return &line;
    }
    return nullptr;
}

QList<AccountMenuEntry> ClassicOrderModel::lineMenu(const ClassicLineEntry& entry) const {
    // What needs someone signed in stays in its row, disabled, as the account's menu does.
    const bool in = signedIn() && !busy();
    return {
        {QStringLiteral("seat"), entry.seatText, !busy()},
        {QStringLiteral("course"), entry.courseText + QStringLiteral(" · cambiar"), entry.courseEnabled},
        {QStringLiteral("price"), QStringLiteral("Precio"), in},
        {QStringLiteral("discount"), QStringLiteral("Descuento"), in},
        {QStringLiteral("invite"), QStringLiteral("Invitar"), in},
        {QStringLiteral("void"), QStringLiteral("Anular con motivo"), in},
    };
}

QString ClassicOrderModel::itemCountText() const {
    return itemCountLabel(m_account.itemCount());
}

QString ClassicOrderModel::pendingText() const {
    return money(m_account.pending());
}

std::optional<QString> ClassicOrderModel::sendText() const {
    if (!m_inputs.sendsFromTerminal)
        return std::nullopt;
    return QStringLiteral("Enviar (") + QString::number(ordinarySendUnits(m_account)) + QLatin1Char(')');
}

bool ClassicOrderModel::sendEnabled() const {
    // The same count that sendText() puts between the brackets, so "Enviar (0)" is always
    // disabled.
    return !busy() && stored() && ordinarySendUnits(m_account) > 0;
}

bool ClassicOrderModel::chargeEnabled() const {
    return !busy() && m_account.pending() >= 1;
}

QString ClassicOrderModel::preBillText() const {
    return m_account.billRequested ? billRequestedText(m_account) : QStringLiteral("Pre-cuenta");
}

// The order of the tests decides. A locally served line with 3 of 3 sent is "Atendido en barra",
// but with 1 of 3 it falls through to "Enviado 1/3". Only a line with nothing sent is asked
// whether its course is still held.
QString classicLineStatus(const TabOrder& account, const OrderLine& line) {
    if (line.servedLocally() && line.sent >= line.quantity)
        return QStringLiteral("Atendido en barra");
    if (line.sent > 0)
        return QStringLiteral("Enviado ") + QString::number(line.sent) + QLatin1Char('/') +
               QString::number(line.quantity);
    if (!CourseRelease(account).leavesNow(line.course))
        return QStringLiteral("En espera de marchar");
    return QStringLiteral("Sin enviar");
}

quint32 classicLineStatusColor(const OrderLine& line) {
    // One sent unit is enough for the sent colour: a line at 1/3 already has it.
    return themeColor(line.sent > 0 ? Role::sentLine : Role::unsentLine).rgba();
}

QStringList courseLabels() {
    // The position in the list is the course number, so the order must not change.
    return {QStringLiteral("Bebida"),
            QStringLiteral("Entrante · pase 1"),
            QStringLiteral("Principal · pase 2"),
            QStringLiteral("Postre · pase 3"),
            QStringLiteral("Pase 4"),
            QStringLiteral("Pase 5")};
}

QStringList seatLabels(qint64 guests) {
    QStringList labels{QStringLiteral("Compartido")};
    // The position is the seat number, with "Compartido" at 0, the value of a line without a seat.
    // Three guests give 4 labels; 0 guests give 13.
    const qint64 seats = guests > 0 ? guests : 12;
    for (qint64 seat = 1; seat <= seats; ++seat)
        labels.append(QStringLiteral("Comensal ") + QString::number(seat));
    return labels;
}

} // namespace norvan
