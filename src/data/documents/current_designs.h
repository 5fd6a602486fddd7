#pragma once

#include "domain/json.h"

#include <QString>
#include <utility>

namespace norvan {

class PosStore;

// The switches of the old ticket template that the receipt design carries under the same names.
inline constexpr const char* kTemplateFlags[] = {"showWaiter", "showTable",    "showGuests", "showItemCount",
                                                 "showVat",    "showPayments", "showNotes"};

// The current design of each document kind, as every issued document freezes it: read from the
// loaded terminal options, below the designer's saves so that documents can read it.
class CurrentDesigns {
public:
    explicit CurrentDesigns(PosStore& store) : m_store(store) {}

    // The kind's current design with its compact text, kept until the options are loaded again.
    // Texts of earlier versions are repaired on the way out, never written back. Valid until the
    // next call for another kind or the next load.
    const std::pair<Json, QString>& currentDesign(const QString& kind) const;

private:
    PosStore& m_store;
};

} // namespace norvan
