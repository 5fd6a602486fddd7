#pragma once

#include "data/printing/ticket_designs.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What TicketDesigns shares with the other writers of designs, inside the caller's transaction:
// for the data layer alone.
class TicketDesignsInternal {
public:
    explicit TicketDesignsInternal(PosStore& store) : m_store(store) {}

    // A PNG or JPEG signature and at most 300 KB; refuses with a PosException. Nothing is decoded.
    static void checkLogo(const QByteArray& logo);
    // Keeps the old ticket template in step with a normalised receipt design: its ten keys from
    // the design, no extra header line (it lives in the design now), unknown stored keys kept.
    void writeTicketTemplateMirror(SQLite::Database& transaction, const Json& design);

private:
    PosStore& m_store;
};

} // namespace norvan
