/*
 * Turns accounts, receipts and drawer results into the questions, messages and next steps of a
 * checkout. The question builders read the unsent lines of an account, split them into units that
 * can leave now and units held for a later course, and word both in Spanish. UnsentAnswers
 * remembers a reply together with the unsent units it was given for, so a changed account drops
 * it: keep stores it, carry moves it along as units get sent, refresh checks it against reloaded
 * accounts. The rest words drawer results and receipts, and DrawerHandled notes which receipts
 * need no further pulse when printed.
 */
#include "presentation/sale/checkout_rules.h"

#include "data/printing/print_job_operations.h"
#include "domain/money.h"
#include "domain/ordinary_send.h"
#include "domain/plural.h"

#include <map>

namespace norvan {
namespace {

// A missing key and a value that is not a number both give nullopt, so each caller picks its own
// fallback: 0 for a write-off, the receipt total for the paid amount.
std::optional<qint64> cents(const Json& snapshot, const char* key) {
    const auto found = snapshot.find(key);
    if (found == snapshot.end() || !found->is_number())
        return std::nullopt;
    return found->get<qint64>();
}

QString text(const Json& snapshot, const char* key) {
    const auto found = snapshot.find(key);
    return found != snapshot.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                         : QString();
}

// The kind of a result is what stands before its first colon: "failed: x" gives "failed", and a
// result without a colon comes back whole.
QString head(const QString& result) {
    return result.section(QLatin1Char(':'), 0, 0).trimmed();
}

// Line id → unsent units, for every live line with some.
QHash<QString, qint64> unsentByLine(const TabOrder& account) {
    QHash<QString, qint64> units;
    for (const OrderLine& line : account.lines) {
        // Voided and fully sent lines stay out, so an empty hash means nothing is pending and two
        // hashes can be compared directly.
        if (!line.voided && line.sent < line.quantity)
            units.insert(line.id, line.quantity - line.sent);
    }
    return units;
}

} // namespace

// Distinct labels in order of first appearance. Names are compared after labelling, so two
// destinations with the same label count once, which matters because callers choose a singular or
// plural verb from the size of this list.
QStringList preparersOf(const QList<OrderLine>& lines) {
    QStringList names;
    for (const OrderLine& line : lines) {
        for (const QString& destination : line.destinations()) {
            const QString name = destinationLabel(destination);
            if (!names.contains(name))
                names.append(name);
        }
    }
    // The list never comes back empty: the sentences built from it need a subject.
    if (names.isEmpty())
        names.append(destinationLabel(QString()));
    return names;
}

namespace {

// The held courses named as a question names them: "2", "2 y 3".
QStringList courseNames(const std::map<qint64, qint64>& held) {
    // The map is sorted by course number, so the names come out in ascending order.
    QStringList courses;
    for (const auto& [course, count] : held)
        courses.append(QString::number(course));
    return courses;
}

QList<OrderLine> heldLines(const TabOrder& account) {
    const CourseRelease release(account);
    QList<OrderLine> lines;
    for (const OrderLine& line : account.lines) {
        if (release.held(line))
            lines.append(line);
    }
    return lines;
}

// "1 unidad en espera del pase 2" and what the preparers do meanwhile.
UnsentQuestion heldOnly(const TabOrder& account, const std::map<qint64, qint64>& held) {
    // Expects the held map of this same account, since the units come from the map and the
    // preparers from the lines. With {2: 1, 3: 2} it counts 3 units and names courses 2 and 3.
    qint64 heldUnits = 0;
    for (const auto& [course, count] : held)
        heldUnits += count;
    const QStringList courses = courseNames(held);
    const QStringList preparers = preparersOf(heldLines(account));
    const bool oneCourse = courses.size() == 1;
    UnsentQuestion question;
    question.title =
        countLabel(heldUnits, u"unidad", u"unidades") +
        (oneCourse ? QStringLiteral(" en espera del pase ") : QStringLiteral(" en espera de los pases ")) +
        listedNames(courses);
    // Three agreements that vary on their own: the pronoun follows the units, the verb the
    // preparers, and the ending the courses. Three units of one course for one preparer need
    // "las", "prepara" and "el pase".
    question.subtitle =
        listedNames(preparers) + QStringLiteral(" no ") +
        (heldUnits == 1 ? QStringLiteral("la ") : QStringLiteral("las ")) +
        (preparers.size() == 1 ? QStringLiteral("prepara") : QStringLiteral("preparan")) +
        (oneCourse ? QStringLiteral(" hasta marchar el pase.") : QStringLiteral(" hasta marchar los pases."));
    return question;
}

} // namespace

UnsentQuestion unsentQuestion(const TabOrder& account) {
    const CourseRelease release(account);
    QList<OrderLine> now;
    for (const OrderLine& line : account.lines) {
        // These lines only supply the preparers' names; the number in the title comes from
        // ordinarySendUnits.
        if (!line.voided && line.sent < line.quantity && release.leavesNow(line.course))
            now.append(line);
    }
    const std::map<qint64, qint64> held = heldUnitsByCourse(account);
    const qint64 units = ordinarySendUnits(account);
    // With nothing to send now, the question is either about the held units alone or left
    // default-constructed when there are none.
    if (units == 0)
        return held.empty() ? UnsentQuestion{} : heldOnly(account, held);
    QStringList perCourse;
    for (const auto& [course, count] : held) {
        // Only the first entry carries the full phrase: {2: 1, 3: 2} gives "1 en espera del pase
        // 2" and "2 del pase 3".
        perCourse.append(
            QString::number(count) +
            (perCourse.isEmpty() ? QStringLiteral(" en espera del pase ") : QStringLiteral(" del pase ")) +
            QString::number(course));
    }
    // The verb agrees with the preparers, the pronoun with the units.
    UnsentQuestion question;
    const QStringList preparers = preparersOf(now);
    question.title = countLabel(units, u"unidad sin enviar", u"unidades sin enviar");
    question.subtitle = listedNames(preparers) + QStringLiteral(" aún no ") +
                        (units == 1 ? QStringLiteral("la ") : QStringLiteral("las ")) +
                        (preparers.size() == 1 ? QStringLiteral("ha") : QStringLiteral("han")) +
                        QStringLiteral(" recibido.");
    // The held ones are named apart: this answer is not theirs (a closing payment asks for them).
    if (!perCourse.isEmpty())
        question.subtitle += u' ' + listedNames(perCourse) + u'.';
    return question;
}

// Expects at least one held unit, as there is no branch for an empty map. Sending the courses is
// always the first option; the one that takes them as already served exists only when mustSend is
// false.
HeldQuestion heldQuestion(const TabOrder& account, bool mustSend) {
    const std::map<qint64, qint64> held = heldUnitsByCourse(account);
    const QStringList courses = courseNames(held);
    const bool one = courses.size() == 1;
    const UnsentQuestion words = heldOnly(account, held);
    HeldQuestion question;
    question.title = words.title;
    question.subtitle = QStringLiteral("Este cobro cierra la cuenta. ") + words.subtitle;
    question.options.append(
        (one ? QStringLiteral("Marchar el pase ") : QStringLiteral("Marchar los pases ")) +
        listedNames(courses) + QStringLiteral(" y cobrar"));
    if (!mustSend) {
        question.options.append((one ? QStringLiteral("Pase ") : QStringLiteral("Pases ")) +
                                listedNames(courses) +
                                (one ? QStringLiteral(" ya servido") : QStringLiteral(" ya servidos")) +
                                QStringLiteral(" · cobrar"));
    }
    return question;
}

// Replaces any earlier answer for the account and clears its carried units. With nothing unsent
// there is nothing to answer for, so the entry goes.
void UnsentAnswers::keep(const TabOrder& account, bool send) {
    const QHash<QString, qint64> units = unsentByLine(account);
    if (units.isEmpty())
        m_answers.remove(account.id);
    else
        m_answers.insert(account.id, Answer{send, units, std::nullopt});
}

// The answer holds only while the unsent units match line by line; one unit more or fewer gives
// nullopt.
std::optional<bool> UnsentAnswers::answerFor(const TabOrder& account) const {
    const auto answer = m_answers.constFind(account.id);
    if (answer == m_answers.cend() || answer->units != unsentByLine(account))
        return std::nullopt;
    return answer->send;
}

// Keeps the answer when units only went down. From {a: 2, b: 1} to {a: 1} it survives; to {a: 3}
// it is dropped.
void UnsentAnswers::carry(const TabOrder& account) {
    const auto answer = m_answers.find(account.id);
    if (answer == m_answers.end())
        return;
    const QHash<QString, qint64> left = unsentByLine(account);
    for (auto unit = left.cbegin(); unit != left.cend(); ++unit) {
        // A line the answer did not cover reads as 0 here, so any new unsent line drops it.
        if (unit.value() > answer->units.value(unit.key())) {
            m_answers.erase(answer);
            return;
        }
    }
    if (left.isEmpty()) {
        m_answers.erase(answer);
    } else {
        // Stores the smaller set and keeps the previous one in carriedFrom, so refresh still
        // accepts a list with the earlier counts.
        answer->carriedFrom = std::exchange(answer->units, left);
    }
}

bool UnsentAnswers::holds(const QString& orderId) const {
    return m_answers.contains(orderId);
}

void UnsentAnswers::refresh(const QList<TabOrder>& openAccounts) {
    // Every reload comes here, and almost always with no answer held.
    if (m_answers.isEmpty())
        return;
    QHash<QString, const TabOrder*> open;
    // Points into openAccounts, so the hash must not outlive this call.
    for (const TabOrder& account : openAccounts)
        open.insert(account.id, &account);
    for (auto answer = m_answers.begin(); answer != m_answers.end();) {
        const TabOrder* account = open.value(answer.key());
        const QHash<QString, qint64> units = account ? unsentByLine(*account) : QHash<QString, qint64>();
        if (account && units == answer->units) {
            // The list now shows the carried units, so the earlier counts stop being accepted.
            answer->carriedFrom.reset();
        } else if (!account || units != answer->carriedFrom) {
            // Reached when the account is no longer open or its units match neither set; an empty
            // carriedFrom differs from any hash. Erase returns the next entry, hence the continue
            // past the increment.
            answer = m_answers.erase(answer);
            continue;
        }
        ++answer;
    }
}

QString drawerMessage(const QString& result) {
    const QString kind = head(result);
    if (kind == QStringLiteral("sent"))
        return QStringLiteral("Pulso enviado al cajón. Comprueba que se ha abierto: el TPV no puede verlo.");
    if (kind == QStringLiteral("noDrawer"))
        return QStringLiteral("Apertura registrada. No hay cajón configurado (Impresión > Impresoras).");
    if (kind == QStringLiteral("uncertain"))
        return QStringLiteral(
            "Pulso sin confirmar. El cajón puede haberse abierto: compruébalo antes de repetir.");
    // Any other kind is worded as a failure. The reason is all that follows the first colon, later
    // colons included, or the whole result without one.
    const qsizetype colon = result.indexOf(QLatin1Char(':'));
    const QString reason = colon < 0 ? result : result.mid(colon + 1).trimmed();
    return QStringLiteral("Apertura registrada, pero el pulso no llegó a la impresora: ") + reason;
}

bool drawerTroubled(const QString& result) {
    return result.startsWith(QStringLiteral("failed")) || result.startsWith(QStringLiteral("uncertain"));
}

ReceiptSummary receiptSummary(const Receipt& receipt) {
    ReceiptSummary summary;
    const qint64 writeOff = cents(receipt.snapshot, "writeOff").value_or(0);
    const qint64 invited = cents(receipt.snapshot, "invitations").value_or(0);
    // A receipt the house paid in full says what it gave away, not a charge of 0,00 €.
    const bool givenAway = receipt.total == 0 && invited > 0;
    // The order decides: a negative total reads as a refund even with a write-off, and a write-off
    // comes before an invitation.
    summary.title = (receipt.total < 0 ? QStringLiteral("Devolución ")
                     : writeOff >= 1   ? QStringLiteral("Impago ")
                     : givenAway       ? QStringLiteral("Invitación ")
                                       : QStringLiteral("Cobro ")) +
                    receipt.number;
    summary.lines.append(receipt.label);
    if (givenAway)
        summary.lines.append(QStringLiteral("Invitación · ") + money(invited));
    summary.lines.append(QStringLiteral("Importe: ") + money(receipt.total));
    summary.lines.append(QStringLiteral("Cobrado: ") +
                         money(cents(receipt.snapshot, "paid").value_or(receipt.total)));
    if (writeOff >= 1)
        summary.lines.append(QStringLiteral("Impago: ") + money(writeOff));
    summary.lines.append(QStringLiteral("Guardado en este TPV · ") + text(receipt.snapshot, "legend"));
    return summary;
}

// An explicit request wins over the policy, also when it says no. Any policy other than the two
// named here ends in the notice.
AfterReceiptStep afterReceiptStep(std::optional<bool> printRequested, const QString& printPolicy) {
    if (printRequested)
        return *printRequested ? AfterReceiptStep::print : AfterReceiptStep::notice;
    if (printPolicy == QStringLiteral("siempre"))
        return AfterReceiptStep::print;
    if (printPolicy == QStringLiteral("preguntar"))
        return AfterReceiptStep::dialog;
    return AfterReceiptStep::notice;
}

void DrawerHandled::afterCashDrawer(const QString& receiptId, const QString& result) {
    // An uncertain pulse counts as handled, because the drawer may have opened and printing would
    // pulse it again; only a failed one leaves the receipt free for another.
    if (!result.startsWith(QStringLiteral("failed")))
        m_ids.insert(receiptId);
}

bool DrawerHandled::pulseWithPrint(const QString& receiptId, bool reprint, bool pulseOption) const {
    return !reprint && pulseOption && !m_ids.contains(receiptId);
}

} // namespace norvan
