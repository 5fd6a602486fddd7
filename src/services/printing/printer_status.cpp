/*
 * Checks up to three status reply bytes, turns their bits into flags, and turns the flags into one
 * Spanish sentence. A reply that is missing or lacks the fixed bits counts as no answer and raises
 * no flag.
 */
#include "services/printing/printer_status.h"

#include <QStringList>

namespace norvan {

namespace {

// Every real-time status reply has bits 1 and 4 set and bits 0 and 7 clear.
std::optional<int> valid(std::optional<int> reply) {
    // 0x1A passes, because 0x1A & 0x93 is 0x12; 0xFF leaves 0x93 and is dropped.
    if (reply && (*reply & 0x93) == 0x12)
        return reply;
    return std::nullopt;
}

bool has(std::optional<int> reply, int bits) {
    return reply && (*reply & bits) != 0;
}

} // namespace

PrinterStatus PrinterStatus::parse(std::optional<int> printer, std::optional<int> offlineCause,
                                   std::optional<int> paperSensor) {
    const auto r1 = valid(printer);
    const auto r2 = valid(offlineCause);
    const auto r4 = valid(paperSensor);
    PrinterStatus status;
    // One valid reply is enough for a known status; flags that rest on the other replies then stay
    // false.
    if (!r1 && !r2 && !r4)
        return status;
    status.known = true;
    status.offline = has(r1, 0x08);
    status.coverOpen = has(r2, 0x04);
    // Either bit of 0x60 is enough, and so is the off-line cause alone, so paper end shows even
    // without a sensor reply.
    status.paperEnd = has(r4, 0x60) || has(r2, 0x20);
    status.paperNearEnd = has(r4, 0x0C);
    status.error = has(r2, 0x40);
    return status;
}

QString PrinterStatus::label() const {
    if (!known)
        return QStringLiteral("Estado desconocido: la impresora no lo informa.");
    QStringList problems;
    if (paperEnd)
        problems.append(QStringLiteral("sin papel"));
    if (coverOpen)
        problems.append(QStringLiteral("tapa abierta"));
    if (error)
        problems.append(QStringLiteral("error de la impresora"));
    // A printer without paper or with its cover open is off line too; the cause says more.
    if (offline && problems.isEmpty())
        problems.append(QStringLiteral("fuera de línea"));
    // Problems outrank the low paper notice. With paperEnd and coverOpen set the text is
    // "Problema: sin papel, tapa abierta."
    if (!problems.isEmpty())
        return QStringLiteral("Problema: ") + problems.join(QStringLiteral(", ")) + QLatin1Char('.');
    return paperNearEnd ? QStringLiteral("Lista · queda poco papel.") : QStringLiteral("Lista.");
}

} // namespace norvan
