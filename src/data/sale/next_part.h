#pragma once

#include <QString>
#include <optional>

namespace norvan {

// The next part of an account's equal-parts plan: its amount and its label ("Parte 2/3"), or
// none and an empty label when no plan runs.
struct NextPart {
    std::optional<qint64> amount;
    QString label;
};

// Whether a payment operation with this label paid a part of a plan: the label begins with
// "Parte ", in exactly that case, so a free payment named "parte de Ana" is not a part.
bool isPaidPartLabel(const QString& label);

} // namespace norvan
