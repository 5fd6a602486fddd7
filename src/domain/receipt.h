#pragma once

#include "domain/json.h"
#include "domain/row.h"

#include <QString>

namespace norvan {

// The receipt of a closed sale. The snapshot is carried decoded and unchanged: it is what was issued.
struct Receipt {
    QString id;
    QString number;
    QString label;
    qint64 total = 0;
    Json snapshot = Json::object();

    static Receipt fromRow(const Row& row);

    bool operator==(const Receipt&) const = default;
};

} // namespace norvan
