#include "presentation/sale/checkout_rules.h"

#include "domain/money.h"

namespace norvan {
namespace {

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

QString head(const QString& result) {
    return result.section(QLatin1Char(':'), 0, 0).trimmed();
}

} // namespace

QString drawerMessage(const QString& result) {
    const QString kind = head(result);
    if (kind == QStringLiteral("sent"))
        return QStringLiteral("Pulso enviado al cajón. Comprueba que se ha abierto: el TPV no puede verlo.");
    if (kind == QStringLiteral("noDrawer"))
        return QStringLiteral("Apertura registrada. No hay cajón configurado (Impresión > Impresoras).");
    if (kind == QStringLiteral("uncertain"))
        return QStringLiteral(
            "Pulso sin confirmar. El cajón puede haberse abierto: compruébalo antes de repetir.");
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
    if (!result.startsWith(QStringLiteral("failed")))
        m_ids.insert(receiptId);
}

bool DrawerHandled::pulseWithPrint(const QString& receiptId, bool reprint, bool pulseOption) const {
    return !reprint && pulseOption && !m_ids.contains(receiptId);
}

} // namespace norvan
