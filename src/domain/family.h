#pragma once

#include <QString>

namespace norvan {

// A catalogue family as the touch catalogue shows it.
struct Family {
    QString id;
    QString name;
    QString destination; // where its products are prepared
    qint64 color = 0;    // ARGB
    qint64 position = 0;
    bool active = true;

    bool operator==(const Family&) const = default;
};

} // namespace norvan
