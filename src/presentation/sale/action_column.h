#pragma once

#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// One button of the sale actions column.
struct SaleActionButton {
    QString key; // "checkout", "employee", "utilities" or a configured action
    QString text;
    bool enabled = false;
    int flex = 10;
};

// The bar profile: no account, or one without a table or joined tables.
bool barProfile(const std::optional<TabOrder>& order);
// The configured keys as the column keeps them: the send goes with preparation printing, the new
// round without it.
QStringList columnKeys(QStringList configured, bool sendsFromTerminal);
// A live, positive line served at the bar that no round has taken yet.
bool openBarRoundLine(const OrderLine& line);
// Every button top to bottom; the employee tile's text is the shown name.
QList<SaleActionButton> saleActionButtons(const std::optional<TabOrder>& order, const QStringList& keys,
                                          bool lineSelected, bool busy, const QString& employeeName);
int columnFlex(const QList<SaleActionButton>& buttons);
// The heights of the column's buttons (gaps included) in the available height: each keeps a
// touch size of 62 px and the rest is shared by flex; when even that does not fit, the column
// scrolls at 62 px a button.
QList<int> columnHeights(int available, const QList<int>& flexes);

} // namespace norvan
