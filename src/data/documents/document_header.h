#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// A design as a document froze it; the logo is none when there was none or it no longer decodes.
struct FrozenDesign {
    Json design;
    std::optional<QByteArray> logo;
};

// A business or customer name that a sentence ends with: one full stop, also after a name that
// brings its own ("Bar Sol S.L.").
QString nameWithFullStop(const QString& name);

// None for an empty id or one never stored (documents issued before designs were frozen).
std::optional<FrozenDesign> documentDesign(PosStore& store, const QString& designId);

} // namespace norvan
