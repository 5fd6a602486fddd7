#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// Renderers dispatch on the position, so the order is fixed.
enum class TicketBlockKind { text, row, separator, qr, logo, blank };

// One device-independent piece of a laid-out document. Layouts build lists of them; the ESC/POS
// renderer, the PDF path, the designer's preview and the plain text draw them. Alignments,
// sizes and separator styles carry the Spanish names that designs use.
struct TicketBlock {
    QString text; // a text block's text, a QR block's payload
    TicketBlockKind kind = TicketBlockKind::text;
    QString align = QStringLiteral("izq");
    QString size = QStringLiteral("normal");
    QString separator = QStringLiteral("guiones");
    QStringList cells;        // a row's cells, or a QR block's one caption
    QList<int> weights;       // relative column widths of a row, one per cell
    QList<bool> rightAligned; // per cell of a row
    bool bold = false;
    int logoWidth = 60; // percent of the printable width

    static TicketBlock textBlock(const QString& text, const QString& align = QStringLiteral("izq"),
                                 const QString& size = QStringLiteral("normal"), bool bold = false);
    static TicketBlock rowBlock(const QStringList& cells, const QList<int>& weights,
                                const QList<bool>& rightAligned,
                                const QString& size = QStringLiteral("normal"), bool bold = false);
    // A label on the left and an amount on the right.
    static TicketBlock pairBlock(const QString& left, const QString& right,
                                 const QString& size = QStringLiteral("normal"), bool bold = false);
    static TicketBlock separatorBlock(const QString& style);
    static TicketBlock qrBlock(const QString& payload, const QString& caption);
    static TicketBlock logoBlock(int widthPercent);

    bool operator==(const TicketBlock&) const = default;
};

// What a layout prints on a copy of an issued document.
struct ReprintMark {
    QDateTime at;            // start of this print, as the print log returned it
    QStringList annotations; // later refunds and payment corrections; empty for invoices
};

// Whether prints carry the training look: set once by the main screen when the database is a
// public demo or in training, read by layouts and the ESC/POS renderer.
bool trainingPrints();
void setTrainingPrints(bool on);

} // namespace norvan
