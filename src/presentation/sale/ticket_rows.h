#pragma once

#include "domain/product.h"
#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// One row of the ticket list: a section header, or a line (nested under the line before it when
// it is a modifier). The line points into the account the rows were made from, which must outlive
// them: a long account is listed at every tap.
struct TicketRow {
    const OrderLine* line = nullptr;
    bool modifier = false;
    std::optional<QString> header;
};

// The account's lines grouped as the order pad shows them: "Enviado antes", the sent rounds, the
// bar round in progress, "En negativo", "Sin enviar"; each line followed by its modifiers.
QList<TicketRow> ticketRows(const TabOrder& order);

// What became of the line's ticket when it did not print (the print notice's jobs); none when it
// printed, is still to send, or its state says more.
std::optional<TicketPrint> lineUnprinted(const TabOrder& order, const OrderLine& line);
// The state of a line and its colour (ARGB): «Sin imprimir» or «Impresión incierta», in the
// notice's red, rather than «Enviado» for a line whose ticket did not print.
QString lineStatus(const TabOrder& order, const OrderLine& line);
quint32 lineStatusColor(const TabOrder& order, const OrderLine& line);
// The code of the first column: the product's code, "100" for the free item.
QString lineCode(const OrderLine& line, const QList<Product>& products);
QString guestsLabel(qint64 guests);

// The courses offered for marching, in the order they first occur.
QList<qint64> marchableCourses(const TabOrder& order, bool sendsFromTerminal);

// An entry of the account options menu; an empty key is a divider. Every entry is listed for every
// account, in one order, and one that does not apply is shown disabled: a row never moves up
// under the finger from one account to the next.
struct AccountMenuEntry {
    QString key;
    QString text;
    bool enabled = true;
};
QList<AccountMenuEntry> accountMenu(const TabOrder& order);

// What a line row shows under its name, in order.
QStringList lineSubLines(const OrderLine& line);

} // namespace norvan
