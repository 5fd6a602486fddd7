#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace norvan {

class PosStore;

// What the ticket designer saves at once; every member is optional and an empty value changes
// nothing.
struct DesignerChanges {
    // Business settings by key, in the order they are checked and written.
    QList<std::pair<QString, QString>> business;
    // Kind → design object, in the order they are checked and written.
    Json designs = Json::object();
    // The preparation-ticket template.
    std::optional<Json> comanda;
    // Only read when `logoChanged`; none removes the logo.
    std::optional<QByteArray> logo;
    bool logoChanged = false;
};

// Everything a designed document needs besides its data: the current design of each kind, the
// logo and the business fields, and the two owner saves that write them.
class TicketDesigns {
public:
    explicit TicketDesigns(PosStore& store) : m_store(store) {}

    // The kind's current design from the loaded terminal options (CurrentDesigns), as a copy the
    // caller may change.
    Json ticketDesign(const QString& kind) const;
    // Owner only: the receipt design alone, with the old ticket template kept in step.
    void saveTicketDesign(const Json& design);
    // Owner only: every check first, then one transaction, then the reload of the options.
    void saveDesignerChanges(const DesignerChanges& changes);

    // None when there is no logo or the stored text does not decode.
    std::optional<QByteArray> ticketLogo();
    // The business texts the layouts print, with their defaults, in printed order.
    Json businessFields();
    // The open account as a pre-bill prints it.
    Json preBillSnapshot(const QString& orderId);

private:
    PosStore& m_store;
};

} // namespace norvan
