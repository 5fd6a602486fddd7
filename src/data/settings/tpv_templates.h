#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace norvan {

// Built-in values of the structured terminal settings that travel with the options: the two print
// templates, the sale-screen action buttons and the one-touch modifiers. TpvOperations reads and
// saves them.

// Fresh copies of the sale-ticket and preparation-ticket template defaults.
Json ticketTemplateDefaults();
Json comandaTemplateDefaults();

// The 14 action keys and their button labels, in editor order.
const QList<std::pair<QString, QString>>& saleActionLabels();
// The buttons of a profile when nothing valid is stored.
QStringList builtInSaleActions(bool bar);

// The modifiers offered when neither the product, its family nor its destination has any.
Json builtInQuickModifiers(const QString& destination);

} // namespace norvan
