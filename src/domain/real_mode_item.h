#pragma once

#include <QString>

namespace norvan {

// One point the owner reviews before issuing documents in real mode.
struct RealModeItem {
    QString key;
    QString label;
    QString help;
    bool done = false;

    bool operator==(const RealModeItem&) const = default;
};

} // namespace norvan
