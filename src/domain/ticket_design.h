#pragma once

#include "domain/json.h"

#include <QString>

namespace norvan {

// A ticket design is the JSON object of 24 keys that shapes one printed document kind: "ticket"
// (receipts), "preticket" (pre-bills) or "factura" (invoices). Every writer of a design and the
// reload of the terminal options pass it through normalizeTicketDesign.

// "Ticket", "Pre-cuenta" or "Factura"; empty for any other kind.
QString ticketDesignLabel(const QString& kind);

// A fresh design holding the kind's defaults; refuses an unknown kind with "Documento desconocido.".
Json ticketDesignDefaults(const QString& kind);

// The kind's defaults overlaid with the given fields, each validated; the result always holds the 24
// keys in the order of the defaults, so equal designs give equal JSON text. Refuses with a
// PosException naming the first rule broken. The input is not changed.
Json normalizeTicketDesign(const QString& kind, const Json& design);

} // namespace norvan
